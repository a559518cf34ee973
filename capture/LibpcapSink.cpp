/*
 * Forwards frames to FWriter and ignores the returned count, which equals Length even for a
 * dropped frame.
 */
#include "capture/LibpcapSink.h"

#include <utility>

TLibpcapSink::TLibpcapSink(const std::string& FileName, TCaptureWriteMode Mode,
                           TLibpcapWriter::TErrorSink ReportError)
    : FWriter(FileName, Mode, std::move(ReportError)) {}

void TLibpcapSink::Write(const uint8_t* Frame, int32_t Length) {
    FWriter.Write(Frame, Length);
}
