// A bridge whose one side cannot be set up: that thread reports, gives back
// what it had changed and ends, and the other side goes on bridging alone.
#include "EngineHarness.h"
#include "engine/AdapterList.h"

#include <cstring>

namespace {

// The setup steps that can be refused. A case picks one, so the steps before it succeed and leave
// something to give back.
enum TFailingStep { fsSetEvent, fsGetFilter, fsSetFilter, fsSetMode };

// The memory driver, with one operation refused for one adapter.
class TFailingDriver final : public TPacketDriver {
public:
    TFailingDriver(TMemoryDriver& Inner, THandle Failing, TFailingStep Step)
        : FInner(Inner), FFailing(Failing), FStep(Step) {}

    bool IsDriverLoaded() const override { return FInner.IsDriverLoaded(); }
    bool GetTcpipBoundAdaptersInfo(TTcpAdapterList& List) override {
        return FInner.GetTcpipBoundAdaptersInfo(List);
    }
    bool ConvertWindows2000AdapterName(const char* Name, char* Friendly,
                                       uint32_t Size) const override {
        return FInner.ConvertWindows2000AdapterName(Name, Friendly, Size);
    }
    // A null event is passed on even for the failing adapter, so detaching an event still works
    // during clean-up. A refused call never reaches the inner driver and so changes nothing there.
    bool SetPacketEvent(THandle Adapter, TEvent* Event) override {
        return !(Event && Fails(Adapter, fsSetEvent)) && FInner.SetPacketEvent(Adapter, Event);
    }
    bool GetHwPacketFilter(THandle Adapter, uint32_t& Filter) override {
        return !Fails(Adapter, fsGetFilter) && FInner.GetHwPacketFilter(Adapter, Filter);
    }
    // Only a filter with the promiscuous bit is refused. Writing back a filter without that bit
    // still works, and the test depends on this when it expects the default filter on the failed
    // adapter.
    bool SetHwPacketFilter(THandle Adapter, uint32_t Filter) override {
        return !((Filter & HwFilterPromiscuous) && Fails(Adapter, fsSetFilter)) &&
               FInner.SetHwPacketFilter(Adapter, Filter);
    }
    // Going back to AdapterModeStop is let through for the same reason: the failed side must be
    // able to undo its setup.
    bool SetAdapterMode(const TAdapterMode& Mode) override {
        return !(Mode.Flags != AdapterModeStop && Fails(Mode.Adapter, fsSetMode)) &&
               FInner.SetAdapterMode(Mode);
    }
    bool ReadPackets(TEtherMultiRequest& Request) override { return FInner.ReadPackets(Request); }
    bool SendPacketsToAdapter(TEtherMultiRequest& Request) override {
        return FInner.SendPacketsToAdapter(Request);
    }
    bool SendPacketsToMstcp(TEtherMultiRequest& Request) override {
        return FInner.SendPacketsToMstcp(Request);
    }
    bool FlushAdapterPacketQueue(THandle Adapter) override {
        return FInner.FlushAdapterPacketQueue(Adapter);
    }

private:
    bool Fails(THandle Adapter, TFailingStep Step) const {
        return Adapter == FFailing && Step == FStep;
    }

    TMemoryDriver& FInner;
    const THandle FFailing;
    const TFailingStep FStep;
};

struct TFailureCase {
    const char* Name;
    TFailingStep Step;
    bool FailOnA;
    const char* Message;
};

class BridgeSetupFailureTest : public TEngineHarness,
                               public ::testing::WithParamInterface<TFailureCase> {
protected:
    // Bridged uses Failing, and Failing forwards to Driver, so they are destroyed in that order
    // before the base class cleans up. The reporter is pointed away from Reported, which dies with
    // this fixture.
    void TearDown() override {
        Bridged.reset();
        Failing.reset();
        SetErrorReporter(&Errors);
        TEngineHarness::TearDown();
    }

    TCollectedErrors Reported;
    std::unique_ptr<TFailingDriver> Failing;
    std::unique_ptr<TSimulator> Bridged;
};

TEST_P(BridgeSetupFailureTest, OtherSideGoesOnAlone) {
    const TFailureCase& Case = GetParam();
    const THandle A = Driver->FindAdapter("mem0");
    const THandle B = Driver->FindAdapter("mem1");
    const THandle Bad = Case.FailOnA ? A : B;
    const THandle Good = Case.FailOnA ? B : A;
    Failing = std::make_unique<TFailingDriver>(*Driver, Bad, Case.Step);
    // The harness's simulator is dropped first, so that the one under test, which sees the
    // adapters through the failing wrapper, is the only one.
    Simulator.reset();
    Bridged = std::make_unique<TSimulator>(*Failing);
    TAdapterList Adapters;
    Adapters.Fill(*Failing);
    SetErrorReporter(&Reported);

    TSimulationStart Start{A, nullptr, nullptr};
    Start.Bridge.Enabled = true;
    std::strcpy(Start.Bridge.AdapterA, "mem0");
    std::strcpy(Start.Bridge.AdapterB, "mem1");
    Start.Adapters = &Adapters;
    Bridged->StartSimulation(std::move(Start), Values);
    // The start itself succeeds even though one side will fail: the refusal happens in a bridge
    // thread and arrives later as a report, not as an exception from StartSimulation.
    ASSERT_TRUE(Bridged->Running());
    ASSERT_TRUE(WaitUntil([&] { return !Reported.Messages().empty(); }));
    // The whole list is compared, so a second report, for instance from the working side, would
    // fail the test too.
    EXPECT_EQ(Reported.Messages(), std::vector<std::string>{"Error occured in TBridgeThread: " +
                                                            std::string(Case.Message)});
    ASSERT_TRUE(WaitUntil([&] { return Driver->AdapterMode(Good) == AdapterModeIntercept; }));
    uint32_t Filter = 0;
    // The state is read from the inner driver, past the wrapper, which would refuse this very call
    // in a case that fails on fsGetFilter.
    ASSERT_TRUE(Driver->GetHwPacketFilter(Bad, Filter));
    EXPECT_EQ(Filter, HwFilterDefault);
    EXPECT_EQ(Driver->AdapterMode(Bad), AdapterModeStop);

    // The working side still forwards to the failed one, whose wire works.
    auto Bytes = Frame(9);
    // A frame addressed to the host would go up to its stack; with a foreign destination it has to
    // cross to the other adapter.
    Bytes[5] = 0x77; // addressed to neither adapter
    ASSERT_TRUE(Driver->PushFromWire(Good, Bytes.data(), Bytes.size()));
    TIntermediateBuffer Sent;
    ASSERT_TRUE(WaitUntil([&] { return Driver->TakeToWire(Bad, Sent); }));
    EXPECT_EQ(SequenceOf(Sent), 9u);
}

// Two steps fail on A and two on B, so either side is seen both failing and carrying on. Reading
// and writing the filter share one message.
INSTANTIATE_TEST_SUITE_P(
    Steps, BridgeSetupFailureTest,
    ::testing::Values(TFailureCase{"EventOnA", fsSetEvent, true, "Failed to setup system event"},
                      TFailureCase{"GetFilterOnB", fsGetFilter, false,
                                   "Error while getting/setting hardware filter"},
                      TFailureCase{"SetFilterOnA", fsSetFilter, true,
                                   "Error while getting/setting hardware filter"},
                      TFailureCase{"ModeOnB", fsSetMode, false, "Failed to set filter"}),
    [](const ::testing::TestParamInfo<TFailureCase>& Info) { return Info.param.Name; });

} // namespace
