#pragma once
// The return programs of the linux packet driver's taps and the tcx links of
// every program it attaches (the diversion itself is in KernelProgram.h).
// Frames that the driver hands back to the kernel carry DiversionMark in
// skb->mark, so the diversion on the intercepted interface lets them pass
// (and clears the mark) instead of diverting them again. All calls return an
// invalid descriptor on failure, with errno set.
#include "platform/UniqueFd.h"
#include "platform/bpf/KernelLayout.h"

#include <cstdint>

namespace Bpf {

constexpr uint32_t DiversionMark = LB_DIVERSION_MARK;
// On a tap's ingress: frames the driver writes to the tap are redirected to
// TargetIndex: into its receive path when Ingress, else out through its
// transmit path. Marked: they carry DiversionMark, which only a diversion on
// the target may see, as nothing else would clear it.
TUniqueFd LoadReturn(int TargetIndex, bool Ingress, bool Marked);
// Attaches a program to an interface's ingress or egress as a tcx link. The
// link is not pinned: it is detached when its descriptor closes, also when
// the process dies.
TUniqueFd AttachTcx(int Program, int Index, bool Ingress);
// Runs another program on a link, without a moment in which none runs.
bool Replace(const TUniqueFd& Link, const TUniqueFd& Program);

} // namespace Bpf
