#pragma once
// Base of every engine thread. A termination request also sets StopEvent, so a
// thread blocked in its wait wakes at once; every loop waits on its work event
// and StopEvent together and ends when StopEvent is the one signalled. Errors
// are reported as "Error occured in <class>: <message>". Each final class
// calls Finish() first in its destructor, so the thread has ended before any
// member it uses goes away.
#include "platform/Event.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

class TSimulatorThread {
public:
    virtual ~TSimulatorThread();
    TSimulatorThread(const TSimulatorThread&) = delete;
    TSimulatorThread& operator=(const TSimulatorThread&) = delete;

    void Start();
    void Terminate();
    bool Terminated() const { return FTerminated.load(std::memory_order_relaxed); }
    const char* ClassName() const { return FClassName; }
    std::string ErrorMessage() const;

    // Stores Message and shows it, prefixed with this thread's class name. Call
    // with no engine lock held.
    void ReportError(const std::string& Message);

protected:
    explicit TSimulatorThread(const char* ClassName);
    virtual void Execute() = 0;
    // Requests termination and waits for the thread to end.
    void Finish();

    TEvent StopEvent;

private:
    void Run();

    const char* const FClassName;
    std::atomic<bool> FTerminated{false};
    mutable std::mutex FErrorLock;
    std::string FErrorMessage;
    std::thread FThread;
};
