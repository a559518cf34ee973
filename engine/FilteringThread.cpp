#include "engine/FilteringThread.h"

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
