#pragma once
// A flood of UDP datagrams from inside a network namespace: two threads send
// datagrams of one size to port 9 of an address as fast as they can, until
// Stop or until the longest time is over, so a test that hangs while the
// flood lasts still ends.
#include "tests/support/NetNs.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace NetNs {

class TUdpFlood {
public:
    TUdpFlood(const TNamespace& From, const std::string& To, size_t DatagramSize,
              std::chrono::seconds Longest);
    ~TUdpFlood();
    TUdpFlood(const TUdpFlood&) = delete;
    TUdpFlood& operator=(const TUdpFlood&) = delete;

    // Ends the flood and waits for the senders.
    void Stop();
    uint64_t Sent() const { return FSent.load(); }

private:
    void Send(const TNamespace& From, const std::string& To, size_t DatagramSize);

    const std::chrono::steady_clock::time_point FDeadline;
    std::atomic<bool> FStop{false};
    std::atomic<uint64_t> FSent{0};
    std::vector<std::thread> FThreads;
};

} // namespace NetNs
