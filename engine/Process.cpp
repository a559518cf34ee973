// The single-adapter read loop: one thread holds every frame that crosses the
// adapter, in both directions, and runs each through the engine on its own
// stack before it reads the next batch. A frame read and never sent is gone;
// frames the driver still holds when the thread ends are discarded, not passed
// on, and the adapter carries traffic normally again.
#include "engine/Process.h"

#include "engine/EngineErrors.h"
#include "engine/Pipeline.h"

#include <string>

TProcess::TProcess() : LatencyThread(std::make_unique<TLatencySimulationThread>()) {
    LatencyThread->Start();
}

TProcess::~TProcess() = default;

// A read thread that cannot intercept its adapter fails the start with its
// message; the thread has undone its set-up and ended by then.
TNormalProcess::TNormalProcess(TPacketDriver& Driver, THandle Adapter)
    : ReadThread(std::make_unique<TNormalThread>(Driver, Adapter)) {
    ReadThread->Start();
    if (std::string Failure = ReadThread->WaitUntilReading(StartTimeoutMs); !Failure.empty())
        throw EEngineError(Failure);
}

TNormalProcess::~TNormalProcess() {
    ReadThread.reset();
}

void TNormalProcess::TNormalThread::Execute() {
    try {
        const std::unique_ptr<TEvent> PacketEvent = OpenPacketEvent(Adapter);
        try {
            Intercept(*PacketEvent);
        } catch (...) {
            Driver.FlushAdapterPacketQueue(Adapter);
            Driver.SetPacketEvent(Adapter, nullptr);
            throw;
        }
        Driver.FlushAdapterPacketQueue(Adapter);
        Driver.SetPacketEvent(Adapter, nullptr);
    } catch (const std::exception& Error) {
        if (!HandOverSetupFailure(Error.what()))
            ReportError(Error.what());
    }
    SetupEnded();
}

void TNormalProcess::TNormalThread::Intercept(TEvent& PacketEvent) {
    InterceptAdapter(Adapter);
    try {
        ReadLoop(PacketEvent, Adapter,
                 [this](const TPacketRef& Packet) { ProcessPacket(Packet, dmAsIs, *this); });
    } catch (...) {
        Driver.SetAdapterMode(TAdapterMode{Adapter, AdapterModeStop});
        throw;
    }
    Driver.SetAdapterMode(TAdapterMode{Adapter, AdapterModeStop});
}
