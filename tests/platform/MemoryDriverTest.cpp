/*
 * Tests a filter driver held in memory by playing both of its neighbours: frames are pushed in as
 * if from the wire or the stack, then taken back out on either side. The adapter mode decides, per
 * direction, whether a frame passes straight through or is held for ReadPackets; the send calls
 * then put read frames back on a chosen side. Each test frame carries a sequence number, which is
 * how order, loss and direction are checked. The last part switches the driver backend through an
 * environment variable and restores it afterwards.
 */
#include "platform/MemoryDriver.h"

#include "platform/Event.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A 64-byte frame whose bytes 14..17 carry a sequence number.
std::array<uint8_t, 64> Frame(uint32_t Sequence) {
    std::array<uint8_t, 64> Result{};
    // Six 0xff bytes make a broadcast destination address. Bytes 12 and 13 become 08 00, the IPv4
    // EtherType, with the second byte coming from the zero initialisation.
    std::memset(Result.data(), 0xff, 6);
    Result[12] = 0x08;
    // The number is copied in host byte order, and SequenceOf copies it back the same way, so no
    // conversion is needed. memcpy also avoids an unaligned access at offset 14.
    std::memcpy(&Result[14], &Sequence, sizeof Sequence);
    return Result;
}

uint32_t SequenceOf(const TIntermediateBuffer& Packet) {
    uint32_t Sequence;
    std::memcpy(&Sequence, &Packet.Data[14], sizeof Sequence);
    return Sequence;
}

// Member order matters here: Mem0 is initialised by calling Driver, so Driver has to be declared
// first. Request holds only pointers into Buffers, which therefore has to outlive every use of
// Request.
class MemoryDriverTest : public ::testing::Test {
protected:
    MemoryDriverTest() : Buffers(std::make_unique<TIntermediateBuffer[]>(MaxPacketsPerRequest)) {
        for (size_t I = 0; I < MaxPacketsPerRequest; ++I)
            Request.Packets[I] = &Buffers[I];
    }

    bool PushFromWire(uint32_t Sequence) {
        const auto Data = Frame(Sequence);
        return Driver.PushFromWire(Mem0, Data.data(), Data.size());
    }
    bool PushFromStack(uint32_t Sequence) {
        const auto Data = Frame(Sequence);
        return Driver.PushFromStack(Mem0, Data.data(), Data.size());
    }
    bool Intercept(uint32_t Mode = AdapterModeIntercept) {
        return Driver.SetAdapterMode({Mem0, Mode});
    }
    // Resets Adapter and Count each time, because tests lower Count for their own calls. The
    // result of ReadPackets is ignored: it is false on an empty queue, and callers see that case
    // as a Filled of 0.
    uint32_t Read() {
        Request.Adapter = Mem0;
        Request.Count = MaxPacketsPerRequest;
        Driver.ReadPackets(Request);
        return Request.Filled;
    }

    // The second argument bounds how many frames may be held, as the test with a limit of 2 shows.
    // 256 leaves room for the 100 frames that the batch test queues before reading.
    TMemoryDriver Driver{TMemoryDriver::DefaultAdapters(), 256};
    const THandle Mem0 = Driver.FindAdapter("mem0");
    std::unique_ptr<TIntermediateBuffer[]> Buffers;
    TEtherMultiRequest Request{};
};

