#include "capture/BufferWriter.h"

#include "common/Assert.h"
#include "platform/Event.h"

#include <exception>
#include <utility>

TBufferWriter::TBufferWriter(TEvent& WakeEvent, std::function<void()> OnFlush,
                             TReportError ReportError)
    : FWakeEvent(WakeEvent), FOnFlush(std::move(OnFlush)), FReportError(std::move(ReportError)),
      FThread(&TBufferWriter::Execute, this) {}

TBufferWriter::~TBufferWriter() {
    FTerminated.store(true);
    FWakeEvent.Set();
    FThread.join();
}

// The event resets as it wakes the thread, so any number of frames queued
// between two wakes cost one wake, and the drain takes all of them.
void TBufferWriter::Execute() {
    try {
        LB_ASSERT(FOnFlush);
        while (FWakeEvent.Wait(-1)) {
            FOnFlush();
            if (FTerminated.load())
                return;
        }
    } catch (const std::exception& Error) {
        FReportError(std::string("Error occured in TBufferWriter: ") + Error.what());
    }
}
