// The two-adapter bridge on the memory driver: which frames are forwarded,
// which reach the host's stack, in which direction each is simulated, what a
// start refuses, and what the adapters look like after a stop or after one
// side failed to set up. Adapter A is mem0, B is mem1; mem2 is outside the
// bridge.
#include "EngineHarness.h"
#include "engine/AdapterList.h"

#include <cstring>

namespace {

// MacA and MacB are the bridge adapters' own addresses, while HostOnA and HostOnB belong to
// machines on the network behind each. The lowest bit of the first byte marks a group address: it
// is set in Broadcast and Multicast and clear in the others.
constexpr uint8_t MacA[6] = {0x02, 0, 0, 0, 0, 0x01};
constexpr uint8_t MacB[6] = {0x02, 0, 0, 0, 0, 0x02};
constexpr uint8_t HostOnA[6] = {0x02, 0, 0, 0, 0xA, 0x01};
constexpr uint8_t HostOnB[6] = {0x02, 0, 0, 0, 0xB, 0x01};
constexpr uint8_t Broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint8_t Multicast[6] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0xFB};
// Has one bit more than the default filter, so a stop that wrote back the default instead of the
// saved value would be noticed.
constexpr uint32_t OriginalFilter = HwFilterDefault | HwFilterAllMulticast;

std::vector<TMemoryAdapterConfig> ThreeAdapters() {
    auto Adapters = TMemoryDriver::DefaultAdapters();
    Adapters.push_back({"mem2", {0x02, 0, 0, 0, 0, 0x03}, 1500, "Memory 2", {}});
    return Adapters;
}

std::vector<uint8_t> EtherFrame(uint32_t Sequence, const uint8_t* Destination,
                                const uint8_t* Source) {
    TFrameSpec Spec;
    Spec.Protocol = 17;
    std::memcpy(Spec.DestinationMac, Destination, 6);
    std::memcpy(Spec.SourceMac, Source, 6);
    std::vector<uint8_t> Bytes = BuildFrame(Spec);
    // The frame is cut or padded to end right after the sequence number, which is written where
    // the harness reads it back.
    Bytes.resize(SequenceOffset + sizeof Sequence);
    std::memcpy(Bytes.data() + SequenceOffset, &Sequence, sizeof Sequence);
    return Bytes;
}

// Copying at most AdapterNameSize - 1 characters into a zeroed field leaves a terminating zero
// however long Name is, and nothing of a longer name set before.
void FillName(char (&Field)[AdapterNameSize], const char* Name) {
    std::memset(Field, 0, AdapterNameSize);
    std::strncpy(Field, Name, AdapterNameSize - 1);
}

class BridgeTest : public TEngineHarness {
protected:
    void SetUp() override {
        TEngineHarness::SetUp();
        // The simulator refers to the driver it was built on, so it has to go before that driver
        // is replaced. The handles, the filters and the adapter list are then all taken from the
        // new driver.
        Simulator.reset();
        Driver = std::make_unique<TMemoryDriver>(ThreeAdapters(), 8192);
        Simulator = std::make_unique<TSimulator>(*Driver);
        A = Driver->FindAdapter("mem0");
        B = Driver->FindAdapter("mem1");
        ASSERT_TRUE(Driver->SetHwPacketFilter(A, OriginalFilter));
        ASSERT_TRUE(Driver->SetHwPacketFilter(B, OriginalFilter));
        Adapters.Fill(*Driver);
        Bridge.Enabled = true;
        FillName(Bridge.AdapterA, "mem0");
        FillName(Bridge.AdapterB, "mem1");
    }

    // Bridge is copied into the start, but the adapter list is passed by pointer, so it is a
    // member that lasts as long as the test.
    TSimulationStart Launch(THandle Selected) {
        TSimulationStart Start{Selected, nullptr, nullptr};
        Start.Bridge = Bridge;
        Start.Adapters = &Adapters;
        return Start;
    }

    void StartBridge(THandle Selected) {
        Simulator->StartSimulation(Launch(Selected), Values);
        ASSERT_TRUE(Simulator->Running());
        // Each adapter is switched to intercepting after the start, at its own pace. A frame
        // pushed before that would pass straight through and never meet the bridge, so both are
        // waited for.
        ASSERT_TRUE(WaitUntil([&] {
            return Driver->AdapterMode(A) == AdapterModeIntercept &&
                   Driver->AdapterMode(B) == AdapterModeIntercept;
        }));
    }

