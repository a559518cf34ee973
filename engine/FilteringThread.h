#pragma once
// Base of the threads that read one adapter: 64 packet buffers laid end to end
// and the read request whose pointers address them, so reading allocates
// nothing. Adapter is the adapter whose frames are simulated.
#include "common/Assert.h"
#include "engine/LatencySimulation.h"
#include "engine/Outbox.h"
#include "engine/PacketRef.h"
#include "engine/SimulatorThread.h"
#include "engine/TuningValues.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

class TFilteringThread : public TSimulatorThread {
public:
    // Waits until the thread reads its adapter, with the interception in
    // place, or has given up; at most TimeoutMs. A start returns only then, so
    // traffic sent right after it is already simulated. Answers the message of
    // a set-up failure handed over by HandOverSetupFailure, which the thread
    // then does not report itself; empty when the thread reads, ended without
    // a handed-over failure, or is still setting up when the time is over (a
    // later failure is then reported by the thread as usual).
    std::string WaitUntilReading(int TimeoutMs);

protected:
    TFilteringThread(const char* ClassName, TPacketDriver& Driver, THandle Adapter);

    // Waits for frames of FromAdapter and runs Handle on each, batch by batch,
    // until termination is requested; what a batch sends leaves through the
    // thread's outbox once the batch is done. With precise timing the thread
    // polls instead of sleeping and releases the delayed frames that fall due
    // meanwhile. Raises when the wait fails.
    template <typename THandler>
    void ReadLoop(TEvent& PacketEvent, THandle FromAdapter, THandler Handle);

    // A new packet event registered with the driver for FromAdapter; raises
    // the engine's messages when the event cannot be made or registered.
    std::unique_ptr<TEvent> OpenPacketEvent(THandle FromAdapter);
    // Sets the adapter's mode to intercept both directions; raises "Failed to
    // set filter" with the driver's reason.
    void InterceptAdapter(THandle FromAdapter);
    // Raises, with the driver's reason, when the driver can no longer be used
    // (its privileged part ended), so a reader woken by that ends instead of
    // waiting for frames that never come.
    void CheckDriver() const;

    // Gives Message to a start still waiting in WaitUntilReading; false when
    // none waits, or the thread already reads, and the thread reports itself.
    bool HandOverSetupFailure(const std::string& Message);
    // Tells a waiting start that the thread ended; Execute calls it last.
    void SetupEnded();

    TPacketDriver& Driver;
    const THandle Adapter;
    std::unique_ptr<TIntermediateBuffer[]> Buffers;
    std::unique_ptr<TEtherMultiRequest> ReadRequest;

private:
    enum TSetupState { ssSettingUp, ssReading, ssFailed, ssEnded, ssUnwatched };
    void SetSetupState(TSetupState State);
    // Answers 0 when frames wait, 1 when StopEvent was set.
    int WaitForFrames(TEvent& PacketEvent);

    std::mutex FSetupLock;
    std::condition_variable FSetupChanged;
    TSetupState FSetupState = ssSettingUp;
    std::string FSetupFailure;
};

template <typename THandler>
void TFilteringThread::ReadLoop(TEvent& PacketEvent, THandle FromAdapter, THandler Handle) {
    TOutbox Outbox;
    SetSetupState(ssReading);
    while (!Terminated()) {
        const int Signalled = WaitForFrames(PacketEvent);
        if (Signalled == 1)
            break;
        LB_ASSERT(Signalled == 0);
        ReadRequest->Adapter = FromAdapter;
        while (!Terminated()) {
            ReadRequest->Count = MaxPacketsPerRequest;
            ReadRequest->Filled = 0;
            if (!Driver.ReadPackets(*ReadRequest)) {
                CheckDriver();
                break;
            }
            const bool Drained = ReadRequest->Filled < ReadRequest->Count;
            for (uint32_t I = 0; I < ReadRequest->Filled; ++I)
                Handle(TPacketRef{ReadRequest->Adapter, ReadRequest->Packets[I]});
            Outbox.Flush();
            if (PreciseTiming.load(std::memory_order_relaxed))
                ReleaseIfDue();
            // Reading again would only find nothing, at the cost of a
            // system call per source: the event says when more arrives.
            if (Drained)
                break;
        }
    }
}
