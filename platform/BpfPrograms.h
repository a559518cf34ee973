#pragma once
// The small eBPF programs of the linux packet driver and their tcx links.
// Frames that the driver hands back to the kernel carry DiversionMark in
// skb->mark, so the diversion on the intercepted interface lets them pass
// (and clears the mark) instead of diverting them again. All calls return an
// invalid descriptor on failure, with errno set.
#include "platform/UniqueFd.h"

#include <cstdint>

namespace Bpf {

// Chosen to be unlikely to meet a mark that firewall rules, VPNs or container
// networks set: a full 32-bit value compared for equality, not a bit in a
// mask. A local packet that already carries exactly this mark would pass the
// diversion unseen.
constexpr uint32_t DiversionMark = 0x4c42d1f7;

// On the intercepted interface: frames with DiversionMark pass with the mark
// cleared; every other frame is redirected to be sent on TapIndex, where the
// driver reads it.
TUniqueFd LoadDiversion(int TapIndex);
// On a tap's ingress: frames the driver writes to the tap are redirected to
// TargetIndex: into its receive path when Ingress, else out through its
// transmit path. Marked: they carry DiversionMark, which only a diversion on
// the target may see, as nothing else would clear it.
TUniqueFd LoadReturn(int TargetIndex, bool Ingress, bool Marked);
// Attaches a program to an interface's ingress or egress as a tcx link. The
// link is not pinned: it is detached when its descriptor closes, also when
// the process dies.
TUniqueFd AttachTcx(const TUniqueFd& Program, int Index, bool Ingress);
// Runs another program on a link, without a moment in which none runs.
bool Replace(const TUniqueFd& Link, const TUniqueFd& Program);

} // namespace Bpf
