/*
 * Checks the helpers that find a switch among the arguments, join arguments into one command line
 * and turn argv into Qt strings. The first two tests run tables of cases that share no state. The
 * last one sets the locale of the whole process before it converts, and leaves it set.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

TEST(CommandLine, FindsSwitchesByTheUsualRule) {
    // Case and position do not matter, but the name must match to its end. The last row has an
    // empty argument and a lone slash, which name no switch.
    const struct {
        QStringList Arguments;
        const char16_t* Name;
        bool Found;
    } Cases[] = {
        {{"/quit"}, u"quit", true},
        {{"-quit"}, u"quit", true},
        {{"/QUIT"}, u"quit", true},
        {{"-Hide"}, u"hide", true},
        {{"profile.xml", "/hide"}, u"hide", true},
        {{"quit"}, u"quit", false},     // no switch character
        {{"//quit"}, u"quit", false},   // one switch character only
        {{"/quitnow"}, u"quit", false}, // the whole remainder counts
        {{"/qui"}, u"quit", false},
        {{"/quit:1"}, u"quit", false},
        {{"/runtime:10"}, u"hide", false},
        {{}, u"quit", false},
        {{"", "/"}, u"quit", false},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(FindCmdLineSwitch(Case.Arguments, QStringView(Case.Name)), Case.Found)
            << Case.Arguments.join(u' ').toStdString();
}

// An empty word is written as a pair of quotes, since it would otherwise vanish from the line.
TEST(CommandLine, JoinQuotesWordsWithSpaces) {
    const struct {
        QStringList Arguments;
        const char* Expected;
    } Cases[] = {
        {{"/usr/bin/linkbench"}, "/usr/bin/linkbench"},
        {{"linkbench", "a.xml", "/runtime:10"}, "linkbench a.xml /runtime:10"},
        {{"linkbench", "/home/me/My Profiles/slow link.xml"},
         "linkbench \"/home/me/My Profiles/slow link.xml\""},
        {{"linkbench", ""}, "linkbench \"\""},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(JoinCommandLine(Case.Arguments).toStdString(), Case.Expected);
}

TEST(CommandLine, ArgumentsKeepNonAsciiText) {
    // The literal is split because f is a hex digit: in one piece the escape would run on as
    // \xbcf. The bytes c3 bc are ü in UTF-8.
    const char* Argv[] = {"linkbench", "/tmp/Pr\xc3\xbc"
                                       "fung.xml"};
    setlocale(LC_ALL, "C.UTF-8");
    const QStringList Arguments = ArgumentsFromArgv(2, Argv);
    ASSERT_EQ(Arguments.size(), 2);
    EXPECT_EQ(Arguments[1], QStringLiteral("/tmp/Prüfung.xml"));
}