    // Each poll drains everything that is there, so the result can hold more than Count frames,
    // and a caller that checks for the exact size also catches duplicates. If the wait times out,
    // the frames taken so far are returned.
    std::vector<TIntermediateBuffer> Take(THandle From, bool ToWire, size_t Count) {
        std::vector<TIntermediateBuffer> Taken;
        WaitUntil([&] {
            TIntermediateBuffer Packet;
            while (ToWire ? Driver->TakeToWire(From, Packet) : Driver->TakeToStack(From, Packet))
                Taken.push_back(Packet);
            return Taken.size() >= Count;
        });
        return Taken;
    }

    // Nothing more arrives once the engine has sent everything it took.
    void ExpectNothingElse() {
        ASSERT_TRUE(WaitUntil([&] { return Driver->HeldCount(A) + Driver->HeldCount(B) == 0; }));
        Simulator->StopSimulation();
        for (THandle Adapter : {A, B}) {
            TIntermediateBuffer Packet;
            EXPECT_FALSE(Driver->TakeToWire(Adapter, Packet)) << "wire of " << Adapter;
            EXPECT_FALSE(Driver->TakeToStack(Adapter, Packet)) << "stack of " << Adapter;
        }
    }

    static void ExpectFrame(const TIntermediateBuffer& Packet, const std::vector<uint8_t>& Bytes,
                            uint32_t DeviceFlags, uint32_t NdisFlags) {
        // A wrong length ends the function here, which keeps memcmp from reading past the end of
        // Bytes.
        ASSERT_EQ(Packet.Length, Bytes.size());
        EXPECT_EQ(std::memcmp(Packet.Data, Bytes.data(), Bytes.size()), 0);
        EXPECT_EQ(Packet.DeviceFlags, DeviceFlags);
        EXPECT_EQ(Packet.NdisFlags, NdisFlags);
    }

    THandle A = 0, B = 0;
    TAdapterList Adapters;
    TBridgeSettings Bridge;
};

struct TCrossingCase {
    const char* Name;
    bool SimulateOnA;
    bool FromA;
    bool CountedOutgoing;
};

class BridgeCrossingTest : public BridgeTest,
                           public ::testing::WithParamInterface<TCrossingCase> {};

// A frame for a host behind the other adapter leaves there, sent as the
// bridge's own, and is simulated in the direction it crosses the simulation
// adapter.
TEST_P(BridgeCrossingTest, ForeignFrameLeavesOnTheOtherWireSimulatedAsItCrosses) {
    const TCrossingCase& Case = GetParam();
    StartBridge(Case.SimulateOnA ? A : B);
    const THandle From = Case.FromA ? A : B;
    const THandle To = Case.FromA ? B : A;
    const auto Bytes =
        EtherFrame(7, Case.FromA ? HostOnB : HostOnA, Case.FromA ? HostOnA : HostOnB);
    ASSERT_TRUE(Driver->PushFromWire(From, Bytes.data(), Bytes.size()));
    const auto Sent = Take(To, true, 1);
    ASSERT_EQ(Sent.size(), 1u);
    // The frame came in marked as received; to leave on the other wire it must now be marked as
    // sent. The no-loop-back bit tells it apart from the host's own frames.
    ExpectFrame(Sent[0], Bytes, PacketFlagOnSend, NdisFlagNoLoopback);
    const TEngineSnapshot C = CopyEngineSnapshot();
    EXPECT_EQ(C.ProcessedOut, Case.CountedOutgoing ? 1u : 0u);
    EXPECT_EQ(C.ProcessedIn, Case.CountedOutgoing ? 0u : 1u);
    ExpectNothingElse();
}

// A frame counts as outgoing exactly when SimulateOnA and FromA differ. With A simulated, a frame
// from B leaves through A and is outgoing, while one that arrives on A's wire is incoming, though
// it goes on to leave through B.
INSTANTIATE_TEST_SUITE_P(
    Directions, BridgeCrossingTest,
    ::testing::Values(TCrossingCase{"IntoSimulationAdapter", true, true, false},
                      TCrossingCase{"OutOfSimulationAdapter", true, false, true},
                      TCrossingCase{"OutOfSimulationAdapterB", false, true, true},
                      TCrossingCase{"IntoSimulationAdapterB", false, false, false}),
    [](const ::testing::TestParamInfo<TCrossingCase>& Info) { return Info.param.Name; });

struct TGroupCase {
    const char* Name;
    const uint8_t* Destination;
};

