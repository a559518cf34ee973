#pragma once
// One classic libpcap file of Ethernet frames, written through libpcap and
// opened as a write mode says. While open, the file holds an exclusive
// advisory lock, so two captures can never write one file (both paths of a
// simulation naming it, or a second copy of the program); readers are not
// hindered. Opening throws EFileError with the text the user sees. Writes are
// buffered: Flush pushes them to the file, and after a failed write Abandon
// cuts the file back to the end of the records complete at the last Flush.
#include "capture/CaptureWriteMode.h"
#include "platform/UniqueFd.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

struct pcap;
struct pcap_dumper;

class EFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TCaptureFile {
public:
    // Throws EFileError when the file cannot be opened or created, and
    // std::system_error when the file header cannot be written.
    TCaptureFile(const std::string& FileName, TCaptureWriteMode Mode);
    ~TCaptureFile();
    TCaptureFile(const TCaptureFile&) = delete;
    TCaptureFile& operator=(const TCaptureFile&) = delete;

    // The name written to: the given one, or the free name cwmRename chose.
    const std::string& FileName() const { return FFileName; }

    // Time in microseconds since 1970-01-01 00:00:00 UTC. Answers 0, or the
    // system's error number when the file refused the record.
    int WriteRecord(int64_t Time, const uint8_t* Frame, uint32_t Size);
    int Flush();
    void Abandon();

private:
    struct TPcapDeleter {
        void operator()(pcap* Handle) const;
        void operator()(pcap_dumper* Dumper) const;
    };

    void OpenDumper(TCaptureWriteMode Mode);

    std::string FFileName;
    TUniqueFd FLock;
    std::unique_ptr<pcap, TPcapDeleter> FPcap;
    std::unique_ptr<pcap_dumper, TPcapDeleter> FDumper;
    int64_t FCompleteSize = 0;
};
