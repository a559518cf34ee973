/*
 * Feeds small CSV traces to ReadCsvTrace and checks either the steps that come out or the exact
 * text of the refusal. Accepted traces pass through ReadCsv and DescribeSteps, which renders steps
 * as lines of text that can be compared and printed. Refused traces pass through CsvError, which
 * turns the exception into its message. How a loss percentage becomes a number depends on a global
 * tuning value, so the fixture resets the tuning values around each test.
 */
#include "engine/TuningValues.h"
#include "scenario/TraceReader.h"
#include "tests/scenario/TraceDescription.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TLines = std::vector<std::string>;

TScenario ReadCsv(const std::string& Text) {
    std::istringstream Stream(Text);
    return ReadCsvTrace(Stream);
}

// A trace that is read without complaint yields "accepted", which matches no expected message, so
// a missing refusal shows up as an ordinary mismatch. Exceptions other than ETraceError pass
// through and fail the test.
std::string CsvError(const std::string& Text) {
    try {
        ReadCsv(Text);
    } catch (const ETraceError& Error) {
        return Error.what();
    }
    return "accepted";
}

class CsvTrace : public testing::Test {
protected:
    void SetUp() override { ResetTuningValues(); }
    // Runs even after a failed expectation, so a changed loss resolution does not leak into later
    // tests.
    void TearDown() override { ResetTuningValues(); }
};

