/*
 * Checks the text tests for ports and addresses, and the route user messages take through a
 * replaceable handler. The message test installs a handler that records into a local vector and
 * answers true, raises one message of each kind, then removes the handler before comparing the
 * record.
 */
#include "gui/Common.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

TEST(Common, PortTexts) {
    const struct {
        const char* Text;
        bool Valid;
    } Cases[] = {{"0", true},   {"65535", true}, {"80", true},  {"65536", false},
                 {"-1", false}, {"", false},     {"8o", false}, {"http", false}};
    for (const auto& Case : Cases)
        EXPECT_EQ(IsValidPortText(Case.Text), Case.Valid) << Case.Text;
    EXPECT_TRUE(ContainsDot("10.0.0.1"));
    EXPECT_FALSE(ContainsDot("fe80::1"));
    EXPECT_TRUE(ContainsColon("fe80::1"));
    EXPECT_FALSE(ContainsColon("10.0.0.1"));
}

TEST(Common, MessagesGoThroughTheHandler) {
    std::vector<std::pair<TMessageKind, QString>> Seen;
    SetMessageHandler([&Seen](TMessageKind Kind, const QString& Text) {
        Seen.emplace_back(Kind, Text);
        return true;
    });
    ShowInfo("info");
    ShowError("error");
    EXPECT_TRUE(AskYesNo("question"));
    // The handler holds a reference to the local Seen, so it has to be gone before this test
    // returns.
    SetMessageHandler({});
    ASSERT_EQ(Seen.size(), 3u);
    EXPECT_EQ(Seen[0], std::make_pair(mkInformation, QString("info")));
    EXPECT_EQ(Seen[1], std::make_pair(mkError, QString("error")));
    EXPECT_EQ(Seen[2], std::make_pair(mkQuestion, QString("question")));
    // Without a display and without a handler nobody can answer.
    EXPECT_FALSE(AskYesNo("question"));
}

} // namespace
