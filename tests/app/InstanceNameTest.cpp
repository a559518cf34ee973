// Where the instance socket may live: only in a folder that is the user's
// alone, never in one another user could have prepared.
#include "app/InstanceName.h"

#include "tests/app/TestDir.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t Nobody = 65534;

// Restores an environment variable when the test ends.
class TEnvironment final {
public:
    TEnvironment(const char* Name, const char* Value) : FName(Name) {
        if (const char* Old = std::getenv(Name))
            FOld = Old;
        Value ? setenv(Name, Value, 1) : unsetenv(Name);
    }
    ~TEnvironment() { FOld.empty() ? unsetenv(FName) : setenv(FName, FOld.c_str(), 1); }
    TEnvironment(const TEnvironment&) = delete;
    TEnvironment& operator=(const TEnvironment&) = delete;

private:
    const char* FName;
    std::string FOld;
};

} // namespace

class InstanceName : public ::testing::Test {
protected:
    const std::string FUid = std::to_string(geteuid());
    const TTestDir FTemp;
    const std::string FPrivate = FTemp.Path() + "/CorvaneLinkbench-" + FUid;
    const TEnvironment FNoRuntimeDir{"XDG_RUNTIME_DIR", nullptr};
    const TEnvironment FTempDir{"TMPDIR", FTemp.Path().c_str()};
    const TEnvironment FNoWayland{"WAYLAND_DISPLAY", nullptr};
    const TEnvironment FNoX11{"DISPLAY", nullptr};
};

TEST_F(InstanceName, PerUserAndDisplay) {
    const struct {
        const char* Wayland;
        const char* X11;
        std::string Tag;
    } Cases[] = {
        {nullptr, nullptr, ""},
        {nullptr, ":0", "-_0"},
        {nullptr, "localhost:10.0", "-localhost_10.0"},
        {"wayland-1", ":0", "-wayland-1"},
        {"/run/user/5/wayland-0", nullptr, "-_run_user_5_wayland-0"},
    };
    for (const auto& Case : Cases) {
        const TEnvironment Wayland("WAYLAND_DISPLAY", Case.Wayland);
        const TEnvironment X11("DISPLAY", Case.X11);
        EXPECT_EQ(InstanceServerName(), FPrivate + "/CorvaneLinkbench-" + FUid + Case.Tag);
    }
}

// The runtime folder is used when it is the user's alone; otherwise, as
// where it is unset, a folder of the user's own in the temporary folder,
// created private.
TEST_F(InstanceName, RuntimeFolderOnlyWhenPrivate) {
    const TTestDir Runtime;
    const TEnvironment RuntimeDir("XDG_RUNTIME_DIR", Runtime.Path().c_str());
    const TEnvironment X11("DISPLAY", ":1");
    EXPECT_EQ(InstanceServerName(), Runtime.Path() + "/CorvaneLinkbench-" + FUid + "-_1");
    for (const mode_t Mode : {0755, 01777}) {
        ASSERT_EQ(chmod(Runtime.Path().c_str(), Mode), 0);
        EXPECT_EQ(InstanceServerName(), FPrivate + "/CorvaneLinkbench-" + FUid + "-_1") << Mode;
        struct stat Info {};
        ASSERT_EQ(lstat(FPrivate.c_str(), &Info), 0);
        EXPECT_TRUE(S_ISDIR(Info.st_mode));
        EXPECT_EQ(Info.st_mode & 07777, 0700u);
        EXPECT_EQ(Info.st_uid, geteuid());
    }
}

// What another user can leave in a shared temporary folder under the name
// of our private one is refused, with the reason and what to do.
TEST_F(InstanceName, FolderPlantedByOthersIsRefused) {
    const TTestDir Elsewhere;
    const struct {
        const char* What;
        std::function<void()> Plant;
        std::string Reason;
    } Cases[] = {
        {"symbolic link", [&] { symlink(Elsewhere.Path().c_str(), FPrivate.c_str()); },
         "it is a symbolic link"},
        {"open folder",
         [&] {
             mkdir(FPrivate.c_str(), 0700);
             chmod(FPrivate.c_str(), 0777);
         },
         "others may use it (mode 0777)"},
        {"file", [&] { close(open(FPrivate.c_str(), O_CREAT | O_WRONLY, 0600)); },
         "it is not a folder"},
        {"another user's folder",
         [&] {
             mkdir(FPrivate.c_str(), 0700);
             if (chown(FPrivate.c_str(), Nobody, Nobody) != 0)
                 rmdir(FPrivate.c_str());
         },
         "it belongs to user " + std::to_string(Nobody)},
    };
    for (const auto& Case : Cases) {
        std::filesystem::remove_all(FPrivate);
        Case.Plant();
        if (!std::filesystem::exists(std::filesystem::symlink_status(FPrivate))) {
            std::printf("%s: cannot be planted without root\n", Case.What);
            continue;
        }
        try {
            const std::string Name = InstanceServerName();
            ADD_FAILURE() << Case.What << ": took " << Name;
        } catch (const EInstanceFolder& Error) {
            const std::string Text = Error.what();
            EXPECT_NE(Text.find(FPrivate), std::string::npos) << Text;
            EXPECT_NE(Text.find(Case.Reason), std::string::npos) << Text;
            EXPECT_NE(Text.find("XDG_RUNTIME_DIR"), std::string::npos) << Text;
        }
    }
}
