// What reading and writing a tap costs per frame, the way the linux packet
// driver does it (one readv or write per frame, reading until EAGAIN) against
// io_uring (1 or 64 reads kept in flight and re-armed with one submission
// per round, or one multishot read; a batch of writes submitted at once, optionally linked so that
// they keep their order). Frames are queued in batches of 1 to 64, as they reach the driver between
// two wake-ups, by a packet socket on the same thread; the read figures include sending them, since
// io_uring's reads run as the sending calls return. Runs in a network namespace of its own, on a
// tap of its own, so it leaves nothing behind. Needs root (CAP_NET_ADMIN).
//   lb_tap_io [FRAMES]   frames per figure, default 200000
#include "platform/TapDevice.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <liburing.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <new>
#include <sched.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t FrameSize = 1000;
constexpr size_t SlotSize = 2048;
constexpr unsigned Reads = 64;

using TClock = std::chrono::steady_clock;

double NsSince(TClock::time_point Start) {
    return std::chrono::duration<double, std::nano>(TClock::now() - Start).count();
}

// Frames the kernel sends on the tap, so the tap's reader finds them queued.
class TSender {
public:
    explicit TSender(int Index) : FSocket(socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL))) {
        if (FSocket < 0)
            throw std::system_error(errno, std::system_category(), "packet socket");
        FTo.sll_family = AF_PACKET;
        FTo.sll_ifindex = Index;
        FTo.sll_halen = 6;
        std::memset(FFrame, 0x02, 12);
        FFrame[12] = 0x88;
        FFrame[13] = 0xb5;
    }
    ~TSender() { close(FSocket); }
    void Send(unsigned Count) {
        for (unsigned I = 0; I < Count; ++I)
            if (sendto(FSocket, FFrame, FrameSize, 0, reinterpret_cast<sockaddr*>(&FTo),
                       sizeof FTo) != static_cast<ssize_t>(FrameSize))
                throw std::system_error(errno, std::system_category(), "sendto");
    }
    const unsigned char* Frame() const { return FFrame; }

private:
    int FSocket;
    sockaddr_ll FTo{};
    unsigned char FFrame[FrameSize]{};
};

struct TFigure {
    double NsPerFrame;
    double CallsPerFrame;
};

// What queueing the frames alone costs, the part of every read figure that is
// not reading: the frames are read away untimed.
TFigure SendOnly(int Tap, TSender& Sender, unsigned Batch, unsigned Frames) {
    static unsigned char Data[1514];
    double Ns = 0;
    unsigned long Sent = 0;
    while (Sent < Frames) {
        const auto Start = TClock::now();
        Sender.Send(Batch);
        Ns += NsSince(Start);
        Sent += Batch;
        while (read(Tap, Data, sizeof Data) >= 0) {
        }
    }
    return {Ns / Sent, 0};
}

TFigure ReadByCalls(int Tap, TSender& Sender, unsigned Batch, unsigned Frames) {
    static unsigned char Data[1514], Overflow[65536];
    unsigned long Calls = 0, Taken = 0;
    const auto Start = TClock::now();
    while (Taken < Frames) {
        Sender.Send(Batch);
        for (;;) {
            iovec Parts[] = {{Data, sizeof Data}, {Overflow, sizeof Overflow}};
            ++Calls;
            if (readv(Tap, Parts, 2) < 0)
                break;
            ++Taken;
        }
    }
    return {NsSince(Start) / Taken, double(Calls) / Taken};
}

