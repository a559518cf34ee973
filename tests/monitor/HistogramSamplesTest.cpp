/*
 * Feeds a sample history one Add per simulated second and checks what can be read back from it:
 * single samples, means, smoothed or grouped values, maxima and marks. Index 0 is the newest
 * sample and larger indexes are older, so each Add moves earlier samples up by one until they pass
 * HistogramMaxIndex and are lost. Most of the cases sit at that far edge or at an empty start,
 * where a window reaches beyond the samples that exist.
 */
#include "monitor/HistogramSamples.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(HistogramSamples, NewestFirstAndTheOldestFallsOff) {
    THistogramSamples Samples;
    for (int I = 1; I <= HistogramCapacity + 1; ++I)
        Samples.Add(I, 10 * I);
    // Count is the number of samples ever added, not the number kept, so it runs past the
    // capacity.
    EXPECT_EQ(Samples.Count(), HistogramCapacity + 1);
    EXPECT_EQ(Samples.Sample(skIn, 0), std::uint64_t(HistogramCapacity + 1));
    EXPECT_EQ(Samples.Sample(skOut, 0), 10u * (HistogramCapacity + 1));
    // Sample 1 has been pushed out, which leaves 2 as the oldest at the last valid index.
    EXPECT_EQ(Samples.Sample(skIn, HistogramMaxIndex), 2u);
    EXPECT_EQ(Samples.Sample(skBoth, 5), Samples.Sample(skIn, 5));
}

TEST(HistogramSamples, ClearZeroesEverything) {
    THistogramSamples Samples;
    Samples.Add(5, 6);
    Samples.Clear();
    EXPECT_EQ(Samples.Count(), 0);
    EXPECT_EQ(Samples.Sample(skIn, 0), 0u);
    EXPECT_EQ(Samples.Sample(skOut, 1), 0u);
}

TEST(HistogramSamples, AveragesCountMissingSamplesAsZero) {
    THistogramSamples Samples;
    for (int I = 0; I < 3; ++I)
        Samples.Add(1000, 2000);
    // The sum is divided by the whole window, not by the samples present: 3 * 1000 / 5 = 600.
    EXPECT_EQ(Samples.Average(skIn, 5), 600u);
    EXPECT_EQ(Samples.Average(skOut, 5), 1200u);
    EXPECT_EQ(Samples.Average(skIn, 2), 1000u);
    // An empty window gives 0 instead of a division by zero.
    EXPECT_EQ(Samples.Average(skIn, 0), 0u);
}

TEST(HistogramSamples, AveragesDescribeTheNewestSamplesOnly) {
    THistogramSamples Samples;
    Samples.Add(9000, 0);
    for (int I = 0; I < 5; ++I)
        Samples.Add(100, 0);
    // The 9000 sits at index 5, just past a window covering indexes 0 to 4.
    EXPECT_EQ(Samples.Average(skIn, 5), 100u);
}

TEST(HistogramSamples, RestartedAveragesCountOnlyLaterSamples) {
    THistogramSamples Samples;
    for (int I = 0; I < 5; ++I)
        Samples.Add(1000, 500);
    Samples.RestartAverages();
    EXPECT_EQ(Samples.Average(skIn, 5), 0u);
    EXPECT_EQ(Samples.Average(skOut, 5), 0u);
    EXPECT_EQ(Samples.Sample(skIn, 0), 1000u) << "the history stays";
    EXPECT_EQ(Samples.Count(), 5);
    Samples.Add(250, 0);
    // Samples from before the restart count as zeros: (250 + 4 * 0) / 5 = 50.
    EXPECT_EQ(Samples.Average(skIn, 5), 50u);
    EXPECT_EQ(Samples.Average(skIn, 1), 250u);
}

