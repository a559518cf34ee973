// A capture holds whatever crossed the interface, passwords included: a file
// the program creates for it is its owner's alone, in every write mode and
// whatever the umask lets through or takes away. A file that already exists
// keeps the mode its owner gave it.
#include "capture/LibpcapSink.h"
#include "tests/capture/CaptureFiles.h"

#include <gtest/gtest.h>
#include <ios>
#include <string>
#include <sys/stat.h>

namespace {

using namespace CaptureTest;

mode_t FileMode(const std::string& Path) {
    struct stat Info {};
    EXPECT_EQ(stat(Path.c_str(), &Info), 0) << Path;
    return Info.st_mode & 07777;
}

// Restores the process's umask when the test ends.
class TUmask final {
public:
    explicit TUmask(mode_t Mask) : FOld(umask(Mask)) {}
    ~TUmask() { umask(FOld); }
    TUmask(const TUmask&) = delete;
    TUmask& operator=(const TUmask&) = delete;

private:
    mode_t FOld;
};

TEST(CaptureFileMode, NewFilesAreTheOwnersAloneWhateverTheUmask) {
    const uint8_t Frame[60] = {};
    for (const mode_t Mask : {0000, 0022, 0077, 0277}) {
        for (const TCaptureWriteMode Mode : {cwmOverwrite, cwmAppend, cwmRename}) {
            const TTempDir Dir;
            const std::string Name = Dir.File("new.pcap");
            {
                const TUmask Umask(Mask);
                TLibpcapSink Sink(Name, Mode,
                                  [](const std::string& Message) { ADD_FAILURE() << Message; });
                Sink.Write(Frame, sizeof Frame);
            }
            EXPECT_EQ(FileMode(Name), 0600u)
                << "umask " << std::oct << Mask << std::dec << ", mode " << int(Mode);
        }
    }
}

TEST(CaptureFileMode, ExistingFileKeepsItsMode) {
    const TTempDir Dir;
    const std::string Name = Dir.File("shared.pcap");
    {
        TLibpcapSink Sink(Name, cwmOverwrite, [](const std::string&) {});
    }
    ASSERT_EQ(chmod(Name.c_str(), 0640), 0);
    for (const TCaptureWriteMode Mode : {cwmOverwrite, cwmAppend}) {
        {
            TLibpcapSink Sink(Name, Mode,
                              [](const std::string& Message) { ADD_FAILURE() << Message; });
        }
        EXPECT_EQ(FileMode(Name), 0640u) << int(Mode);
    }
}

} // namespace
