/*
 * Drives TLibpcapWriter into outputs that stop taking data, then checks what it reports, what
 * stays in the file and whether the file is still open. Two tests fork a child that applies a
 * limit or mount, captures numbered frames and sends a TOutcome back through a pipe as
 * length-prefixed fields, which the parent decodes and judges. Encode and Decode must therefore
 * agree on the field order. The last test stays in one process and writes to a FIFO that nobody
 * drains until the frames have been handed over.
 */
#include "capture/LibpcapWriter.h"
#include "tests/capture/CaptureFiles.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace CaptureTest;

// 200 frames of this size carry 302,800 bytes, while 64 KiB holds 43 at most even without record
// headers, so the first test is bound to run out of room.
constexpr uint32_t FrameSize = 1514;

// What a capture into a file that runs out of room left behind.
struct TOutcome {
    // When this is not empty no capture ran, and the other fields keep their defaults.
    std::string Skipped; // why the child could not set the scene up
    std::string Thrown;
    std::vector<std::string> Messages;
    bool StillOpen = false;
    // Carried as bytes because a tmpfs mounted in the child's own namespace cannot be read from
    // the parent.
    std::string FileBytes;
};

// The length goes first, so a field may hold zero bytes or other binary data. Native byte order is
// enough, since both ends are the same program after a fork.
void Put(std::string& Out, const std::string& Field) {
    const uint64_t Size = Field.size();
    Out.append(reinterpret_cast<const char*>(&Size), sizeof Size).append(Field);
}

// Needs a whole field at At and leaves At on the next one. With At 0 and a one-byte field, At
// moves to 9 and the text is taken from 9 - 1 = 8.
std::string Take(const std::string& In, size_t& At) {
    uint64_t Size = 0;
    std::memcpy(&Size, In.data() + At, sizeof Size);
    At += sizeof Size + Size;
    return In.substr(At - Size, Size);
}

std::string Encode(const TOutcome& Outcome) {
    std::string Out;
    Put(Out, Outcome.Skipped);
    Put(Out, Outcome.Thrown);
    Put(Out, Outcome.StillOpen ? "1" : "0");
    Put(Out, Outcome.FileBytes);
    // The messages carry no count. They have to come last, because Decode takes whatever remains
    // as messages.
    for (const std::string& Message : Outcome.Messages)
        Put(Out, Message);
    return Out;
}

TOutcome Decode(const std::string& In) {
    TOutcome Outcome;
    size_t At = 0;
    Outcome.Skipped = Take(In, At);
    Outcome.Thrown = Take(In, At);
    Outcome.StillOpen = Take(In, At) == "1";
    Outcome.FileBytes = Take(In, At);
    while (At < In.size())
        Outcome.Messages.push_back(Take(In, At));
    return Outcome;
}

// The limits a scene sets (a file size limit, a mount namespace) must not
// reach the test process, so the scene plays in a child.
TOutcome InChild(const std::function<TOutcome()>& Scene) {
    int Pipe[2];
    if (pipe(Pipe) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t Child = fork();
    if (Child == 0) {
        close(Pipe[0]);
        const std::string Out = Encode(Scene());
        // A pipe may accept less than it is offered, so the rest is sent from where the last write
        // stopped.
        for (size_t Done = 0; Done < Out.size();) {
            const ssize_t Written = write(Pipe[1], Out.data() + Done, Out.size() - Done);
            if (Written <= 0)
                _exit(2);
            Done += size_t(Written);
        }
        // _exit skips the exit handlers and the stdio buffers inherited from the test process,
        // which would otherwise run or be printed twice.
        _exit(0);
    }
    // While the parent holds this end open, read would not see the end of the data after the child
    // has finished.
    close(Pipe[1]);
    std::string In;
    char Buffer[65536];
    // Reading comes before waitpid. An outcome larger than the pipe's buffer would otherwise leave
    // the child blocked in write and the parent waiting for it to exit.
    for (ssize_t Got; (Got = read(Pipe[0], Buffer, sizeof Buffer)) > 0;)
        In.append(Buffer, size_t(Got));
    close(Pipe[0]);
    int Status = 0;
    waitpid(Child, &Status, 0);
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
        throw std::runtime_error("the child failed");
    return Decode(In);
}

using TSetup = std::function<std::string(const std::string& Dir)>;

// Writes past Bytes then fail with EFBIG instead of raising SIGXFSZ.
TSetup FileSizeLimit(rlim_t Bytes) {
    return [Bytes](const std::string&) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit Limit{Bytes, Bytes};
        return setrlimit(RLIMIT_FSIZE, &Limit) == 0 ? std::string() : "setrlimit failed";
    };
}

