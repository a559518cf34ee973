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

// With a packet buffer, room for any frame a tap hands over: the largest MTU
// or TCP super-frame, plus the headers.
constexpr size_t OverflowSize = 65536;
// Flush stops after this many frames even if traffic keeps arriving.
constexpr int MaxFlushedFrames = 20000;
constexpr uint32_t MinEtherFrame = 14;
// A reader's room: the stamp and the packet buffer's share of a frame copied
// in front of the overflow, so a long frame lies in one piece.
constexpr size_t RoomHead = sizeof(lb_arrival_stamp) + MaxEtherFrame;
constexpr size_t RoomSize = RoomHead + OverflowSize;

bool IsTcpSuperFrame(const TVirtioHeader& Header) {
    const auto Type = static_cast<uint8_t>(Header.GsoType & ~VirtioGsoEcn);
    return Type == VirtioGsoTcpV4 || Type == VirtioGsoTcpV6;
}

// Hands a frame back to the tap it came from, which sends it on its way.
// Skip bytes in front of it (a stamp) are no longer there.
void PassOn(int Tap, TVirtioHeader Header, const uint8_t* Frame, size_t Length, size_t Skip) {
    if ((Header.Flags & VirtioNeedsChecksum) != 0) {
        if (Header.ChecksumStart < Skip)
            return;
        Header.ChecksumStart = static_cast<uint16_t>(Header.ChecksumStart - Skip);
    }
    Header.HeaderLength =
        static_cast<uint16_t>(Header.HeaderLength > Skip ? Header.HeaderLength - Skip : 0);
    iovec Parts[] = {{&Header, sizeof Header}, {const_cast<uint8_t*>(Frame), Length}};
    [[maybe_unused]] const ssize_t Written = writev(Tap, Parts, 2);
}

// Whether the frame read as the First-th arrived before the one read as the
// Second-th; read order decides for a frame without an arrival time.
bool ArrivedBefore(const TIntermediateBuffer& First, size_t FirstRead,
                   const TIntermediateBuffer& Second, size_t SecondRead) {
    const uint64_t A = ArrivalNs(First), B = ArrivalNs(Second);
    return A != 0 && B != 0 && A != B ? A < B : FirstRead < SecondRead;
}

// Puts the frames of a read in the order they arrived, each tap's frames in
// the order that tap gave them.
void OrderByArrival(TEtherMultiRequest& Request) {
    struct TTaken {
        TIntermediateBuffer* Packet;
        size_t Read;
    };
    TTaken Taps[2][MaxPacketsPerRequest];
    size_t Count[2] = {0, 0};
    for (size_t I = 0; I < Request.Filled; ++I) {
        const size_t Tap = Request.Packets[I]->DeviceFlags == PacketFlagOnReceive ? 0 : 1;
        Taps[Tap][Count[Tap]++] = TTaken{Request.Packets[I], I};
    }
    size_t Next[2] = {0, 0};
    for (size_t I = 0; I < Request.Filled; ++I) {
        size_t Tap = Next[0] < Count[0] ? 0 : 1;
        if (Tap == 0 && Next[1] < Count[1]) {
            const TTaken& Wire = Taps[0][Next[0]];
            const TTaken& Stack = Taps[1][Next[1]];
            if (ArrivedBefore(*Stack.Packet, Stack.Read, *Wire.Packet, Wire.Read))
                Tap = 1;
        }
        Request.Packets[I] = Taps[Tap][Next[Tap]++].Packet;
    }
}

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
    FReaders[0].Tap = FFromWire.Get();
    FReaders[0].DeviceFlags = PacketFlagOnReceive;
    FReaders[1].Tap = FFromStack.Get();
    FReaders[1].DeviceFlags = PacketFlagOnSend;
    for (TTapReader& Reader : FReaders)
        Reader.Room = std::make_unique_for_overwrite<uint8_t[]>(RoomSize);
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

void TLinuxAdapter::Keep(const TTapReader& Reader, TIntermediateBuffer& Packet, size_t Length,
                         uint64_t Arrival) {
    Packet.DeviceFlags = Reader.DeviceFlags;
    Packet.Length = static_cast<uint32_t>(Length);
    Packet.NdisFlags = 0;
    SetArrivalNs(Packet, Arrival);
}

void TLinuxAdapter::CutNext(TTapReader& Reader, TIntermediateBuffer& Packet) {
    Keep(Reader, Packet, Reader.Cutting.Cut(Reader.Next++, Packet.Data), Reader.Arrival);
}

