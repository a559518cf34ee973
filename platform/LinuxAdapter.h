#pragma once
// One interface as the linux packet driver sees it. While diverted, eBPF
// programs on the interface's ingress and egress redirect every frame to one of
// two taps: "from wire" carries what the interface received, "from stack" what
// the host sent on it. Frames written back to "from wire" enter the host's
// stack as if the interface had received them; frames written to "from stack"
// leave on the interface. The privileged helper makes the taps and the links
// and keeps the links; this process only holds the taps' descriptors, which
// the helper passes to it. The taps are created by the first diversion or
// send and kept until the driver ends, so frames handed back after the
// diversion ends still reach their way; the helper undoes everything when the
// driver ends, and the kernel detaches the links when the helper dies. A
// failed operation leaves its reason as the thread's last driver error.
#include "platform/HelperClient.h"
#include "platform/PacketDriver.h"
#include "platform/SuperFrames.h"
#include "platform/UniqueFd.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class TLinuxAdapter {
public:
    TLinuxAdapter(THelperClient& Helper, int Index, std::string Name);
    TLinuxAdapter(const TLinuxAdapter&) = delete;
    TLinuxAdapter& operator=(const TLinuxAdapter&) = delete;

    // Diverts the directions named by the mode's bits; 0 ends the diversion.
    bool SetMode(uint32_t Flags);
    // The event also wakes when the helper ends, so a reader notices.
    bool SetEvent(TEvent* Event);
    uint32_t HwFilter() const { return FHwFilter.load(); }
    THelperClient& Helper() const { return FHelper; }
    bool SetHwFilter(uint32_t Filter);

    // Sending needs no lock: the taps never change once open, and the kernel
    // moves each frame whole. Reads take turns, since a super-frame that did
    // not fit one read is cut further by the next. A read fills at most
    // Request.Count buffers and passes by at most as many frames that no
    // packet buffer can hold, so a stream of such frames never keeps the
    // reader inside; it answers true when it took any, even if it kept none.
    bool Read(TEtherMultiRequest& Request);
    bool Send(TEtherMultiRequest& Request, bool ToWire);
    bool Flush();

private:
    enum TReadResult { rrFrame, rrPassed, rrEmpty };

    // What a read from one tap keeps: room for the largest super-frame, and
    // the one being cut, with the frames of it not yet handed out.
    struct TTapReader {
        int Tap = -1;
        uint32_t DeviceFlags = 0;
        std::unique_ptr<uint8_t[]> Room;
        SuperFrames::TSuperFrame Cutting;
        size_t Next = 0;
        uint64_t Arrival = 0;

        // Frames of a super-frame already read are still to be handed out.
        bool HasCutFrames() const { return Next < Cutting.Count(); }
    };

    // Asks the helper; false with the reason as the thread's last error.
    bool Ask(const Helper::TRequest& Request);
    bool EnsureTaps();
    void WatchTaps(TEvent* Event, bool Watch);
    static TReadResult ReadOne(TTapReader& Reader, TIntermediateBuffer& Packet);
    // Fills in what the driver tells of a frame it keeps in Packet.
    static void Keep(const TTapReader& Reader, TIntermediateBuffer& Packet, size_t Length,
                     uint64_t Arrival);
    static void CutNext(TTapReader& Reader, TIntermediateBuffer& Packet);
    static void Drain(TTapReader& Reader);

    THelperClient& FHelper;
    const int FIndex;
    const std::string FName;
    // Serialises mode, event and filter changes.
    std::mutex FLock;
    TUniqueFd FFromWire, FFromStack;
    std::atomic<bool> FTapsOpen{false};
    TEvent* FEvent = nullptr;
    std::atomic<uint32_t> FHwFilter{HwFilterDefault};
    // Serialises reads and flushes; guards the readers.
    std::mutex FReadLock;
    TTapReader FReaders[2];
};
