// Capture files on a disk that fills up while a simulation runs: the frames
// keep flowing, each file's failure is said once, and both files are closed
// when the simulation stops.
#include "EngineHarness.h"
#include "capture/LibpcapSink.h"
#include "tests/support/NetNs.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/mount.h>
#include <unistd.h>

namespace {

constexpr uint32_t FrameSize = 1514;
// Twice what the file system holds, counting both files.
constexpr uint32_t Frames = 1400;

// A 1 MiB tmpfs in a folder of its own, unmounted and removed at the end.
class TSmallDisk {
public:
    TSmallDisk() {
        char Template[] = "/tmp/lbfullXXXXXX";
        if (!mkdtemp(Template))
            return;
        FPath = Template;
        FMounted = mount("tmpfs", FPath.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~TSmallDisk() {
        if (FMounted)
            umount2(FPath.c_str(), MNT_DETACH);
        if (!FPath.empty())
            rmdir(FPath.c_str());
    }
    bool Mounted() const { return FMounted; }
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
    bool FMounted = false;
};

// Whether this process still has a descriptor on a file under Folder.
bool OpenUnder(const std::string& Folder) {
    for (const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code Error;
        const auto Target = std::filesystem::read_symlink(Entry.path(), Error);
        if (!Error && Target.string().rfind(Folder + "/", 0) == 0)
            return true;
    }
    return false;
}

class CaptureDiskFullTest : public TEngineHarness {
protected:
    std::unique_ptr<TCaptureSink> Sink(const std::string& Name) {
        return std::make_unique<TLibpcapSink>(Disk.Path() + "/" + Name, cwmOverwrite,
                                              [this](const std::string& Message) {
                                                  std::lock_guard Lock(FLock);
                                                  FMessages.push_back(Message);
                                              });
    }
    std::vector<std::string> Messages() {
        std::lock_guard Lock(FLock);
        return FMessages;
    }

    TSmallDisk Disk;
    std::mutex FLock;
    std::vector<std::string> FMessages;
};

TEST_F(CaptureDiskFullTest, FullDiskLeavesTheSimulationRunningAndSaysSoOncePerFile) {
    LB_REQUIRE(Disk.Mounted(), "needs root to mount a tmpfs");
    Simulator->StartSimulation(TSimulationStart{Adapter, Sink("before.pcap"), Sink("after.pcap")},
                               Values);
    ASSERT_TRUE(Simulator->Running());
    ASSERT_TRUE(WaitUntil([&] { return Driver->AdapterMode(Adapter) == AdapterModeIntercept; }));
    std::vector<TIntermediateBuffer> Delivered;
    for (uint32_t I = 0; I < Frames; ++I) {
        PushIn(I, FrameSize);
        // The delivered ring is taken as it fills, so the driver drops none.
        if (I % 256 == 255)
            for (auto& Packet : Collect(false, I + 1 - Delivered.size()))
                Delivered.push_back(Packet);
    }
    for (auto& Packet : Collect(false, Frames - Delivered.size()))
        Delivered.push_back(Packet);
    ASSERT_EQ(Delivered.size(), Frames);
    EXPECT_EQ(Sequences(Delivered).back(), Frames - 1);
    EXPECT_TRUE(Simulator->Running());
    Simulator->StopSimulation();

    EXPECT_FALSE(OpenUnder(Disk.Path()));
    const std::vector<std::string> Said = Messages();
    ASSERT_EQ(Said.size(), 2u);
    for (const char* Name : {"before.pcap", "after.pcap"})
        EXPECT_EQ(std::count(Said.begin(), Said.end(),
                             "Error occured in TBufferWriter: Cannot write file \"" + Disk.Path() +
                                 "/" + Name + "\". No space left on device"),
                  1)
            << Name;
    const TEngineSnapshot C = CopyEngineSnapshot();
    EXPECT_EQ(C.SentPacketsIn, Frames);
}

} // namespace
