#pragma once
// A capture file as the engine's capture hook: the engine hands it every frame
// of its before- or after-processing point, the writer queues a copy and its
// own thread writes the file. Freeing the sink writes what is queued and
// closes the file.
#include "capture/LibpcapWriter.h"
#include "engine/CaptureSink.h"

#include <string>

class TLibpcapSink final : public TCaptureSink {
public:
    // Opens the file as TLibpcapWriter does, with the same errors.
    TLibpcapSink(const std::string& FileName, TCaptureWriteMode Mode,
                 TLibpcapWriter::TErrorSink ReportError);

    void Write(const uint8_t* Frame, int32_t Length) override;
    const TLibpcapWriter& Writer() const { return FWriter; }

private:
    TLibpcapWriter FWriter;
};