class BridgeGroupTest : public BridgeTest, public ::testing::WithParamInterface<TGroupCase> {};

// The host's copy is taken before the no-loop-back bit is set.
TEST_P(BridgeGroupTest, GroupFrameReachesTheHostUnchangedAndTheOtherWire) {
    StartBridge(A);
    const auto Bytes = EtherFrame(3, GetParam().Destination, HostOnA);
    ASSERT_TRUE(Driver->PushFromWire(A, Bytes.data(), Bytes.size()));
    const auto Up = Take(A, false, 1);
    ASSERT_EQ(Up.size(), 1u);
    ExpectFrame(Up[0], Bytes, PacketFlagOnReceive, 0);
    const auto Forwarded = Take(B, true, 1);
    ASSERT_EQ(Forwarded.size(), 1u);
    ExpectFrame(Forwarded[0], Bytes, PacketFlagOnSend, NdisFlagNoLoopback);
    // Two copies went out, but the frame was simulated once, so the count is 1.
    EXPECT_EQ(CopyEngineSnapshot().ProcessedIn, 1u);
    ExpectNothingElse();
}

INSTANTIATE_TEST_SUITE_P(Destinations, BridgeGroupTest,
                         ::testing::Values(TGroupCase{"Broadcast", Broadcast},
                                           TGroupCase{"Multicast", Multicast}),
                         [](const ::testing::TestParamInfo<TGroupCase>& Info) {
                             return Info.param.Name;
                         });

// The host's own traffic on the adapter that is not simulated is simulated all
// the same, in the direction of its device flags, and stays on its adapter.
TEST_F(BridgeTest, HostTrafficOnEitherAdapterIsSimulatedAndNotForwarded) {
    StartBridge(A);
    const auto ToHost = EtherFrame(1, MacB, HostOnB);
    const auto FromHost = EtherFrame(2, HostOnB, MacB);
    ASSERT_TRUE(Driver->PushFromWire(B, ToHost.data(), ToHost.size()));
    ASSERT_TRUE(Driver->PushFromStack(B, FromHost.data(), FromHost.size()));
    const auto Up = Take(B, false, 1);
    ASSERT_EQ(Up.size(), 1u);
    ExpectFrame(Up[0], ToHost, PacketFlagOnReceive, 0);
    const auto Out = Take(B, true, 1);
    ASSERT_EQ(Out.size(), 1u);
    // The host's own frame keeps its flags: without the no-loop-back bit it can be told from a
    // frame that the bridge forwards.
    ExpectFrame(Out[0], FromHost, PacketFlagOnSend, 0);
    const TEngineSnapshot C = CopyEngineSnapshot();
    EXPECT_EQ(C.ProcessedIn, 1u);
    EXPECT_EQ(C.ProcessedOut, 1u);
    ExpectNothingElse();
}

// The frame comes down from the stack of A, but its source is not A's address, so it is not
// treated as the host's own traffic. It leaves on the adapter it was sent through, with the
// no-loop-back bit, and neither counter moves.
TEST_F(BridgeTest, FrameSentWithAForeignSourceLeavesUnsimulated) {
    StartBridge(A);
    const auto Bytes = EtherFrame(4, HostOnA, HostOnB);
    ASSERT_TRUE(Driver->PushFromStack(A, Bytes.data(), Bytes.size()));
    const auto Out = Take(A, true, 1);
    ASSERT_EQ(Out.size(), 1u);
    ExpectFrame(Out[0], Bytes, PacketFlagOnSend, NdisFlagNoLoopback);
    const TEngineSnapshot C = CopyEngineSnapshot();
    EXPECT_EQ(C.ProcessedIn + C.ProcessedOut, 0u);
    ExpectNothingElse();
}