TEST_F(MemoryDriverTest, ListsItsAdapters) {
    TTcpAdapterList List;
    ASSERT_TRUE(Driver.GetTcpipBoundAdaptersInfo(List));
    ASSERT_EQ(List.Count, 2u);
    EXPECT_STREQ(List.Names[0], "mem0");
    EXPECT_STREQ(List.Names[1], "mem1");
    // The braces make a temporary copy, so the gtest macro binds its reference to that and not to
    // the struct's field.
    EXPECT_EQ(THandle{List.Handles[0]}, Mem0);
    EXPECT_EQ(THandle{List.Handles[1]}, Driver.FindAdapter("mem1"));
    EXPECT_NE(THandle{List.Handles[0]}, THandle{List.Handles[1]});
    const uint8_t Mac1[] = {0x02, 0, 0, 0, 0, 0x02};
    EXPECT_EQ(std::memcmp(List.CurrentAddress[1], Mac1, 6), 0);
    EXPECT_EQ(List.Mtu[0], 1500);
    // An unknown name yields handle 0, which is why 0 must never name a real adapter.
    EXPECT_EQ(Driver.FindAdapter("eth0"), 0u);
}

TEST_F(MemoryDriverTest, FriendlyNameIsTheAlias) {
    // This adapter has an empty alias, so the lookup fails even though the name itself exists.
    TMemoryDriver Unnamed({{"plain", {}, 1500, "", {}}});
    struct TCase {
        const TMemoryDriver& Source;
        const char* Name;
        bool Found;
        std::string Friendly;
    } const Cases[] = {
        {Driver, "mem1", true, "Memory 1"},
        {Driver, "nothing", false, ""},
        {Unnamed, "plain", false, ""},
    };
    for (const TCase& Case : Cases) {
        char Friendly[256] = "unchanged";
        EXPECT_EQ(Case.Source.ConvertWindows2000AdapterName(Case.Name, Friendly, sizeof Friendly),
                  Case.Found)
            << Case.Name;
        if (Case.Found) {
            EXPECT_EQ(Friendly, Case.Friendly);
        }
    }
    // Four bytes hold "Mem" and the terminator: a long alias is cut to fit, still terminated, and
    // the call still succeeds.
    char Short[4];
    ASSERT_TRUE(Driver.ConvertWindows2000AdapterName("mem0", Short, sizeof Short));
    EXPECT_STREQ(Short, "Mem");
}

TEST_F(MemoryDriverTest, WithoutInterceptionFramesPassStraightThrough) {
    TIntermediateBuffer Out;
    for (uint32_t Mode : {AdapterModeStop, AdapterModeSentTunnel, AdapterModeRecvTunnel}) {
        ASSERT_TRUE(Intercept(Mode));
        ASSERT_TRUE(PushFromWire(1));
        ASSERT_TRUE(PushFromStack(2));
        // Each tunnel bit holds one direction only. With AdapterModeSentTunnel, frame 2 from the
        // stack is held while frame 1 reaches the stack, so HeldCount is 1.
        const bool WireHeld = Mode & AdapterModeRecvTunnel;
        const bool StackHeld = Mode & AdapterModeSentTunnel;
        EXPECT_EQ(Driver.HeldCount(Mem0), size_t(WireHeld) + size_t(StackHeld)) << Mode;
        ASSERT_EQ(Driver.TakeToStack(Mem0, Out), !WireHeld) << Mode;
        if (!WireHeld) {
            EXPECT_EQ(SequenceOf(Out), 1u);
            EXPECT_EQ(Out.DeviceFlags, PacketFlagOnReceive);
        }
        ASSERT_EQ(Driver.TakeToWire(Mem0, Out), !StackHeld) << Mode;
        if (!StackHeld) {
            EXPECT_EQ(SequenceOf(Out), 2u);
            EXPECT_EQ(Out.DeviceFlags, PacketFlagOnSend);
        }
        // Drops the frame this mode held; otherwise the next mode's HeldCount would include it.
        Driver.FlushAdapterPacketQueue(Mem0);
    }
}

