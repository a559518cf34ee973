#include "engine/FilteringThread.h"

#include "engine/EngineErrors.h"

#include <chrono>
#include <system_error>

namespace {

// The engine's message, then why the driver refused, when it said.
std::string WithReason(const char* Message, const std::string& Reason) {
    return Reason.empty() ? Message : Message + (": " + Reason);
}

} // namespace

TFilteringThread::TFilteringThread(const char* ClassName, TPacketDriver& Driver, THandle Adapter)
    : TSimulatorThread(ClassName), Driver(Driver), Adapter(Adapter),
      Buffers(std::make_unique_for_overwrite<TIntermediateBuffer[]>(MaxPacketsPerRequest)),
      ReadRequest(std::make_unique<TEtherMultiRequest>()) {
    ReadRequest->Adapter = Adapter;
    ReadRequest->Count = MaxPacketsPerRequest;
    ReadRequest->Filled = 0;
    for (size_t I = 0; I < MaxPacketsPerRequest; ++I)
        ReadRequest->Packets[I] = &Buffers[I];
}

std::unique_ptr<TEvent> TFilteringThread::OpenPacketEvent(THandle FromAdapter) {
    std::unique_ptr<TEvent> PacketEvent;
    try {
        PacketEvent = std::make_unique<TEvent>();
    } catch (const std::system_error&) {
        throw EEngineError("Failed to initialise system event");
    }
    if (!Driver.SetPacketEvent(FromAdapter, PacketEvent.get()))
        throw EEngineError(WithReason("Failed to setup system event", Driver.LastError()));
    return PacketEvent;
}

void TFilteringThread::InterceptAdapter(THandle FromAdapter) {
    if (!Driver.SetAdapterMode(TAdapterMode{FromAdapter, AdapterModeIntercept}))
        throw EEngineError(WithReason("Failed to set filter", Driver.LastError()));
}

void TFilteringThread::CheckDriver() const {
    if (!Driver.IsDriverLoaded())
        throw EEngineError(WithReason("The network driver stopped", Driver.LastError()));
}

std::string TFilteringThread::WaitUntilReading(int TimeoutMs) {
    std::unique_lock Lock(FSetupLock);
    FSetupChanged.wait_for(Lock, std::chrono::milliseconds(TimeoutMs),
                           [this] { return FSetupState != ssSettingUp; });
    if (FSetupState == ssSettingUp)
        FSetupState = ssUnwatched;
    return FSetupState == ssFailed ? FSetupFailure : std::string();
}

bool TFilteringThread::HandOverSetupFailure(const std::string& Message) {
    {
        std::lock_guard Lock(FSetupLock);
        if (FSetupState != ssSettingUp)
            return false;
        FSetupState = ssFailed;
        FSetupFailure = Message;
    }
    FSetupChanged.notify_all();
    return true;
}

void TFilteringThread::SetupEnded() {
    SetSetupState(ssEnded);
}

// Polling asks what the sleeping wait asks, the packet event or the stop, only
// without waiting, so a helper that ends still ends the reader; between two
// questions the delayed frames that fell due leave.
int TFilteringThread::WaitForFrames(TEvent& PacketEvent) {
    while (PreciseTiming.load(std::memory_order_relaxed)) {
        const int Signalled = WaitForEvents({&PacketEvent, &StopEvent}, 0);
        if (Signalled >= 0)
            return Signalled;
        ReleaseIfDue();
    }
    return WaitForEvents({&PacketEvent, &StopEvent}, -1);
}

// Only the first change out of setting up counts: a start that stopped
// watching must not be told anything later.
void TFilteringThread::SetSetupState(TSetupState State) {
    {
        std::lock_guard Lock(FSetupLock);
        if (FSetupState != ssSettingUp)
            return;
        FSetupState = State;
    }
    FSetupChanged.notify_all();
}
