#include "engine/FilteringThread.h"

#include "engine/EngineErrors.h"

#include <system_error>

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
        throw EEngineError("Failed to setup system event");
    return PacketEvent;
}
