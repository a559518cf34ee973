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

int64_t WallMilliseconds() {
    timespec Now{};
    clock_gettime(CLOCK_REALTIME, &Now);
    return int64_t(Now.tv_sec) * 1000 + Now.tv_nsec / 1000000;
}

struct TStamped {
    uint32_t Length;
    int64_t Milliseconds;
    bool operator==(const TStamped&) const = default;
};

// tshark prints the epoch time with nine decimals; the stamps are whole
// milliseconds, so the last six must be zero.
std::vector<TStamped> ReadWithTshark(const std::string& FileName) {
    std::istringstream Lines(NetNs::Output(
        "tshark -r '" + FileName + "' -T fields -e frame.len -e frame.time_epoch 2>/dev/null"));
    std::vector<TStamped> Frames;
    uint32_t Length;
    std::string Epoch;
    while (Lines >> Length >> Epoch) {
        const size_t Dot = Epoch.find('.');
        EXPECT_EQ(Epoch.substr(Dot + 4), "000000") << Epoch;
        Frames.push_back({Length, std::stoll(Epoch.substr(0, Dot)) * 1000 +
                                      std::stoll(Epoch.substr(Dot + 1, 3))});
    }
    return Frames;
}

// Two threads write at once with the system clock, as the read, latency and
// shaper threads of a simulation do; libpcap and tshark must read the same
// frames, in the order written by each thread, stamped within the run and
// never going backwards.
TEST(CaptureReadBack, LibpcapAndTsharkSeeTheSameFramesAndStamps) {
    TTempDir Dir;
    const std::string Name = Dir.File("both.pcap");
    std::vector<std::string> Errors;
    constexpr uint32_t PerThread = 300;
    const int64_t Opened = WallMilliseconds();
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
    const int64_t Closed = WallMilliseconds();
    const TCapture Capture = ReadCapture(Name);
    ASSERT_EQ(Capture.Error, "");
    EXPECT_EQ(Capture.LinkType, 1);
    EXPECT_EQ(Capture.SnapshotLength, 65535);
    ASSERT_EQ(Capture.Records.size(), 2 * PerThread);

    std::vector<TStamped> FromLibpcap;
    uint32_t Next[2] = {0, 100000};
    for (const TRecord& Record : Capture.Records) {
        uint32_t& Expected = Next[FrameSequence(Record) >= 100000 ? 1 : 0];
        EXPECT_EQ(FrameSequence(Record), Expected++);
        EXPECT_EQ(Record.Microseconds % 1000, 0);
        EXPECT_LT(Record.Microseconds, 1000000);
        FromLibpcap.push_back(
            {Record.WireLength, Record.Seconds * 1000 + Record.Microseconds / 1000});
    }
    for (size_t Index = 1; Index < FromLibpcap.size(); ++Index)
        EXPECT_LE(FromLibpcap[Index - 1].Milliseconds, FromLibpcap[Index].Milliseconds) << Index;
    EXPECT_GE(FromLibpcap.front().Milliseconds, Opened);
    EXPECT_LE(FromLibpcap.back().Milliseconds, Closed);
    EXPECT_EQ(ReadWithTshark(Name), FromLibpcap);
    EXPECT_TRUE(Errors.empty());
}

TEST(CaptureReadBack, TsharkReadsTheGoldenFile) {
    const std::vector<TStamped> Expected = {
        {60, 1700000000123}, {1, 1700000001000}, {1514, 1700000002623}};
    EXPECT_EQ(ReadWithTshark(CAPTURE_GOLDEN_FILE), Expected);
}

} // namespace
