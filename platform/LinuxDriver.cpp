/*
 * Serves driver calls by turning an adapter handle into a TLinuxAdapter and passing the request on
 * to it. Find makes the adapter on first use, with the helper of the calling thread's namespace,
 * and keeps it until the driver is destroyed. Kernel rules and counts take one step more: RulesOf
 * asks the adapter's helper for the rule maps and keeps them per helper. Locks nest as FRulesLock,
 * then FAdaptersLock, then FHelpersLock. Names, addresses and aliases are read afresh over netlink
 * for each query.
 */
#include "platform/LinuxDriver.h"

#include "platform/DriverTaps.h"
#include "platform/KernelProgram.h"
#include "platform/RouteNetlink.h"

#include <algorithm>
#include <cstring>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/stat.h>

namespace {

// Whether the helper can divert interfaces here; empty when it can.
std::string LoadFailure(THelperClient& Helper) {
    if (std::string Failure = Helper.Failure(); !Failure.empty())
        return Failure;
    std::string Reason;
    if (Helper.Call(Helper::MakeRequest(Helper::hkProbe), Reason) != 0)
        return Reason;
    return {};
}

// Keeps the driver's own taps out of the adapter list. The address length matters too:
// GetTcpipBoundAdaptersInfo copies EtherAddressSize bytes without checking again.
bool IsBoundAdapter(const Rtnl::TLink& Link) {
    return Link.Type == ARPHRD_ETHER && !(Link.Flags & IFF_LOOPBACK) &&
           Link.HWAddr.size() == EtherAddressSize && !DriverTaps::IsDriverTap(Link);
}

// The calling thread's network namespace, by the inode that names it.
uint64_t NetworkNamespace() {
    // A thread can enter another namespace by itself, so this asks for the thread's entry and not
    // the process's. Threads for which stat fails share the key 0.
    struct stat Status {};
    return stat("/proc/thread-self/ns/net", &Status) == 0 ? Status.st_ino : 0;
}

std::vector<Rtnl::TLink> ReadLinks() {
    // A netlink socket stays in the namespace it was opened in, so each call opens its own to list
    // the caller's current one.
    Netlink::TSocket Socket(NETLINK_ROUTE);
    return Rtnl::ListLinks(Socket);
}

} // namespace

// HelperHere already runs in this initialiser, which works only because FHelpersLock and FHelpers
// are declared ahead of FLoadFailure.
TLinuxDriver::TLinuxDriver() : FLoadFailure(LoadFailure(HelperHere())) {}

// A helper that has ended unloads the driver: its diversions are gone.
bool TLinuxDriver::IsDriverLoaded() const {
    if (!FLoadFailure.empty())
        return FailWith(FLoadFailure);
    std::lock_guard Guard(FHelpersLock);
    for (const auto& [Namespace, Helper] : FHelpers)
        if (Helper->Gone())
            return FailWith(Helper->Failure());
    return true;
}

THelperClient& TLinuxDriver::HelperHere() {
    const uint64_t Here = NetworkNamespace();
    std::lock_guard Guard(FHelpersLock);
    // Entries are never removed or replaced while the driver lives, so the returned reference
    // stays valid and an ended helper keeps being returned.
    std::unique_ptr<THelperClient>& Helper = FHelpers[Here];
    if (!Helper)
        Helper = std::make_unique<THelperClient>();
    return *Helper;
}

// The adapters close their taps before the helper's socket closes, which
// makes the helper undo the rest.
TLinuxDriver::~TLinuxDriver() {
    {
        std::lock_guard Guard(FRulesLock);
        FRules.clear();
    }
    std::lock_guard Guard(FAdaptersLock);
    FAdapters.clear();
}

// The lock is held from lookup to emplace, so two threads asking for a new handle get the same
// adapter. The pointer stays valid after the lock is released because adapters are erased only in
// the destructor.
TLinuxAdapter* TLinuxDriver::Find(THandle Adapter) {
    std::lock_guard Guard(FAdaptersLock);
    auto Found = FAdapters.find(Adapter);
    if (Found != FAdapters.end())
        return Found->second.get();
    char Name[IF_NAMESIZE];
    if (!FLoadFailure.empty()) {
        FailWith("the driver is not loaded: " + FLoadFailure);
        return nullptr;
    }
    // The range is checked before the cast: 4294967298 would otherwise be cut to 2 and name
    // another interface.
    if (Adapter == 0 || Adapter > UINT32_MAX ||
        !if_indextoname(static_cast<unsigned>(Adapter), Name)) {
        FailWith("no interface has the index " + std::to_string(Adapter));
        return nullptr;
    }
    auto Made = std::make_unique<TLinuxAdapter>(HelperHere(), static_cast<int>(Adapter), Name);
    return FAdapters.emplace(Adapter, std::move(Made)).first->second.get();
}

