#pragma once
// A running engine on the memory driver for the engine tests: settings reset,
// a fixed random seed, the window's default values, and helpers that push
// numbered frames as if from the wire or the stack and collect what the
// engine sent on. Waits are bounded but generous; nothing here measures time.
#include "engine/ApplySettings.h"
#include "engine/EngineAccess.h"
#include "engine/EngineState.h"
#include "engine/ErrorReport.h"
#include "engine/Random.h"
#include "engine/Simulation.h"
#include "engine/SimulationSettings.h"
#include "engine/TuningValues.h"
#include "platform/Clock.h"
#include "platform/MemoryDriver.h"
#include "tests/rules/FrameBuilder.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

// Collects what the engine reports instead of writing it to standard error.
class TCollectedErrors final : public TErrorReporter {
public:
    void ShowError(const std::string& Message) override {
        std::lock_guard Lock(FLock);
        FMessages.push_back(Message);
    }
    std::vector<std::string> Messages() const {
        std::lock_guard Lock(FLock);
        return FMessages;
    }

private:
    mutable std::mutex FLock;
    std::vector<std::string> FMessages;
};

inline TShapingRate Rate(const std::string& Text) {
    return TShapingRate("rate", Text);
}

inline bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs = 10000) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (!Done()) {
        if (std::chrono::steady_clock::now() > Deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The sequence numbers From to To - 1, in order: what a test expects when
// nothing is lost or reordered.
inline std::vector<uint32_t> Range(uint32_t From, uint32_t To) {
    std::vector<uint32_t> Result(To - From);
    std::iota(Result.begin(), Result.end(), From);
    return Result;
}

// Sequence numbers live in the UDP payload, after the headers the filter reads.
constexpr size_t SequenceOffset = 54;

inline uint32_t SequenceOf(const TIntermediateBuffer& Packet) {
    uint32_t Sequence;
    std::memcpy(&Sequence, Packet.Data + SequenceOffset, sizeof Sequence);
    return Sequence;
}

class TEngineHarness : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettings();
        ResetTuningValues();
        SetRandomSeed(20240611);
        SetErrorReporter(&Errors);
        Driver = std::make_unique<TMemoryDriver>(TMemoryDriver::DefaultAdapters(), 8192);
        Adapter = Driver->FindAdapter("mem0");
        Simulator = std::make_unique<TSimulator>(*Driver);
        Values.Rate = Rate(SUnlimited);
    }

    void TearDown() override {
        Simulator.reset();
        SetErrorReporter(nullptr);
        EXPECT_TRUE(Errors.Messages().empty()) << Errors.Messages().front();
    }

    void Start() {
        Simulator->StartSimulation(TSimulationStart{Adapter, nullptr, nullptr}, Values);
        ASSERT_TRUE(Simulator->Running());
        // Frames pushed before the read thread intercepts would pass untouched.
        ASSERT_TRUE(
            WaitUntil([&] { return Driver->AdapterMode(Adapter) == AdapterModeIntercept; }));
    }
    void Apply(TSettingsSection Section) { ApplySettings(Section, Values); }

    static std::vector<uint8_t> Frame(uint32_t Sequence, size_t Length = 100) {
        TFrameSpec Spec;
        Spec.Protocol = 17;
        std::vector<uint8_t> Bytes = BuildFrame(Spec);
        Bytes.resize(std::max(Length, SequenceOffset + sizeof Sequence));
        std::memcpy(Bytes.data() + SequenceOffset, &Sequence, sizeof Sequence);
        return Bytes;
    }

    void PushIn(uint32_t Sequence, size_t Length = 100) {
        const auto Bytes = Frame(Sequence, Length);
        ASSERT_TRUE(Driver->PushFromWire(Adapter, Bytes.data(), Bytes.size()));
    }
    void PushOut(uint32_t Sequence, size_t Length = 100) {
        const auto Bytes = Frame(Sequence, Length);
        ASSERT_TRUE(Driver->PushFromStack(Adapter, Bytes.data(), Bytes.size()));
    }

    // Frames that reached the stack (incoming) or the wire (outgoing) so far.
    std::vector<TIntermediateBuffer> TakeAll(bool ToWire) {
        std::vector<TIntermediateBuffer> Taken;
        TIntermediateBuffer Packet;
        while (ToWire ? Driver->TakeToWire(Adapter, Packet) : Driver->TakeToStack(Adapter, Packet))
            Taken.push_back(Packet);
        return Taken;
    }
    // Collects until Count frames arrived or the wait gives up.
    std::vector<TIntermediateBuffer> Collect(bool ToWire, size_t Count) {
        std::vector<TIntermediateBuffer> Taken;
        WaitUntil([&] {
            for (auto& Packet : TakeAll(ToWire))
                Taken.push_back(Packet);
            return Taken.size() >= Count;
        });
        return Taken;
    }
    std::vector<uint32_t> Sequences(const std::vector<TIntermediateBuffer>& Packets) {
        std::vector<uint32_t> Result;
        for (const auto& Packet : Packets)
            Result.push_back(SequenceOf(Packet));
        return Result;
    }
    // Waits until the impairment stage has seen Count frames per direction.
    bool WaitProcessed(uint64_t In, uint64_t Out = 0) {
        return WaitUntil([&] {
            const TEngineSnapshot C = CopyEngineSnapshot();
            return C.ProcessedIn >= In && C.ProcessedOut >= Out;
        });
    }

    TCollectedErrors Errors;
    std::unique_ptr<TMemoryDriver> Driver;
    THandle Adapter = 0;
    std::unique_ptr<TSimulator> Simulator;
    TSettingsValues Values;
};
