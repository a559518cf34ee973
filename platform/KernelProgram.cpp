/*
 * Holds the loaded diversion skeleton for the object's lifetime and lends out the descriptors of
 * its programs and rule maps. Those descriptors stay owned by the skeleton, so a holder must not
 * close them. Tap entries are written straight into the kernel map under the interface index, with
 * no copy kept here.
 */
#include "platform/KernelProgram.h"

#include "Diversion.skel.h"
#include "platform/bpf/KernelLayout.h"

#include <bpf/bpf.h>
#include <cerrno>
#include <system_error>

TKernelProgram::TKernelProgram() : FSkeleton(diversion__open_and_load()) {
    if (!FSkeleton)
        throw std::system_error(errno, std::system_category(), "loading the diversion programs");
}

// Destroying the skeleton closes its descriptors too, so a number obtained earlier from
// DiversionFd or RuleMapFd is no longer valid.
TKernelProgram::~TKernelProgram() {
    diversion__destroy(FSkeleton);
}

int TKernelProgram::DiversionFd(bool Ingress) const {
    return bpf_program__fd(Ingress ? FSkeleton->progs.lb_divert_ingress
                                   : FSkeleton->progs.lb_divert_egress);
}

int TKernelProgram::RuleMapFd(TRuleMap Map) const {
    switch (Map) {
    case rmControl:
        return bpf_map__fd(FSkeleton->maps.lb_control);
    case rmFilters:
        return bpf_map__fd(FSkeleton->maps.lb_filters);
    case rmAddresses:
        return bpf_map__fd(FSkeleton->maps.lb_addresses);
    case rmPorts:
        return bpf_map__fd(FSkeleton->maps.lb_ports);
    case rmCounters:
        return bpf_map__fd(FSkeleton->maps.lb_counters);
    default:
        return -1;
    }
}

// BPF_ANY inserts or replaces, so a second call for an index overwrites its pair of taps.
bool TKernelProgram::SetTaps(int Index, int FromWireTap, int FromStackTap) {
    const __u32 Key = static_cast<__u32>(Index);
    const lb_taps Taps{static_cast<__u32>(FromWireTap), static_cast<__u32>(FromStackTap)};
    return bpf_map_update_elem(bpf_map__fd(FSkeleton->maps.lb_taps), &Key, &Taps, BPF_ANY) == 0;
}

void TKernelProgram::RemoveTaps(int Index) {
    const __u32 Key = static_cast<__u32>(Index);
    bpf_map_delete_elem(bpf_map__fd(FSkeleton->maps.lb_taps), &Key);
}
