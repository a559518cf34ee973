// A start whose read thread cannot take its adapter over fails like any other
// failed start: the read thread's message, with the driver's reason, comes out
// of StartSimulation, nothing of the simulation is left running, and the
// thread does not report the same failure a second time.
#include "EngineHarness.h"
#include "engine/EngineErrors.h"

#include <dirent.h>

namespace {

// Threads of this process now.
size_t ThreadCount() {
    size_t Count = 0;
    if (DIR* Tasks = opendir("/proc/self/task")) {
        while (const dirent* Entry = readdir(Tasks))
            Count += Entry->d_name[0] != '.';
        closedir(Tasks);
    }
    return Count;
}

struct TStartFailureCase {
    const char* Name;
    // Which adapter the start asks for; the harness's "mem0" refuses to be
    // intercepted.
    THandle Adapter;
    const char* Message;
};

class StartFailureTest : public TEngineHarness {
protected:
    void SetUp() override {
        TEngineHarness::SetUp();
        Simulator.reset();
        auto Adapters = TMemoryDriver::DefaultAdapters();
        Adapters[0].InterceptionRefusal = "mem0 is held by another program";
        Driver = std::make_unique<TMemoryDriver>(Adapters);
        Simulator = std::make_unique<TSimulator>(*Driver);
    }
};

class StartFailureStepTest : public StartFailureTest,
                             public ::testing::WithParamInterface<TStartFailureCase> {};

TEST_P(StartFailureStepTest, RaisesTheReasonAndLeavesNothingRunning) {
    const TStartFailureCase& Case = GetParam();
    const size_t ThreadsBefore = ThreadCount();
    try {
        Simulator->StartSimulation(TSimulationStart{Case.Adapter, nullptr, nullptr}, Values);
        ADD_FAILURE() << "the start did not fail";
    } catch (const EEngineError& Error) {
        EXPECT_STREQ(Error.what(), Case.Message);
    }
    EXPECT_FALSE(Simulator->Running());
    EXPECT_EQ(ThreadCount(), ThreadsBefore);
    EXPECT_EQ(Driver->AdapterMode(Driver->FindAdapter("mem0")), AdapterModeStop);
    // The harness fails the test if anything was reported besides the throw.
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StartFailureStepTest,
    ::testing::Values(TStartFailureCase{"AdapterRefusesInterception", 1,
                                        "Failed to set filter: mem0 is held by another program"},
                      TStartFailureCase{
                          "AdapterUnknownToTheDriver", 7,
                          "Failed to setup system event: no memory adapter has the handle 7"}),
    [](const ::testing::TestParamInfo<TStartFailureCase>& Info) { return Info.param.Name; });

// After a failed start the same simulator starts on an adapter that works.
TEST_F(StartFailureTest, NextStartOnAWorkingAdapterRuns) {
    EXPECT_THROW(Simulator->StartSimulation(TSimulationStart{1, nullptr, nullptr}, Values),
                 EEngineError);
    Adapter = Driver->FindAdapter("mem1");
    Start();
    PushIn(1);
    EXPECT_EQ(Sequences(Collect(false, 1)), std::vector<uint32_t>{1});
}

} // namespace
