/*
 * Checks how ReadOpportunityTrace turns a list of times in milliseconds, each a chance to send one
 * packet, into a looping scenario of rates. The reader counts the times in bins of a given width,
 * makes each count a rate and joins neighbouring bins of equal rate into one step. The last time
 * is the period of the loop, and its packet counts at the start of the next pass. Tables cover
 * exact steps and exact refusals, and a generated trace checks that the bits per second are
 * preserved.
 */
#include "rules/ShapingRate.h"
#include "scenario/TraceReader.h"
#include "tests/scenario/TraceDescription.h"

#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using TLines = std::vector<std::string>;

// The size of one opportunity in bits: 1500 bytes, so 12000.
constexpr uint64_t BitsPerOpportunity = uint64_t{1500} * 8;

TScenario ReadOpportunities(const std::string& Text, TTrafficDirection Direction = tdBoth,
                            uint32_t BinMs = DefaultOpportunityBinMs) {
    std::istringstream Stream(Text);
    return ReadOpportunityTrace(Stream, Direction, BinMs);
}

// Reads with the default direction and bin width, which is why the expected messages speak of bins
// of 100 ms.
std::string OpportunityError(const std::string& Text) {
    try {
        ReadOpportunities(Text);
    } catch (const ETraceError& Error) {
        return Error.what();
    }
    return "accepted";
}

std::string Repeated(const std::string& Line, size_t Count) {
    std::string Text;
    for (size_t Index = 0; Index < Count; ++Index)
        Text += Line + "\n";
    return Text;
}

// Both ends are included, so 1 to 1000 gives 1000 lines.
std::string EveryMillisecond(uint64_t From, uint64_t To) {
    std::string Text;
    for (uint64_t Time = From; Time <= To; ++Time)
        Text += std::to_string(Time) + "\n";
    return Text;
}

