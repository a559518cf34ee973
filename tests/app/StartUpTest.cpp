// The program itself, started more than once with the in-memory driver and
// no display: what reaches the running instance, and what a start without a
// usable driver does.
#include "app/InstanceClient.h"
#include "tests/app/ChildProcess.h"
#include "tests/app/TestDir.h"
#include "tests/support/NetNs.h"

#include <chrono>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string DriverMessage = "Unable to initialise the network driver. Please reboot the "
                                  "system or reinstall this application.";
constexpr uid_t Nobody = 65534;
// Upper bounds that only a hung program reaches.
constexpr int StartSeconds = 20;
constexpr int EndSeconds = 20;

class StartUp : public ::testing::Test {
protected:
    // Each test has its own folder for the socket, so neither a desktop
    // session nor another test is ever reached.
    std::vector<std::string> Environment(const std::string& Driver) const {
        return {"PATH=/usr/bin:/bin", "QT_QPA_PLATFORM=offscreen", "LINKBENCH_DRIVER=" + Driver,
                "TMPDIR=" + FDir.Path(), "HOME=" + FDir.Path()};
    }

    // No runtime folder is given, so each user's socket lies in a private
    // folder of theirs in the temporary folder.
    std::string ServerName(uid_t User) const {
        const std::string Name = "/CorvaneLinkbench-" + std::to_string(User);
        return FDir.Path() + Name + Name;
    }

    std::unique_ptr<TChildProcess> Start(const std::vector<std::string>& Arguments,
                                         const std::string& Driver,
                                         std::optional<uid_t> AsUser = std::nullopt) {
        std::vector<std::string> Argv{AsUser ? ReachableCopy() : std::string(LINKBENCH_BINARY)};
        Argv.insert(Argv.end(), Arguments.begin(), Arguments.end());
        const std::string Log = FDir.Path() + "/stderr" + std::to_string(FRuns++);
        std::vector<std::string> Variables = Environment(Driver);
        if (AsUser)
            Variables.push_back("LINKBENCH_HELPER=" + ReachableCopy(LINKBENCH_HELPER_BINARY));
        return std::make_unique<TChildProcess>(Argv, Variables, Log, AsUser);
    }

