/*
 * Installs rule sets generation by generation and turns the kernel's running counters into
 * differences. Install waits for old readers, erases the next generation's leftover keys, writes
 * the new ones and flips the control entry; FWritten remembers which keys each generation holds,
 * so they can be deleted without walking the maps. Nothing here locks, so calls on one object must
 * not overlap.
 */
#include "platform/KernelRules.h"

#include "platform/ArrivalStamp.h"
#include "platform/Clock.h"
#include "platform/KernelProgram.h"

#include <bpf/bpf.h>
#include <bpf/libbpf.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A program reads the generation once and holds it for a few microseconds;
// a generation flipped away this long ago has no readers left, however busy
// the machine.
constexpr int64_t ReaderGraceNs = 100'000'000;

int64_t NowNs() {
    return static_cast<int64_t>(Clock::NowNs());
}

// Compares raw bytes, padding included if there is any.
bool SameKeys(const void* A, const void* B, size_t Size) {
    return std::memcmp(A, B, Size) == 0;
}

// Order counts: the same keys in another order are a different list, which costs a needless
// install but no wrong rule. The empty case is answered first because data() may then be null.
template <typename T> bool SameList(const std::vector<T>& A, const std::vector<T>& B) {
    return A.size() == B.size() &&
           (A.empty() || SameKeys(A.data(), B.data(), A.size() * sizeof(T)));
}

} // namespace

bool TKernelRuleSet::operator==(const TKernelRuleSet& Other) const {
    return SameKeys(&Filter, &Other.Filter, sizeof Filter) &&
           SameList(Addresses, Other.Addresses) && SameList(Ports, Other.Ports);
}

TKernelRules::TKernelRules(std::array<TUniqueFd, TKernelProgram::RuleMapCount> Maps)
    : FMaps(std::move(Maps)) {
    const uint32_t Key = 0;
    lb_control Control{};
    // Continues from the generation the map already names, so the first Install writes a different
    // one. The mask requires LB_GENERATIONS to be a power of two.
    if (bpf_map_lookup_elem(FMaps[TKernelProgram::rmControl].Get(), &Key, &Control) == 0)
        FGeneration = Control.generation & (LB_GENERATIONS - 1);
    // A per-CPU map lookup fills one value for each possible CPU, not just those online, so the
    // buffer must have that many.
    const int Cpus = libbpf_num_possible_cpus();
    FPerCpu.resize(Cpus > 0 ? static_cast<size_t>(Cpus) : 1);
}

// Every program that read the generation before the last flip has ended once
// an RCU grace period has passed, which MEMBARRIER_CMD_GLOBAL waits for;
// where that is not available, the flip's age alone tells.
void TKernelRules::AwaitReaders() {
    const int64_t Age = NowNs() - FFlippedAt;
    if (Age >= ReaderGraceNs)
        return;
    if (syscall(__NR_membarrier, MEMBARRIER_CMD_GLOBAL, 0, 0) == 0)
        return;
    // Sleeps off the rest of the grace time: after a flip 30 ms ago, 70,000,000 ns are left, which
    // gives 0 s and 70,000,000 ns.
    const int64_t Left = ReaderGraceNs - Age;
    const timespec Pause{static_cast<time_t>(Left / 1'000'000'000),
                         static_cast<long>(Left % 1'000'000'000)};
    nanosleep(&Pause, nullptr);
}

void TKernelRules::Erase(uint32_t Generation) {
    TKernelRuleSet& Written = FWritten[Generation];
    for (lb_address_key& Key : Written.Addresses)
        bpf_map_delete_elem(FMaps[TKernelProgram::rmAddresses].Get(), &Key);
    for (lb_port_key& Key : Written.Ports)
        bpf_map_delete_elem(FMaps[TKernelProgram::rmPorts].Get(), &Key);
    Written.Addresses.clear();
    Written.Ports.clear();
}

// Each key is recorded once the kernel has taken it, so after a failure halfway FWritten lists
// exactly what Erase has to remove.
bool TKernelRules::Write(uint32_t Generation, const TKernelRuleSet& Rules) {
    const uint8_t Present = 1;
    TKernelRuleSet& Written = FWritten[Generation];
    for (lb_address_key Key : Rules.Addresses) {
        Key.generation = Generation;
        if (bpf_map_update_elem(FMaps[TKernelProgram::rmAddresses].Get(), &Key, &Present,
                                BPF_ANY) != 0)
            return false;
        Written.Addresses.push_back(Key);
    }
    for (lb_port_key Key : Rules.Ports) {
        Key.generation = Generation;
        if (bpf_map_update_elem(FMaps[TKernelProgram::rmPorts].Get(), &Key, &Present, BPF_ANY) != 0)
            return false;
        Written.Ports.push_back(Key);
    }
    return true;
}

// The filter goes in before the control entry, because the control update is what sends programs
// to this generation. If either update fails, FGeneration stays as it was and the next Install
// picks the same slot again.
bool TKernelRules::Flip(uint32_t Generation, const lb_filter& Filter) {
    if (bpf_map_update_elem(FMaps[TKernelProgram::rmFilters].Get(), &Generation, &Filter,
                            BPF_ANY) != 0)
        return false;
    const uint32_t Key = 0;
    const lb_control Control{Generation, 0, ArrivalStampCookie()};
    if (bpf_map_update_elem(FMaps[TKernelProgram::rmControl].Get(), &Key, &Control, BPF_ANY) != 0)
        return false;
    FGeneration = Generation;
    FFlippedAt = NowNs();
    return true;
}

bool TKernelRules::Install(const TKernelRuleSet& Rules) {
    if (FInstalled && Rules == FInForce)
        return true;
    const uint32_t Next = (FGeneration + 1) & (LB_GENERATIONS - 1);
    AwaitReaders();
    Erase(Next);
    bool Written = Write(Next, Rules);
    // Erase and Flip make further system calls that may change errno, so the reason Write failed
    // is kept here and restored before returning.
    const int Error = errno;
    lb_filter Filter = Rules.Filter;
    if (!Written) {
        // A partly written set would decide frames by some of its rules, so its keys are removed
        // and an empty filter is flipped in instead.
        Erase(Next);
        Filter = lb_filter{};
    }
    if (!Flip(Next, Filter))
        return false;
    FInForce = Rules;
    // Stays false after a refused set, so asking for the same rules again retries them instead of
    // returning early.
    FInstalled = Written;
    errno = Error;
    return Written;
}

bool TKernelRules::TakeCounts(TKernelCounts& Counts) {
    Counts = TKernelCounts{};
    for (uint32_t Direction : {LB_INCOMING, LB_OUTGOING}) {
        if (bpf_map_lookup_elem(FMaps[TKernelProgram::rmCounters].Get(), &Direction,
                                FPerCpu.data()) != 0)
            return false;
        uint64_t Packets = 0, Bytes = 0;
        for (const lb_counter& Cpu : FPerCpu) {
            Packets += Cpu.packets;
            Bytes += Cpu.bytes;
        }
        // The kernel's totals keep growing, so the last total is subtracted: CPUs at 70 and 50
        // packets with 100 already taken give 20. Direction indexes the two-element arrays, so
        // both constants must be below 2.
        Counts.Packets[Direction] = Packets - FTaken.Packets[Direction];
        Counts.Bytes[Direction] = Bytes - FTaken.Bytes[Direction];
        FTaken.Packets[Direction] = Packets;
        FTaken.Bytes[Direction] = Bytes;
    }
    return true;
}
