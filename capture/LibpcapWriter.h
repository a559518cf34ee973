#pragma once
// A capture file fed from the packet path. Write stamps a frame and queues a
// copy; it never touches the disk, never waits for it, and may be called from
// any number of threads. A TBufferWriter thread writes the queue to the file,
// and destroying the writer writes everything queued before, then closes the
// file. A write the file refuses (a full disk) is reported once through the
// error sink, and the file's later frames are left out; nothing else stops.
#include "capture/BufferWriter.h"
#include "capture/CaptureClock.h"
#include "capture/CaptureFile.h"
#include "capture/CaptureQueue.h"
#include "capture/CaptureWriteMode.h"
#include "platform/Event.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TLibpcapWriter {
public:
    using TErrorSink = std::function<void(const std::string&)>;

    // About 50 MB of full-size frames waiting for a disk that lags behind.
    static constexpr size_t DefaultMaxQueuedFrames = 32768;

    // Opens the file as Mode says (see TCaptureFile for what it throws) and
    // starts the writer thread. ReportError is called from the writer thread,
    // or from the destroying thread, holding no lock of the writer.
    TLibpcapWriter(const std::string& FileName, TCaptureWriteMode Mode, TErrorSink ReportError,
                   TCaptureClock Clock = SystemCaptureClock(),
                   size_t MaxQueuedFrames = DefaultMaxQueuedFrames);
    ~TLibpcapWriter();
    TLibpcapWriter(const TLibpcapWriter&) = delete;
    TLibpcapWriter& operator=(const TLibpcapWriter&) = delete;

    // Queues Count bytes of Buffer, stamped now; answers Count.
    int32_t Write(const void* Buffer, int32_t Count);

    const std::string& FileName() const { return FFile.FileName(); }
    // Frames left out because the queue was full.
    uint64_t Dropped() const;

private:
    int64_t Now() const;
    void FlushQueue();
    void WriteRecord(const TQueueItem& Item);
    void CheckWritten(int Error);
    void ReportDropped(uint64_t Dropped);

    TCaptureFile FFile;
    TErrorSink FReportError;
    TCaptureClock FClock;
    int64_t FBaseTime;
    uint64_t FClockStart;
    mutable std::mutex FQueueLock;
    TCaptureQueue FQueue;
    TEvent FWakeEvent;
    // Used only by the thread draining the queue: the writer thread, then
    // the destructor once that thread has ended.
    std::vector<TQueueItem> FDrained;
    size_t FUnflushed = 0;
    bool FFailed = false;
    bool FDropReported = false;
    std::unique_ptr<TBufferWriter> FWriterThread;
};
