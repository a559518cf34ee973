#include "platform/LinuxAdapter.h"

#include "platform/ArrivalStamp.h"
#include "platform/Event.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>

namespace {

// Larger than any frame of an interface: the largest MTU plus the headers.
constexpr size_t OverflowSize = 65536;
// Flush stops after this many frames even if traffic keeps arriving.
constexpr int MaxFlushedFrames = 20000;
constexpr uint32_t MinEtherFrame = 14;

} // namespace

TLinuxAdapter::TLinuxAdapter(THelperClient& Helper, int Index, std::string Name)
    : FHelper(Helper), FIndex(Index), FName(std::move(Name)) {}

bool TLinuxAdapter::Ask(const Helper::TRequest& Request) {
    std::string Reason;
    if (FHelper.Call(Request, Reason) != 0)
        return FailWith(Reason);
    return true;
}

// Called with the lock held.
bool TLinuxAdapter::EnsureTaps() {
    if (FTapsOpen.load(std::memory_order_acquire))
        return true;
    Helper::TReply Reply;
    int Taps[2];
    std::string Reason;
    if (FHelper.Call(Helper::MakeRequest(Helper::hkOpenTaps, static_cast<uint32_t>(FIndex)), Reply,
                     Taps, Reason) != 0)
        return FailWith(Reason);
    FFromWire.Reset(Taps[0]);
    FFromStack.Reset(Taps[1]);
    if (!FFromWire.Valid() || !FFromStack.Valid())
        return FailWith("the helper passed no taps for " + FName);
    if (FEvent)
        WatchTaps(FEvent, true);
    FTapsOpen.store(true, std::memory_order_release);
    return true;
}

bool TLinuxAdapter::SetMode(uint32_t Flags) {
    if ((Flags & ~AdapterModeIntercept) != 0)
        return FailWith(std::to_string(Flags) + " is not an adapter mode");
    std::lock_guard Guard(FLock);
    if (Flags == AdapterModeStop && !FTapsOpen.load())
        return true;
    return EnsureTaps() &&
           Ask(Helper::MakeRequest(Helper::hkSetMode, static_cast<uint32_t>(FIndex), Flags));
}

void TLinuxAdapter::WatchTaps(TEvent* Event, bool Watch) {
    for (const int Tap : {FFromWire.Get(), FFromStack.Get()})
        if (Watch)
            Event->Watch(Tap);
        else
            Event->Unwatch(Tap);
}

bool TLinuxAdapter::SetEvent(TEvent* Event) {
    std::lock_guard Guard(FLock);
    if (FEvent) {
        FEvent->Unwatch(FHelper.Fd());
        if (FTapsOpen.load())
            WatchTaps(FEvent, false);
    }
    FEvent = Event;
    if (FEvent) {
        FEvent->Watch(FHelper.Fd());
        if (FTapsOpen.load())
            WatchTaps(FEvent, true);
    }
    return true;
}

bool TLinuxAdapter::SetHwFilter(uint32_t Filter) {
    std::lock_guard Guard(FLock);
    const bool Promiscuous = Filter & HwFilterPromiscuous;
    if (Promiscuous != bool(FHwFilter.load() & HwFilterPromiscuous)) {
        if (!Ask(Helper::MakeRequest(Helper::hkPromiscuous, static_cast<uint32_t>(FIndex),
                                     Promiscuous ? 1 : 0)))
            return false;
    }
    FHwFilter.store(Filter);
    return true;
}

