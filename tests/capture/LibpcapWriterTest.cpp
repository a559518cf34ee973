/*
 * Tests the capture writer from outside, by the files it leaves, the errors it throws and the
 * messages it sends to its error sink. Most tests write inside an inner scope: the writer's
 * destructor finishes the queued frames and closes the file, so the content is read after that
 * scope ends. Expected bytes come from a golden file or from numbered frames, and a fake clock
 * makes the stamps exact where they matter. The opening tests cover the three write modes, the
 * later ones frame sizes, stamps, shutdown and files that must be refused.
 */
#include "capture/LibpcapWriter.h"

#include "tests/capture/CaptureFiles.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <system_error>
#include <vector>

namespace {

using namespace CaptureTest;

// The pcap layout: 24 bytes once at the start of the file, then 16 bytes before each frame.
constexpr size_t GlobalHeaderSize = 24;
constexpr size_t RecordHeaderSize = 16;
constexpr int64_t FixedUtc = 1700000000123000; // 2023-11-14 22:13:20.123 UTC, in µs

struct TErrors {
    std::vector<std::string> Messages;
    // The returned function keeps a pointer to this object, so a TErrors must be declared before
    // the writer that uses it and outlive it.
    TLibpcapWriter::TErrorSink Sink() {
        return [this](const std::string& Message) { Messages.push_back(Message); };
    }
};

// A capture without frames is exactly these bytes, which lets the tests below compare a whole file
// with them.
std::string GoldenHeader() {
    return ReadBytes(CAPTURE_GOLDEN_FILE).substr(0, GlobalHeaderSize);
}

TEST(LibpcapWriter, MatchesGoldenFileByteForByte) {
    TTempDir Dir;
    TErrors Errors;
    TFakeClock Clock(FixedUtc, 5'000'000'000);
    const std::string Name = Dir.File("golden.pcap");
    {
        TLibpcapWriter Writer(Name, cwmOverwrite, Errors.Sink(), Clock.Clock());
        std::vector<uint8_t> First(60), Third(1514);
        for (size_t Index = 0; Index < First.size(); ++Index)
            First[Index] = static_cast<uint8_t>(Index * 7);
        for (size_t Index = 0; Index < Third.size(); ++Index)
            Third[Index] = static_cast<uint8_t>(Index);
        const uint8_t Second = 0xAB;
        EXPECT_EQ(Writer.Write(First.data(), 60), 60);
        Clock.SetMonotonic(5'877'000'999); // 877000.999 µs counts as 877000
        EXPECT_EQ(Writer.Write(&Second, 1), 1);
        // The clock began at 5 s, so 2.5 s have passed and the stamp is 1700000002.623000. The
        // frame before it had 877000 µs added to .123 and so falls on 1700000001.000000.
        Clock.SetMonotonic(7'500'000'000);
        EXPECT_EQ(Writer.Write(Third.data(), 1514), 1514);
    }
    EXPECT_EQ(ReadBytes(Name), ReadBytes(CAPTURE_GOLDEN_FILE));
    EXPECT_TRUE(Errors.Messages.empty());
}

TEST(LibpcapWriter, NewOrEmptyFileGetsOneHeaderInEveryMode) {
    // Rename has no row with an existing empty file, because it would then pick another name and
    // leave that file alone.
    const struct {
        TCaptureWriteMode Mode;
        bool ExistsEmpty;
    } Cases[] = {{cwmOverwrite, false},
                 {cwmOverwrite, true},
                 {cwmAppend, false},
                 {cwmAppend, true},
                 {cwmRename, false}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << int(Case.Mode) << " empty " << Case.ExistsEmpty);
        TTempDir Dir;
        TErrors Errors;
        const std::string Name = Dir.File("in.pcap");
        if (Case.ExistsEmpty)
            WriteBytes(Name, "");
        {
            TLibpcapWriter Writer(Name, Case.Mode, Errors.Sink());
            EXPECT_EQ(Writer.FileName(), Name);
        }
        EXPECT_EQ(ReadBytes(Name), GoldenHeader());
        EXPECT_TRUE(Errors.Messages.empty());
    }
}

TEST(LibpcapWriter, OverwriteEmptiesAnExistingFile) {
    TTempDir Dir;
    TErrors Errors;
    const std::string Name = Dir.File("in.pcap");
    // Longer than the header, so any old bytes left behind would show.
    WriteBytes(Name, std::string(5000, 'x'));
    { TLibpcapWriter Writer(Name, cwmOverwrite, Errors.Sink()); }
    EXPECT_EQ(ReadBytes(Name), GoldenHeader());
}

TEST(LibpcapWriter, AppendAddsRecordsAndNoSecondHeader) {
    TTempDir Dir;
    TErrors Errors;
    const std::string Name = Dir.File("in.pcap");
    TFakeClock Clock(FixedUtc, 0);
    const std::vector<uint8_t> First = NumberedFrame(1, 100), Second = NumberedFrame(2, 42);
    {
        TLibpcapWriter Writer(Name, cwmOverwrite, Errors.Sink(), Clock.Clock());
        Writer.Write(First.data(), 100);
    }
    // Taken after the first writer is gone, so it holds the header and the whole first record. The
    // appended file must begin with exactly these bytes.
    const std::string Before = ReadBytes(Name);
    {
        TLibpcapWriter Writer(Name, cwmAppend, Errors.Sink(), Clock.Clock());
        Writer.Write(Second.data(), 42);
    }
    const std::string After = ReadBytes(Name);
    ASSERT_EQ(After.size(), Before.size() + RecordHeaderSize + 42);
    EXPECT_EQ(After.substr(0, Before.size()), Before);
    const TCapture Capture = ReadCapture(Name);
    EXPECT_EQ(Capture.Error, "");
    ASSERT_EQ(Capture.Records.size(), 2u);
    EXPECT_EQ(Capture.Records[0].Data, First);
    EXPECT_EQ(Capture.Records[1].Data, Second);
    EXPECT_TRUE(Errors.Messages.empty());
}

// Adding records after something that is not a matching capture would leave
// neither a capture nor the file the user had: such files are refused whole.
TEST(LibpcapWriter, AppendRefusesFilesThatAreNotMatchingCaptures) {
    auto Header = [](uint32_t Magic, uint32_t Snapshot, uint32_t LinkType) {
        // The six words fill the 24-byte header: magic, version, two zero words, snapshot length
        // and link type. On a little-endian machine 0x00040002 is stored as major version 2, then
        // minor 4.
        const uint32_t Words[] = {Magic, 0x00040002, 0, 0, Snapshot, LinkType};
        return std::string(reinterpret_cast<const char*>(Words), sizeof Words);
    };
    // A matching file has magic 0xA1B2C3D4, snapshot length 65535 and link type 1. In the last row
    // 0xFFFF0000 and 0x01000000 are 65535 and 1 with their bytes reversed.
    const struct {
        const char* What;
        std::string Content;
    } Cases[] = {
        {"short text", "hello\n"},
        {"long text", std::string(300, 'a') + "\n"},
        {"other snapshot length", Header(0xA1B2C3D4, 262144, 1) + std::string(40, '\0')},
        {"other link type", Header(0xA1B2C3D4, 65535, 101)},
        {"nanosecond stamps", Header(0xA1B23C4D, 65535, 1)},
        {"other byte order", Header(0xD4C3B2A1, 0xFFFF0000, 0x01000000)},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        TTempDir Dir;
        TErrors Errors;
        const std::string Name = Dir.File("notes.pcap");
        WriteBytes(Name, Case.Content);
        try {
            TLibpcapWriter Writer(Name, cwmAppend, Errors.Sink());
            ADD_FAILURE() << "opened";
        } catch (const EFileError& Error) {
            // The reason after the file name differs from case to case, so just the start of the
            // message is compared.
            EXPECT_TRUE(
                std::string(Error.what()).starts_with("Cannot open file \"" + Name + "\". "))
                << Error.what();
        }
        EXPECT_EQ(ReadBytes(Name), Case.Content);
        // A constructor that throws gets no destructor call for its object, so the descriptor must
        // have been released on the way out.
        EXPECT_FALSE(IsOpenHere(Name));
    }
}

TEST(LibpcapWriter, RenamePicksTheNextFreeNumber) {
    // The number goes before the last extension, or at the end when there is none. The lowest free
    // number wins: with in-0002.pcap present but not in-0001.pcap, the new file is in-0001.pcap.
    const struct {
        const char* Given;
        std::vector<const char*> Existing;
        const char* Expected;
    } Cases[] = {
        {"in.pcap", {}, "in.pcap"},
        {"in.pcap", {"in.pcap"}, "in-0001.pcap"},
        {"in.pcap", {"in.pcap", "in-0001.pcap", "in-0002.pcap"}, "in-0003.pcap"},
        {"in.pcap", {"in.pcap", "in-0002.pcap"}, "in-0001.pcap"},
        {"in", {"in"}, "in-0001"},
        {"in.tar.pcap", {"in.tar.pcap"}, "in.tar-0001.pcap"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Expected);
        TTempDir Dir;
        TErrors Errors;
        // Each existing file holds its own name as content, so the check at the end notices if one
        // was overwritten or mixed up with another.
        for (const char* Existing : Case.Existing)
            WriteBytes(Dir.File(Existing), Existing);
        {
            TLibpcapWriter Writer(Dir.File(Case.Given), cwmRename, Errors.Sink());
            EXPECT_EQ(Writer.FileName(), Dir.File(Case.Expected));
        }
        EXPECT_EQ(ReadBytes(Dir.File(Case.Expected)), GoldenHeader());
        for (const char* Existing : Case.Existing)
            EXPECT_EQ(ReadBytes(Dir.File(Existing)), Existing);
    }
}

TEST(LibpcapWriter, FrameOfNBytesAddsSixteenPlusNUncut) {
    // The sizes run from an empty frame, which still gets its record header, to two beyond the
    // 65535 snapshot length. Those must be stored whole too: 70000 bytes give a file of 24 + 16 +
    // 70000.
    for (const size_t Size : {0, 1, 60, 1514, 9000, 65535, 65536, 70000}) {
        SCOPED_TRACE(Size);
        TTempDir Dir;
        TErrors Errors;
        const std::string Name = Dir.File("sizes.pcap");
        const std::vector<uint8_t> Frame = NumberedFrame(7, Size);
        {
            TLibpcapWriter Writer(Name, cwmOverwrite, Errors.Sink());
            EXPECT_EQ(Writer.Write(Frame.data(), static_cast<int32_t>(Size)), int32_t(Size));
        }
        const std::string Bytes = ReadBytes(Name);
        ASSERT_EQ(Bytes.size(), GlobalHeaderSize + RecordHeaderSize + Size);
        uint32_t Lengths[2];
        // The first 8 bytes of a record header are the seconds and microseconds; the captured
        // length and the wire length follow. They must be equal, since nothing is cut.
        std::memcpy(Lengths, Bytes.data() + GlobalHeaderSize + 8, sizeof Lengths);
        EXPECT_EQ(Lengths[0], Size);
        EXPECT_EQ(Lengths[1], Size);
        EXPECT_EQ(Bytes.substr(GlobalHeaderSize + RecordHeaderSize),
                  std::string(Frame.begin(), Frame.end()));
    }
}

TEST(LibpcapWriter, StampsCarryTheClocksMicroseconds) {
    TTempDir Dir;
    TErrors Errors;
    TFakeClock Clock(FixedUtc + 456, 0);
    const std::string Name = Dir.File("us.pcap");
    const std::vector<uint8_t> Frame = NumberedFrame(0, 60);
    // Elapsed nanoseconds are cut to whole microseconds and added to 1700000000.123456.
    // 876'543'999 ns counts as 876543 µs and gives .999999; one nanosecond more makes 876544 µs
    // and carries into the next second. 1'877'198'321 ns adds 1877198 µs, which ends at 2 s and
    // 654 µs.
    const struct {
        uint64_t Elapsed;
        int64_t Seconds, Microseconds;
    } Cases[] = {{0, 1700000000, 123456},           {999, 1700000000, 123456},
                 {1'000, 1700000000, 123457},       {500'250'750, 1700000000, 623706},
                 {876'543'999, 1700000000, 999999}, {876'544'000, 1700000001, 0},
                 {1'877'198'321, 1700000002, 654},  {86'400'000'000'000, 1700086400, 123456}};
    {
        TLibpcapWriter Writer(Name, cwmOverwrite, Errors.Sink(), Clock.Clock());
        for (const auto& Case : Cases) {
            // The clock moves on as soon as the previous Write has returned, so a stamp has to be
            // taken during Write and not when the frame reaches the file.
            Clock.SetMonotonic(Case.Elapsed);
            Writer.Write(Frame.data(), 60);
        }
    }
    const TCapture Capture = ReadCapture(Name);
    ASSERT_EQ(Capture.Records.size(), std::size(Cases));
    for (size_t Index = 0; Index < std::size(Cases); ++Index) {
        EXPECT_EQ(Capture.Records[Index].Seconds, Cases[Index].Seconds) << Index;
        EXPECT_EQ(Capture.Records[Index].Microseconds, Cases[Index].Microseconds) << Index;
    }
}

TEST(LibpcapWriter, StopWritesEverythingQueuedThenClosesTheFile) {
    TTempDir Dir;
    TErrors Errors;
    const std::string Name = Dir.File("stop.pcap");
    constexpr uint32_t Count = 20000;
    {
        TLibpcapWriter Writer(Name, cwmOverwrite, Errors.Sink());
        for (uint32_t Sequence = 0; Sequence < Count; ++Sequence) {
            // Lengths run from 60 to 1514 and then start again, so records of many sizes follow
            // each other. The frame dies at the end of each round, so Write must have copied it by
            // the time it returns.
            const std::vector<uint8_t> Frame = NumberedFrame(Sequence, 60 + Sequence % 1455);
            Writer.Write(Frame.data(), static_cast<int32_t>(Frame.size()));
        }
        // Checked while the writer still lives: a dropped frame would otherwise look like one lost
        // at shutdown.
        EXPECT_EQ(Writer.Dropped(), 0u);
    }
    EXPECT_FALSE(IsOpenHere(Name));
    const TCapture Capture = ReadCapture(Name);
    EXPECT_EQ(Capture.Error, "");
    ASSERT_EQ(Capture.Records.size(), Count);
    // ASSERT stops at the first wrong record; one missing frame would otherwise report every
    // record after it.
    for (uint32_t Sequence = 0; Sequence < Count; ++Sequence)
        ASSERT_EQ(Capture.Records[Sequence].Data, NumberedFrame(Sequence, 60 + Sequence % 1455));
    EXPECT_TRUE(Errors.Messages.empty());
}

TEST(LibpcapWriter, OneFileCannotHaveTwoWriters) {
    // Both modes must be refused for the same reason, but overwriting speaks of creating the file
    // and appending of opening it.
    const struct {
        TCaptureWriteMode Second;
        const char* Message;
    } Cases[] = {{cwmOverwrite, "Cannot create file"}, {cwmAppend, "Cannot open file"}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Message);
        TTempDir Dir;
        TErrors Errors;
        const std::string Name = Dir.File("both.pcap");
        const std::vector<uint8_t> Frame = NumberedFrame(1, 80);
        {
            TLibpcapWriter First(Name, cwmOverwrite, Errors.Sink());
            First.Write(Frame.data(), 80);
            try {
                TLibpcapWriter Second(Name, Case.Second, Errors.Sink());
                ADD_FAILURE() << "opened twice";
            } catch (const EFileError& Error) {
                EXPECT_EQ(std::string(Error.what()),
                          std::string(Case.Message) + " \"" + Name +
                              "\". The file is being written by another capture.");
            }
            // The first writer must carry on as if nothing had happened. Two records at the end
            // show that the refused attempt, even in overwrite mode, did not empty the file.
            First.Write(Frame.data(), 80);
        }
        const TCapture Capture = ReadCapture(Name);
        EXPECT_EQ(Capture.Error, "");
        EXPECT_EQ(Capture.Records.size(), 2u);
    }
}

TEST(LibpcapWriter, FilesThatCannotBeOpenedRaiseTheSystemsText) {
    TTempDir Dir;
    // The % stands for the file name, filled in below. Appending to a missing file means creating
    // it, so that row says "create", while appending to a directory, which exists, says "open".
    const struct {
        TCaptureWriteMode Mode;
        std::string Name;
        std::string Message;
    } Cases[] = {
        {cwmOverwrite, Dir.File("missing/in.pcap"),
         "Cannot create file \"%\". No such file or directory"},
        {cwmRename, Dir.File("missing/in.pcap"),
         "Cannot create file \"%\". No such file or directory"},
        {cwmAppend, Dir.File("missing/in.pcap"),
         "Cannot create file \"%\". No such file or directory"},
        {cwmOverwrite, Dir.Path(), "Cannot create file \"%\". Is a directory"},
        {cwmAppend, Dir.Path(), "Cannot open file \"%\". Is a directory"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::string Expected = Case.Message;
        Expected.replace(Expected.find('%'), 1, Case.Name);
        try {
            TLibpcapWriter Writer(Case.Name, Case.Mode, [](const std::string&) {});
            ADD_FAILURE() << "opened";
        } catch (const EFileError& Error) {
            EXPECT_EQ(std::string(Error.what()), Expected);
        }
    }
}

} // namespace
