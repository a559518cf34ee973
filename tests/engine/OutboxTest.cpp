// Frames written by the thread that finished them, beside the send threads:
// one direction keeps its order whoever writes it, and no frame leaves before
// its time.
#include "engine/Outbox.h"

#include "EngineHarness.h"
#include "engine/AsyncSend.h"

#include <condition_variable>

namespace {

// Records the sequence number of every frame sent, per way, in the order the
// driver got them; while Hold is set a send waits until it is cleared, so a
// test can keep a send thread busy with a batch.
class TOrderDriver final : public TPacketDriver {
public:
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
    bool SendPacketsToAdapter(TEtherMultiRequest& Request) override { return Record(Request); }
    bool SendPacketsToMstcp(TEtherMultiRequest& Request) override { return Record(Request); }
    bool FlushAdapterPacketQueue(THandle) override { return true; }

    void SetHold(bool Hold) {
        {
            std::lock_guard Lock(FLock);
            FHold = Hold;
        }
        FChanged.notify_all();
    }
    std::vector<uint32_t> Sent() {
        std::lock_guard Lock(FLock);
        return FSent;
    }
    size_t Requests() {
        std::lock_guard Lock(FLock);
        return FRequests;
    }

private:
    bool Record(TEtherMultiRequest& Request) {
        std::unique_lock Lock(FLock);
        ++FRequests;
        FChanged.wait(Lock, [this] { return !FHold; });
        for (uint32_t I = 0; I < Request.Count; ++I)
            FSent.push_back(SequenceOf(*Request.Packets[I]));
        return true;
    }

    std::mutex FLock;
    std::condition_variable FChanged;
    bool FHold = false;
    size_t FRequests = 0;
    std::vector<uint32_t> FSent;
};

TIntermediateBuffer Numbered(uint32_t Sequence) {
    TIntermediateBuffer Buffer{};
    Buffer.DeviceFlags = PacketFlagOnReceive;
    Buffer.Length = 100;
    std::memcpy(Buffer.Data + SequenceOffset, &Sequence, sizeof Sequence);
    return Buffer;
}

void DeliverNumbered(uint32_t Sequence) {
    TIntermediateBuffer Buffer = Numbered(Sequence);
    Deliver(TPacketRef{1, &Buffer}, dmAsIs);
}

TEST(OutboxTest, FramesQueuedWhileAnOutboxHoldsTheWayLeaveAfterItsOwn) {
    TOrderDriver Driver;
    TAsyncSend Send(Driver);
    TOutbox Outbox;
    DeliverNumbered(0);
    DeliverNumbered(1);
    std::thread([] { DeliverNumbered(2); }).join();
    // Behind a queued frame, the outbox's own frame must queue too.
    DeliverNumbered(3);
    EXPECT_TRUE(Driver.Sent().empty());
    Outbox.Flush();
    ASSERT_TRUE(WaitUntil([&] { return Driver.Sent().size() == 4; }));
    EXPECT_EQ(Driver.Sent(), Range(0, 4));
}

TEST(OutboxTest, OutboxDoesNotOvertakeABatchTheSendThreadIsWriting) {
    TOrderDriver Driver;
    TAsyncSend Send(Driver);
    Driver.SetHold(true);
    std::thread([] { DeliverNumbered(0); }).join();
    ASSERT_TRUE(WaitUntil([&] { return Driver.Requests() == 1; }));
    {
        TOutbox Outbox;
        DeliverNumbered(1);
        Outbox.Flush();
    }
    Driver.SetHold(false);
    ASSERT_TRUE(WaitUntil([&] { return Driver.Sent().size() == 2; }));
    EXPECT_EQ(Driver.Sent(), Range(0, 2));
}

TEST(OutboxTest, FullOutboxQueuesTheRestInOrder) {
    TOrderDriver Driver;
    TAsyncSend Send(Driver);
    constexpr uint32_t Count = TOutbox::Capacity * 2 + 5;
    {
        TOutbox Outbox;
        for (uint32_t I = 0; I < Count; ++I)
            DeliverNumbered(I);
    }
    ASSERT_TRUE(WaitUntil([&] { return Driver.Sent().size() == Count; }));
    EXPECT_EQ(Driver.Sent(), Range(0, Count));
}

// Many threads deliver one direction at once, each through an outbox or not:
// frames of one thread keep their order among themselves.
TEST(OutboxTest, ConcurrentWritersKeepEachThreadsOrder) {
    TOrderDriver Driver;
    TAsyncSend Send(Driver);
    constexpr uint32_t Threads = 4, PerThread = 2000;
    std::vector<std::thread> Writers;
    for (uint32_t T = 0; T < Threads; ++T)
        Writers.emplace_back([T] {
            std::unique_ptr<TOutbox> Outbox;
            if (T % 2 == 0)
                Outbox = std::make_unique<TOutbox>();
            for (uint32_t I = 0; I < PerThread; ++I) {
                DeliverNumbered(T * PerThread + I);
                if (Outbox && I % 7 == 0)
                    Outbox->Flush();
            }
        });
    for (auto& Writer : Writers)
        Writer.join();
    ASSERT_TRUE(WaitUntil([&] { return Driver.Sent().size() == size_t{Threads} * PerThread; }));
    std::vector<uint32_t> Last(Threads, 0);
    std::vector<bool> Seen(Threads, false);
    for (const uint32_t Sequence : Driver.Sent()) {
        const uint32_t T = Sequence / PerThread;
        if (Seen[T]) {
            EXPECT_GT(Sequence, Last[T]);
        }
        Seen[T] = true;
        Last[T] = Sequence;
    }
}

class OutboxEngineTest : public TEngineHarness {};

// The release thread writes what it releases itself, a few frames per hold of
// the locks: every frame still waits its time, and they arrive in the order
// they came.
TEST_F(OutboxEngineTest, ReleaseThreadWritesInOrderAndNeverEarly) {
    Values.LatencyEnabled = true;
    Values.DelayFrom = 20;
    Start();
    constexpr uint32_t Count = 300;
    std::vector<uint64_t> Pushed(Count);
    for (uint32_t I = 0; I < Count; ++I) {
        Pushed[I] = Clock::NowNs();
        PushIn(I);
        if (I % 50 == 49)
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    std::vector<uint32_t> Order;
    WaitUntil([&] {
        for (const auto& Packet : TakeAll(false)) {
            const uint32_t Sequence = SequenceOf(Packet);
            EXPECT_GE(Clock::NowNs() - Pushed[Sequence], 20'000'000u);
            Order.push_back(Sequence);
        }
        return Order.size() >= Count;
    });
    EXPECT_EQ(Order, Range(0, Count));
}

// Through a rate limit, the read thread sends while the queue is empty and the
// dequeue thread sends what waited: the way keeps the order the frames came in.
TEST_F(OutboxEngineTest, ShaperAndReadThreadKeepTheOrder) {
    Values.Rate = Rate("800000");
    Start();
    constexpr uint32_t Count = 400;
    for (uint32_t I = 0; I < Count; ++I) {
        PushIn(I, 200);
        if (I % 20 == 19)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(Sequences(Collect(false, Count)), Range(0, Count));
}

} // namespace
