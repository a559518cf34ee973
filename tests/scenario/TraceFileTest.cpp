/*
 * Runs ReadTraceFile on real files and compares what comes back as text. The fixture gives each
 * test its own temporary directory, Write fills it, and the tables pair a file with either the
 * steps it must yield or the exact error message. SCOPED_TRACE names the failing row, since all
 * rows share the same checks.
 */
#include "scenario/TraceReader.h"
#include "tests/scenario/TraceDescription.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using TLines = std::vector<std::string>;

class TraceFile : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so it needs a writable string, and
        // Template holds the real directory name only after the call.
        std::string Template = (std::filesystem::temp_directory_path() / "trace-XXXXXX").string();
        ASSERT_NE(mkdtemp(Template.data()), nullptr);
        FDir = Template;
    }
    void TearDown() override { std::filesystem::remove_all(FDir); }

    std::filesystem::path Write(const std::string& Name, const std::string& Text) const {
        std::filesystem::path Path = FDir / Name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a reader opens it.
        std::ofstream(Path, std::ios::binary) << Text;
        return Path;
    }

    std::filesystem::path FDir;
};

TEST_F(TraceFile, ChoosesTheReaderByNameAndContent) {
    // The last row has a time and no rates: it only ends the row before it, giving one step of
    // 1000 - 0 = 1000 ms.
    const std::string Csv = "time_ms,rate_in_bps,rate_out_bps\n0,2000000,1000000\n1000\n";
    const std::string Opportunities = "0\n1000\n";
    const struct {
        const char* Name;
        std::string Text;
        std::optional<TTrafficDirection> Direction;
        TLines Steps;
        bool Loop;
    } Cases[] = {
        {"rates.csv", Csv, std::nullopt, {"1000ms rate 2000000:1000000"}, false},
        {"rates.txt", Csv, std::nullopt, {"1000ms rate 2000000:1000000"}, false},
        {"RATES.CSV",
         "# header below\n" + Csv,
         std::nullopt,
         {"1000ms rate 2000000:1000000"},
         false},
        {"lte.down",
         Opportunities,
         std::nullopt,
         {"100ms rate 240000:0", "900ms rate 1200:0"},
         true},
        {"lte.up", Opportunities, std::nullopt, {"100ms rate 0:240000", "900ms rate 0:1200"}, true},
        {"lte.trace",
         Opportunities,
         std::nullopt,
         {"100ms rate 240000:240000", "900ms rate 1200:1200"},
         true},
        {"other.down",
         Opportunities,
         tdOutgoing,
         {"100ms rate 0:240000", "900ms rate 0:1200"},
         true},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TScenario Scenario = ReadTraceFile(Write(Case.Name, Case.Text), Case.Direction);
        EXPECT_EQ(DescribeSteps(Scenario), Case.Steps);
        EXPECT_EQ(Scenario.Loop, Case.Loop);
    }
}

// Line numbers in the messages start at 1. The last two rows end in the system's own error text,
// so they depend on its wording.
TEST_F(TraceFile, ReportsTheReadersErrorsAndUnreadableFiles) {
    const struct {
        std::filesystem::path Path;
        std::string Message;
    } Cases[] = {
        {Write("after-end.csv", "0,0,0\n5\n6\n"), "line 3: a row after the end row of line 2"},
        {Write("same-time.csv", "0,0,0\n0\n"), "line 2: time 0 is not after 0"},
        {Write("bad.down", "0\n7\n5\n"), "line 3: time 5 is before 7"},
        {Write("long.csv", std::string(1000, 'x')), "line 1: longer than 256 characters"},
        {Write("long.down", std::string(1000, '1')), "line 1: longer than 256 characters"},
        {Write("empty.down", ""), "line 1: the trace holds no opportunities"},
        {FDir / "missing.csv",
         "Cannot open file \"" + (FDir / "missing.csv").string() + "\". No such file or directory"},
        {FDir, "Cannot open file \"" + FDir.string() + "\". Is a directory"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Message);
        try {
            ReadTraceFile(Case.Path);
            // Reached only when nothing was thrown. It does not end the test, so the remaining
            // rows still run.
            ADD_FAILURE() << "accepted";
        } catch (const ETraceError& Error) {
            EXPECT_EQ(std::string(Error.what()), Case.Message);
        }
    }
}

} // namespace
