#pragma once
// The packet driver on Linux: diverts an interface's frames through taps with
// eBPF tcx programs (see LinuxAdapter.h), which a privileged helper makes
// (see HelperClient.h). Adapters are the Ethernet interfaces of the network
// namespace of the thread that asks; an adapter's handle is its interface
// index. The helper works in the namespace it was started in, so each
// namespace the driver is used in gets its own, started by the first thread
// that asks there. The helper needs CAP_NET_ADMIN and CAP_BPF, /dev/net/tun
// and tcx links (Linux 6.6); the driver is loaded when the helper of the
// creating thread's namespace diverted a scratch tap at creation, and stays
// loaded while every helper runs.
#include "platform/HelperClient.h"
#include "platform/KernelRules.h"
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
    bool SetKernelRules(THandle Adapter, const TKernelRuleSet& Rules) override;
    bool TakeKernelCounts(THandle Adapter, TKernelCounts& Counts) override;

private:
    // The adapter's state, made on first use; null when no such interface.
    TLinuxAdapter* Find(THandle Adapter);
    // The helper of the calling thread's namespace, started when there is
    // none yet. Called with FAdaptersLock held.
    THelperClient& HelperHere();
    // The rule maps of the adapter's helper, asked for on first use; null
    // with the reason as the thread's last error. Called with FRulesLock held.
    TKernelRules* RulesOf(THandle Adapter);

    // Declared before the adapters, which use them, so they close last.
    mutable std::mutex FHelpersLock;
    std::map<uint64_t, std::unique_ptr<THelperClient>> FHelpers;
    // Why the driver cannot work here; empty when it can.
    const std::string FLoadFailure;
    std::mutex FAdaptersLock;
    std::map<THandle, std::unique_ptr<TLinuxAdapter>> FAdapters;
    // One set of rule maps per helper, which all its diversions share.
    std::mutex FRulesLock;
    std::map<const THelperClient*, std::unique_ptr<TKernelRules>> FRules;
};