TEST(OpportunityTrace, ReadsBinsAsLoopingRates) {
    // A rate is the count times 12000 bits over the bin's real width: 11 packets in 100 ms give
    // 1320000 bit/s. Empty bins are expected at 1200, not at 0, which would mean no limit. The
    // last bin may be shorter and is divided by its own width: with a period of 101 ms, three
    // packets at 100 fall in a bin of 1 ms and give 36000000 bit/s. The direction that was not
    // asked for stays at 0.
    const struct {
        const char* Name;
        std::string Text;
        TTrafficDirection Direction;
        uint32_t BinMs;
        TLines Steps;
    } Cases[] = {
        // One packet per millisecond is 12 Mbit/s in every bin: one step.
        {"constant", EveryMillisecond(1, 1000), tdBoth, 100, {"1000ms rate 12000000:12000000"}},
        // Ten packets in the first 100 ms, then none until the period's end,
        // whose packet falls on the next pass's start: 11 in the first bin.
        {"burst then silence",
         Repeated("0", 5) + "10\n20\n30\n40\n50\n1000\n",
         tdIncoming,
         100,
         {"100ms rate 1320000:0", "900ms rate 1200:0"}},
        {"outgoing only",
         "0\n1000\n",
         tdOutgoing,
         100,
         {"100ms rate 0:240000", "900ms rate 0:1200"}},
        {"a shorter last bin",
         "0\n10\n250\n",
         tdBoth,
         100,
         {"100ms rate 360000:360000", "150ms rate 1200:1200"}},
        {"a last bin of a single millisecond",
         "0\n1\n" + Repeated("100", 3) + "101\n",
         tdBoth,
         100,
         {"100ms rate 360000:360000", "1ms rate 36000000:36000000"}},
        {"comments and blanks",
         "\xEF\xBB\xBF# from a drive\n\n0\n 500 \r\n\n1000\n",
         tdBoth,
         1000,
         {"1000ms rate 36000:36000"}},
        {"bins of 250 ms",
         EveryMillisecond(1, 499) + "1000\n",
         tdBoth,
         250,
         {"500ms rate 12000000:12000000", "500ms rate 1200:1200"}},
        {"bins of one millisecond",
         "0\n0\n1\n3\n",
         tdBoth,
         1,
         {"1ms rate 36000000:36000000", "1ms rate 12000000:12000000", "1ms rate 1200:1200"}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TScenario Scenario = ReadOpportunities(Case.Text, Case.Direction, Case.BinMs);
        EXPECT_EQ(DescribeSteps(Scenario), Case.Steps);
        EXPECT_TRUE(Scenario.Loop);
    }
}

// Over every whole second of the trace the steps let through the bits of the
// opportunities that fall in it, on a trace whose rate changes all the time.
TEST(OpportunityTrace, SecondsCarryTheirOpportunities) {
    // A fixed seed gives the same trace on every run, and the standard defines the output of
    // mt19937. About three milliseconds in ten get a burst of 0 to 5 packets.
    std::mt19937 Random(24);
    std::vector<uint64_t> Times;
    for (uint64_t Time = 0; Time < 7300; ++Time) {
        const uint32_t Burst = Random() % 10 < 3 ? Random() % 6 : 0;
        Times.insert(Times.end(), Burst, Time);
    }
    // Sets the period, and leaves a last part of 300 ms that is less than a whole second and is
    // not compared below.
    Times.push_back(7300);
    std::string Text;
    for (const uint64_t Time : Times)
        Text += std::to_string(Time) + "\n";
    const uint64_t Period = Times.back();

    // Each width divides 1000, so no bin straddles two whole seconds. Otherwise its bits would be
    // spread over both and the sums would differ.
    for (const uint32_t BinMs : {100u, 200u, 1000u}) {
        SCOPED_TRACE(BinMs);
        const TScenario Scenario = ReadOpportunities(Text, tdIncoming, BinMs);
        ASSERT_EQ(Scenario.DurationMs(), Period);
        std::vector<double> StepBits(Period / 1000 + 1);
        uint64_t Start = 0;
        for (const TScenarioStep& Step : Scenario.Steps) {
            ASSERT_GE(Step.DurationMs, 1u);
            ASSERT_EQ(Step.Rate->RateOut, 0);
            // Goes by single milliseconds because a step can run across the boundary of a second.
            for (uint64_t Ms = Start; Ms < Start + Step.DurationMs; ++Ms)
                StepBits[Ms / 1000] += Step.Rate->RateIn / 1000.0;
            Start += Step.DurationMs;
        }
        std::vector<double> TraceBits(StepBits.size());
        // The remainder moves the closing time 7300 to second 0, where the reader counts it too.
        for (const uint64_t Time : Times)
            TraceBits[(Time % Period) / 1000] += BitsPerOpportunity;
        for (size_t Second = 0; Second < Period / 1000; ++Second) {
            SCOPED_TRACE(Second);
            // A second without packets would have a tolerance of 0 and still carry the bits of the
            // lowest rate. The tolerance below stays under one packet: at most 5000 packets, or
            // 60000000 bits, fit in a second here, which allows 6000 bits against the 12000 of a
            // single packet.
            ASSERT_GT(TraceBits[Second], 0);
            EXPECT_NEAR(StepBits[Second], TraceBits[Second], TraceBits[Second] * 0.0001);
        }
    }
}

TEST(OpportunityTrace, RefusesWithLineAndReason) {
    const std::string Above = " are above 1000000000 bit/s";
    const struct {
        std::string Text;
        std::string Message;
    } Cases[] = {
        {"5\n7\n5\n", "line 3: time 5 is before 7"},
        {"0\n\n# x\nabc\n", "line 4: \"abc\" is not a whole number of milliseconds"},
        {"0,1\n", "line 1: \"0,1\" is not a whole number of milliseconds"},
        {"-1\n", "line 1: \"-1\" is not a whole number of milliseconds"},
        {"1.5\n", "line 1: \"1.5\" is not a whole number of milliseconds"},
        {"", "line 1: the trace holds no opportunities"},
        {"# nothing\n", "line 2: the trace holds no opportunities"},
        {"0\n0\n",
         "line 3: the trace ends at 0 ms; its last time is its period and must be after 0"},
        {"0\n10000001\n", "line 2: time 10000001 is beyond the longest trace, 10000000 ms"},
        {Repeated("300", 8334) + "1000\n",
         "line 8334: 8334 opportunities in the 100 ms from 300 ms" + Above},
        {Repeated("0", 8333) + "1000\n",
         "line 8334: 8334 opportunities in the 100 ms from 0 ms" + Above},
        {"0\n" + Repeated("1000", 84) + "1001\n",
         "line 86: 84 opportunities in the 1 ms from 1000 ms" + Above},
        {"1\n" + std::string(300, '2') + "\n", "line 2: longer than 256 characters"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text.substr(0, 40));
        EXPECT_EQ(OpportunityError(Case.Text), Case.Message);
    }
    // The same trace as in the refused case with one packet fewer in the bin, which pins the limit
    // from the other side.
    EXPECT_NO_THROW(ReadOpportunities(Repeated("300", 8333) + "1000\n"));
}

TEST(OpportunityTrace, RefusesBinsOutsideItsRange) {
    // A bad width is a mistake of the caller and not of the trace, so it raises invalid_argument
    // without a line number.
    EXPECT_THROW(ReadOpportunities("0\n1000\n", tdBoth, 0), std::invalid_argument);
    EXPECT_THROW(ReadOpportunities("0\n1000\n", tdBoth, MaxOpportunityBinMs + 1),
                 std::invalid_argument);
    // The widest bin still gives one opportunity the lowest rate the shaper takes.
    EXPECT_EQ(DescribeSteps(ReadOpportunities("0\n20000\n", tdBoth, MaxOpportunityBinMs)),
              (TLines{"10000ms rate 2400:2400", "10000ms rate 1200:1200"}));
    // One packet in each bin of 10000 ms is 12000 bits over 10 s, or 1200 bit/s, so both bins
    // become one step. In the trace above, both packets land in the first bin, giving 2400, and
    // the empty second bin gets the lowest rate.
    EXPECT_EQ(DescribeSteps(ReadOpportunities("10000\n20000\n", tdBoth, MaxOpportunityBinMs)),
              (TLines{"20000ms rate 1200:1200"}));
}

} // namespace
