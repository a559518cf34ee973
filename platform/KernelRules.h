#pragma once
// The rules that the diversion programs decide frames by, filled in through
// the descriptors of their maps (see KernelProgram.h), which need no
// capability. Install writes the generation not in force and then makes it
// the one in force, so a frame meets the old rules or the new ones, never a
// mixture; the generation it replaced is reused only once every program that
// may still read it has finished. A rule set the maps cannot hold is
// installed as "no rules": every frame goes to user space, which decides
// them all.
#include "platform/KernelProgram.h"
#include "platform/UniqueFd.h"
#include "platform/bpf/KernelLayout.h"

#include <array>
#include <cstdint>
#include <vector>

// Generation fields of the keys are Install's to set.
struct TKernelRuleSet {
    lb_filter Filter{};
    std::vector<lb_address_key> Addresses;
    std::vector<lb_port_key> Ports;

    bool operator==(const TKernelRuleSet& Other) const;
};

// Frames and bytes per direction (LB_INCOMING, LB_OUTGOING).
struct TKernelCounts {
    uint64_t Packets[2] = {};
    uint64_t Bytes[2] = {};
};

class TKernelRules {
public:
    // The rule maps, in the order of TKernelProgram::TRuleMap.
    explicit TKernelRules(std::array<TUniqueFd, TKernelProgram::RuleMapCount> Maps);
    TKernelRules(const TKernelRules&) = delete;
    TKernelRules& operator=(const TKernelRules&) = delete;

    // False with errno set when the maps refused the rules, which are then
    // in force as "no rules". Installing the rules in force does nothing.
    bool Install(const TKernelRuleSet& Rules);
    // What the kernel counted since the last call. False with errno set.
    bool TakeCounts(TKernelCounts& Counts);

private:
    bool Write(uint32_t Generation, const TKernelRuleSet& Rules);
    void Erase(uint32_t Generation);
    bool Flip(uint32_t Generation, const lb_filter& Filter);
    void AwaitReaders();

    std::array<TUniqueFd, TKernelProgram::RuleMapCount> FMaps;
    uint32_t FGeneration = 0;
    TKernelRuleSet FInForce;
    bool FInstalled = false;
    // The keys written for each generation, to erase before it is reused.
    TKernelRuleSet FWritten[LB_GENERATIONS];
    int64_t FFlippedAt = 0;
    std::vector<lb_counter> FPerCpu;
    TKernelCounts FTaken;
};
