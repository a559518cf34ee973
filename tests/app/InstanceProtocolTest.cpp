/*
 * Checks the byte layout of the messages one start of the program sends to another: a code and a
 * byte count of four bytes each, then UTF-16 text. Encoded messages are decoded again to show that
 * nothing is lost, and the decoder alone is then fed hand-built bytes that are cut short, oddly
 * sized or out of range.
 */
#include "app/InstanceProtocol.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Copies both numbers in the machine's own byte order. Count need not match any data, so a test
// can announce more than it supplies.
std::string Header(uint32_t Code, uint32_t Count) {
    std::string Bytes(8, '\0');
    std::memcpy(Bytes.data(), &Code, 4);
    std::memcpy(Bytes.data() + 4, &Count, 4);
    return Bytes;
}

} // namespace

TEST(InstanceProtocol, CommandLineTravelsAsZeroTerminatedUtf16) {
    const std::u16string Text = u"linkbench \"/home/me/a b.xml\" /runtime:10 Prüfung 😀";
    const std::string Bytes = EncodeInstanceMessage({icCommandLine, Text});
    uint32_t Code, Count;
    std::memcpy(&Code, Bytes.data(), 4);
    std::memcpy(&Count, Bytes.data() + 4, 4);
    EXPECT_EQ(Code, 4000u);
    // The count is in bytes and includes the terminating zero unit; the emoji is a surrogate pair,
    // so it adds four.
    EXPECT_EQ(Count, (Text.size() + 1) * 2);
    ASSERT_EQ(Bytes.size(), 8 + Count);
    EXPECT_EQ(Bytes.substr(Bytes.size() - 2), std::string(2, '\0'));

    TInstanceMessage Message;
    size_t Used = 0;
    ASSERT_EQ(DecodeInstanceMessage(Bytes, Message, Used), drComplete);
    EXPECT_EQ(Used, Bytes.size());
    EXPECT_EQ(Message.Code, 4000u);
    EXPECT_EQ(Message.CommandLine, Text);
}

TEST(InstanceProtocol, CommandsWithoutDataCarryNone) {
    for (uint32_t Code : {4001u, 4002u}) {
        const std::string Bytes = EncodeInstanceMessage({Code, u"ignored"});
        EXPECT_EQ(Bytes, Header(Code, 0));
        TInstanceMessage Message;
        size_t Used = 0;
        ASSERT_EQ(DecodeInstanceMessage(Bytes, Message, Used), drComplete);
        EXPECT_EQ(Message.Code, Code);
        EXPECT_TRUE(Message.CommandLine.empty());
    }
}

TEST(InstanceProtocol, DecodingUntrustedBytes) {
    // The explicit length keeps the embedded zeros, where a plain literal would end after "a".
    const std::string Text("a\0b\0\0\0c\0", 8); // "ab", a zero, then "c"
    const std::string Unterminated("x\0y\0", 4);
    // With an odd count of 3, "x\0y" yields one whole unit, "x", and the last byte is dropped.
    const struct {
        const char* What;
        std::string Bytes;
        TDecodeResult Result;
        std::u16string CommandLine;
    } Cases[] = {
        {"empty", "", drIncomplete, u""},
        {"half a header", Header(4000, 8).substr(0, 5), drIncomplete, u""},
        {"data still coming", Header(4000, 8) + Text.substr(0, 3), drIncomplete, u""},
        {"text ends at its first zero", Header(4000, 8) + Text, drComplete, u"ab"},
        {"no terminator: the count ends it", Header(4000, 4) + Unterminated, drComplete, u"xy"},
        {"odd count", Header(4000, 3) + Unterminated.substr(0, 3), drComplete, u"x"},
        {"count beyond any command line", Header(4000, MaxInstanceData + 1), drInvalid, u""},
        {"unknown code", Header(17, 0), drComplete, u""},
    };
    for (const auto& Case : Cases) {
        TInstanceMessage Message;
        size_t Used = 0;
        EXPECT_EQ(DecodeInstanceMessage(Case.Bytes, Message, Used), Case.Result) << Case.What;
        // Other results leave the text unchecked, so their u"" is only a filler.
        if (Case.Result == drComplete) {
            EXPECT_EQ(Message.CommandLine, Case.CommandLine) << Case.What;
        }
    }
}
