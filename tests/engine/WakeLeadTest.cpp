// The release thread's lead before a due time follows how late its timer
// wakes it: towards the median of the lateness, never below 0 or above its
// bound, so a machine that wakes fast spins little and a slow one no more
// than before.
#include "engine/WakeLead.h"

#include <gtest/gtest.h>
#include <random>

namespace {

struct TLatenessCase {
    const char* Name;
    int64_t LowNs, HighNs; // lateness drawn uniformly from here
    int64_t ExpectedLowNs, ExpectedHighNs;
};

const TLatenessCase Cases[] = {
    {"fast wake-ups: the lead shrinks to their median", 4000, 12000, 6000, 10000},
    {"slow wake-ups: the lead stays at its bound", 80000, 3000000, 50000, 50000},
    {"wake-ups early or on time: no lead at all", -5000, 0, 0, 1000},
};

TEST(WakeLead, FollowsTheMedianLatenessWithinItsBound) {
    for (const TLatenessCase& Case : Cases) {
        TWakeLead Lead(50000);
        EXPECT_EQ(Lead.Ns(), 50000) << Case.Name;
        std::mt19937 Random(7);
        std::uniform_int_distribution<int64_t> Lateness(Case.LowNs, Case.HighNs);
        for (int I = 0; I < 2000; ++I)
            Lead.Learn(Lateness(Random));
        EXPECT_GE(Lead.Ns(), Case.ExpectedLowNs) << Case.Name;
        EXPECT_LE(Lead.Ns(), Case.ExpectedHighNs) << Case.Name;
    }
}

} // namespace
