#pragma once
// One interface as the linux packet driver sees it. While diverted, eBPF
// programs on the interface's ingress and egress redirect every frame to one of
// two taps: "from wire" carries what the interface received, "from stack" what
// the host sent on it. Frames written back to "from wire" enter the host's
// stack as if the interface had received them; frames written to "from stack"
// leave on the interface. The taps are created by the first diversion or send
// and kept until the adapter is destroyed, so frames handed back after the
// diversion ends still reach their way; the diversion itself ends with its
// links, and the kernel ends it too when the process dies. A failed operation
// leaves its reason as the thread's last driver error.
#include "platform/PacketDriver.h"
#include "platform/TapDevice.h"
#include "platform/UniqueFd.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class TLinuxAdapter {
public:
    // The taps are named by these prefixes and the interface index.
    static constexpr const char* TapPrefixFromWire = "lbw";
    static constexpr const char* TapPrefixFromStack = "lbs";

    TLinuxAdapter(int Index, std::string Name);
    ~TLinuxAdapter();
    TLinuxAdapter(const TLinuxAdapter&) = delete;
    TLinuxAdapter& operator=(const TLinuxAdapter&) = delete;

    // Diverts the directions named by the mode's bits; 0 ends the diversion.
    bool SetMode(uint32_t Flags);
    bool SetEvent(TEvent* Event);
    uint32_t HwFilter() const { return FHwFilter.load(); }
    bool SetHwFilter(uint32_t Filter);

    // Reading and sending need no lock: the taps never change once open, and
    // the kernel moves each frame whole. A read takes at most Request.Count
    // frames, also counting those it passes by because no packet buffer can
    // hold them, so a stream of such frames never keeps the reader inside;
    // it answers true when it took any, even if it kept none.
    bool Read(TEtherMultiRequest& Request);
    bool Send(TEtherMultiRequest& Request, bool ToWire);
    bool Flush();

private:
    enum TReadResult { rrFrame, rrPassed, rrEmpty };

    // These raise std::system_error whose text names the step that failed.
    void OpenTaps();
    void EnsureTaps();
    void SetMarking(bool Marking);
    void Intercept(uint32_t Flags);
    void Release();
    void Divert(TUniqueFd& Link, const TTapDevice& Tap, bool Ingress, bool Wanted);

    void WatchTaps(TEvent* Event, bool Watch);
    static TReadResult ReadOne(const TTapDevice& Tap, uint32_t DeviceFlags,
                               TIntermediateBuffer& Packet, uint8_t* Overflow);
    static void Drain(const TTapDevice& Tap);

    const int FIndex;
    const std::string FName;
    // Serialises mode, event and filter changes.
    std::mutex FLock;
    std::unique_ptr<TTapDevice> FFromWire, FFromStack;
    TUniqueFd FFromWireReturn, FFromStackReturn;
    TUniqueFd FIngress, FEgress;
    std::atomic<bool> FTapsOpen{false};
    bool FMarking = false;
    TEvent* FEvent = nullptr;
    TUniqueFd FPromiscuous;
    std::atomic<uint32_t> FHwFilter{HwFilterDefault};
};
