#include "capture/LibpcapWriter.h"

#include "common/Assert.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr size_t InitialQueuedFrames = 256;
constexpr size_t RecordHeaderSize = 16;
constexpr size_t DrainBatch = 32;
// How much may wait in the file's buffer between flushes; after a failed
// write the file is cut back to the last flush, so this bounds what is lost.
constexpr size_t FlushBytes = size_t{16} * 1024;

std::vector<TQueueItem> DrainItems() {
    std::vector<TQueueItem> Items;
    for (size_t Index = 0; Index < DrainBatch; ++Index)
        Items.push_back(TCaptureQueue::NewItem());
    return Items;
}

std::string ThreadError(const std::string& Message) {
    return "Error occured in TBufferWriter: " + Message;
}

} // namespace

TLibpcapWriter::TLibpcapWriter(const std::string& FileName, TCaptureWriteMode Mode,
                               TErrorSink ReportError, TCaptureClock Clock, size_t MaxQueuedFrames)
    : FFile(FileName, Mode), FReportError(std::move(ReportError)), FClock(std::move(Clock)),
      FBaseTime(FClock.UtcMicroseconds()), FClockStart(FClock.MonotonicNanoseconds()),
      FQueue(std::min(InitialQueuedFrames, MaxQueuedFrames), MaxQueuedFrames),
      FDrained(DrainItems()), FWriterThread(std::make_unique<TBufferWriter>(
                                  FWakeEvent, [this] { FlushQueue(); }, FReportError)) {}

TLibpcapWriter::~TLibpcapWriter() {
    FWriterThread.reset();
    FlushQueue();
}

// The stamp is taken under the lock, so the file's order is the order of the
// stamps even when several threads write at once.
int32_t TLibpcapWriter::Write(const void* Buffer, int32_t Count) {
    LB_ASSERT(Count >= 0);
    TPushResult Result;
    {
        std::lock_guard Guard(FQueueLock);
        Result =
            FQueue.Push(static_cast<const uint8_t*>(Buffer), static_cast<size_t>(Count), Now());
    }
    if (Result == prFirstQueued)
        FWakeEvent.Set();
    return Count;
}

uint64_t TLibpcapWriter::Dropped() const {
    std::lock_guard Guard(FQueueLock);
    return FQueue.Dropped();
}

int64_t TLibpcapWriter::Now() const {
    return FBaseTime + static_cast<int64_t>((FClock.MonotonicNanoseconds() - FClockStart) / 1000);
}

// Frames are written outside the lock, taken a batch at a time so that a
// busy Write rarely meets the drain at the lock.
void TLibpcapWriter::FlushQueue() {
    uint64_t Dropped;
    for (;;) {
        size_t Taken = 0;
        {
            std::lock_guard Guard(FQueueLock);
            Dropped = FQueue.Dropped();
            while (Taken < FDrained.size() && FQueue.Pop(FDrained[Taken]))
                ++Taken;
        }
        if (Taken == 0)
            break;
        for (size_t Index = 0; Index < Taken; ++Index)
            WriteRecord(FDrained[Index]);
    }
    if (!FFailed) {
        FUnflushed = 0;
        CheckWritten(FFile.Flush());
    }
    ReportDropped(Dropped);
}

void TLibpcapWriter::WriteRecord(const TQueueItem& Item) {
    if (FFailed)
        return;
    int Error =
        FFile.WriteRecord(Item.Time, Item.Data.data(), static_cast<uint32_t>(Item.Data.size()));
    FUnflushed += RecordHeaderSize + Item.Data.size();
    if (Error == 0 && FUnflushed >= FlushBytes) {
        FUnflushed = 0;
        Error = FFile.Flush();
    }
    CheckWritten(Error);
}

// After a refused write the file keeps only whole records, and the frames
// still to come are left out instead of being retried against a full disk.
void TLibpcapWriter::CheckWritten(int Error) {
    if (Error == 0)
        return;
    FFailed = true;
    FFile.Abandon();
    FReportError(ThreadError("Cannot write file \"" + FileName() + "\". " + std::strerror(Error)));
}

void TLibpcapWriter::ReportDropped(uint64_t Dropped) {
    if (Dropped == 0 || FDropReported || FFailed)
        return;
    FDropReported = true;
    FReportError(ThreadError("Frames were left out of \"" + FileName() +
                             "\" because the disk did not keep up."));
}
