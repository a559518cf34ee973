/*
 * Tests how queued frames are grouped into driver requests and which of the two send threads a
 * frame goes to. A recording driver stands in for the real one: it logs each send request and then
 * holds the calling thread until Release. The batching tests first occupy a thread with one frame,
 * queue more behind it, release the driver and look at the requests that follow. The delivery
 * tests release the driver at once and check only the direction and the flags of a single frame.
 */
#include "engine/AsyncSend.h"

#include "EngineHarness.h"

#include <condition_variable>

namespace {

// Records each send request; the first one blocks until released, so a test
// can fill the queue while the thread is busy.
class TRecordingDriver final : public TPacketDriver {
public:
    struct TRequest {
        bool ToWire;
        THandle Adapter;
        uint32_t Count;
        std::vector<uint32_t> DeviceFlags;
    };

    bool IsDriverLoaded() const override { return true; }
    bool GetTcpipBoundAdaptersInfo(TTcpAdapterList&) override { return false; }
    bool ConvertWindows2000AdapterName(const char*, char*, uint32_t) const override {
        return false;
    }
    bool SetPacketEvent(THandle, TEvent*) override { return true; }
    bool GetHwPacketFilter(THandle, uint32_t&) override { return true; }
    bool SetHwPacketFilter(THandle, uint32_t) override { return true; }
    bool SetAdapterMode(const TAdapterMode&) override { return true; }
    bool ReadPackets(TEtherMultiRequest&) override { return false; }
    bool SendPacketsToAdapter(TEtherMultiRequest& Request) override {
        return Record(Request, true);
    }
    bool SendPacketsToMstcp(TEtherMultiRequest& Request) override { return Record(Request, false); }
    bool FlushAdapterPacketQueue(THandle) override { return true; }

    void Release() {
        {
            // The flag changes under the lock that the waiting thread holds while it tests it;
            // otherwise the wake-up could fall between its test and its sleep and be lost.
            std::lock_guard Lock(FLock);
            FReleased = true;
        }
        FChanged.notify_all();
    }
    std::vector<TRequest> Requests() {
        std::lock_guard Lock(FLock);
        return FRequests;
    }
    size_t Frames() {
        size_t Total = 0;
        for (const auto& Request : Requests())
            Total += Request.Count;
        return Total;
    }

private:
    // The request is logged before the wait, so a test can tell that the thread is inside the send
    // call. The wait gives up FLock, which lets Requests and Release take it meanwhile. FReleased
    // is never cleared, so later requests pass without stopping.
    bool Record(TEtherMultiRequest& Request, bool ToWire) {
        std::unique_lock Lock(FLock);
        TRequest Seen{ToWire, Request.Adapter, Request.Count, {}};
        for (uint32_t I = 0; I < Request.Count; ++I)
            Seen.DeviceFlags.push_back(uint32_t{Request.Packets[I]->DeviceFlags});
        FRequests.push_back(Seen);
        FChanged.wait(Lock, [this] { return FReleased; });
        return true;
    }

    std::mutex FLock;
    std::condition_variable FChanged;
    bool FReleased = false;
    std::vector<TRequest> FRequests;
};

TIntermediateBuffer Packet(uint32_t DeviceFlags) {
    TIntermediateBuffer Buffer{};
    Buffer.DeviceFlags = DeviceFlags;
    Buffer.Length = 60;
    return Buffer;
}

class AsyncSendTest : public ::testing::Test {
protected:
    // Queues one frame and waits until the thread is blocked sending it.
    void Occupy(TSendThread& Thread) {
        const TIntermediateBuffer First = Packet(PacketFlagOnReceive);
        Thread.Enqueue(1, First);
        ASSERT_TRUE(WaitUntil([&] { return Driver.Requests().size() == 1; }));
    }

    TRecordingDriver Driver;
};

TEST_F(AsyncSendTest, HundredQueuedFramesLeaveAsSixtyThreeAndThirtySeven) {
    TAsyncSend Send(Driver);
    Occupy(Send.Incoming());
    const TIntermediateBuffer Buffer = Packet(PacketFlagOnReceive);
    // All 100 frames are queued while the thread is held with the first one, so how they are split
    // does not depend on timing. They leave as a full batch of 63 and the remaining 37, which with
    // the first makes 101 frames in 3 requests.
    for (int I = 0; I < 100; ++I)
        Send.Incoming().Enqueue(1, Buffer);
    Driver.Release();
    ASSERT_TRUE(WaitUntil([&] { return Driver.Frames() == 101; }));
    const auto Requests = Driver.Requests();
    ASSERT_EQ(Requests.size(), 3u);
    EXPECT_EQ(Requests[1].Count, 63u);
    EXPECT_EQ(Requests[2].Count, 37u);
    EXPECT_FALSE(Requests[1].ToWire);
}

TEST_F(AsyncSendTest, AlternatingAdaptersGoOutOnePerRequestInOrder) {
    TAsyncSend Send(Driver);
    Occupy(Send.Outgoing());
    const TIntermediateBuffer Buffer = Packet(PacketFlagOnSend);
    // A request names a single adapter, so each change of adapter ends the batch. The order 2, 3,
    // 2, 3, 2, 3 gives six requests of one frame; gathering the frames by adapter would need only
    // two but would reorder them.
    for (int I = 0; I < 6; ++I)
        Send.Outgoing().Enqueue(I % 2 == 0 ? 2 : 3, Buffer);
    Driver.Release();
    ASSERT_TRUE(WaitUntil([&] { return Driver.Frames() == 7; }));
    const auto Requests = Driver.Requests();
    ASSERT_EQ(Requests.size(), 7u);
    for (int I = 0; I < 6; ++I) {
        EXPECT_EQ(Requests[I + 1].Count, 1u);
        EXPECT_EQ(Requests[I + 1].Adapter, I % 2 == 0 ? 2u : 3u);
        EXPECT_TRUE(Requests[I + 1].ToWire);
    }
}

struct TDeliverCase {
    TDeliveryMode Mode;
    uint32_t FlagsIn;
    bool ToWire;
    uint32_t FlagsOut;
};

class DeliverTest : public ::testing::TestWithParam<TDeliverCase> {};

TEST_P(DeliverTest, PicksTheThreadAndRewritesForcedFlags) {
    TRecordingDriver Driver;
    Driver.Release();
    // Deliver takes no sender argument, so this object has to exist before the call. Driver is
    // declared earlier and so outlives it.
    TAsyncSend Send(Driver);
    TIntermediateBuffer Buffer = Packet(GetParam().FlagsIn);
    Deliver(TPacketRef{1, &Buffer}, GetParam().Mode);
    ASSERT_TRUE(WaitUntil([&] { return Driver.Frames() == 1; }));
    const auto Request = Driver.Requests().front();
    EXPECT_EQ(Request.ToWire, GetParam().ToWire);
    EXPECT_EQ(Request.DeviceFlags.front(), GetParam().FlagsOut);
}

// dmAsIs lets the frame's own flag choose the direction and leaves it alone. The two forced modes
// choose the direction themselves and turn the flag round to match it.
INSTANTIATE_TEST_SUITE_P(
    Modes, DeliverTest,
    ::testing::Values(TDeliverCase{dmAsIs, PacketFlagOnSend, true, PacketFlagOnSend},
                      TDeliverCase{dmAsIs, PacketFlagOnReceive, false, PacketFlagOnReceive},
                      TDeliverCase{dmToStack, PacketFlagOnSend, false, PacketFlagOnReceive},
                      TDeliverCase{dmToAdapter, PacketFlagOnReceive, true, PacketFlagOnSend}));

} // namespace
