#pragma once
// The diversion programs of an intercepted interface (bpf/Diversion.bpf.c),
// loaded with their maps through the libbpf skeleton built into this file.
// Loading needs CAP_BPF and CAP_NET_ADMIN: only the privileged helper (and
// tests run as root) load them. The helper keeps the taps map, which says
// where each diverted interface's frames go; the rule maps may go to the
// unprivileged program, which fills them through TKernelRules.
#include <cstddef>

struct diversion;

class TKernelProgram {
public:
    // The rule maps in the order TKernelRules takes them.
    enum TRuleMap { rmControl, rmFilters, rmAddresses, rmPorts, rmCounters, RuleMapCount };

    // Throws std::system_error when the kernel refuses the programs or maps.
    TKernelProgram();
    ~TKernelProgram();
    TKernelProgram(const TKernelProgram&) = delete;
    TKernelProgram& operator=(const TKernelProgram&) = delete;

    int DiversionFd(bool Ingress) const;
    int RuleMapFd(TRuleMap Map) const;
    // Frames that an interface's diversion takes go to these taps. False with
    // errno set.
    bool SetTaps(int Index, int FromWireTap, int FromStackTap);
    void RemoveTaps(int Index);

private:
    diversion* FSkeleton;
};
