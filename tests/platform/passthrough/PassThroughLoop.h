#pragma once
// A program that intercepts one adapter and hands every frame straight back on
// its way: what came from the wire goes up to the stack, what the stack sent
// goes out to the wire. It shows that the driver alone carries traffic, and
// measures what the diversion costs. It counts the kinds of frames it carried.
#include "platform/Event.h"
#include "platform/PacketDriver.h"

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace NetNs {
class TNamespace;
}

struct TPassThroughCounts {
    std::atomic<uint64_t> FromWire{0}, FromStack{0};
    std::atomic<uint64_t> Arp{0}, IcmpEcho{0}, NeighbourDiscovery{0}, Tcp{0};
};

class TPassThroughLoop {
public:
    // Runs on a thread of its own, inside Ns when one is given. Ready tells
    // whether the adapter named AdapterName was found and intercepted. With
    // Senders, frames are sent on two threads of their own, one per way.
    TPassThroughLoop(TPacketDriver& Driver, std::string AdapterName,
                     const NetNs::TNamespace* Ns = nullptr, bool Senders = false);
    // Stops interception (mode 0) and joins the thread.
    ~TPassThroughLoop();
    TPassThroughLoop(const TPassThroughLoop&) = delete;
    TPassThroughLoop& operator=(const TPassThroughLoop&) = delete;

    bool Ready() { return FReady.get(); }
    const TPassThroughCounts& Counts() const { return FCounts; }

private:
    void Run(std::string AdapterName, const NetNs::TNamespace* Ns);
    THandle FindAdapter(const std::string& Name);
    void Carry(THandle Adapter, TEvent& PacketEvent);
    void CarryBySenders(THandle Adapter, TEvent& PacketEvent);
    void Count(const TIntermediateBuffer& Packet);

    TPacketDriver& FDriver;
    const bool FSenders;
    std::unique_ptr<TIntermediateBuffer[]> FBuffers;
    TEvent FStop;
    TPassThroughCounts FCounts;
    std::promise<bool> FSetUp;
    std::future<bool> FReady;
    std::thread FThread;
};
