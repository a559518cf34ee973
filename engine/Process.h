#pragma once
// The objects that own the threads of one running simulation. TProcess owns the
// latency release thread; TNormalProcess adds the thread that reads the one
// simulated adapter. Destruction stops the read thread first, then the latency
// thread. The bridge's process derives from TProcess the same way.
#include "engine/FilteringThread.h"
#include "engine/LatencySimulation.h"

#include <memory>

// How long a start waits for its read threads to take their adapters over.
constexpr int StartTimeoutMs = 2000;

class TProcess {
public:
    virtual ~TProcess();
    TProcess(const TProcess&) = delete;
    TProcess& operator=(const TProcess&) = delete;

protected:
    TProcess();

    std::unique_ptr<TLatencySimulationThread> LatencyThread;
};

class TNormalProcess final : public TProcess {
public:
    // Reads Adapter through Driver; the thread runs before this returns. When
    // the thread cannot set up (no packet event, no interception), raises its
    // message, which the thread leaves to the caller to show.
    TNormalProcess(TPacketDriver& Driver, THandle Adapter);
    ~TNormalProcess() override;

    // Intercepts the adapter while it runs: AdapterModeIntercept (both
    // directions diverted) from the start of the loop to its end, the packet
    // event registered around that.
    class TNormalThread final : public TFilteringThread {
    public:
        TNormalThread(TPacketDriver& Driver, THandle Adapter)
            : TFilteringThread("TNormalThread", Driver, Adapter) {}
        ~TNormalThread() override { Finish(); }

    protected:
        void Execute() override;

    private:
        void Intercept(TEvent& PacketEvent);
    };

private:
    std::unique_ptr<TNormalThread> ReadThread;
};
