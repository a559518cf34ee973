// The engine's two capture points written through real capture files: frames
// as selected (before) and every copy handed to re-injection (after), read
// back with libpcap once the simulation has stopped and closed the files.
#include "EngineHarness.h"
#include "capture/LibpcapSink.h"

#include <cstdio>
#include <filesystem>
#include <pcap/pcap.h>
#include <unistd.h>

namespace {

// Runs five numbered incoming frames through the engine once per table row and compares both
// capture files with the frames pushed. Each row sets the direction, duplication and loss, and
// says how many times a frame should appear in each file. The fixture gives every case its own
// folder, supplies the sinks and reads the files back. Reading has to follow StopSimulation.
struct TCaptureCase {
    const char* Name;
    int DirectionIndex;
    bool Duplicate; // every frame twice
    bool Lose;      // every frame lost
    size_t BeforePerFrame, AfterPerFrame;
};

class CaptureHookTest : public TEngineHarness, public ::testing::WithParamInterface<TCaptureCase> {
protected:
    void SetUp() override {
        TEngineHarness::SetUp();
        // The process id and case name keep cases that run at the same time out of each other's
        // files.
        Folder = std::filesystem::temp_directory_path() /
                 ("lb-capture-hook-" + std::to_string(getpid()) + "-" + GetParam().Name);
        std::filesystem::create_directories(Folder);
    }
    void TearDown() override {
        // The base class destroys the simulator first, so the folder is removed only after the
        // engine is done with it.
        TEngineHarness::TearDown();
        std::filesystem::remove_all(Folder);
    }

    std::unique_ptr<TCaptureSink> Sink(const char* FileName) {
        // Sink errors go to the harness's collector, so a failed write also fails the test in
        // TearDown.
        return std::make_unique<TLibpcapSink>(
            (Folder / FileName).string(), cwmOverwrite,
            [this](const std::string& Message) { Errors.ShowError(Message); });
    }

    // The frames of a capture file, in file order.
    std::vector<std::vector<uint8_t>> ReadBack(const char* FileName) {
        char Error[PCAP_ERRBUF_SIZE];
        // EXPECT_NE does not leave the function, so a null File is guarded below and gives an
        // empty result.
        pcap_t* File = pcap_open_offline((Folder / FileName).c_str(), Error);
        EXPECT_NE(File, nullptr) << Error;
        std::vector<std::vector<uint8_t>> Frames;
        pcap_pkthdr* Header;
        const u_char* Data;
        // Returns 1 for each frame read and another value at the end or on error. Data is valid
        // only until the next call, so the bytes are copied.
        while (File && pcap_next_ex(File, &Header, &Data) == 1)
            Frames.emplace_back(Data, Data + Header->caplen);
        if (File)
            pcap_close(File);
        return Frames;
    }

    std::filesystem::path Folder;
};

TEST_P(CaptureHookTest, FramesReachTheCaptureFilesAsThePipelineHandlesThem) {
    const TCaptureCase& Case = GetParam();
    Values.DirectionIndex = Case.DirectionIndex;
    Values.DuplicationEnabled = Case.Duplicate;
    // The full resolution means every frame; the impact counts only when its Enabled flag is set.
    Values.DuplicationImpact = DuplicationPercentageResolution;
    Values.LossEnabled = Case.Lose;
    Values.LossImpact = LossPercentageResolution;
    TSimulationStart Launch{Adapter, Sink("before.pcap"), Sink("after.pcap")};
    Simulator->StartSimulation(std::move(Launch), Values);
    ASSERT_TRUE(WaitUntil([&] { return Driver->AdapterMode(Adapter) == AdapterModeIntercept; }));
    constexpr uint32_t Count = 5;
    for (uint32_t I = 0; I < Count; ++I)
        PushIn(I);
    // Frames the direction leaves alone are still passed on; the others are
    // processed whether they survive or not.
    if (Case.BeforePerFrame == 0)
        ASSERT_EQ(Collect(false, Count).size(), Count);
    else
        ASSERT_TRUE(WaitProcessed(Count));
    Simulator->StopSimulation();

    const auto Before = ReadBack("before.pcap");
    const auto After = ReadBack("after.pcap");
    ASSERT_EQ(Before.size(), Count * Case.BeforePerFrame);
    ASSERT_EQ(After.size(), Count * Case.AfterPerFrame);
    // With an expected count of 0 the size check above has ensured an empty list, so the division
    // is never reached.
    for (size_t I = 0; I < Before.size(); ++I)
        EXPECT_EQ(Before[I], Frame(static_cast<uint32_t>(I / Case.BeforePerFrame)));
    // Copies must be adjacent: with two per frame, entries 0 and 1 are frame 0, and entries 8 and
    // 9 are frame 4.
    for (size_t I = 0; I < After.size(); ++I)
        EXPECT_EQ(After[I], Frame(static_cast<uint32_t>(I / Case.AfterPerFrame)));
}

// The frames come from the wire, so tdOutgoing leaves them unselected and both files stay empty. A
// lost frame is still in the first file, which is written before loss acts.
INSTANTIATE_TEST_SUITE_P(
    Pipeline, CaptureHookTest,
    ::testing::Values(TCaptureCase{"Passed", tdBoth, false, false, 1, 1},
                      TCaptureCase{"Duplicated", tdBoth, true, false, 1, 2},
                      TCaptureCase{"Lost", tdBoth, false, true, 1, 0},
                      TCaptureCase{"NotSelected", tdOutgoing, false, false, 0, 0}),
    [](const ::testing::TestParamInfo<TCaptureCase>& Info) { return Info.param.Name; });

} // namespace
