#pragma once
// Helpers for the capture tests: a scratch folder, a clock the test moves,
// and capture files read back through libpcap's own reader.
#include "capture/CaptureClock.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace CaptureTest {

// A fresh folder, removed with everything in it when the object goes.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::string& Path() const { return FPath; }
    std::string File(const std::string& Name) const { return FPath + "/" + Name; }

private:
    std::string FPath;
};

// A clock standing at a fixed UTC time whose monotonic count the test sets.
class TFakeClock {
public:
    TFakeClock(int64_t UtcMicroseconds, uint64_t MonotonicNanoseconds);
    void SetMonotonic(uint64_t Nanoseconds) { FMonotonic->store(Nanoseconds); }
    TCaptureClock Clock() const;

private:
    int64_t FUtc;
    std::shared_ptr<std::atomic<uint64_t>> FMonotonic;
};

struct TRecord {
    int64_t Seconds = 0;
    int64_t Microseconds = 0;
    uint32_t CapturedLength = 0;
    uint32_t WireLength = 0;
    std::vector<uint8_t> Data;
};

struct TCapture {
    int LinkType = -1;
    int SnapshotLength = -1;
    std::vector<TRecord> Records;
    std::string Error; // empty when the file read to its end without fault
};

TCapture ReadCapture(const std::string& FileName);
std::string ReadBytes(const std::string& FileName);
void WriteBytes(const std::string& FileName, const std::string& Bytes);
// Frame of Size bytes whose first four bytes hold Sequence.
std::vector<uint8_t> NumberedFrame(uint32_t Sequence, size_t Size);
uint32_t FrameSequence(const TRecord& Record);
// True when this process has a descriptor open on FileName.
bool IsOpenHere(const std::string& FileName);

} // namespace CaptureTest