TFigure ReadByRing(int Tap, TSender& Sender, unsigned Batch, unsigned Frames, unsigned Armed) {
    io_uring Ring;
    if (const int Error = io_uring_queue_init(Reads, &Ring, IORING_SETUP_COOP_TASKRUN))
        throw std::system_error(-Error, std::system_category(), "io_uring_queue_init");
    std::vector<unsigned char> Slots(Reads * SlotSize);
    auto Arm = [&](unsigned Slot) {
        io_uring_sqe* Entry = io_uring_get_sqe(&Ring);
        io_uring_prep_read(Entry, Tap, &Slots[Slot * SlotSize], SlotSize, 0);
        io_uring_sqe_set_data64(Entry, Slot);
    };
    for (unsigned Slot = 0; Slot < Armed; ++Slot)
        Arm(Slot);
    io_uring_submit(&Ring);
    unsigned long Calls = 0, Taken = 0;
    const auto Start = TClock::now();
    while (Taken < Frames) {
        Sender.Send(Batch);
        unsigned Got = 0;
        while (Got < Batch) {
            io_uring_cqe* Done;
            unsigned Head, Seen = 0;
            io_uring_for_each_cqe(&Ring, Head, Done) {
                Got += Done->res > 0;
                Arm(static_cast<unsigned>(Done->user_data));
                ++Seen;
            }
            io_uring_cq_advance(&Ring, Seen);
            ++Calls;
            io_uring_submit_and_get_events(&Ring);
        }
        Taken += Got;
    }
    const double Ns = NsSince(Start);
    io_uring_queue_exit(&Ring);
    return {Ns / Taken, double(Calls) / Taken};
}

// One multishot read (Linux 6.7) filling buffers the kernel picks from a
// provided ring: no request per frame and no herd, and calls only to arm it
// again when the kernel ends it (no buffer left). liburing before 2.5 has no
// helper for it, hence the opcode by number.
TFigure ReadMultishot(int Tap, TSender& Sender, unsigned Batch, unsigned Frames) {
    constexpr uint8_t OpReadMultishot = 49;
    io_uring Ring;
    if (const int Error = io_uring_queue_init(Reads, &Ring, IORING_SETUP_COOP_TASKRUN))
        throw std::system_error(-Error, std::system_category(), "io_uring_queue_init");
    void* Memory = nullptr;
    if (posix_memalign(&Memory, 4096, Reads * sizeof(io_uring_buf)) != 0)
        throw std::bad_alloc();
    auto* Buffers = static_cast<io_uring_buf_ring*>(Memory);
    io_uring_buf_ring_init(Buffers);
    io_uring_buf_reg Registration{};
    Registration.ring_addr = reinterpret_cast<uintptr_t>(Buffers);
    Registration.ring_entries = Reads;
    if (const int Error = io_uring_register_buf_ring(&Ring, &Registration, 0))
        throw std::system_error(-Error, std::system_category(), "io_uring_register_buf_ring");
    std::vector<unsigned char> Slots(Reads * SlotSize);
    const int Mask = io_uring_buf_ring_mask(Reads);
    for (unsigned Slot = 0; Slot < Reads; ++Slot)
        io_uring_buf_ring_add(Buffers, &Slots[Slot * SlotSize], SlotSize, Slot, Mask, Slot);
    io_uring_buf_ring_advance(Buffers, Reads);
    auto Arm = [&] {
        io_uring_sqe* Entry = io_uring_get_sqe(&Ring);
        io_uring_prep_read(Entry, Tap, nullptr, 0, 0);
        Entry->opcode = OpReadMultishot;
        Entry->flags |= IOSQE_BUFFER_SELECT;
        Entry->buf_group = 0;
    };
    Arm();
    io_uring_submit(&Ring);
    unsigned long Calls = 0, Taken = 0;
    const auto Start = TClock::now();
    while (Taken < Frames) {
        Sender.Send(Batch);
        unsigned Got = 0;
        while (Got < Batch) {
            io_uring_cqe* Done;
            unsigned Head, Seen = 0;
            bool Armed = true;
            io_uring_for_each_cqe(&Ring, Head, Done) {
                if (Done->res > 0) {
                    const unsigned Slot = Done->flags >> IORING_CQE_BUFFER_SHIFT;
                    io_uring_buf_ring_add(Buffers, &Slots[Slot * SlotSize], SlotSize, Slot, Mask,
                                          0);
                    io_uring_buf_ring_advance(Buffers, 1);
                    ++Got;
                } else if (Done->res != -ENOBUFS) {
                    throw std::system_error(-Done->res, std::system_category(),
                                            "multishot read (Linux 6.7)");
                }
                Armed = Armed && (Done->flags & IORING_CQE_F_MORE);
                ++Seen;
            }
            io_uring_cq_advance(&Ring, Seen);
            if (!Armed) {
                Arm();
                ++Calls;
                io_uring_submit(&Ring);
            } else if (Got < Batch) {
                ++Calls;
                io_uring_get_events(&Ring);
            }
        }
        Taken += Got;
    }
    const double Ns = NsSince(Start);
    io_uring_queue_exit(&Ring);
    std::free(Memory);
    return {Ns / Taken, double(Calls) / Taken};
}