    // Starts the first instance and waits until it serves its name.
    std::unique_ptr<TChildProcess> StartFirst(std::optional<uid_t> AsUser = std::nullopt,
                                              const std::vector<std::string>& Arguments = {}) {
        auto First = Start(Arguments, "memory", AsUser);
        const std::string Name = ServerName(AsUser.value_or(geteuid()));
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(StartSeconds);
        while (First->Running() && std::chrono::steady_clock::now() < Deadline) {
            if (const int Fd = ConnectTo(Name); Fd >= 0) {
                close(Fd);
                return First;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "first instance not serving: " << First->Stderr();
        return First;
    }

    // A later start may not open the driver: given one that cannot be
    // opened, it still ends well and says nothing about it.
    void ExpectHandedOver(const std::vector<std::string>& Arguments) {
        auto Second = Start(Arguments, "none");
        EXPECT_EQ(Second->Wait(EndSeconds), 0) << Second->Stderr();
        EXPECT_EQ(Second->Stderr().find(DriverMessage), std::string::npos);
    }

    // Another user may not be able to enter the folders above the build (a
    // private checkout), so the program it runs is a copy in the test's own
    // folder, which everyone can reach.
    // Of the program or its helper (without capabilities).
    std::string ReachableCopy(const std::string& Original = LINKBENCH_BINARY) const {
        const std::string Copy =
            FDir.Path() + "/" + std::filesystem::path(Original).filename().string();
        std::filesystem::copy_file(Original, Copy,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(
            Copy, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                      std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                      std::filesystem::perms::others_exec);
        return Copy;
    }

    TTestDir FDir;
    int FRuns = 0;
};

bool IsSocket(const std::string& Path) {
    struct stat Info {};
    return stat(Path.c_str(), &Info) == 0 && S_ISSOCK(Info.st_mode);
}

} // namespace

TEST_F(StartUp, LaterStartsHandTheirCommandToTheRunningInstance) {
    auto First = StartFirst();
    ExpectHandedOver({});                                          // 4001
    ExpectHandedOver({"/tmp/My Profiles/slow link.xml", "-hide"}); // 4000
    EXPECT_TRUE(First->Running());
    ExpectHandedOver({"-QUIT"}); // 4002
    EXPECT_EQ(First->Wait(EndSeconds), 0) << First->Stderr();
}

TEST_F(StartUp, HiddenInstanceClosesWhenToldTo) {
    auto First = StartFirst(std::nullopt, {"/HIDE"});
    ExpectHandedOver({});
    EXPECT_TRUE(First->Running());
    ExpectHandedOver({"/quit"});
    EXPECT_EQ(First->Wait(EndSeconds), 0) << First->Stderr();
}

// A script learns that nothing was quit.
TEST_F(StartUp, QuitWithoutRunningInstanceEndsAtOnceWithFailure) {
    auto Quit = Start({"/quit"}, "none");
    const std::optional<int> Status = Quit->Wait(EndSeconds);
    ASSERT_TRUE(Status);
    EXPECT_NE(*Status, 0);
    EXPECT_EQ(Quit->Stderr(), "No instance of Corvane Linkbench is running; nothing was quit.\n");
    EXPECT_FALSE(IsSocket(ServerName(geteuid())));
}

TEST_F(StartUp, DriverThatCannotBeOpenedEndsWithTheMessageAndTheReason) {
    auto Alone = Start({"/hide"}, "none");
    const std::optional<int> Status = Alone->Wait(EndSeconds);
    ASSERT_TRUE(Status);
    EXPECT_NE(*Status, 0);
    EXPECT_NE(Alone->Stderr().find(DriverMessage + "\nLINKBENCH_DRIVER names no packet driver: "
                                                   "\"none\"\n"),
              std::string::npos)
        << Alone->Stderr();
    EXPECT_FALSE(IsSocket(ServerName(geteuid())));
}

// A user whose helper lacks the network capabilities gets the driver message,
// and the reason on the line after it.
TEST_F(StartUp, LinuxDriverWithoutCapabilitiesEndsWithTheMessageAndTheReason) {
    LB_REQUIRE(geteuid() == 0, "needs root to start a process as another user");
    FDir.OpenToAll();
    auto Alone = Start({"/hide"}, "linux", Nobody);
    const std::optional<int> Status = Alone->Wait(EndSeconds);
    ASSERT_TRUE(Status);
    EXPECT_NE(*Status, 0);
    EXPECT_NE(
        Alone->Stderr().find(DriverMessage + "\nlinkbench-helper lacks CAP_NET_ADMIN, CAP_BPF\n"),
        std::string::npos)
        << Alone->Stderr();
}

TEST_F(StartUp, NameLeftByACrashedInstanceDoesNotBlock) {
    const std::string Name = ServerName(geteuid());
    ASSERT_EQ(mkdir(Name.substr(0, Name.rfind('/')).c_str(), 0700), 0);
    MakeStaleSocket(Name);
    auto First = StartFirst();
    ExpectHandedOver({"-quit"});
    EXPECT_EQ(First->Wait(EndSeconds), 0) << First->Stderr();
}

TEST_F(StartUp, AnotherUserCannotReachTheRunningInstance) {
    LB_REQUIRE(geteuid() == 0, "needs root to start a process as another user");
    FDir.OpenToAll();
    auto First = StartFirst();
    const std::string Name = ServerName(geteuid());
    const std::string Close = EncodeInstanceMessage({icClose, {}});
    // Prepared before fork: the child only makes system calls.
    const pid_t Child = fork();
    if (Child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(Nobody) != 0 || setuid(Nobody) != 0)
            _exit(3);
        const int Fd = ConnectTo(Name);
        if (Fd < 0)
            _exit(0);
        char Answer;
        const bool Answered =
            send(Fd, Close.data(), Close.size(), MSG_NOSIGNAL) > 0 && recv(Fd, &Answer, 1, 0) == 1;
        _exit(Answered ? 2 : 1);
    }
    int Status = 0;
    ASSERT_EQ(waitpid(Child, &Status, 0), Child);
    EXPECT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 0) << "1: connected, 2: handled";
    EXPECT_TRUE(First->Running());
    ExpectHandedOver({"-quit"});
    EXPECT_EQ(First->Wait(EndSeconds), 0);
}

// Root passes the file permissions; the instance still drops the connection
// because it comes from another user, and a start as root does not take an
// instance of another user for its own.
TEST_F(StartUp, RunningInstanceDropsConnectionsOfAnotherUser) {
    LB_REQUIRE(geteuid() == 0, "needs root to start a process as another user");
    FDir.OpenToAll();
    auto First = StartFirst(Nobody);
    const std::string Name = ServerName(Nobody);

    const int Fd = ConnectTo(Name);
    ASSERT_GE(Fd, 0);
    const std::string Close = EncodeInstanceMessage({icClose, {}});
    send(Fd, Close.data(), Close.size(), MSG_NOSIGNAL);
    char Answer;
    EXPECT_NE(recv(Fd, &Answer, 1, 0), 1); // closed or reset, never answered
    close(Fd);

    TInstanceLock Lock(Name);
    EXPECT_EQ(HandOver(Name, {icClose, {}}, Lock), hoNoInstance);
    EXPECT_TRUE(First->Running());
}