// Full loss on the outgoing side of A: frames from B's network to A's are all
// lost and counted as outgoing; the other way passes.
TEST_F(BridgeTest, LossActsOnTheDirectionCrossingTheSimulationAdapter) {
    Values.DirectionIndex = tdOutgoing;
    Values.LossEnabled = true;
    Values.LossImpact = LossPercentageResolution;
    StartBridge(A);
    // Both directions use the same ten sequence numbers and are pushed alternately, so the loss
    // has to tell them apart by direction alone.
    for (uint32_t I = 0; I < 10; ++I) {
        const auto ToA = EtherFrame(I, HostOnA, HostOnB);
        const auto ToB = EtherFrame(I, HostOnB, HostOnA);
        ASSERT_TRUE(Driver->PushFromWire(B, ToA.data(), ToA.size()));
        ASSERT_TRUE(Driver->PushFromWire(A, ToB.data(), ToB.size()));
    }
    const auto Passed = Take(B, true, 10);
    EXPECT_EQ(Sequences(Passed), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // A lost frame leaves nothing to take from the driver, so the counter is polled until all ten
    // are accounted for.
    ASSERT_TRUE(WaitUntil([] { return CopyEngineSnapshot().LostOut == 10; }));
    EXPECT_EQ(CopyEngineSnapshot().LostIn, 0u);
    ExpectNothingElse();
}

TEST_F(BridgeTest, BothAdaptersArePromiscuousWhileRunningAndRestoredAfterStop) {
    StartBridge(B);
    for (THandle Adapter : {A, B}) {
        uint32_t Filter = 0;
        ASSERT_TRUE(Driver->GetHwPacketFilter(Adapter, Filter));
        // The promiscuous bit is added to the adapter's own filter, not put in its place. Without
        // it an adapter would not pass up frames addressed to hosts on the other side.
        EXPECT_EQ(Filter, OriginalFilter | HwFilterPromiscuous);
    }
    Simulator->StopSimulation();
    for (THandle Adapter : {A, B}) {
        uint32_t Filter = 0;
        ASSERT_TRUE(Driver->GetHwPacketFilter(Adapter, Filter));
        EXPECT_EQ(Filter, OriginalFilter);
        EXPECT_EQ(Driver->AdapterMode(Adapter), AdapterModeStop);
    }
    // Traffic passes straight through again.
    const auto Bytes = EtherFrame(5, MacA, HostOnA);
    ASSERT_TRUE(Driver->PushFromWire(A, Bytes.data(), Bytes.size()));
    EXPECT_EQ(Take(A, false, 1).size(), 1u);
}

// Names the two sides of the bridge, the adapter selected for simulation and the exact text the
// start must fail with.
struct TStartCase {
    const char* Name;
    const char* AdapterA;
    const char* AdapterB;
    const char* Selected;
    const char* Message;
};

class BridgeStartTest : public BridgeTest, public ::testing::WithParamInterface<TStartCase> {};

TEST_P(BridgeStartTest, InvalidBridgeLeavesEverythingStopped) {
    const TStartCase& Case = GetParam();
    FillName(Bridge.AdapterA, Case.AdapterA);
    FillName(Bridge.AdapterB, Case.AdapterB);
    try {
        Simulator->StartSimulation(Launch(Driver->FindAdapter(Case.Selected)), Values);
        // Records the failure without leaving the test, so the checks on the stopped state below
        // run in either case.
        ADD_FAILURE() << "the start went through";
    } catch (const std::exception& Error) {
        EXPECT_STREQ(Error.what(), Case.Message);
    }
    EXPECT_FALSE(Simulator->Running());
    // The adapter outside the bridge is checked too, as a refused start must not have begun on the
    // selected adapter, which can be mem2.
    for (const char* Name : {"mem0", "mem1", "mem2"})
        EXPECT_EQ(Driver->AdapterMode(Driver->FindAdapter(Name)), AdapterModeStop) << Name;
}

constexpr const char* Invalid = "Cannot start simulation because the bridge is invalid";
constexpr const char* NotInBridge =
    "Cannot start simulation because you have chosen an adapter that does not belong to the "
    "bridge. Please either turn bridging off or choose either adapter in the bridge for "
    "simulation.";

// In the cases that expect Invalid the selected adapter is one of the two named, so only the pair
// itself can be at fault: a name that is unknown, empty or in the wrong case, or one adapter used
// twice. The last case has a good pair and a selection outside it.
INSTANTIATE_TEST_SUITE_P(
    Checks, BridgeStartTest,
    ::testing::Values(TStartCase{"AdapterAMissing", "gone", "mem1", "mem1", Invalid},
                      TStartCase{"AdapterBMissing", "mem0", "", "mem0", Invalid},
                      TStartCase{"SameAdapterTwice", "mem0", "mem0", "mem0", Invalid},
                      TStartCase{"CaseMatters", "MEM0", "mem1", "mem1", Invalid},
                      TStartCase{"SelectedOutside", "mem0", "mem1", "mem2", NotInBridge}),
    [](const ::testing::TestParamInfo<TStartCase>& Info) { return Info.param.Name; });

} // namespace