TFigure WriteByCalls(int Tap, const unsigned char* Frame, unsigned Batch, unsigned Frames) {
    const auto Start = TClock::now();
    unsigned long Written = 0;
    while (Written < Frames)
        for (unsigned I = 0; I < Batch; ++I, ++Written)
            if (write(Tap, Frame, FrameSize) != static_cast<ssize_t>(FrameSize))
                throw std::system_error(errno, std::system_category(), "write");
    return {NsSince(Start) / Written, 1};
}

TFigure WriteByRing(int Tap, const unsigned char* Frame, unsigned Batch, unsigned Frames,
                    bool Linked) {
    io_uring Ring;
    if (const int Error = io_uring_queue_init(Reads, &Ring, IORING_SETUP_COOP_TASKRUN))
        throw std::system_error(-Error, std::system_category(), "io_uring_queue_init");
    const auto Start = TClock::now();
    unsigned long Written = 0, Calls = 0;
    while (Written < Frames) {
        for (unsigned I = 0; I < Batch; ++I) {
            io_uring_sqe* Entry = io_uring_get_sqe(&Ring);
            io_uring_prep_write(Entry, Tap, Frame, FrameSize, 0);
            if (Linked && I + 1 < Batch)
                Entry->flags |= IOSQE_IO_HARDLINK;
        }
        ++Calls;
        io_uring_submit_and_wait(&Ring, Batch);
        io_uring_cqe* Done;
        unsigned Head, Seen = 0;
        io_uring_for_each_cqe(&Ring, Head, Done) {
            if (Done->res != static_cast<int>(FrameSize))
                throw std::system_error(-Done->res, std::system_category(), "io_uring write");
            ++Seen;
        }
        io_uring_cq_advance(&Ring, Seen);
        Written += Seen;
    }
    const double Ns = NsSince(Start);
    io_uring_queue_exit(&Ring);
    return {Ns / Written, double(Calls) / Written};
}

} // namespace

int main(int argc, char** argv) {
    const unsigned Frames = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 200000;
    try {
        if (unshare(CLONE_NEWNET) != 0)
            throw std::system_error(errno, std::system_category(), "a network namespace");
        TTapDevice Tap("lbio0", 1500);
        if (!Tap.Up())
            throw std::system_error(errno, std::system_category(), "bringing the tap up");
        TSender Sender(Tap.Index());
        std::printf("%-6s %-26s %12s %12s\n", "batch", "way", "ns/frame", "calls/frame");
        for (const unsigned Batch : {1u, 8u, 32u, 64u}) {
            const TFigure Figures[] = {
                SendOnly(Tap.Fd(), Sender, Batch, Frames),
                ReadByCalls(Tap.Fd(), Sender, Batch, Frames),
                ReadByRing(Tap.Fd(), Sender, Batch, Frames, 1),
                ReadByRing(Tap.Fd(), Sender, Batch, Frames, Reads),
                ReadMultishot(Tap.Fd(), Sender, Batch, Frames),
                WriteByCalls(Tap.Fd(), Sender.Frame(), Batch, Frames),
                WriteByRing(Tap.Fd(), Sender.Frame(), Batch, Frames, false),
                WriteByRing(Tap.Fd(), Sender.Frame(), Batch, Frames, true),
            };
            const char* Names[] = {"queueing alone (in reads)", "read: readv until EAGAIN",
                                   "read: io_uring, 1 armed",   "read: io_uring, 64 armed",
                                   "read: io_uring multishot",  "write: write()",
                                   "write: io_uring batch",     "write: io_uring, linked"};
            for (size_t I = 0; I < std::size(Figures); ++I)
                std::printf("%-6u %-26s %12.0f %12.3f\n", Batch, Names[I], Figures[I].NsPerFrame,
                            Figures[I].CallsPerFrame);
        }
    } catch (const std::exception& Error) {
        std::fprintf(stderr, "lb_tap_io: %s\n", Error.what());
        return 1;
    }
    return 0;
}
