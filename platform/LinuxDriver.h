#pragma once
// The packet driver on Linux: diverts an interface's frames through taps with
// eBPF tcx programs (see LinuxAdapter.h). Adapters are the Ethernet interfaces
// of the network namespace of the thread that asks; an adapter's handle is its
// interface index. Needs CAP_NET_ADMIN and CAP_BPF (or root), /dev/net/tun and
// tcx links (Linux 6.6); it is loaded when a diversion of a scratch tap worked
// at creation.
#include "platform/LinuxAdapter.h"
#include "platform/PacketDriver.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

class TLinuxDriver final : public TPacketDriver {
public:
    TLinuxDriver();
    ~TLinuxDriver() override;

    bool IsDriverLoaded() const override;
    bool GetTcpipBoundAdaptersInfo(TTcpAdapterList& List) override;
    bool ConvertWindows2000AdapterName(const char* AdapterName, char* FriendlyName,
                                       uint32_t FriendlyNameSize) const override;
    bool SetPacketEvent(THandle Adapter, TEvent* Event) override;
    bool GetHwPacketFilter(THandle Adapter, uint32_t& Filter) override;
    bool SetHwPacketFilter(THandle Adapter, uint32_t Filter) override;
    bool SetAdapterMode(const TAdapterMode& Mode) override;
    bool ReadPackets(TEtherMultiRequest& Request) override;
    bool SendPacketsToAdapter(TEtherMultiRequest& Request) override;
    bool SendPacketsToMstcp(TEtherMultiRequest& Request) override;
    bool FlushAdapterPacketQueue(THandle Adapter) override;

private:
    // The adapter's state, made on first use; null when no such interface.
    TLinuxAdapter* Find(THandle Adapter);

    // Why the driver cannot work here; empty when it can.
    const std::string FLoadFailure;
    std::mutex FAdaptersLock;
    std::map<THandle, std::unique_ptr<TLinuxAdapter>> FAdapters;
};