TEST_F(MemoryDriverTest, InterceptedFramesAreReadInBatchesOfAtMost64InOrder) {
    ASSERT_TRUE(Intercept());
    // Even numbers come from the wire and odd ones from the stack, so reading them back as 0, 1, 2
    // and so on shows that both directions share one queue in arrival order.
    for (uint32_t I = 0; I < 100; ++I)
        ASSERT_TRUE(I % 2 ? PushFromStack(I) : PushFromWire(I));
    EXPECT_EQ(Driver.AdapterMode(Mem0), AdapterModeIntercept);
    TIntermediateBuffer Out;
    EXPECT_FALSE(Driver.TakeToStack(Mem0, Out));
    uint32_t Next = 0;
    // 100 held frames come out as a full batch of 64, then the remaining 36, then nothing.
    for (const uint32_t Expected : {64u, 36u, 0u}) {
        ASSERT_EQ(Read(), Expected);
        for (uint32_t I = 0; I < Request.Filled; ++I, ++Next) {
            EXPECT_EQ(SequenceOf(*Request.Packets[I]), Next);
            EXPECT_EQ(uint32_t{Request.Packets[I]->Length}, 64u);
            EXPECT_EQ(uint32_t{Request.Packets[I]->DeviceFlags},
                      Next % 2 ? PacketFlagOnSend : PacketFlagOnReceive);
        }
    }
    // Asking for more than is waiting is no error: Count is 10, two frames are filled in and the
    // call returns true. Only the empty queue after that returns false.
    Request.Count = 10;
    ASSERT_TRUE(PushFromWire(1) && PushFromWire(2));
    Request.Adapter = Mem0;
    EXPECT_TRUE(Driver.ReadPackets(Request));
    EXPECT_EQ(Request.Filled, 2u);
    EXPECT_FALSE(Driver.ReadPackets(Request));
}

TEST_F(MemoryDriverTest, SentFramesReachTheirSideWithTheirFlags) {
    ASSERT_TRUE(Intercept());
    ASSERT_TRUE(PushFromWire(7) && PushFromStack(8));
    ASSERT_EQ(Read(), 2u);
    // Changed between reading and sending, to show that the send takes flags from the caller's
    // buffer.
    Request.Packets[0]->NdisFlags = NdisFlagNoLoopback;
    struct TCase {
        bool (TMemoryDriver::*Send)(TEtherMultiRequest&);
        bool (TMemoryDriver::*Take)(THandle, TIntermediateBuffer&);
    } const Cases[] = {
        {&TMemoryDriver::SendPacketsToAdapter, &TMemoryDriver::TakeToWire},
        {&TMemoryDriver::SendPacketsToMstcp, &TMemoryDriver::TakeToStack},
    };
    for (const TCase& Case : Cases) {
        // Read left Count at its maximum; only the first two buffers hold frames to send.
        Request.Count = 2;
        EXPECT_TRUE((Driver.*Case.Send)(Request));
        EXPECT_EQ(Request.Filled, 2u);
        TIntermediateBuffer Out;
        ASSERT_TRUE((Driver.*Case.Take)(Mem0, Out));
        EXPECT_EQ(SequenceOf(Out), 7u);
        // DeviceFlags keeps the frame's origin and not its new direction: frame 7 came from the
        // wire and still says so after being sent back to the wire.
        EXPECT_EQ(Out.DeviceFlags, PacketFlagOnReceive);
        EXPECT_EQ(Out.NdisFlags, NdisFlagNoLoopback);
        ASSERT_TRUE((Driver.*Case.Take)(Mem0, Out));
        EXPECT_EQ(SequenceOf(Out), 8u);
        EXPECT_FALSE((Driver.*Case.Take)(Mem0, Out));
    }
    const TMemoryAdapterCounters Counters = Driver.Counters(Mem0);
    // Held is a running total, so it stays at 2 after both frames have been read.
    EXPECT_EQ(Counters.Held, 2u);
    EXPECT_EQ(Counters.SentToWire, 2u);
    EXPECT_EQ(Counters.SentToStack, 2u);
}