TEST(HistogramSamples, SmoothingShowsSingleSamplesWhereTheWindowLeavesTheHistory) {
    THistogramSamples Samples;
    for (int I = 0; I < HistogramCapacity; ++I)
        Samples.Add(I % 2 == 0 ? 0 : 400, 0);
    // Smoothing over four samples: the value at an index is the mean of it and the three older
    // ones, so 0 and 400 in turn give 200.
    const TSampleView Smooth{true, false, 4, 1};
    EXPECT_EQ(Samples.Value(skIn, 0, Smooth), 200u);
    EXPECT_EQ(Samples.Value(skIn, HistogramMaxIndex - 3, Smooth), 200u);
    // From here the fourth sample would lie beyond HistogramMaxIndex, so the plain sample is
    // returned instead of a mean over fewer.
    for (int I = HistogramMaxIndex - 2; I <= HistogramMaxIndex; ++I)
        EXPECT_EQ(Samples.Value(skIn, I, Smooth), Samples.Sample(skIn, I)) << I;
}

TEST(HistogramSamples, ColumnGroupsStayWithTheirSeconds) {
    THistogramSamples Samples;
    // Seconds 1..12, each second's traffic its own number.
    for (int Second = 1; Second <= 12; ++Second)
        Samples.Add(Second * 10, 0);
    const TSampleView Columns{false, true, 1, 5};
    // Count 12, so groups start at index 2: seconds 10..6 (indexes 2..6) form one group.
    EXPECT_EQ(Samples.Value(skIn, 0, Columns), (100u + 90 + 80 + 70 + 60) / 5);
    // One more second shifts the indexes by one and the group with them.
    Samples.Add(130, 0);
    // Groups are anchored to the running count: 13 % 5 = 3, and index 3 is second 10 again.
    // Anchored to index 0 instead, a column would change its height with every new second.
    EXPECT_EQ(Samples.Value(skIn, 0, Columns), (100u + 90 + 80 + 70 + 60) / 5);
    // Five indexes further back is the next whole group, indexes 8 to 12, which hold seconds 5 to
    // 1.
    EXPECT_EQ(Samples.Value(skIn, 5, Columns), (50u + 40 + 30 + 20 + 10) / 5);
}

TEST(HistogramSamples, MaximumSkipsMeansThatLeaveTheHistory) {
    THistogramSamples Samples;
    Samples.Add(7, 900); // becomes the oldest kept sample
    for (int I = 0; I < HistogramMaxIndex; ++I)
        Samples.Add(10, 20);
    // The maximum is taken over both directions, so the outgoing 900 beats every incoming value.
    EXPECT_EQ(Samples.Maximum(0, HistogramMaxIndex, 1), 900u);
    EXPECT_EQ(Samples.Maximum(0, HistogramMaxIndex, 3), (20u + 20 + 900) / 3);
    EXPECT_EQ(Samples.Maximum(HistogramMaxIndex, HistogramMaxIndex, 1), 900u);
    // A mean of three starting at the oldest sample has no full window, and with no other position
    // in the range the result is 0.
    EXPECT_EQ(Samples.Maximum(HistogramMaxIndex, HistogramMaxIndex, 3), 0u);
    EXPECT_EQ(Samples.Maximum(0, 100, 1), 20u);
}

} // namespace

TEST(HistogramSamples, MarksMoveWithTheSamplesAndLeaveWithThem) {
    THistogramSamples Samples;
    Samples.Add(1, 1);
    Samples.Mark();
    Samples.Mark(); // a second change before the next sample shares the place
    EXPECT_EQ(Samples.MarkIndexes(), std::vector<int>{0});
    for (int I = 0; I < 5; ++I)
        Samples.Add(1, 1);
    Samples.Mark();
    // Marks are listed from the newest to the oldest.
    EXPECT_EQ(Samples.MarkIndexes(), (std::vector<int>{0, 5}));
    for (int I = 0; I < HistogramMaxIndex - 5; ++I)
        Samples.Add(1, 1);
    // The older mark moves from 5 by HistogramMaxIndex - 5 and lands exactly on the last index,
    // where it still counts.
    EXPECT_EQ(Samples.MarkIndexes(), (std::vector<int>{HistogramMaxIndex - 5, HistogramMaxIndex}));
    Samples.Add(1, 1);
    EXPECT_EQ(Samples.MarkIndexes(), std::vector<int>{HistogramMaxIndex - 4});
    Samples.Clear();
    EXPECT_TRUE(Samples.MarkIndexes().empty());
}
