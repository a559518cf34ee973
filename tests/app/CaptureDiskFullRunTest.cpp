// The program capturing to a disk that fills up while pings cross the
// adapter: the simulation goes on carrying every ping, the program says
// once per file that the disk is full, and it ends normally at its run-time
// limit.
#include "tests/app/ChildProcess.h"
#include "tests/app/TestDir.h"
#include "tests/support/NetNs.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string HostV4 = "10.77.33.1";
const std::string PeerV4 = "10.77.33.2";

// A 1 MiB tmpfs on a folder of the test's, unmounted at the end.
class TSmallDisk {
public:
    explicit TSmallDisk(const std::string& Path) : FPath(Path) {
        mkdir(Path.c_str(), 0700);
        FMounted = mount("tmpfs", Path.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~TSmallDisk() {
        if (FMounted)
            umount2(FPath.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return FMounted; }

private:
    std::string FPath;
    bool FMounted = false;
};

size_t Occurrences(const std::string& Text, const std::string& Part) {
    size_t Count = 0;
    for (size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1))
        ++Count;
    return Count;
}

TEST(CaptureDiskFullRun, FullDiskIsSaidOncePerFileAndTrafficGoesOn) {
    LB_REQUIRE(NetNs::Available(), "needs root for network namespaces and mounts");
    TTestDir Dir;
    const std::string Disk = Dir.Path() + "/disk";
    TSmallDisk Small(Disk);
    LB_REQUIRE(Small.Mounted(), "cannot mount a tmpfs");
    NetNs::TTwoHosts Net("lbc", HostV4, PeerV4);
    auto& [Host, Peer, Veth] = Net;

    const std::string Profile = Dir.Path() + "/capture.xml";
    {
        QFile File(QString::fromStdString(Profile));
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<simulator-profile>\n"
                    "<general><direction>2</direction><cardindex>0</cardindex></general>\n"
                    "<capture><enabled>true</enabled><before>" +
                    Disk + "/before.pcap</before><after>" + Disk +
                    "/after.pcap</after><writemode>0</writemode></capture>\n"
                    "</simulator-profile>\n")
                       .c_str());
    }
    TChildProcess Program({"/usr/sbin/ip", "netns", "exec", Host.Name(), LINKBENCH_BINARY, "/hide",
                           "/runtime:10", Profile},
                          {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "QT_QPA_PLATFORM=offscreen",
                           "LINKBENCH_DRIVER=linux", "TMPDIR=" + Dir.Path(), "HOME=" + Dir.Path()},
                          Dir.Path() + "/stderr");
    // Capturing has begun once the first file exists.
    for (int Try = 0; Try < 100 && access((Disk + "/after.pcap").c_str(), F_OK) != 0; ++Try)
        usleep(100000);
    ASSERT_EQ(access((Disk + "/after.pcap").c_str(), F_OK), 0) << Program.Stderr();
    // About 2 MB each way into each file, twice what the disk holds.
    const std::string Pings =
        Peer.Output("ping -q -c 800 -i 0.005 -s 1400 -W 2 " + HostV4 + " || true");
    EXPECT_NE(Pings.find(" 0% packet loss"), std::string::npos) << Pings;

    const std::optional<int> Status = Program.Wait(30);
    ASSERT_TRUE(Status) << Program.Stderr();
    EXPECT_EQ(*Status, 0) << Program.Stderr();
    const std::string Stderr = Program.Stderr();
    for (const char* Name : {"before.pcap", "after.pcap"})
        EXPECT_EQ(Occurrences(Stderr, "Cannot write file \"" + Disk + "/" + Name +
                                          "\". No space left on device"),
                  1u)
            << Stderr;
    EXPECT_EQ(Occurrences(Stderr, "Error occured in"), 2u) << Stderr;
}

} // namespace