std::string MountSmallTmpfs(const std::string& Dir) {
    if (geteuid() != 0)
        return "needs root";
    // The recursive private remount stops mount events from spreading, so the tmpfs stays
    // invisible outside the child even where "/" was shared.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("no private mount namespace: ") + std::strerror(errno);
    if (mount("tmpfs", Dir.c_str(), "tmpfs", 0, "size=64k") != 0)
        return std::string("no tmpfs: ") + std::strerror(errno);
    return "";
}

// Fills the file system up to the last byte, so nothing more fits.
std::string MountFullTmpfs(const std::string& Dir) {
    std::string Why = MountSmallTmpfs(Dir);
    if (!Why.empty())
        return Why;
    const int Fd = open((Dir + "/filler").c_str(), O_WRONLY | O_CREAT, 0600);
    const std::string Block(4096, 'f');
    while (write(Fd, Block.data(), Block.size()) > 0) {
    }
    close(Fd);
    return "";
}

// Setup has to run before the writer exists, so that opening the file already meets the limit. An
// empty string from Setup means success.
TOutcome Capture(const TSetup& Setup, const std::string& Dir, uint32_t Frames) {
    TOutcome Outcome;
    Outcome.Skipped = Setup(Dir);
    if (!Outcome.Skipped.empty())
        return Outcome;
    const std::string Name = Dir + "/full.pcap";
    try {
        // The writer lives inside the try block, so it is destroyed before StillOpen and FileBytes
        // are taken. Its destructor is part of what is tested: both values describe the state
        // after the capture has stopped.
        TLibpcapWriter Writer(Name, cwmOverwrite, [&](const std::string& Message) {
            Outcome.Messages.push_back(Message);
        });
        for (uint32_t Sequence = 0; Sequence < Frames; ++Sequence) {
            const std::vector<uint8_t> Frame = NumberedFrame(Sequence, FrameSize);
            Writer.Write(Frame.data(), FrameSize);
        }
    } catch (const std::exception& Error) {
        Outcome.Thrown = Error.what();
    }
    Outcome.StillOpen = IsOpenHere(Name);
    Outcome.FileBytes = ReadBytes(Name);
    return Outcome;
}

// Written records stay whole, the failure is said once, and the file is
// closed when the capture stops; the program goes on.
TEST(CaptureWriteFailure, FileOutOfRoomKeepsWholeRecordsAndReportsOnce) {
    const struct {
        const char* What;
        TSetup Setup;
        const char* SystemText;
    } Cases[] = {{"file size limit", FileSizeLimit(64 * 1024), "File too large"},
                 {"full tmpfs", MountSmallTmpfs, "No space left on device"}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        TTempDir Dir;
        const TOutcome Outcome = InChild([&] { return Capture(Case.Setup, Dir.Path(), 200); });
        if (!Outcome.Skipped.empty()) {
            std::cout << "[ SKIPPED  ] " << Case.What << ": " << Outcome.Skipped << "\n";
            continue;
        }
        EXPECT_EQ(Outcome.Thrown, "");
        const std::string Name = Dir.File("full.pcap");
        EXPECT_EQ(Outcome.Messages,
                  std::vector<std::string>{"Error occured in TBufferWriter: Cannot write file \"" +
                                           Name + "\". " + Case.SystemText});
        EXPECT_FALSE(Outcome.StillOpen);
        WriteBytes(Dir.File("copy.pcap"), Outcome.FileBytes);
        const TCapture Capture = ReadCapture(Dir.File("copy.pcap"));
        EXPECT_EQ(Capture.Error, "");
        EXPECT_GT(Capture.Records.size(), 0u);
        EXPECT_LT(Capture.Records.size(), 200u);
        // Comparing record N with frame N shows that the file holds an unbroken run from frame 0,
        // with no gap and no cut record before the failure.
        for (uint32_t Sequence = 0; Sequence < Capture.Records.size(); ++Sequence)
            EXPECT_EQ(Capture.Records[Sequence].Data, NumberedFrame(Sequence, FrameSize));
    }
}

