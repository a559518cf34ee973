// The command line of the real program, hidden, with the in-memory driver:
// the run-time limit, the walk that stops at the first profile that loads,
// the configuration of the last close, and profiles handed over by a later
// start. What a run left behind is read from its stored configuration.
#include "app/CommandLine.h"
#include "tests/app/ChildProcess.h"
#include "tests/app/TestDir.h"
#include "ui/CommandLineWords.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// An upper bound for a hung program: Wait returns as soon as the child has ended, so a good run
// does not take this long.
constexpr int EndSeconds = 20;

// The tests use different delays, so the number found in the stored configuration tells which
// profile a run ended with.
QByteArray LatencyProfile(int DelayFrom) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<simulator-profile><latency>"
           "<enabled>true</enabled><delayfrom>" +
           QByteArray::number(DelayFrom) + "</delayfrom></latency></simulator-profile>\n";
}

// All starts of one test get the same folder as HOME, TMPDIR and XDG_RUNTIME_DIR, so they share
// one stored configuration and a later start can reach the running instance. Each test has a
// fixture, and so a folder, of its own.
class CommandLineWalk : public ::testing::Test {
protected:
    // The environment is complete: the child inherits no variable from the test. The working
    // folder is inherited, however. Later starts that only hand something over are given the
    // driver "none".
    std::unique_ptr<TChildProcess> Start(const std::vector<std::string>& Arguments,
                                         const std::string& Driver = "memory") {
        std::vector<std::string> Argv{LINKBENCH_BINARY};
        Argv.insert(Argv.end(), Arguments.begin(), Arguments.end());
        const std::vector<std::string> Environment{
            "PATH=/usr/bin:/bin",    "QT_QPA_PLATFORM=offscreen", "LINKBENCH_DRIVER=" + Driver,
            "TMPDIR=" + FDir.Path(), "HOME=" + FDir.Path(),       "XDG_RUNTIME_DIR=" + FDir.Path()};
        // The child's constructor truncates its error file, so each start needs a new name; a
        // later start would otherwise wipe what the running instance has reported.
        return std::make_unique<TChildProcess>(Argv, Environment,
                                               FDir.Path() + "/stderr" + std::to_string(FRuns++));
    }

    std::string WriteProfile(const std::string& Name, const QByteArray& Bytes) const {
        const std::string Path = FDir.Path() + "/" + Name;
        // Name may contain folders, as in "here/relative.xml", which are created first. The file
        // is closed on return, so a child started afterwards reads all of it.
        QDir().mkpath(QFileInfo(QString::fromStdString(Path)).path());
        QFile File(QString::fromStdString(Path));
        EXPECT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Bytes);
        return Path;
    }

    // Each call makes a new object. A value set on the temporary is written out when it is
    // destroyed at the end of the statement, before the next line can start a child.
    QSettings Stored() const {
        return QSettings(QString::fromStdString(FDir.Path()) +
                             "/.config/Corvane/Corvane Linkbench.conf",
                         QSettings::IniFormat);
    }
    QByteArray StoredConfiguration() const { return Stored().value("Configuration").toByteArray(); }

    // Waits until a hidden instance serves later starts.
    void WaitUntilServing() const {
        // The socket's file appearing is the sign to go on. The loop makes at most 20 * 50 = 1000
        // tries of 20 ms, about 20 s, and then returns without failing; the caller's own checks
        // must notice.
        const std::string Socket = FDir.InstanceSocket();
        for (int I = 0; I < EndSeconds * 50 && !QFileInfo::exists(QString::fromStdString(Socket));
             ++I)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    TTestDir FDir;
    int FRuns = 0;
};

TEST_F(CommandLineWalk, RuntimeBeforeAProfileRunsItAndEnds) {
    const std::string Profile = WriteProfile("p.xml", LatencyProfile(250));
    for (const char* Switch : {"/runtime:1", "-RUNTIME:1"}) {
        auto Run = Start({"/hide", Switch, Profile});
        // An empty optional is not equal to 0, so a run that is still going after EndSeconds fails
        // here too.
        EXPECT_EQ(Run->Wait(EndSeconds), 0) << Switch << Run->Stderr();
        EXPECT_EQ(Run->Stderr().find("Unable"), std::string::npos) << Switch;
        EXPECT_TRUE(StoredConfiguration().contains("<delayfrom>250</delayfrom>")) << Switch;
    }
}

