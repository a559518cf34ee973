// Frames through the in-memory driver: push as from the wire, read a batch,
// send it up to the stack. The baseline copies the same frames through a plain
// buffer, so the ratio shows what the driver's queues and locks cost.
#include "platform/MemoryDriver.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t FrameLength = 1514;

void BM_CopyBaseline(benchmark::State& State) {
    std::vector<uint8_t> Frame(FrameLength, 0x5a);
    auto Buffers = std::make_unique<TIntermediateBuffer[]>(MaxPacketsPerRequest);
    std::vector<uint8_t> Sink(FrameLength);
    for (auto _ : State) {
        for (size_t I = 0; I < MaxPacketsPerRequest; ++I)
            std::memcpy(Buffers[I].Data, Frame.data(), FrameLength);
        for (size_t I = 0; I < MaxPacketsPerRequest; ++I)
            std::memcpy(Sink.data(), Buffers[I].Data, FrameLength);
        benchmark::DoNotOptimize(Sink.data());
    }
    State.SetItemsProcessed(State.iterations() * MaxPacketsPerRequest);
}
BENCHMARK(BM_CopyBaseline);

void BM_PushReadSend(benchmark::State& State) {
    TMemoryDriver Driver(TMemoryDriver::DefaultAdapters(), 1024);
    const THandle Adapter = Driver.FindAdapter("mem0");
    Driver.SetKeepDelivered(false);
    Driver.SetAdapterMode({Adapter, AdapterModeIntercept});
    std::vector<uint8_t> Frame(FrameLength, 0x5a);
    auto Buffers = std::make_unique<TIntermediateBuffer[]>(MaxPacketsPerRequest);
    TEtherMultiRequest Request{Adapter, MaxPacketsPerRequest, 0, {}};
    for (size_t I = 0; I < MaxPacketsPerRequest; ++I)
        Request.Packets[I] = &Buffers[I];
    for (auto _ : State) {
        for (size_t I = 0; I < MaxPacketsPerRequest; ++I)
            Driver.PushFromWire(Adapter, Frame.data(), FrameLength);
        Request.Count = MaxPacketsPerRequest;
        Driver.ReadPackets(Request);
        Request.Count = Request.Filled;
        Driver.SendPacketsToMstcp(Request);
    }
    State.SetItemsProcessed(State.iterations() * MaxPacketsPerRequest);
}
BENCHMARK(BM_PushReadSend);

} // namespace

BENCHMARK_MAIN();
