// Frames as a tap hands them over and as the engine hands them back: any
// bytes. A super-frame that parses is cut into frames that a packet buffer
// holds, which join again run by run, each run within what it was given;
// joining any frames stays within them; filling in a checksum stays within
// the frame.
#include "fuzz/FuzzCheck.h"
#include "platform/SuperFrames.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

size_t JoinAll(TIntermediateBuffer* const* Packets, size_t Count) {
    SuperFrames::TJoined Joined;
    size_t Runs = 0;
    for (size_t Done = 0; Done < Count; ++Runs) {
        const size_t Run = SuperFrames::Join(Packets + Done, Count - Done, Joined);
        FUZZ_CHECK(Run >= 1 && Run <= Count - Done);
        if (Run > 1) {
            FUZZ_CHECK(Joined.HeaderLength <= SuperFrames::MaxHeaders);
            for (size_t I = 0; I < Run; ++I)
                FUZZ_CHECK(Packets[Done + I]->Length > Joined.HeaderLength);
        }
        Done += Run;
    }
    return Runs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static TIntermediateBuffer Buffers[MaxPacketsPerRequest];
    TIntermediateBuffer* Packets[MaxPacketsPerRequest];
    for (size_t I = 0; I < MaxPacketsPerRequest; ++I)
        Packets[I] = &Buffers[I];
    if (Size < 4)
        return 0;
    const size_t SegmentSize = Data[0] | size_t{Data[1]} << 8;
    const uint8_t* Frame = Data + 2;
    const size_t Length = Size - 2;

    SuperFrames::TSuperFrame Super;
    if (Super.Parse(Frame, Length, SegmentSize)) {
        const size_t Count = std::min(Super.Count(), MaxPacketsPerRequest);
        FUZZ_CHECK(Super.Count() >= 1);
        for (size_t I = 0; I < Count; ++I) {
            const size_t Cut = Super.Cut(I, Buffers[I].Data);
            FUZZ_CHECK(Cut >= 14 && Cut <= MaxEtherFrame);
            Buffers[I].Length = static_cast<uint32_t>(Cut);
        }
        JoinAll(Packets, Count);
    }

    // The same bytes as frames of the lengths their first bytes give.
    size_t Count = 0;
    for (size_t Offset = 0; Offset < Length && Count < MaxPacketsPerRequest; ++Count) {
        const size_t Wanted = Frame[Offset] * size_t{8} + 14;
        const size_t Taken = std::min({Wanted, Length - Offset, MaxEtherFrame});
        std::memcpy(Buffers[Count].Data, Frame + Offset, Taken);
        Buffers[Count].Length = static_cast<uint32_t>(Taken);
        Offset += Taken;
    }
    JoinAll(Packets, Count);

    uint8_t Copy[MaxEtherFrame];
    const size_t CopyLength = std::min(Length, MaxEtherFrame);
    std::memcpy(Copy, Frame, CopyLength);
    if (SuperFrames::CompleteChecksum(Copy, CopyLength, Data[0], Data[1]))
        FUZZ_CHECK(size_t{Data[0]} + Data[1] + 2 <= CopyLength);
    return 0;
}