TEST_F(CsvTrace, ReadsSteps) {
    // A row's step lasts until the time of the next row: 0, 5000, 10000 and the end row 15000 give
    // three steps of 5000 ms. Without an end row the last duration is repeated: 0, 1000, 3000 give
    // 1000, 2000 and again 2000. A first row after 0 gets a step before it that names no
    // conditions. Loss is expected in tenths of a percent, rounded: 0.05 becomes 1, 0.0004 becomes
    // 0 and 33.333333 becomes 333. For the inferred end, 1073741824 + 1073741823 is exactly
    // 2147483647.
    const struct {
        const char* Name;
        std::string Text;
        TLines Steps;
    } Cases[] = {
        {"end row gives the last duration",
         "0,10000000,10000000\n5000,2000000,2000000\n10000,10000000,10000000\n15000\n",
         {"5000ms rate 10000000:10000000", "5000ms rate 2000000:2000000",
          "5000ms rate 10000000:10000000"}},
        {"without an end row the last step lasts as long as the one before",
         "0,1000000,0\n1000,0,2000000\n3000,1200,1200\n",
         {"1000ms rate 1000000:0", "2000ms rate 0:2000000", "2000ms rate 1200:1200"}},
        {"header, comments, blanks, CRLF and spaces",
         "# a trace\r\ntime_ms, rate_in_bps, rate_out_bps, latency_ms, loss_percent\r\n\r\n"
         " 0 , 1000000 , 500000 , 20 , 0.5 \r\n\t# between\r\n250,1000000,1000000,,2\r\n500\r\n",
         {"250ms rate 1000000:500000 latency 20 loss 5", "250ms rate 1000000:1000000 loss 20"}},
        {"a spreadsheet's byte order mark",
         "\xEF\xBB\xBFtime_ms,in,out\r\n0,1200,1200\r\n1\r\n",
         {"1ms rate 1200:1200"}},
        {"a first row after 0 keeps conditions until it",
         "1500,64000,64000\n2000\n",
         {"1500ms", "500ms rate 64000:64000"}},
        {"latency and loss at their bounds",
         "0,0,0,0,0\n10,0,0,60000,100\n20,0,0,5,0.05\n30,0,0,5,0.0004\n40,0,0,5,33.333333\n50\n",
         {"10ms rate 0:0 latency 0 loss 0", "10ms rate 0:0 latency 60000 loss 1000",
          "10ms rate 0:0 latency 5 loss 1", "10ms rate 0:0 latency 5 loss 0",
          "10ms rate 0:0 latency 5 loss 333"}},
        {"rates at their bounds", "0,1200,1000000000\n1\n", {"1ms rate 1200:1000000000"}},
        {"the last line without a line end", "0,0,0\n100", {"100ms rate 0:0"}},
        {"an inferred end at the largest time",
         "1,0,0\n1073741824,0,0\n",
         {"1ms", "1073741823ms rate 0:0", "1073741823ms rate 0:0"}},
        {"times up to the largest", "2147483646,0,0\n2147483647", {"2147483646ms", "1ms rate 0:0"}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TScenario Scenario = ReadCsv(Case.Text);
        EXPECT_EQ(DescribeSteps(Scenario), Case.Steps);
        EXPECT_FALSE(Scenario.Loop);
    }
}

TEST_F(CsvTrace, LossFollowsTheResolutionInForce) {
    // With 10000 standing for 100 percent, 0.05 becomes 5 and 12.5 becomes 1250. The empty latency
    // field leaves latency unnamed instead of setting it to 0.
    LossPercentageResolution = 10000;
    EXPECT_EQ(DescribeSteps(ReadCsv("0,0,0,,0.05\n10,0,0,,12.5\n20\n")),
              (TLines{"10ms rate 0:0 loss 5", "10ms rate 0:0 loss 1250"}));
}

TEST_F(CsvTrace, RefusesWithLineAndReason) {
    const std::string Fields = "expected 3 to 5 fields (time_ms,rate_in_bps,rate_out_bps[,"
                               "latency_ms[,loss_percent]]) or an end time alone, found ";
    const std::string Rate = " is neither 0 (no limit) nor from 1200 to 1000000000";
    const std::string Loss = " is not a number from 0 to 100 with at most 6 decimals";
    const std::string Alone =
        "one row alone needs an end row after it, a line with only the time its step ends";
    const struct {
        std::string Text;
        std::string Message;
    } Cases[] = {
        {"# t\n\n0,0,0\n100,0,0\n# x\n150,0,0\n120,0,0\n", "line 7: time 120 is not after 150"},
        {"0,0,0\n0,0,0\n", "line 2: time 0 is not after 0"},
        {"0,0,0\n100,0,0\n100\n", "line 3: time 100 is not after 100"},
        {"0,0\n", "line 1: " + Fields + "2"},
        {"0,0,0,0,0,0\n", "line 1: " + Fields + "6"},
        {"0,abc,0\n", "line 1: rate_in_bps \"abc\" is not a whole number"},
        {"0,0,\n", "line 1: rate_out_bps \"\" is not a whole number"},
        {"-5,0,0\n", "line 1: time_ms \"-5\" is not a whole number"},
        {"+5,0,0\n", "line 1: time_ms \"+5\" is not a whole number"},
        {"1e3,0,0\n", "line 1: time_ms \"1e3\" is not a whole number"},
        {"99999999999999999999,0,0\n",
         "line 1: time_ms \"99999999999999999999\" is not a whole number"},
        {"2147483648,0,0\n", "line 1: time 2147483648 is beyond 2147483647"},
        {"0,0,0\ntime_ms,a,b\n", "line 2: time_ms \"time_ms\" is not a whole number"},
        {"0,0,0\n\xEF\xBB\xBF"
         "1\n",
         "line 2: time_ms \"\xEF\xBB\xBF"
         "1\" is not a whole number"},
        {"0,1199,0\n", "line 1: rate_in_bps 1199" + Rate},
        {"0,0,1000000001\n", "line 1: rate_out_bps 1000000001" + Rate},
        {"0,0,0,60001\n", "line 1: latency_ms 60001 is above 60000"},
        {"0,0,0,2.5\n", "line 1: latency_ms \"2.5\" is not a whole number"},
        {"0,0,0,0,100.5\n", "line 1: loss_percent \"100.5\"" + Loss},
        {"0,0,0,0,100.000001\n", "line 1: loss_percent \"100.000001\"" + Loss},
        {"0,0,0,0,1.1234567\n", "line 1: loss_percent \"1.1234567\"" + Loss},
        {"0,0,0,0,.5\n", "line 1: loss_percent \".5\"" + Loss},
        {"0,0,0,0,5.\n", "line 1: loss_percent \"5.\"" + Loss},
        {"0,0,0,0,-1\n", "line 1: loss_percent \"-1\"" + Loss},
        {"0,0,0,0,5%\n", "line 1: loss_percent \"5%\"" + Loss},
        {"100\n", "line 1: an end row needs a row before it"},
        {"0,0,0\n100\n200,0,0\n", "line 3: a row after the end row of line 2"},
        {"0,0,0\n100\n200\n", "line 3: a row after the end row of line 2"},
        {"0,0,0\n", "line 2: " + Alone},
        {"0,0,0", "line 2: " + Alone},
        {"500,0,0\n", "line 2: " + Alone},
        {"0,0,0\n1073741824,0,0\n",
         "line 3: the last step, as long as the one before, would end at 2147483648, beyond "
         "2147483647; an end row can end it sooner"},
        {"", "line 1: the trace holds no rows"},
        {"# nothing\n\n", "line 3: the trace holds no rows"},
        {"time_ms,rate_in_bps,rate_out_bps\n", "line 2: the trace holds no rows"},
        {"0,0,0\n" + std::string(257, '1') + "\n", "line 2: longer than 256 characters"},
        {"0,0,0\n" + std::string(100000, ' '), "line 2: longer than 256 characters"},
    };
    for (const auto& Case : Cases) {
        // Cut short because one of the texts is 100000 characters long.
        SCOPED_TRACE(Case.Text.substr(0, 80));
        EXPECT_EQ(CsvError(Case.Text), Case.Message);
    }
}

TEST_F(CsvTrace, BoundsStepsAndLines) {
    std::string Rows;
    for (size_t Row = 0; Row <= MaxTraceSteps; ++Row)
        Rows += std::to_string(Row) + ",0,0\n";
    EXPECT_EQ(CsvError(Rows + std::to_string(MaxTraceSteps + 1) + "\n"),
              "line 100002: more than 100000 steps");
    // Cuts off the last row, and the next line puts an end row with the same time in its place.
    // That leaves rows 0 to 99999, exactly the permitted number of steps.
    Rows.resize(Rows.rfind(std::to_string(MaxTraceSteps) + ",0,0\n"));
    EXPECT_EQ(ReadCsv(Rows + std::to_string(MaxTraceSteps) + "\n").Steps.size(), MaxTraceSteps);

    // Two rows and MaxTraceLines - 2 blank lines fill the limit, and the extra line end goes one
    // over. Blank lines therefore count towards the limit although they make no steps.
    EXPECT_EQ(CsvError("0,0,0\n1\n" + std::string(MaxTraceLines - 2, '\n') + "\n"),
              "line 20000001: more than 20000000 lines");
    EXPECT_EQ(ReadCsv("0,0,0\n1\n" + std::string(MaxTraceLines - 2, '\n')).Steps.size(), 1u);
}

} // namespace
