#pragma once
// Where the engine hands frames for the capture files: the before-processing
// sink gets every frame the direction and the filter select, as it arrived;
// the after-processing sink every copy handed to re-injection, as sent. Write
// is called with RateLock held and must only queue a copy.
#include <cstdint>

class TCaptureSink {
public:
    virtual ~TCaptureSink() = default;
    virtual void Write(const uint8_t* Frame, int32_t Length) = 0;
};

// Set by the running simulation, null otherwise; read with RateLock held.
extern TCaptureSink* BeforeWriter;
extern TCaptureSink* AfterWriter;
