#include "capture/LibpcapWriter.h"
#include "tests/capture/CaptureFiles.h"
#include "tests/support/NetNs.h"

#include <chrono>
#include <ctime>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace {

using namespace CaptureTest;

int64_t WallMicroseconds() {
    timespec Now{};
    clock_gettime(CLOCK_REALTIME, &Now);
    return int64_t(Now.tv_sec) * 1000000 + Now.tv_nsec / 1000;
}

struct TStamped {
    uint32_t Length;
    int64_t Microseconds;
    bool operator==(const TStamped&) const = default;
};

// tshark prints the epoch time with nine decimals; the stamps are whole
// microseconds, so the last three must be zero.
std::vector<TStamped> ReadWithTshark(const std::string& FileName) {
    std::istringstream Lines(NetNs::Output(
        "tshark -r '" + FileName + "' -T fields -e frame.len -e frame.time_epoch 2>/dev/null"));
    std::vector<TStamped> Frames;
    uint32_t Length;
    std::string Epoch;
    while (Lines >> Length >> Epoch) {
        const size_t Dot = Epoch.find('.');
        EXPECT_EQ(Epoch.substr(Dot + 7), "000") << Epoch;
        Frames.push_back({Length, std::stoll(Epoch.substr(0, Dot)) * 1000000 +
                                      std::stoll(Epoch.substr(Dot + 1, 6))});
    }
    return Frames;
}

// Two threads write at once with the system clock, as the read, latency and
// shaper threads of a simulation do; libpcap and tshark must read the same
// frames, in the order written by each thread, stamped within the run and
// never going backwards, at the clock's microseconds.
TEST(CaptureReadBack, LibpcapAndTsharkSeeTheSameFramesAndStamps) {
    TTempDir Dir;
    const std::string Name = Dir.File("both.pcap");
    std::vector<std::string> Errors;
    constexpr uint32_t PerThread = 300;
    const int64_t Opened = WallMicroseconds();
    {
        TLibpcapWriter Writer(Name, cwmOverwrite,
                              [&](const std::string& Message) { Errors.push_back(Message); });
        auto Feed = [&Writer](uint32_t First) {
            for (uint32_t Sequence = First; Sequence < First + PerThread; ++Sequence) {
                const std::vector<uint8_t> Frame = NumberedFrame(Sequence, 60 + Sequence % 1455);
                Writer.Write(Frame.data(), int32_t(Frame.size()));
                if (Sequence % 50 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        };
        std::thread Other(Feed, 100000);
        Feed(0);
        Other.join();
    }
    const int64_t Closed = WallMicroseconds();
    const TCapture Capture = ReadCapture(Name);
    ASSERT_EQ(Capture.Error, "");
    EXPECT_EQ(Capture.LinkType, 1);
    EXPECT_EQ(Capture.SnapshotLength, 65535);
    ASSERT_EQ(Capture.Records.size(), 2 * PerThread);

    std::vector<TStamped> FromLibpcap;
    uint32_t Next[2] = {0, 100000};
    size_t WholeMilliseconds = 0;
    for (const TRecord& Record : Capture.Records) {
        uint32_t& Expected = Next[FrameSequence(Record) >= 100000 ? 1 : 0];
        EXPECT_EQ(FrameSequence(Record), Expected++);
        EXPECT_LT(Record.Microseconds, 1000000);
        WholeMilliseconds += Record.Microseconds % 1000 == 0 ? 1 : 0;
        FromLibpcap.push_back({Record.WireLength, Record.Seconds * 1000000 + Record.Microseconds});
    }
    // One stamp in a thousand falls on a whole millisecond by chance.
    EXPECT_LT(WholeMilliseconds, Capture.Records.size() / 10);
    for (size_t Index = 1; Index < FromLibpcap.size(); ++Index)
        EXPECT_LE(FromLibpcap[Index - 1].Microseconds, FromLibpcap[Index].Microseconds) << Index;
    EXPECT_GE(FromLibpcap.front().Microseconds, Opened);
    EXPECT_LE(FromLibpcap.back().Microseconds, Closed);
    EXPECT_EQ(ReadWithTshark(Name), FromLibpcap);
    EXPECT_TRUE(Errors.empty());
}

TEST(CaptureReadBack, TsharkReadsTheGoldenFile) {
    const std::vector<TStamped> Expected = {
        {60, 1700000000123000}, {1, 1700000001000000}, {1514, 1700000002623000}};
    EXPECT_EQ(ReadWithTshark(CAPTURE_GOLDEN_FILE), Expected);
}

} // namespace
