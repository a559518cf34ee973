#include "engine/SimulatorThread.h"

#include "engine/ErrorReport.h"

TSimulatorThread::TSimulatorThread(const char* ClassName) : FClassName(ClassName) {}

TSimulatorThread::~TSimulatorThread() {
    Finish();
}

void TSimulatorThread::Start() {
    FThread = std::thread(&TSimulatorThread::Run, this);
}

void TSimulatorThread::Terminate() {
    FTerminated.store(true);
    StopEvent.Set();
}

void TSimulatorThread::Finish() {
    Terminate();
    if (FThread.joinable())
        FThread.join();
}

std::string TSimulatorThread::ErrorMessage() const {
    std::lock_guard Lock(FErrorLock);
    return FErrorMessage;
}

void TSimulatorThread::ReportError(const std::string& Message) {
    {
        std::lock_guard Lock(FErrorLock);
        FErrorMessage = Message;
    }
    ShowEngineError("Error occured in " + std::string(FClassName) + ": " + Message);
}

// The last line of defence: every body catches its own errors, but one that
// escapes must not end the process.
void TSimulatorThread::Run() {
    try {
        Execute();
    } catch (const std::exception& Error) {
        ReportError(Error.what());
    }
}
