#pragma once
// The TCP connections of the current network namespace as the kernel's
// socket diagnostics (NETLINK_SOCK_DIAG, inet_diag) report them, and their
// termination with SOCK_DESTROY, which aborts a connection so that the peer
// sees a reset. Addresses and ports stay in network order. Failures come back
// as errno values; ErrorText gives the system's wording for one.
#include "platform/Netlink.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace SockDiag {

constexpr uint32_t NoCookie = ~0u;

struct TTcpSocket {
    // AF_INET or AF_INET6; an IPv4 address fills the first four bytes.
    int Family = 0;
    std::array<uint8_t, 16> LocalAddr{};
    std::array<uint8_t, 16> RemoteAddr{};
    uint16_t LocalPort = 0;
    uint16_t RemotePort = 0;
    // The kernel's TCP state (TCP_ESTABLISHED, ...).
    uint8_t State = 0;
    // The interface the socket is bound to, 0 for none. A link-local IPv6
    // connection is bound to its link and is only found again with it.
    uint32_t Interface = 0;
    // The kernel's name for one socket; NoCookie finds whichever socket has
    // these addresses and ports now.
    std::array<uint32_t, 2> Cookie{NoCookie, NoCookie};
};

// Appends the established TCP sockets of one family (AF_INET or AF_INET6).
// Returns 0 or an errno; on failure nothing is appended.
int ListEstablished(Netlink::TSocket& Socket, int Family, std::vector<TTcpSocket>& Sockets);

// Aborts one connection. Returns 0 or the kernel's errno: EPERM without
// CAP_NET_ADMIN, EOPNOTSUPP from a kernel built without socket destruction,
// ENOENT when the connection has gone.
int Destroy(Netlink::TSocket& Socket, const TTcpSocket& Connection);

// The uid of the socket of one connection, found as Destroy finds it, and
// that socket's cookie in Connection: a Destroy after a check of the owner
// then ends the socket that was checked, never one that took its addresses
// and ports meanwhile. Returns 0 or an errno; ENOENT when there is no such
// connection.
int Owner(Netlink::TSocket& Socket, TTcpSocket& Connection, uint32_t& Uid);

// The system's text for an errno.
std::string ErrorText(int Error);

} // namespace SockDiag