TEST_F(CommandLineWalk, RuntimeAfterAStartedProfileIsNeverRead) {
    const std::string Profile = WriteProfile("p.xml", LatencyProfile(260));
    auto Run = Start({"/hide", Profile, "/runtime:1"});
    // Three seconds are well past the limit of one, so a run still going shows that the switch
    // behind the profile had no effect. Only the later /quit ends it.
    EXPECT_FALSE(Run->Wait(3));
    auto Quit = Start({"/quit"}, "none");
    EXPECT_EQ(Quit->Wait(EndSeconds), 0);
    EXPECT_EQ(Run->Wait(EndSeconds), 0) << Run->Stderr();
}

TEST_F(CommandLineWalk, FirstProfileThatLoadsIsStarted) {
    const std::string Good = WriteProfile("good.xml", LatencyProfile(270));
    // The walk has to pass the missing file, take the limit and then start the good profile.
    // Status 0 shows both that the limit was read and that the earlier failure does not count once
    // a profile has loaded.
    auto Run = Start({"/hide", FDir.Path() + "/missing.xml", "/runtime:1", Good});
    EXPECT_EQ(Run->Wait(EndSeconds), 0);
    EXPECT_NE(Run->Stderr().find("Unable to open the profile: Cannot open file \"" + FDir.Path() +
                                 "/missing.xml\"."),
              std::string::npos)
        << Run->Stderr();
    EXPECT_TRUE(StoredConfiguration().contains("<delayfrom>270</delayfrom>"));
}

// Unlike the walk above, no profile loads at all, so the hidden run ends by itself with a failure
// status, without a limit or a /quit. The configuration put in beforehand must survive that.
TEST_F(CommandLineWalk, MissingProfileRestoresTheLastConfigurationAndEndsAScript) {
    Stored().setValue("Configuration", LatencyProfile(333));
    auto Run = Start({"/hide", FDir.Path() + "/missing.xml"});
    const std::optional<int> Status = Run->Wait(EndSeconds);
    ASSERT_TRUE(Status);
    EXPECT_NE(*Status, 0);
    EXPECT_NE(Run->Stderr().find("Unable to open the profile: "), std::string::npos);
    EXPECT_TRUE(StoredConfiguration().contains("<delayfrom>333</delayfrom>"));
}

TEST_F(CommandLineWalk, StartWithoutProfileRestoresTheLastConfiguration) {
    Stored().setValue("Configuration", LatencyProfile(340));
    auto Run = Start({"/hide"});
    // Without this wait, /quit could come before there is an instance to receive it.
    WaitUntilServing();
    EXPECT_TRUE(Run->Running());
    auto Quit = Start({"/quit"}, "none");
    EXPECT_EQ(Quit->Wait(EndSeconds), 0);
    EXPECT_EQ(Run->Wait(EndSeconds), 0) << Run->Stderr();
    EXPECT_TRUE(StoredConfiguration().contains("<delayfrom>340</delayfrom>"));
}

TEST_F(CommandLineWalk, QuotedPathWithBlanksReachesTheRunningInstance) {
    // Both the folder and the file name contain a blank. No shell is involved in a start, so the
    // path is one argument here and must still be one after the handover.
    const std::string Profile = WriteProfile("my profiles/slow link.xml", LatencyProfile(444));
    auto Run = Start({"/hide"});
    WaitUntilServing();
    auto Second = Start({Profile}, "none");
    // The second start must have ended before /quit is sent, so that the profile is handed over
    // first.
    EXPECT_EQ(Second->Wait(EndSeconds), 0) << Second->Stderr();
    auto Quit = Start({"/quit"}, "none");
    EXPECT_EQ(Quit->Wait(EndSeconds), 0);
    EXPECT_EQ(Run->Wait(EndSeconds), 0) << Run->Stderr();
    EXPECT_EQ(Run->Stderr().find("Unable"), std::string::npos) << Run->Stderr();
    EXPECT_TRUE(StoredConfiguration().contains("<delayfrom>444</delayfrom>"));
}

// The running instance works in another folder than the later start, which
// names its profile relative to its own.
TEST_F(CommandLineWalk, RelativeProfileIsFoundWhereTheLaterStartRuns) {
    WriteProfile("here/relative.xml", LatencyProfile(466));
    auto Run = Start({"/hide"});
    WaitUntilServing();
    const QString Previous = QDir::currentPath();
    // A child takes over the working folder at fork, inside Start, so the test can change back
    // right after it. The running instance was started earlier, from the previous folder.
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(FDir.Path() + "/here")));
    auto Second = Start({"relative.xml"}, "none");
    QDir::setCurrent(Previous);
    EXPECT_EQ(Second->Wait(EndSeconds), 0) << Second->Stderr();
    auto Quit = Start({"/quit"}, "none");
    EXPECT_EQ(Quit->Wait(EndSeconds), 0);
    EXPECT_EQ(Run->Wait(EndSeconds), 0) << Run->Stderr();
    EXPECT_EQ(Run->Stderr().find("Unable"), std::string::npos) << Run->Stderr();
    EXPECT_TRUE(StoredConfiguration().contains("<delayfrom>466</delayfrom>"));
}

