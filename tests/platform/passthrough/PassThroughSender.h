#pragma once
// Sends frames for the pass-through loop on a thread of its own, as the
// program's re-injection threads do: the loop only copies each frame into a
// queue, and the driver's send call, with the work the kernel does in it, runs
// here. A full queue drops the frame.
#include "platform/Event.h"
#include "platform/FrameRing.h"
#include "platform/PacketDriver.h"

#include <memory>
#include <thread>

class TPassThroughSender {
public:
    TPassThroughSender(TPacketDriver& Driver, THandle Adapter, bool ToWire);
    ~TPassThroughSender();
    TPassThroughSender(const TPassThroughSender&) = delete;
    TPassThroughSender& operator=(const TPassThroughSender&) = delete;

    // Answers whether the sender must be woken (Wake) once the batch is queued.
    bool Enqueue(const TIntermediateBuffer& Packet);
    void Wake() { FData.Set(); }

private:
    void Run();

    TPacketDriver& FDriver;
    const THandle FAdapter;
    const bool FToWire;
    TFrameRing FQueue;
    TEvent FData, FStop;
    std::unique_ptr<TIntermediateBuffer[]> FBuffers;
    std::thread FThread;
};
