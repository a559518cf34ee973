#include "capture/CaptureFile.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pcap/pcap.h>
#include <stdio_ext.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

// libpcap writes in the host's byte order; the files must be little-endian.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr int SnapshotLength = 65535;
// A capture holds whatever crossed the interface, so a file made for one is
// its owner's alone.
constexpr mode_t NewFileMode = 0600;

std::string FileMessage(const char* What, const std::string& FileName, const std::string& Why) {
    return std::string(What) + " \"" + FileName + "\". " + Why;
}

[[noreturn]] void ThrowFileError(const char* What, const std::string& FileName, int Error) {
    throw EFileError(FileMessage(What, FileName, std::strerror(Error)));
}

// Candidates are always built from the given name, so in.pcap is followed by
// in-0001.pcap, in-0002.pcap, never by in-0001-0001.pcap.
std::string NumberedName(const std::string& FileName, int Counter) {
    const std::filesystem::path Given(FileName);
    char Number[16];
    std::snprintf(Number, sizeof Number, "-%.4d", Counter);
    return std::filesystem::path(Given)
        .replace_filename(Given.stem().string() + Number + Given.extension().string())
        .string();
}

void Lock(int Fd, const char* What, const std::string& FileName) {
    if (flock(Fd, LOCK_EX | LOCK_NB) == 0)
        return;
    if (errno == EWOULDBLOCK)
        throw EFileError(
            FileMessage(What, FileName, "The file is being written by another capture."));
    ThrowFileError(What, FileName, errno);
}

// O_EXCL tells a file made here from one that was there; fchmod then gives
// back what a umask such as 0277 took from the owner (the creation mode
// already kept everyone else out, so a refused fchmod leaves nothing open).
TUniqueFd CreateNew(const std::string& FileName, int Flags) {
    TUniqueFd Fd(open(FileName.c_str(), Flags | O_CREAT | O_EXCL | O_CLOEXEC, NewFileMode));
    if (Fd.Valid())
        fchmod(Fd.Get(), NewFileMode);
    return Fd;
}

// A file already there keeps the mode its owner gave it. Invalid, with errno
// set, when neither works.
TUniqueFd OpenOrCreate(const std::string& FileName, int Flags) {
    for (;;) {
        TUniqueFd Fd = CreateNew(FileName, Flags);
        if (Fd.Valid() || errno != EEXIST)
            return Fd;
        Fd.Reset(open(FileName.c_str(), Flags | O_CLOEXEC));
        // A file removed in between is created on the next round.
        if (Fd.Valid() || errno != ENOENT)
            return Fd;
    }
}

// Not truncated here: libpcap empties the file, once the lock shows that no
// other capture is writing it.
TUniqueFd OpenForOverwrite(const std::string& FileName) {
    TUniqueFd Fd = OpenOrCreate(FileName, O_WRONLY);
    if (!Fd.Valid())
        ThrowFileError("Cannot create file", FileName, errno);
    Lock(Fd.Get(), "Cannot create file", FileName);
    return Fd;
}

TUniqueFd OpenForAppend(const std::string& FileName) {
    TUniqueFd Fd(open(FileName.c_str(), O_RDWR | O_CLOEXEC));
    if (!Fd.Valid() && errno != ENOENT)
        ThrowFileError("Cannot open file", FileName, errno);
    if (!Fd.Valid()) {
        Fd = OpenOrCreate(FileName, O_RDWR);
        if (!Fd.Valid())
            ThrowFileError("Cannot create file", FileName, errno);
    }
    Lock(Fd.Get(), "Cannot open file", FileName);
    return Fd;
}

// O_EXCL makes "does not exist yet" and "create it" one step, so a file that
// appears meanwhile is skipped rather than overwritten. FileName becomes the
// name created.
TUniqueFd CreateRenamed(std::string& FileName) {
    const std::string Given = FileName;
    TUniqueFd Fd = CreateNew(Given, O_WRONLY);
    for (int Counter = 1; !Fd.Valid(); ++Counter) {
        if (errno != EEXIST)
            ThrowFileError("Cannot create file", FileName, errno);
        FileName = NumberedName(Given, Counter);
        Fd = CreateNew(FileName, O_WRONLY);
    }
    Lock(Fd.Get(), "Cannot create file", FileName);
    return Fd;
}

