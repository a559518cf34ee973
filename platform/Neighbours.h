#pragma once
// Resolution of an IP address to a link-layer address through the kernel's
// neighbour table. As with the Windows call it stands in for, a resolution
// starts afresh unless the entry is confirmed: an entry that is neither
// reachable nor static is flushed and solicited again, then watched for a
// bounded time. Changing the table needs CAP_NET_ADMIN, so the privileged
// helper flushes and solicits; where it cannot, only the entry as it stands
// is read.
#include "platform/RouteNetlink.h"

#include <chrono>
#include <optional>

namespace Rtnl {

// Kernel neighbour states, folded into the states the rest of the program
// knows: NUD_NONE counts as incomplete, NUD_FAILED as unreachable, NUD_NOARP
// (no resolution needed) as permanent.
enum TNeighbourState : uint8_t {
    nsUnreachable,
    nsIncomplete,
    nsProbe,
    nsDelay,
    nsStale,
    nsReachable,
    nsPermanent
};

struct TNeighbour {
    TNeighbourState State = nsIncomplete;
    // Empty unless the state carries a link-layer address.
    std::vector<uint8_t> HWAddr;
};

// The neighbour entry of Addr (AF_INET or AF_INET6) after a resolution that
// waits at most Timeout. Nothing when Addr is not reached directly on a link
// (a local address, one behind a gateway, no route) or has no entry.
std::optional<TNeighbour> ResolveNeighbour(Netlink::TSocket& Socket, int Family,
                                           const TAddressBytes& Addr,
                                           std::chrono::milliseconds Timeout);

// Flushes an unconfirmed entry (when Flush) and starts a new resolution of
// Addr on interface Index: what the helper does for ResolveNeighbour.
// Answers 0 or the kernel's errno.
int SolicitNeighbour(Netlink::TSocket& Socket, int Family, uint32_t Index,
                     const TAddressBytes& Addr, bool Flush);

} // namespace Rtnl
