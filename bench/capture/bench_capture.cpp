// What queuing a frame for a capture file costs the packet path, against the
// plain copy of the frame that any queue of copies pays. The writer thread
// writes to a scratch file meanwhile; frames it could not keep up with are
// counted, not timed.
#include "capture/LibpcapWriter.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

void BM_CopyFrame(benchmark::State& State) {
    const size_t Size = size_t(State.range(0));
    std::vector<uint8_t> Frame(Size, 0x5A), Copy(1514);
    for (auto _ : State) {
        std::memcpy(Copy.data(), Frame.data(), Size);
        benchmark::DoNotOptimize(Copy.data());
        benchmark::ClobberMemory();
    }
    State.SetBytesProcessed(int64_t(State.iterations() * Size));
}

void BM_LibpcapWriterWrite(benchmark::State& State) {
    const size_t Size = size_t(State.range(0));
    const std::string Name =
        (std::filesystem::temp_directory_path() / "bench_capture.pcap").string();
    std::vector<uint8_t> Frame(Size, 0x5A);
    uint64_t Dropped = 0;
    {
        TLibpcapWriter Writer(Name, cwmOverwrite, [](const std::string&) {});
        for (auto _ : State)
            Writer.Write(Frame.data(), int32_t(Size));
        Dropped = Writer.Dropped();
    }
    std::remove(Name.c_str());
    State.SetBytesProcessed(int64_t(State.iterations() * Size));
    State.counters["dropped"] = double(Dropped);
}

BENCHMARK(BM_CopyFrame)->Arg(60)->Arg(1514);
BENCHMARK(BM_LibpcapWriterWrite)->Arg(60)->Arg(1514);

} // namespace

BENCHMARK_MAIN();