// libpcap prefixes the path it was given and words its own reasons; the user
// gave another path and wants the reason alone.
std::string PcapReason(const std::string& Text, const std::string& Path) {
    std::string Reason = Text.starts_with(Path + ": ") ? Text.substr(Path.size() + 2) : Text;
    const std::string Suffix = ", cannot append to file";
    if (Reason.ends_with(Suffix))
        Reason.resize(Reason.size() - Suffix.size());
    return Reason;
}

} // namespace

void TCaptureFile::TPcapDeleter::operator()(pcap* Handle) const {
    pcap_close(Handle);
}

void TCaptureFile::TPcapDeleter::operator()(pcap_dumper* Dumper) const {
    pcap_dump_close(Dumper);
}

TCaptureFile::TCaptureFile(const std::string& FileName, TCaptureWriteMode Mode)
    : FFileName(FileName) {
    switch (Mode) {
    case cwmOverwrite:
        FLock = OpenForOverwrite(FileName);
        break;
    case cwmAppend:
        FLock = OpenForAppend(FileName);
        break;
    case cwmRename:
        FLock = CreateRenamed(FFileName);
        break;
    }
    OpenDumper(Mode);
}

TCaptureFile::~TCaptureFile() = default;

// libpcap opens the file again through the locked descriptor, so it writes
// exactly the file that was checked and locked, whatever its name looks like.
void TCaptureFile::OpenDumper(TCaptureWriteMode Mode) {
    FPcap.reset(pcap_open_dead(DLT_EN10MB, SnapshotLength));
    if (!FPcap)
        throw std::system_error(ENOMEM, std::system_category());
    const std::string Path = "/proc/self/fd/" + std::to_string(FLock.Get());
    FDumper.reset(Mode == cwmAppend ? pcap_dump_open_append(FPcap.get(), Path.c_str())
                                    : pcap_dump_open(FPcap.get(), Path.c_str()));
    if (!FDumper) {
        const std::string Reason = PcapReason(pcap_geterr(FPcap.get()), Path);
        if (Mode == cwmAppend)
            throw EFileError(FileMessage("Cannot open file", FFileName,
                                         "It is not a capture file that frames can be added to (" +
                                             Reason + ")."));
        throw EFileError(FileMessage("Cannot create file", FFileName, Reason));
    }
    if (const int Error = Flush())
        throw std::system_error(Error, std::system_category());
}

int TCaptureFile::WriteRecord(int64_t Time, const uint8_t* Frame, uint32_t Size) {
    constexpr int64_t PerSecond = 1000000;
    const int64_t Seconds = Time / PerSecond - (Time % PerSecond < 0 ? 1 : 0);
    pcap_pkthdr Header{};
    Header.ts.tv_sec = static_cast<time_t>(Seconds);
    Header.ts.tv_usec = static_cast<suseconds_t>(Time - Seconds * PerSecond);
    Header.caplen = Size;
    Header.len = Size;
    errno = 0;
    pcap_dump(reinterpret_cast<u_char*>(FDumper.get()), &Header, Frame);
    if (!ferror(pcap_dump_file(FDumper.get())))
        return 0;
    return errno != 0 ? errno : EIO;
}

int TCaptureFile::Flush() {
    errno = 0;
    if (pcap_dump_flush(FDumper.get()) != 0)
        return errno != 0 ? errno : EIO;
    FCompleteSize = pcap_dump_ftell64(FDumper.get());
    return 0;
}

void TCaptureFile::Abandon() {
    FILE* const Stream = pcap_dump_file(FDumper.get());
    __fpurge(Stream);
    [[maybe_unused]] const int Cut = ftruncate(fileno(Stream), FCompleteSize);
}