TEST_F(MemoryDriverTest, FlushDiscardsHeldFrames) {
    ASSERT_TRUE(Intercept());
    ASSERT_TRUE(PushFromWire(1) && PushFromStack(2));
    // Leaving intercept mode neither releases nor discards what is already held; the flush does
    // that, and the frames then reach neither side.
    ASSERT_TRUE(Intercept(AdapterModeStop));
    EXPECT_EQ(Driver.HeldCount(Mem0), 2u);
    EXPECT_TRUE(Driver.FlushAdapterPacketQueue(Mem0));
    EXPECT_EQ(Read(), 0u);
    TIntermediateBuffer Out;
    EXPECT_FALSE(Driver.TakeToWire(Mem0, Out));
    EXPECT_FALSE(Driver.TakeToStack(Mem0, Out));
}

TEST_F(MemoryDriverTest, EventIsSignalledWhileFramesWait) {
    TEvent Event;
    ASSERT_TRUE(Intercept());
    ASSERT_TRUE(Driver.SetPacketEvent(Mem0, &Event));
    EXPECT_FALSE(Event.Wait(0));
    ASSERT_TRUE(PushFromWire(1) && PushFromWire(2));
    EXPECT_TRUE(Event.Wait(0));
    EXPECT_EQ(Read(), 2u);
    ASSERT_TRUE(PushFromWire(3));
    EXPECT_TRUE(Event.Wait(0));
    ASSERT_TRUE(Driver.SetPacketEvent(Mem0, nullptr));
    ASSERT_TRUE(PushFromWire(4));
    TEvent Late;
    EXPECT_FALSE(Late.Wait(0));
    // Attaching an event while frames 3 and 4 are waiting signals it at once, so a reader that
    // registers late does not sleep past them.
    ASSERT_TRUE(Driver.SetPacketEvent(Mem0, &Late));
    EXPECT_TRUE(Late.Wait(0));
}

TEST_F(MemoryDriverTest, RefusedFramesAreCountedAsDropped) {
    TMemoryDriver Small({{"tiny", {}, 1500, "", {}}}, 2);
    const THandle Tiny = Small.FindAdapter("tiny");
    ASSERT_TRUE(Small.SetAdapterMode({Tiny, AdapterModeIntercept}));
    const auto Data = Frame(1);
    std::vector<uint8_t> Long(MaxEtherFrame + 1);
    EXPECT_TRUE(Small.PushFromWire(Tiny, Data.data(), Data.size()));
    EXPECT_TRUE(Small.PushFromWire(Tiny, Data.data(), Data.size()));
    EXPECT_FALSE(Small.PushFromWire(Tiny, Data.data(), Data.size()));
    EXPECT_FALSE(Small.PushFromStack(Tiny, Long.data(), Long.size()));
    EXPECT_FALSE(Small.PushFromWire(0, Data.data(), Data.size()));
    // The third push and the overlong frame make two drops. The push to handle 0 fails too, but is
    // not charged to this adapter.
    EXPECT_EQ(Small.Counters(Tiny).Dropped, 2u);
    EXPECT_EQ(Small.HeldCount(Tiny), 2u);
}

TEST_F(MemoryDriverTest, UnkeptDeliveriesAreOnlyCounted) {
    // No mode is set here, so the frame passes through. It is counted but not stored, leaving
    // TakeToStack nothing to return.
    Driver.SetKeepDelivered(false);
    ASSERT_TRUE(PushFromWire(1));
    TIntermediateBuffer Out;
    EXPECT_FALSE(Driver.TakeToStack(Mem0, Out));
    EXPECT_EQ(Driver.Counters(Mem0).PassedThrough, 1u);
}

TEST_F(MemoryDriverTest, HardwareFilterReportsWhatWasSet) {
    uint32_t Filter = 0;
    ASSERT_TRUE(Driver.GetHwPacketFilter(Mem0, Filter));
    EXPECT_EQ(Filter, HwFilterDefault);
    ASSERT_TRUE(Driver.SetHwPacketFilter(Mem0, Filter | HwFilterPromiscuous));
    ASSERT_TRUE(Driver.GetHwPacketFilter(Mem0, Filter));
    EXPECT_EQ(Filter, HwFilterDefault | HwFilterPromiscuous);
    EXPECT_FALSE(Driver.GetHwPacketFilter(99, Filter));
}

