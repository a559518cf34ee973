// Cost per frame of the two rule tests on the packet path, beside a baseline
// that only reads each frame's EtherType. The frames are a mix of IPv4 and
// IPv6 TCP/UDP with varied addresses and ports, some tagged, so neither the
// branch predictor nor the cache sees one frame over and over.
#include "rules/FrameHeaders.h"
#include "rules/GroupList.h"
#include "rules/LocalAddresses.h"
#include "rules/PortBlocking.h"
#include "rules/TrafficFilter.h"
#include "tests/rules/FrameBuilder.h"

#include <benchmark/benchmark.h>
#include <random>
#include <string>

namespace {

// Times two rule tests, filter matching and port blocking, against a baseline that reads two bytes
// per frame. A fixed set of 1024 frames is built once and shared by the three benchmarks. Each
// benchmark sets up its rule first and then hands a callable to a common loop, which gives it one
// frame per iteration, so the times compare directly as cost per frame.
struct TFrames {
    std::vector<std::vector<uint8_t>> Frames;
    TFrames() {
        // The fixed seed gives the same frames on every run, so figures from different runs stay
        // comparable.
        std::mt19937 Random(7);
        for (int I = 0; I < 1024; ++I) {
            TFrameSpec Spec;
            const bool V6 = I % 4 == 3;
            Spec.EtherType = V6 ? 0x86DD : 0x0800;
            Spec.Protocol = Random() % 2 ? 6 : 17;
            // Tagged frames are all IPv4: I % 8 == 5 implies I % 4 == 1, as with 5 and 13.
            Spec.Vlan = I % 8 == 5 ? 12 : -1;
            // Declared outside the branches because Spec keeps only pointers into these strings
            // until BuildFrame has run.
            std::string Src, Dst;
            if (V6) {
                Src = "2001:db8::" + std::to_string(Random() % 200);
                Dst = "2001:db8::" + std::to_string(Random() % 200);
            } else {
                Src = "10.0.0." + std::to_string(Random() % 200);
                Dst = "10.0.0." + std::to_string(Random() % 200);
            }
            Spec.Source = Src.c_str();
            Spec.Destination = Dst.c_str();
            Spec.SourcePort = static_cast<uint16_t>(Random());
            // About two frames in three go to port 443; the rest get a random port.
            Spec.DestinationPort = static_cast<uint16_t>(Random() % 3 ? 443 : Random());
            Frames.push_back(BuildFrame(Spec));
        }
    }
};

const TFrames& Frames() {
    static const TFrames Instance;
    return Instance;
}

template <typename TTest> void RunOverFrames(benchmark::State& State, TTest Test) {
    // The first call builds the frames here, before the timed loop.
    const auto& List = Frames().Frames;
    size_t I = 0;
    for (auto _ : State) {
        // The mask wraps the index from 1023 to 0, so it must stay one less than the frame count,
        // a power of two.
        const std::vector<uint8_t>& Frame = List[I++ & 1023];
        benchmark::DoNotOptimize(Test(Frame.data(), Frame.size()));
    }
    State.SetItemsProcessed(State.iterations());
}

void BM_BaselineEtherType(benchmark::State& State) {
    RunOverFrames(State, [](const uint8_t* Frame, size_t Length) {
        return Length >= 14 ? FrameHeaders::ReadBE16(Frame + 12) : 0;
    });
}

void BM_MatchesFilter(benchmark::State& State) {
    TTrafficFilter Filter;
    ResetFilter(Filter);
    Filter.Scope = fsMatching;
    Filter.Protocol = fpIPv4TCPUDP;
    Filter.Source.AddrKind = akIPRange;
    Filter.Source.Addr = TIPAddr::FromIPv4(inet_addr("10.0.0.20"));
    // The range takes in 101 of the 200 last octets that IPv4 sources can have, so the address
    // test goes both ways.
    Filter.Source.AddrTo = TIPAddr::FromIPv4(inet_addr("10.0.0.120"));
    Filter.Destination.PortKind = pkList;
    Filter.Destination.Ports = {80, 8080, 8443, 443};
    TGroupList Groups;
    TLocalAddresses Local;
    const TFilterContext Context{Groups, Local};
    RunOverFrames(State, [&](const uint8_t* Frame, size_t Length) {
        return MatchesFilter(Filter, Context, Frame, Length, tdBoth);
    });
}

void BM_IsBlockedFullRange(benchmark::State& State) {
    TPortBlocking Blocking;
    Blocking.SetPortList("0-65535");
    Blocking.Enabled = true;
    RunOverFrames(State, [&](const uint8_t* Frame, size_t Length) {
        return Blocking.IsBlocked(Frame, Length);
    });
}

BENCHMARK(BM_BaselineEtherType);
BENCHMARK(BM_MatchesFilter);
BENCHMARK(BM_IsBlockedFullRange);

} // namespace

BENCHMARK_MAIN();
