#include "helper/Confinement.h"

#include <cerrno>
#include <cstdlib>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace Confinement {

namespace {

// Taps and links (NET_ADMIN), the promiscuous packet socket (NET_RAW) and the
// eBPF programs (BPF).
constexpr int Kept[] = {CAP_NET_ADMIN, CAP_NET_RAW, CAP_BPF};

std::string Failed(const std::string& What) {
    return What + ": " + std::system_category().message(errno);
}

bool IsKept(int Capability) {
    for (const int Wanted : Kept)
        if (Wanted == Capability)
            return true;
    return false;
}

bool Read(__user_cap_data_struct (&Data)[2]) {
    __user_cap_header_struct Header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &Header, Data) == 0;
}

bool Has(const __user_cap_data_struct (&Data)[2], int Capability) {
    return Data[Capability / 32].effective & (1u << (Capability % 32));
}

// The bounding set loses the rest where the process may change it (as root);
// with file capabilities alone it may not, and permitted below is what counts.
void TrimBoundingSet() {
    for (int Capability = 0; Capability < 64; ++Capability)
        if (!IsKept(Capability))
            prctl(PR_CAPBSET_DROP, Capability, 0, 0, 0);
}

std::string TrimSets() {
    __user_cap_data_struct Data[2]{};
    if (!Read(Data))
        return Failed("reading the capabilities");
    __user_cap_data_struct Trimmed[2]{};
    for (const int Capability : Kept) {
        const uint32_t Bit = 1u << (Capability % 32);
        if (Data[Capability / 32].permitted & Bit) {
            Trimmed[Capability / 32].permitted |= Bit;
            Trimmed[Capability / 32].effective |= Bit;
        }
    }
    __user_cap_header_struct Header{_LINUX_CAPABILITY_VERSION_3, 0};
    if (syscall(SYS_capset, &Header, Trimmed) != 0)
        return Failed("dropping capabilities");
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
        return Failed("clearing the ambient capabilities");
    return {};
}

} // namespace

std::string Confine() {
    if (clearenv() != 0)
        return "clearing the environment";
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return Failed("setting no_new_privs");
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0)
        return Failed("making the process not dumpable");
    TrimBoundingSet();
    return TrimSets();
}

std::string MissingCapabilities() {
    __user_cap_data_struct Data[2]{};
    if (!Read(Data))
        return Failed("reading the capabilities");
    std::string Missing;
    // Promiscuous mode alone needs CAP_NET_RAW; without it that fails alone.
    for (const auto& [Capability, Name] :
         {std::pair{CAP_NET_ADMIN, "CAP_NET_ADMIN"}, {CAP_BPF, "CAP_BPF"}})
        if (!Has(Data, Capability))
            Missing += (Missing.empty() ? "" : ", ") + std::string(Name);
    return Missing.empty() ? Missing : "linkbench-helper lacks " + Missing;
}

} // namespace Confinement
