#pragma once
// The thread that writes a capture file's queue: it sleeps on the wake event
// and has its owner drain the queue each time it wakes, until told to end.
// The destructor tells it, wakes it and waits for it, after which the owner
// may drain what is left on its own thread. An exception ends the thread and
// is reported as "Error occured in TBufferWriter: " and its text.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

class TEvent;

class TBufferWriter {
public:
    using TReportError = std::function<void(const std::string&)>;

    TBufferWriter(TEvent& WakeEvent, std::function<void()> OnFlush, TReportError ReportError);
    ~TBufferWriter();
    TBufferWriter(const TBufferWriter&) = delete;
    TBufferWriter& operator=(const TBufferWriter&) = delete;

private:
    void Execute();

    TEvent& FWakeEvent;
    std::function<void()> FOnFlush;
    TReportError FReportError;
    std::atomic<bool> FTerminated{false};
    std::thread FThread; // last, so it starts once everything it uses exists
};
