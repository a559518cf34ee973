#pragma once
// The traffic filter in the form the diversion programs read (see
// platform/KernelRules.h): the same tests as MatchesFilter, with the address
// sets and port lists as map keys and addresses as numbers. Only what the
// filter can consult goes in: the host's addresses where an endpoint names
// the local host, the groups that an endpoint names.
#include "platform/KernelRules.h"
#include "rules/TrafficDirection.h"

class TGroupList;
class TIPAddrList;
struct TTrafficFilter;

// Every frame the rules select goes to user space (LB_DIVERT both ways);
// the caller decides which directions the kernel counts instead.
TKernelRuleSet KernelFilter(const TTrafficFilter& Filter, TTrafficDirection Direction,
                            const TGroupList& Groups, const TIPAddrList& LocalAddresses);
