/*
 * Checks that a set event satisfies one wait and is then reset, alone or in a list, and that an
 * event watching a descriptor follows the descriptor's data instead. A timeout of 0 only asks; -1
 * waits without end.
 */
#include "platform/Event.h"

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

} // namespace
