#pragma once
// The packet driver on Linux: diverts an interface's frames through taps with
// eBPF tcx programs (see LinuxAdapter.h), which its own privileged helper
// makes (see HelperClient.h), started when the driver is created in the
// network namespace of the creating thread. Adapters are the Ethernet
// interfaces of that namespace; an adapter's handle is its interface index.
// The helper needs CAP_NET_ADMIN and CAP_BPF, /dev/net/tun and tcx links
// (Linux 6.6); the driver is loaded when the helper diverted a scratch tap at
// creation, and stays loaded while the helper runs.
#include "platform/HelperClient.h"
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

    THelperClient FHelper;
    // Why the driver cannot work here; empty when it can.
    const std::string FLoadFailure;
    std::mutex FAdaptersLock;
    std::map<THandle, std::unique_ptr<TLinuxAdapter>> FAdapters;
};