// Words that a shell would run or expand reach the running instance as the
// names of profiles, literally: nothing is run, no variable, home folder or
// pattern is expanded, and each is reported as a file that cannot be opened
// (the relative ones in the later start's folder).
TEST_F(CommandLineWalk, HandedOverWordsAreNamesNeverCommands) {
    // These two files are bait: expanding the home folder or the variable would load 555, and
    // expanding the pattern would load 556.
    WriteProfile("home.xml", LatencyProfile(555));
    WriteProfile("pattern.xml", LatencyProfile(556));
    const std::string Ran = FDir.Path() + "/ran";
    // If a shell ran them, the first three words would leave the files ran1, ran2 and ran3 behind.
    const std::vector<std::string> Words{"$(touch " + Ran + "1)",    "`touch " + Ran + "2`",
                                         "a.xml;touch " + Ran + "3", "~/home.xml",
                                         "$HOME/home.xml",           FDir.Path() + "/pat*.xml"};
    auto Run = Start({"/hide"});
    WaitUntilServing();
    auto Second = Start(Words, "none");
    EXPECT_EQ(Second->Wait(EndSeconds), 0) << Second->Stderr();
    auto Quit = Start({"/quit"}, "none");
    EXPECT_EQ(Quit->Wait(EndSeconds), 0);
    EXPECT_EQ(Run->Wait(EndSeconds), 0) << Run->Stderr();
    for (const char* Suffix : {"1", "2", "3"})
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Ran + Suffix))) << Suffix;
    // Only the end of the reported path is compared, up to its closing quote, since a relative
    // word is reported with the later start's folder in front.
    for (const std::string& Word : Words)
        EXPECT_NE(Run->Stderr().find(Word + "\". "), std::string::npos) << Word << "\n"
                                                                        << Run->Stderr();
    // The number is cut short on purpose, to match 555 and 556 alike.
    EXPECT_FALSE(StoredConfiguration().contains("<delayfrom>55"));
}

// Zero and nothing are different answers: a switch with a colon but no usable number gives 0,
// while an argument without the colon or the switch character is not this switch at all.
TEST(CommandLineWords, RuntimeSwitch) {
    struct TCase {
        const char* Argument;
        std::optional<uint32_t> Seconds;
    } Cases[] = {{"/runtime:10", 10u},   {"-RUNTIME:30", 30u},       {"/RunTime:abc", 0u},
                 {"/runtime:", 0u},      {"/runtime", std::nullopt}, {"runtime:5", std::nullopt},
                 {"/hide", std::nullopt}};
    for (const TCase& Case : Cases)
        EXPECT_EQ(RuntimeSwitchValue(QString::fromLatin1(Case.Argument)), Case.Seconds)
            << Case.Argument;
}

// A leading slash alone does not make a switch, because absolute paths begin with one as well.
TEST(CommandLineWords, AbsolutePathsAreNoSwitches) {
    EXPECT_TRUE(IsSwitchArgument("/hide"));
    EXPECT_TRUE(IsSwitchArgument("/runtime:5"));
    EXPECT_FALSE(IsSwitchArgument("/tmp/profile.xml"));
    // The dash form is not counted here, although FindCmdLineSwitch and RuntimeSwitchValue both
    // accept it.
    EXPECT_FALSE(IsSwitchArgument("-hide"));
    EXPECT_FALSE(IsSwitchArgument("profile.xml"));
}

TEST(CommandLineWords, QuotedWordsKeepTheirBlanks) {
    // Several blanks separate words like one, and a blank at the end adds no empty word.
    EXPECT_EQ(SplitCommandLine("linkbench  \"/tmp/My Profiles/slow link.xml\" /runtime:5 "),
              QStringList({"linkbench", "/tmp/My Profiles/slow link.xml", "/runtime:5"}));
    // Quotes join what touches them, so a"b c"d is the single word ab cd. An empty pair gives no
    // word, so the empty argument that JoinCommandLine writes as a pair of quotes does not come
    // back.
    EXPECT_EQ(SplitCommandLine("a\"b c\"d \"\""), QStringList({"ab cd"}));
    const QStringList Arguments = {"/usr/bin/linkbench", "/a b/c.xml", "-hide"};
    // Splitting undoes joining for words that are not empty, with or without blanks.
    EXPECT_EQ(SplitCommandLine(JoinCommandLine(Arguments)), Arguments);
}

} // namespace
