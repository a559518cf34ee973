#pragma once
// Base of the threads that read one adapter: 64 packet buffers laid end to end
// and the read request whose pointers address them, so reading allocates
// nothing. Adapter is the adapter whose frames are simulated.
#include "common/Assert.h"
#include "engine/PacketRef.h"
#include "engine/SimulatorThread.h"

#include <memory>

class TFilteringThread : public TSimulatorThread {
public:
    // Waits until the thread reads its adapter, with the interception in
    // place, or has given up; at most TimeoutMs. A start returns only then, so
    // traffic sent right after it is already simulated.
    void WaitUntilReading(int TimeoutMs) { FReadingOrDone.Wait(TimeoutMs); }

protected:
    TFilteringThread(const char* ClassName, TPacketDriver& Driver, THandle Adapter);

    // Waits for frames of FromAdapter and runs Handle on each, batch by batch,
    // until termination is requested. Raises when the wait fails.
    template <typename THandler>
    void ReadLoop(TEvent& PacketEvent, THandle FromAdapter, THandler Handle);

    // A new packet event registered with the driver for FromAdapter; raises
    // the engine's messages when the event cannot be made or registered.
    std::unique_ptr<TEvent> OpenPacketEvent(THandle FromAdapter);

    TPacketDriver& Driver;
    const THandle Adapter;
    std::unique_ptr<TIntermediateBuffer[]> Buffers;
    std::unique_ptr<TEtherMultiRequest> ReadRequest;
    // Set when the read loop starts, and by Execute when it ends without one.
    TEvent FReadingOrDone;
};

template <typename THandler>
void TFilteringThread::ReadLoop(TEvent& PacketEvent, THandle FromAdapter, THandler Handle) {
    FReadingOrDone.Set();
    while (!Terminated()) {
        const int Signalled = WaitForEvents({&PacketEvent, &StopEvent}, -1);
        if (Signalled == 1)
            break;
        LB_ASSERT(Signalled == 0);
        ReadRequest->Adapter = FromAdapter;
        while (!Terminated()) {
            ReadRequest->Count = MaxPacketsPerRequest;
            ReadRequest->Filled = 0;
            if (!Driver.ReadPackets(*ReadRequest))
                break;
            for (uint32_t I = 0; I < ReadRequest->Filled; ++I)
                Handle(TPacketRef{ReadRequest->Adapter, ReadRequest->Packets[I]});
        }
    }
}
