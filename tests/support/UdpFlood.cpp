/*
 * Keeps traffic flowing from a namespace with sender threads that run until Stop is called or the
 * deadline passes. The threads share the stop flag, the deadline and the count of datagrams sent.
 */
#include "tests/support/UdpFlood.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace NetNs {

namespace {

constexpr int SenderCount = 2;

} // namespace

TUdpFlood::TUdpFlood(const TNamespace& From, const std::string& To, size_t DatagramSize,
                     std::chrono::seconds Longest)
    : FDeadline(std::chrono::steady_clock::now() + Longest) {
    // From is captured by reference, so the namespace must outlive the flood; To is copied.
    for (int I = 0; I < SenderCount; ++I)
        FThreads.emplace_back([this, &From, To, DatagramSize] { Send(From, To, DatagramSize); });
}

TUdpFlood::~TUdpFlood() {
    Stop();
}

void TUdpFlood::Stop() {
    FStop.store(true);
    // The joinable test lets the destructor call Stop again after an explicit Stop.
    for (std::thread& Thread : FThreads)
        if (Thread.joinable())
            Thread.join();
}

// Unconnected, so the "port unreachable" answers of a host without a
// listener do not end the flood.
void TUdpFlood::Send(const TNamespace& From, const std::string& To, size_t DatagramSize) {
    // Each sender enters by itself, since a namespace change affects one thread.
    TEnter Inside(From);
    const int Socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in Target{};
    Target.sin_family = AF_INET;
    Target.sin_port = htons(9);
    inet_pton(AF_INET, To.c_str(), &Target.sin_addr);
    std::vector<uint8_t> Payload(DatagramSize);
    for (size_t I = 0; I < Payload.size(); ++I)
        Payload[I] = static_cast<uint8_t>(I * 7);
    // A failed send is not counted and the loop simply tries again.
    while (!FStop.load() && std::chrono::steady_clock::now() < FDeadline)
        if (sendto(Socket, Payload.data(), Payload.size(), 0,
                   reinterpret_cast<const sockaddr*>(&Target), sizeof Target) > 0)
            FSent.fetch_add(1);
    close(Socket);
}

} // namespace NetNs
