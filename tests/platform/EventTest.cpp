#include "platform/Event.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

TEST(Event, SetSignalsOneWaitThenResets) {
    TEvent Event;
    EXPECT_FALSE(Event.Wait(0));
    Event.Set();
    // Sets do not add up: two of them still satisfy only one wait.
    Event.Set();
    EXPECT_TRUE(Event.Wait(0));
    EXPECT_FALSE(Event.Wait(0));
    Event.Set();
    Event.Reset();
    EXPECT_FALSE(Event.Wait(0));
}

TEST(Event, WaitForEventsAnswersTheLowestSignalledAndResetsOnlyIt) {
    TEvent First, Second, Third;
    EXPECT_EQ(WaitForEvents({&First, &Second, &Third}, 0), -1);
    // Set in reverse, to show that position decides and not time.
    Third.Set();
    Second.Set();
    EXPECT_EQ(WaitForEvents({&First, &Second, &Third}, 0), 1);
    EXPECT_EQ(WaitForEvents({&First, &Second, &Third}, 0), 2);
    EXPECT_EQ(WaitForEvents({&First, &Second, &Third}, 0), -1);
}

TEST(Event, SetFromAnotherThreadEndsAnEndlessWait) {
    TEvent Packet, Stop;
    // Stop may be set before or after the wait begins; either way it must end it.
    std::thread Setter([&] { Stop.Set(); });
    EXPECT_EQ(WaitForEvents({&Packet, &Stop}, -1), 1);
    Setter.join();
}

TEST(Event, WatchedDescriptorSignalsWhileItHasData) {
    int Pipe[2];
    ASSERT_EQ(pipe(Pipe), 0);
    TEvent Event;
    ASSERT_TRUE(Event.Watch(Pipe[0]));
    EXPECT_FALSE(Event.Wait(0));
    ASSERT_EQ(write(Pipe[1], "xy", 2), 2);
    EXPECT_TRUE(Event.Wait(0));
    // Waiting does not use up the signal here; only reading the data does.
    EXPECT_TRUE(Event.Wait(0));
    char Data[2];
    ASSERT_EQ(read(Pipe[0], Data, 2), 2);
    EXPECT_FALSE(Event.Wait(0));
    ASSERT_EQ(write(Pipe[1], "z", 1), 1);
    // The "z" is still unread, so the silence comes from Unwatch.
    Event.Unwatch(Pipe[0]);
    EXPECT_FALSE(Event.Wait(0));
    close(Pipe[0]);
    close(Pipe[1]);
}

// Sets from one thread race the waits of another, also while a watched
// descriptor keeps waking the waiter: every Set wakes a wait that began
// before it ended, and once both stop the event settles unsignalled.
TEST(Event, SetsRacingWaitsAreNeverLostAndLeaveNothingBehind) {
    int Pipe[2];
    ASSERT_EQ(pipe2(Pipe, O_NONBLOCK), 0);
    TEvent Event;
    ASSERT_TRUE(Event.Watch(Pipe[0]));
    std::atomic<uint64_t> Wakes{0};
    std::atomic<bool> Stop{false};
    std::thread Waiter([&] {
        char Byte;
        while (!Stop.load()) {
            if (Event.Wait(50))
                Wakes.fetch_add(1);
            [[maybe_unused]] const ssize_t Read = read(Pipe[0], &Byte, 1);
        }
    });
    int Lost = -1;
    for (int I = 0; I < 20000 && Lost < 0; ++I) {
        if (I % 7 == 0)
            ASSERT_EQ(write(Pipe[1], "x", 1), 1);
        const uint64_t Before = Wakes.load();
        Event.Set();
        const auto Give = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (Wakes.load() == Before)
            if (std::chrono::steady_clock::now() > Give) {
                Lost = I;
                break;
            }
    }
    Stop.store(true);
    Waiter.join();
    EXPECT_EQ(Lost, -1) << "the Set of round " << Lost << " woke no wait";
    char Rest[64];
    while (read(Pipe[0], Rest, sizeof Rest) == static_cast<ssize_t>(sizeof Rest)) {
    }
    Event.Wait(0);
    EXPECT_FALSE(Event.Wait(0));
    close(Pipe[0]);
    close(Pipe[1]);
}

} // namespace
