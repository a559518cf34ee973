// The program started from a shell with no display to show its window on:
// one line on standard error and a failure status, never Qt's abort with a
// core file; a hidden run with a profile needs no display and runs.
#include "tests/app/ChildProcess.h"
#include "tests/app/TestDir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A display number that no X server here serves.
const char* const UnreachableDisplay = ":93";
constexpr int EndSeconds = 20;

const char* const Profile = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<simulator-profile>\n"
                            "<general><direction>2</direction><cardindex>0</cardindex></general>\n"
                            "</simulator-profile>\n";

struct TNoDisplayCase {
    const char* Name;
    const char* Display; // empty: not set
    bool Hidden;
    int Status;
    const char* Line; // what standard error holds, one line; empty: nothing about displays
};

void PrintTo(const TNoDisplayCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

int LineCount(const std::string& Text) {
    int Lines = 0;
    std::istringstream In(Text);
    for (std::string Line; std::getline(In, Line);)
        ++Lines;
    return Lines;
}

class NoDisplay : public testing::TestWithParam<TNoDisplayCase> {
protected:
    std::vector<std::string> Environment(const char* Display) const {
        std::vector<std::string> Env{"PATH=/usr/bin:/bin", "LINKBENCH_DRIVER=memory",
                                     "HOME=" + FDir.Path(), "TMPDIR=" + FDir.Path(),
                                     "XDG_RUNTIME_DIR=" + FDir.Path()};
        if (*Display)
            Env.push_back(std::string("DISPLAY=") + Display);
        return Env;
    }

    TTestDir FDir;
};

TEST_P(NoDisplay, SaysSoInOneLineOrRunsHidden) {
    const TNoDisplayCase& Case = GetParam();
    const std::string ProfilePath = FDir.Path() + "/profile.xml";
    std::ofstream(ProfilePath) << Profile;
    std::vector<std::string> Argv{LINKBENCH_BINARY};
    if (Case.Hidden)
        Argv.insert(Argv.end(), {"/hide", "/runtime:1", ProfilePath});
    TChildProcess Program(Argv, Environment(Case.Display), FDir.Path() + "/stderr");
    EXPECT_EQ(Program.Wait(EndSeconds), Case.Status) << Program.Stderr();
    const std::string Stderr = Program.Stderr();
    if (*Case.Line) {
        EXPECT_EQ(Stderr.rfind(Case.Line, 0), 0u) << Stderr;
        EXPECT_EQ(LineCount(Stderr), 1) << Stderr;
    } else {
        EXPECT_EQ(Stderr.find("display"), std::string::npos) << Stderr;
    }
}

const TNoDisplayCase Cases[] = {
    {"NoDisplaySet", "", false, 1, "linkbench: no display is set"},
    {"DisplayNobodyServes", UnreachableDisplay, false, 1, "linkbench: cannot open the display :93"},
    {"HiddenWithoutDisplay", "", true, 0, ""},
    {"HiddenWithAnUnreachableDisplay", UnreachableDisplay, true, 0, ""},
};

INSTANTIATE_TEST_SUITE_P(StartUp, NoDisplay, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<TNoDisplayCase>& Info) {
                             return std::string(Info.param.Name);
                         });

} // namespace