// A frame too long for a packet buffer (on an interface with a larger MTU)
// cannot be handed to the program; it goes on its way unchanged, which writing
// it back to the tap it came from does. Overflow takes its excess. A frame
// without an arrival stamp moves up into the place the stamp would have had.
TLinuxAdapter::TReadResult TLinuxAdapter::ReadOne(int Tap, uint32_t DeviceFlags,
                                                  TIntermediateBuffer& Packet, uint8_t* Overflow) {
    lb_arrival_stamp Front{};
    iovec Parts[] = {
        {&Front, sizeof Front}, {Packet.Data, MaxEtherFrame}, {Overflow, OverflowSize}};
    const ssize_t Read = readv(Tap, Parts, 3);
    if (Read < 0)
        return rrEmpty;
    const auto Total = static_cast<size_t>(Read);
    const uint64_t Arrival = ArrivalStampTime(Front, Total);
    const size_t Length = Arrival != 0 ? Total - sizeof Front : Total;
    if (Length > MaxEtherFrame) {
        const size_t AfterFront = Total - sizeof Front;
        Parts[1].iov_len = std::min(AfterFront, MaxEtherFrame);
        Parts[2].iov_len = AfterFront - Parts[1].iov_len;
        iovec* const Frame = Arrival != 0 ? Parts + 1 : Parts;
        [[maybe_unused]] const ssize_t Written =
            writev(Tap, Frame, static_cast<int>(Parts + 3 - Frame));
        return rrPassed;
    }
    if (Length < MinEtherFrame)
        return rrPassed;
    if (Arrival == 0) {
        const size_t InData = Total > sizeof Front ? Total - sizeof Front : 0;
        std::memmove(Packet.Data + sizeof Front, Packet.Data, InData);
        std::memcpy(Packet.Data, &Front, Total - InData);
    }
    Packet.DeviceFlags = DeviceFlags;
    Packet.Length = static_cast<uint32_t>(Length);
    Packet.NdisFlags = 0;
    SetArrivalNs(Packet, Arrival);
    return rrFrame;
}

// Takes from both taps in turn so neither direction starves the other. The
// overflow lives on this call's stack, so reads and flushes on other threads
// never share it.
bool TLinuxAdapter::Read(TEtherMultiRequest& Request) {
    Request.Filled = 0;
    if (!FTapsOpen.load(std::memory_order_acquire))
        return false;
    uint8_t Overflow[OverflowSize];
    const uint32_t Capacity = std::min<uint32_t>(Request.Count, MaxPacketsPerRequest);
    struct TSource {
        int Tap;
        uint32_t DeviceFlags;
        bool Open;
    } Sources[] = {{FFromWire.Get(), PacketFlagOnReceive, true},
                   {FFromStack.Get(), PacketFlagOnSend, true}};
    uint32_t Taken = 0;
    while (Taken < Capacity && (Sources[0].Open || Sources[1].Open))
        for (TSource& Source : Sources) {
            if (!Source.Open || Taken == Capacity)
                continue;
            const TReadResult Result =
                ReadOne(Source.Tap, Source.DeviceFlags, *Request.Packets[Request.Filled], Overflow);
            if (Result == rrEmpty) {
                Source.Open = false;
                continue;
            }
            ++Taken;
            if (Result == rrFrame)
                ++Request.Filled;
        }
    return Taken > 0;
}

// Sending opens the taps if need be, so frames sent to an adapter that was
// never diverted still reach their way.
bool TLinuxAdapter::Send(TEtherMultiRequest& Request, bool ToWire) {
    Request.Filled = 0;
    if (!FTapsOpen.load(std::memory_order_acquire)) {
        std::lock_guard Guard(FLock);
        if (!EnsureTaps())
            return false;
    }
    const int Fd = ToWire ? FFromStack.Get() : FFromWire.Get();
    const uint32_t Count = std::min<uint32_t>(Request.Count, MaxPacketsPerRequest);
    for (uint32_t I = 0; I < Count; ++I) {
        const TIntermediateBuffer& Packet = *Request.Packets[I];
        if (Packet.Length < MinEtherFrame || Packet.Length > MaxEtherFrame)
            continue;
        if (write(Fd, Packet.Data, Packet.Length) == static_cast<ssize_t>(Packet.Length))
            ++Request.Filled;
    }
    return Request.Filled == Count;
}

void TLinuxAdapter::Drain(int Tap) {
    uint8_t Sink[OverflowSize];
    for (int I = 0; I < MaxFlushedFrames; ++I)
        if (read(Tap, Sink, sizeof Sink) < 0)
            return;
}

bool TLinuxAdapter::Flush() {
    if (!FTapsOpen.load(std::memory_order_acquire))
        return true;
    Drain(FFromWire.Get());
    Drain(FFromStack.Get());
    return true;
}