// A TCP super-frame is cut into the packet buffers of this read and the next
// ones. Any other frame too long for a packet buffer (on an interface with a
// larger MTU) cannot be handed to the program; it goes on its way unchanged.
// A checksum the kernel left to fill in is filled in here, so the program
// sees frames as the wire would carry them. A frame without an arrival stamp
// moves up into the place the stamp would have had.
TLinuxAdapter::TReadResult TLinuxAdapter::ReadOne(TTapReader& Reader, TIntermediateBuffer& Packet) {
    if (Reader.HasCutFrames()) {
        CutNext(Reader, Packet);
        return rrFrame;
    }
    TVirtioHeader Header;
    lb_arrival_stamp Front{};
    uint8_t* const Room = Reader.Room.get();
    iovec Parts[] = {{&Header, sizeof Header},
                     {&Front, sizeof Front},
                     {Packet.Data, MaxEtherFrame},
                     {Room + RoomHead, OverflowSize}};
    const ssize_t Read = readv(Reader.Tap, Parts, 4);
    if (Read < static_cast<ssize_t>(sizeof Header))
        return rrEmpty;
    const size_t Total = static_cast<size_t>(Read) - sizeof Header;
    const uint64_t Arrival = ArrivalStampTime(Front, Total);
    const size_t Skip = Arrival != 0 ? sizeof Front : 0;
    const size_t Length = Total - Skip;
    if (Header.GsoType != VirtioGsoNone || Length > MaxEtherFrame) {
        std::memcpy(Room, &Front, sizeof Front);
        std::memcpy(Room + sizeof Front, Packet.Data, MaxEtherFrame);
        const uint8_t* Frame = Room + Skip;
        if (IsTcpSuperFrame(Header) && Reader.Cutting.Parse(Frame, Length, Header.SegmentSize)) {
            Reader.Next = 0;
            Reader.Arrival = Arrival;
            CutNext(Reader, Packet);
            return rrFrame;
        }
        PassOn(Reader.Tap, Header, Frame, Length, Skip);
        return rrPassed;
    }
    if (Length < MinEtherFrame)
        return rrPassed;
    if (Arrival == 0) {
        const size_t InData = Total > sizeof Front ? Total - sizeof Front : 0;
        std::memmove(Packet.Data + sizeof Front, Packet.Data, InData);
        std::memcpy(Packet.Data, &Front, Total - InData);
    }
    if ((Header.Flags & VirtioNeedsChecksum) != 0 &&
        (Header.ChecksumStart < Skip ||
         !SuperFrames::CompleteChecksum(Packet.Data, Length, Header.ChecksumStart - Skip,
                                        Header.ChecksumOffset))) {
        PassOn(Reader.Tap, Header, Packet.Data, Length, Skip);
        return rrPassed;
    }
    Keep(Reader, Packet, Length, Arrival);
    return rrFrame;
}

// Takes from both taps in turn so neither direction starves the other, and
// hands the frames over in the order they arrived: a reader that finds frames
// waiting in both taps would otherwise queue some behind frames that arrived
// after them, and their delay would wait for those. Frames passed by have a
// bound of their own, so a stream of them never keeps the reader inside; the
// frames of a super-frame already read are still handed out then, since no
// tap would signal them, so a read that fills fewer buffers than it may left
// nothing behind that the taps do not signal.
bool TLinuxAdapter::Read(TEtherMultiRequest& Request) {
    Request.Filled = 0;
    if (!FTapsOpen.load(std::memory_order_acquire))
        return false;
    std::lock_guard Guard(FReadLock);
    const uint32_t Capacity = std::min<uint32_t>(Request.Count, MaxPacketsPerRequest);
    bool Open[] = {true, true};
    uint32_t Passed = 0;
    while (Request.Filled < Capacity && (Open[0] || Open[1]))
        for (size_t Source = 0; Source < 2; ++Source) {
            TTapReader& Reader = FReaders[Source];
            if (!Open[Source] || Request.Filled == Capacity)
                continue;
            if (Passed == Capacity && !Reader.HasCutFrames()) {
                Open[Source] = false;
                continue;
            }
            const TReadResult Result = ReadOne(Reader, *Request.Packets[Request.Filled]);
            if (Result == rrEmpty)
                Open[Source] = false;
            else if (Result == rrFrame)
                ++Request.Filled;
            else
                ++Passed;
        }
    OrderByArrival(Request);
    return Request.Filled > 0 || Passed > 0;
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
    TVirtioHeader Plain{};
    SuperFrames::TJoined Joined;
    iovec Parts[2 + MaxPacketsPerRequest];
    for (uint32_t I = 0; I < Count;) {
        const size_t Run = SuperFrames::Join(Request.Packets + I, Count - I, Joined);
        size_t Bytes = 0;
        int Used = 0;
        auto Add = [&](const void* Base, size_t Length) {
            Parts[Used++] = iovec{const_cast<void*>(Base), Length};
            Bytes += Length;
        };
        if (Run > 1) {
            Add(&Joined.Virtio, sizeof Joined.Virtio);
            Add(Joined.Headers, Joined.HeaderLength);
            for (size_t K = 0; K < Run; ++K) {
                const TIntermediateBuffer& Packet = *Request.Packets[I + K];
                Add(SuperFrames::JoinedPayload(Packet, Joined),
                    Packet.Length - Joined.HeaderLength);
            }
        } else {
            const TIntermediateBuffer& Packet = *Request.Packets[I];
            if (Packet.Length >= MinEtherFrame && Packet.Length <= MaxEtherFrame) {
                Add(&Plain, sizeof Plain);
                Add(Packet.Data, Packet.Length);
            }
        }
        if (Used > 0 && writev(Fd, Parts, Used) == static_cast<ssize_t>(Bytes))
            Request.Filled += static_cast<uint32_t>(Run);
        I += static_cast<uint32_t>(Run);
    }
    return Request.Filled == Count;
}

void TLinuxAdapter::Drain(TTapReader& Reader) {
    Reader.Next = Reader.Cutting.Count();
    for (int I = 0; I < MaxFlushedFrames; ++I)
        if (read(Reader.Tap, Reader.Room.get(), RoomSize) < 0)
            return;
}

bool TLinuxAdapter::Flush() {
    if (!FTapsOpen.load(std::memory_order_acquire))
        return true;
    std::lock_guard Guard(FReadLock);
    for (TTapReader& Reader : FReaders)
        Drain(Reader);
    return true;
}