TEST_F(MemoryDriverTest, UnknownAdaptersAndModesAreRefused) {
    // Handle 0 is what a failed FindAdapter gives, so an unchecked lookup ends in a refusal here.
    EXPECT_FALSE(Driver.SetAdapterMode({0, AdapterModeIntercept}));
    EXPECT_FALSE(Driver.SetAdapterMode({Mem0, 4}));
    EXPECT_FALSE(Driver.SetPacketEvent(3, nullptr));
    EXPECT_FALSE(Driver.FlushAdapterPacketQueue(3));
    Request.Adapter = 3;
    Request.Count = 1;
    EXPECT_FALSE(Driver.ReadPackets(Request));
    EXPECT_FALSE(Driver.SendPacketsToAdapter(Request));
}

// A pusher thread races an event-driven reader: every frame arrives, once, in
// order, and the reader never sleeps through a waiting frame.
TEST_F(MemoryDriverTest, ConcurrentPushAndReadLoseNothing) {
    constexpr uint32_t Total = 200000;
    TEvent Event, Done;
    ASSERT_TRUE(Intercept());
    ASSERT_TRUE(Driver.SetPacketEvent(Mem0, &Event));
    std::thread Pusher([&] {
        for (uint32_t I = 0; I < Total;)
            if (PushFromWire(I))
                ++I;
            else
                std::this_thread::yield();
    });
    uint32_t Next = 0;
    bool InOrder = true;
    // A result of 0 means Event, the first in the list, was signalled. The inner loop then reads
    // until the queue is empty before waiting again.
    while (Next < Total && WaitForEvents({&Event}, 5000) == 0)
        while (Read() > 0)
            for (uint32_t I = 0; I < Request.Filled; ++I)
                InOrder = InOrder && SequenceOf(*Request.Packets[I]) == Next++;
    Pusher.join();
    EXPECT_EQ(Next, Total);
    EXPECT_TRUE(InOrder);
}

// Sets LINKBENCH_DRIVER for one scope and puts the former value back on destruction. The old text
// is copied into FOld before setenv runs, since setenv may invalidate the pointer from getenv. An
// empty FOld stands for no former value, so the variable is then removed.
class ScopedDriverChoice {
public:
    explicit ScopedDriverChoice(const char* Value) {
        if (const char* Old = std::getenv("LINKBENCH_DRIVER"))
            FOld = Old;
        setenv("LINKBENCH_DRIVER", Value, 1);
    }
    ~ScopedDriverChoice() {
        if (FOld.empty())
            unsetenv("LINKBENCH_DRIVER");
        else
            setenv("LINKBENCH_DRIVER", FOld.c_str(), 1);
    }

private:
    std::string FOld;
};

TEST(OpenFilterDriver, ChoosesTheBackendByEnvironment) {
    {
        ScopedDriverChoice Choice("memory");
        const auto Driver = OpenFilterDriver();
        EXPECT_NE(dynamic_cast<TMemoryDriver*>(Driver.get()), nullptr);
        EXPECT_TRUE(Driver->IsDriverLoaded());
    }
    {
        // Choosing a backend that cannot load still gives a usable object: its calls return false,
        // so callers test IsDriverLoaded and not the pointer.
        ScopedDriverChoice Choice("windows");
        const auto Driver = OpenFilterDriver();
        EXPECT_FALSE(Driver->IsDriverLoaded());
        TTcpAdapterList List;
        EXPECT_FALSE(Driver->GetTcpipBoundAdaptersInfo(List));
        EXPECT_FALSE(Driver->IsNdiswanIp("x"));
    }
}

} // namespace
