#pragma once
// The process of a two-adapter bridge: ThreadA reads adapter A and forwards to
// B, ThreadB reads B and forwards to A, each with its own adapter's MAC address
// to tell the host's traffic from the traffic it bridges. Both start at
// creation, A's first; destruction stops ThreadA, then ThreadB, then the
// latency thread. A thread that cannot set up its adapter reports, undoes what
// it changed and ends; the other one goes on alone.
#include "engine/BridgeSettings.h"
#include "engine/FilteringThread.h"
#include "engine/Process.h"

#include <memory>

class TBridgeProcess final : public TProcess {
public:
    // SimulationAdapter is one of the bridge's two adapters.
    TBridgeProcess(TPacketDriver& Driver, const TBridgeAdapters& Bridge, THandle SimulationAdapter);
    ~TBridgeProcess() override;

    // While it runs, FromAdapter is promiscuous and intercepted in both
    // directions; on the way out the thread gives back the mode, the hardware
    // filter and the packet event, and discards what the driver still holds.
    // Adapter is the simulation adapter: a bridged frame is simulated in the
    // direction in which it crosses that adapter.
    class TBridgeThread final : public TFilteringThread {
    public:
        TBridgeThread(TPacketDriver& Driver, THandle FromAdapter, THandle ToAdapter,
                      const TMacAddress& OwnMac, THandle SimulationAdapter);
        ~TBridgeThread() override { Finish(); }

    protected:
        void Execute() override;

    private:
        void HandlePacket(const TPacketRef& Packet);
        bool IsHostTraffic(const TIntermediateBuffer& Buffer) const;

        const THandle FromAdapter;
        const THandle ToAdapter;
        const TMacAddress OwnMac;
    };

private:
    std::unique_ptr<TBridgeThread> ThreadA;
    std::unique_ptr<TBridgeThread> ThreadB;
};