TEST(CaptureWriteFailure, HeaderThatDoesNotFitFailsTheOpen) {
    const struct {
        const char* What;
        TSetup Setup;
        const char* SystemText;
    } Cases[] = {{"file size limit", FileSizeLimit(10), "File too large"},
                 {"full tmpfs", MountFullTmpfs, "No space left on device"}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        TTempDir Dir;
        const TOutcome Outcome = InChild([&] { return Capture(Case.Setup, Dir.Path(), 1); });
        if (!Outcome.Skipped.empty()) {
            std::cout << "[ SKIPPED  ] " << Case.What << ": " << Outcome.Skipped << "\n";
            continue;
        }
        // A failed open throws the bare system text and sends nothing to the message callback,
        // unlike a failure during the capture.
        EXPECT_EQ(Outcome.Thrown, Case.SystemText);
        EXPECT_TRUE(Outcome.Messages.empty());
        EXPECT_FALSE(Outcome.StillOpen);
    }
}

// A reader that stops taking data stands for a disk that cannot keep up: the
// writer thread blocks and the queue fills to its limit.
TEST(CaptureWriteFailure, FullQueueLeavesFramesOutAndSaysSoOnce) {
    TTempDir Dir;
    const std::string Name = Dir.File("slow.pcap");
    ASSERT_EQ(mkfifo(Name.c_str(), 0600), 0);
    // The read end is opened first and without blocking. A blocking open would wait for a writer,
    // and the writer's open in turn needs a reader to be present.
    const int Reader = open(Name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(Reader, 0);
    std::vector<std::string> Messages;
    // These frames hold 454,200 bytes, far more than the 64 KiB a Linux pipe takes by default.
    constexpr uint32_t Frames = 300;
    uint64_t Dropped = 0;
    std::string Bytes;
    {
        auto Writer = std::make_unique<TLibpcapWriter>(
            Name, cwmOverwrite, [&](const std::string& Message) { Messages.push_back(Message); },
            SystemCaptureClock(), 8);
        for (uint32_t Sequence = 0; Sequence < Frames; ++Sequence) {
            const std::vector<uint8_t> Frame = NumberedFrame(Sequence, FrameSize);
            Writer->Write(Frame.data(), FrameSize);
        }
        Dropped = Writer->Dropped();
        std::thread Drain([&] {
            // Back to blocking mode, so that an empty pipe makes read wait instead of failing and
            // ending the loop early.
            fcntl(Reader, F_SETFL, 0);
            char Buffer[65536];
            for (ssize_t Got; (Got = read(Reader, Buffer, sizeof Buffer)) > 0;)
                Bytes.append(Buffer, size_t(Got));
        });
        // The writer goes before the join: Drain ends when the write end is closed, so joining
        // first would wait forever.
        Writer.reset();
        Drain.join();
    }
    close(Reader);
    EXPECT_GT(Dropped, 0u);
    EXPECT_EQ(Messages, std::vector<std::string>{"Error occured in TBufferWriter: Frames were left "
                                                 "out of \"" +
                                                 Name + "\" because the disk did not keep up."});
    WriteBytes(Dir.File("copy.pcap"), Bytes);
    const TCapture Capture = ReadCapture(Dir.File("copy.pcap"));
    EXPECT_EQ(Capture.Error, "");
    ASSERT_EQ(Capture.Records.size(), Frames - Dropped);
    // Frames may be missing between two records, so the numbers need to rise but not by one.
    for (size_t Index = 1; Index < Capture.Records.size(); ++Index)
        EXPECT_LT(FrameSequence(Capture.Records[Index - 1]), FrameSequence(Capture.Records[Index]));
}

} // namespace
