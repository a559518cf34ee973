/*
 * Supplies the capture tests with scratch folders, a hand-set clock, numbered frames and ways to
 * look at the files a writer leaves. NumberedFrame and FrameSequence are a pair: one puts a number
 * into the first bytes of a frame, the other gets it back from a record that ReadCapture returned.
 * ReadCapture goes through libpcap, while ReadBytes gives the raw bytes for exact comparison.
 */
#include "tests/capture/CaptureFiles.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <pcap/pcap.h>
#include <stdexcept>
#include <sys/stat.h>

namespace CaptureTest {

TTempDir::TTempDir() {
    std::string Template = (std::filesystem::temp_directory_path() / "lbcapXXXXXX").string();
    if (mkdtemp(Template.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    FPath = Template;
}

TTempDir::~TTempDir() {
    std::error_code Ignored;
    std::filesystem::remove_all(FPath, Ignored);
}

TFakeClock::TFakeClock(int64_t UtcMicroseconds, uint64_t MonotonicNanoseconds)
    : FUtc(UtcMicroseconds),
      FMonotonic(std::make_shared<std::atomic<uint64_t>>(MonotonicNanoseconds)) {}

TCaptureClock TFakeClock::Clock() const {
    // The lambda holds its own share of the counter, so SetMonotonic reaches clocks already handed
    // out, and those stay usable after the TFakeClock is gone. The UTC time is copied and stays
    // fixed.
    return {[Utc = FUtc] { return Utc; }, [Monotonic = FMonotonic] { return Monotonic->load(); }};
}

TCapture ReadCapture(const std::string& FileName) {
    TCapture Result;
    char Error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* Handle = pcap_open_offline(FileName.c_str(), Error);
    if (Handle == nullptr) {
        Result.Error = Error;
        return Result;
    }
    Result.LinkType = pcap_datalink(Handle);
    Result.SnapshotLength = pcap_snapshot(Handle);
    pcap_pkthdr* Header = nullptr;
    const u_char* Data = nullptr;
    int Status;
    // libpcap may reuse its buffer at the next call, so each frame is copied into its record.
    while ((Status = pcap_next_ex(Handle, &Header, &Data)) == 1)
        Result.Records.push_back({Header->ts.tv_sec, Header->ts.tv_usec, Header->caplen,
                                  Header->len, std::vector<uint8_t>(Data, Data + Header->caplen)});
    // At the end of a file pcap_next_ex returns PCAP_ERROR_BREAK; another status here means a
    // fault, and the records read before it are kept.
    if (Status != PCAP_ERROR_BREAK)
        Result.Error = pcap_geterr(Handle);
    pcap_close(Handle);
    return Result;
}

std::string ReadBytes(const std::string& FileName) {
    std::ifstream In(FileName, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& FileName, const std::string& Bytes) {
    std::ofstream(FileName, std::ios::binary) << Bytes;
}

std::vector<uint8_t> NumberedFrame(uint32_t Sequence, size_t Size) {
    std::vector<uint8_t> Frame(Size);
    for (size_t Index = 0; Index < Size; ++Index)
        Frame[Index] = static_cast<uint8_t>(Index * 13 + Sequence);
    // An empty frame has no data pointer, which memcpy must not be given.
    if (Size > 0)
        std::memcpy(Frame.data(), &Sequence, std::min(Size, sizeof Sequence));
    return Frame;
}

uint32_t FrameSequence(const TRecord& Record) {
    uint32_t Sequence = 0;
    if (!Record.Data.empty())
        std::memcpy(&Sequence, Record.Data.data(), std::min(Record.Data.size(), sizeof Sequence));
    return Sequence;
}

bool IsOpenHere(const std::string& FileName) {
    struct stat Wanted {};
    if (stat(FileName.c_str(), &Wanted) != 0)
        return false;
    for (const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        struct stat Open {};
        // Device and inode together identify a file, so a descriptor opened under another name or
        // link still counts.
        if (stat(Entry.path().c_str(), &Open) == 0 && Open.st_dev == Wanted.st_dev &&
            Open.st_ino == Wanted.st_ino)
            return true;
    }
    return false;
}

} // namespace CaptureTest
