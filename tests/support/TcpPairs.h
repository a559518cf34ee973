#pragma once
// Real established TCP connections for tests and benchmarks: a listener in
// one network namespace and clients that this process connects to it from
// another (or the same) namespace. Both ends stay open until the pair goes.
// Failures throw std::runtime_error.
#include "platform/UniqueFd.h"
#include "tests/support/NetNs.h"

#include <cstdint>
#include <string>

namespace NetNs {

class TTcpListener {
public:
    // Listens on Address (IPv4 or IPv6 text) and a port the kernel picks,
    // inside Ns, or in the current namespace when Ns is null.
    TTcpListener(const TNamespace* Ns, const std::string& Address);

    uint16_t Port() const { return FPort; }
    int Handle() const { return FSocket.Get(); }

private:
    TUniqueFd FSocket;
    uint16_t FPort = 0;
};

struct TTcpPair {
    TUniqueFd Client;
    TUniqueFd Server;
    // The client's port, in host order.
    uint16_t ClientPort = 0;
};

// Connects from Ns (or the current namespace) to the listener at Address;
// an IPv6 text may be an IPv4-mapped address, which a dual-stack client
// socket reaches over IPv4.
TTcpPair Connect(const TNamespace* Ns, const TTcpListener& Listener, const std::string& Address);

// What the end sees next: 0 for an orderly close, -errno for an error such as
// ECONNRESET, 1 when data arrived. Waits for the peer up to a few seconds.
int ReadOutcome(int Socket);

} // namespace NetNs