bool TLinuxDriver::GetTcpipBoundAdaptersInfo(TTcpAdapterList& List) {
    std::memset(&List, 0, sizeof List);
    if (!FLoadFailure.empty())
        return FailWith("the driver is not loaded: " + FLoadFailure);
    for (const Rtnl::TLink& Link : ReadLinks()) {
        if (!IsBoundAdapter(Link) || List.Count == MaxAdapters)
            continue;
        const uint32_t I = List.Count++;
        // The memset above supplies the final zero when a name is cut to AdapterNameSize - 1.
        std::strncpy(List.Names[I], Link.Name.c_str(), AdapterNameSize - 1);
        List.Handles[I] = static_cast<THandle>(Link.Index);
        std::memcpy(List.CurrentAddress[I], Link.HWAddr.data(), EtherAddressSize);
        // Clamped, since a plain cast would turn an MTU of 65536 into 0.
        List.Mtu[I] = static_cast<uint16_t>(std::min<uint32_t>(Link.Mtu, UINT16_MAX));
    }
    return true;
}

bool TLinuxDriver::ConvertWindows2000AdapterName(const char* AdapterName, char* FriendlyName,
                                                 uint32_t FriendlyNameSize) const {
    if (FriendlyNameSize == 0)
        return false;
    for (const Rtnl::TLink& Link : ReadLinks())
        if (Link.Name == AdapterName && !Link.Alias.empty()) {
            // An alias of 13 characters with FriendlyNameSize 8 gives 7 characters and the closing
            // zero.
            const size_t Length = std::min<size_t>(Link.Alias.size(), FriendlyNameSize - 1);
            std::memcpy(FriendlyName, Link.Alias.data(), Length);
            FriendlyName[Length] = '\0';
            return true;
        }
    return false;
}

bool TLinuxDriver::SetPacketEvent(THandle Adapter, TEvent* Event) {
    TLinuxAdapter* Target = Find(Adapter);
    return Target && Target->SetEvent(Event);
}

bool TLinuxDriver::GetHwPacketFilter(THandle Adapter, uint32_t& Filter) {
    TLinuxAdapter* Target = Find(Adapter);
    if (!Target)
        return false;
    Filter = Target->HwFilter();
    return true;
}

bool TLinuxDriver::SetHwPacketFilter(THandle Adapter, uint32_t Filter) {
    TLinuxAdapter* Target = Find(Adapter);
    return Target && Target->SetHwFilter(Filter);
}

bool TLinuxDriver::SetAdapterMode(const TAdapterMode& Mode) {
    TLinuxAdapter* Target = Find(Mode.Adapter);
    return Target && Target->SetMode(Mode.Flags);
}

bool TLinuxDriver::ReadPackets(TEtherMultiRequest& Request) {
    // Cleared before the lookup, so a request for an unknown adapter reports no frames.
    Request.Filled = 0;
    TLinuxAdapter* Target = Find(Request.Adapter);
    return Target && Target->Read(Request);
}

bool TLinuxDriver::SendPacketsToAdapter(TEtherMultiRequest& Request) {
    Request.Filled = 0;
    TLinuxAdapter* Target = Find(Request.Adapter);
    return Target && Target->Send(Request, true);
}

bool TLinuxDriver::SendPacketsToMstcp(TEtherMultiRequest& Request) {
    Request.Filled = 0;
    TLinuxAdapter* Target = Find(Request.Adapter);
    return Target && Target->Send(Request, false);
}

bool TLinuxDriver::FlushAdapterPacketQueue(THandle Adapter) {
    TLinuxAdapter* Target = Find(Adapter);
    return Target && Target->Flush();
}

TKernelRules* TLinuxDriver::RulesOf(THandle Adapter) {
    TLinuxAdapter* Target = Find(Adapter);
    if (!Target)
        return nullptr;
    THelperClient& Helper = Target->Helper();
    // A failure below leaves this slot null, so the next call asks the helper again.
    std::unique_ptr<TKernelRules>& Rules = FRules[&Helper];
    if (Rules)
        return Rules.get();
    Helper::TReply Reply;
    int Maps[TKernelProgram::RuleMapCount];
    std::string Reason;
    const int Error = Helper.Call(Helper::MakeRequest(Helper::hkOpenRules), Reply, Maps,
                                  TKernelProgram::RuleMapCount, Reason);
    // Owners take the descriptors before the error is looked at, so the early returns below close
    // what was received.
    std::array<TUniqueFd, TKernelProgram::RuleMapCount> Owned;
    for (size_t I = 0; I < Owned.size(); ++I)
        Owned[I].Reset(Maps[I]);
    if (Error != 0) {
        FailWith(Reason);
        return nullptr;
    }
    for (const TUniqueFd& Map : Owned)
        if (!Map.Valid()) {
            FailWith("the helper passed no rule maps");
            return nullptr;
        }
    Rules = std::make_unique<TKernelRules>(std::move(Owned));
    return Rules.get();
}

bool TLinuxDriver::SetKernelRules(THandle Adapter, const TKernelRuleSet& Rules) {
    std::lock_guard Guard(FRulesLock);
    TKernelRules* Target = RulesOf(Adapter);
    if (!Target)
        return false;
    return Target->Install(Rules) || FailWithErrno("installing the rules in the kernel");
}

bool TLinuxDriver::TakeKernelCounts(THandle Adapter, TKernelCounts& Counts) {
    std::lock_guard Guard(FRulesLock);
    TKernelRules* Target = RulesOf(Adapter);
    if (!Target)
        return false;
    return Target->TakeCounts(Counts) || FailWithErrno("reading what the kernel counted");
}
