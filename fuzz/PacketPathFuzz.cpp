// Frames of 0 to 1514 bytes of any content through ProcessPacket, on the
// memory driver, under settings the input chooses: direction, rate, every
// impairment, the port list, the filter with its groups and local addresses,
// the queue size and the shaper's tokens. The threads of a simulation are
// not started: frames that wait for tokens stay queued, and the delayed ones,
// all due at once, are released by hand. The capture sinks see every frame the
// engine selected and every copy it sent, which gives the checks: a sent
// frame is an input frame, or one with a single bit flipped where corruption
// flips bits; nothing is sent longer than it came; the counters agree with
// the sinks and with the number of frames; no error is reported but for a
// frame whose device flags no driver gives.
#include "common/Exceptions.h"
#include "engine/ApplySettings.h"
#include "engine/AsyncSend.h"
#include "engine/CaptureSink.h"
#include "engine/EngineAccess.h"
#include "engine/EngineState.h"
#include "engine/ErrorReport.h"
#include "engine/LatencySimulation.h"
#include "engine/Pipeline.h"
#include "engine/Random.h"
#include "engine/SimulationSettings.h"
#include "engine/SimulatorThread.h"
#include "engine/TuningValues.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "platform/MemoryDriver.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

class TCaller final : public TSimulatorThread {
public:
    TCaller() : TSimulatorThread("TFuzzCaller") {}
    ~TCaller() override { Finish(); }

protected:
    void Execute() override {}
};

class TCountedErrors final : public TErrorReporter {
public:
    void ShowError(const std::string& Message) override { Messages.push_back(Message); }
    std::vector<std::string> Messages;
};

// Called with RateLock held, as the engine's capture writers are.
class TRecordingSink final : public TCaptureSink {
public:
    void Write(const uint8_t* Frame, int32_t Length) override {
        FUZZ_CHECK(Length >= 0 && static_cast<size_t>(Length) <= MaxEtherFrame);
        Frames.emplace_back(reinterpret_cast<const char*>(Frame), static_cast<size_t>(Length));
    }
    std::vector<std::string> Frames;
};

struct TEnvironment {
    TEnvironment()
        : Driver(TMemoryDriver::DefaultAdapters(), 64), Adapter(Driver.FindAdapter("mem0")) {
        Driver.SetKeepDelivered(false);
        Send = std::make_unique<TAsyncSend>(Driver);
        SetErrorReporter(&Errors);
    }
    TMemoryDriver Driver;
    THandle Adapter;
    std::unique_ptr<TAsyncSend> Send;
    TCountedErrors Errors;
};

TIPAddr Address(TFuzzInput& Input) {
    if (!Input.Flag())
        return TIPAddr::FromIPv4(static_cast<uint32_t>(Input.Word()) << 16 | Input.Word());
    TIn6_addr Addr{};
    for (uint8_t& Byte : Addr.Byte)
        Byte = Input.Byte();
    return TIPAddr::FromIPv6(Addr);
}

// Only port lists that fit their kind: the filter dialog and the profile
// reader give no others.
void ChooseEndpoint(TFuzzInput& Input, TFilterEndpoint& Endpoint) {
    Endpoint.AddrKind = static_cast<TAddrKind>(Input.Below(6));
    Endpoint.Addr = Address(Input);
    Endpoint.AddrTo = Address(Input);
    uint8_t Mac[6];
    for (uint8_t& Byte : Mac)
        Byte = Input.Byte();
    Endpoint.MacAddr = THWAddr(Mac);
    Endpoint.GroupIndex = static_cast<int32_t>(Input.Below(4)) - 1;
    Endpoint.PortKind = static_cast<TPortKind>(Input.Below(4));
    Endpoint.Ports.clear();
    const size_t Count = Endpoint.PortKind == pkAny      ? 0
                         : Endpoint.PortKind == pkSingle ? 1
                         : Endpoint.PortKind == pkRange  ? 2
                                                         : 1 + Input.Below(4);
    for (size_t I = 0; I < Count; ++I)
        Endpoint.Ports.push_back(Input.Word());
}

void ChooseRules(TFuzzInput& Input) {
    TTrafficFilter Filter;
    Filter.Scope = static_cast<TFilterScope>(Input.Below(3));
    Filter.Protocol = static_cast<TFilterProtocol>(Input.Below(17));
    Filter.VlanId = static_cast<uint16_t>(Input.Below(4) == 0 ? Input.Word() & 0x0FFF : 0);
    ChooseEndpoint(Input, Filter.Source);
    ChooseEndpoint(Input, Filter.Destination);
    TGroupList NewGroups;
    for (uint32_t Group = Input.Below(3); Group > 0; --Group) {
        TIPAddrList Addresses;
        for (uint32_t Item = Input.Below(4); Item > 0; --Item)
            Addresses.push_back(Address(Input));
        NewGroups.Add("group", Addresses);
    }
    TIPAddrList Local;
    for (uint32_t Item = Input.Below(3); Item > 0; --Item)
        Local.push_back(Address(Input));
    LocalAddresses.Assign(Local);
    InstallGroups(NewGroups, Filter);
}

TShapingRate ChooseRate(TFuzzInput& Input) {
    static const char* const Texts[] = {"Unlimited", "1200", "64000", "30000:Unlimited",
                                        "Unlimited:1000000000"};
    return TShapingRate("rate", Texts[Input.Below(5)]);
}

TSettingsValues ChooseValues(TFuzzInput& Input) {
    TSettingsValues V;
    V.DirectionIndex = static_cast<int>(Input.Below(3));
    V.Rate = ChooseRate(Input);
    V.LatencyEnabled = Input.Flag();
    V.LatencyImpact = static_cast<int32_t>(Input.Below(101));
    V.LatencyKindIndex = static_cast<int>(Input.Below(2));
    // No delay, so that every delayed frame is due when released below and a
    // run does not depend on the clock.
    V.DelayFrom = 0;
    V.DelayTo = 0;
    V.CorrelationPercent = static_cast<int32_t>(Input.Below(96));
    V.LossEnabled = Input.Flag();
    V.LossA = static_cast<int32_t>(Input.Below(10));
    V.LossB = static_cast<int32_t>(Input.Below(10));
    V.LossTypeIndex = static_cast<int>(Input.Below(2));
    V.LossImpact = static_cast<int32_t>(Input.Below(1001));
    V.DuplicationEnabled = Input.Flag();
    V.DuplicationTypeIndex = static_cast<int>(Input.Below(2));
    V.DuplicationImpact = static_cast<int32_t>(Input.Below(1001));
    V.ReorderingEnabled = Input.Flag();
    V.ReorderingImpact = static_cast<int32_t>(Input.Below(1001));
    V.ReorderingGap = static_cast<int32_t>(Input.Below(4));
    V.CorruptionEnabled = Input.Flag();
    V.CorruptionMethodIndex = static_cast<int>(Input.Below(3));
    V.CorruptionImpact = static_cast<int32_t>(Input.Below(1001));
    V.BerCount = static_cast<int32_t>(Input.Below(10001));
    V.BerUnitIndex = static_cast<int>(Input.Below(3));
    V.BerRatio = Input.Below(1000) / 1000.0;
    V.BlockingEnabled = Input.Flag();
    V.BlockingText = std::string(Input.Bytes(16));
    return V;
}

// One bit of a byte before the last, never bit 7: how corruption changes a frame.
bool OneBitFlipped(const std::string& Sent, const std::string& Original) {
    if (Sent.size() != Original.size())
        return false;
    int Differences = 0;
    for (size_t I = 0; I < Sent.size(); ++I) {
        const auto Diff = static_cast<uint8_t>(Sent[I] ^ Original[I]);
        if (Diff == 0)
            continue;
        if (++Differences > 1 || I + 1 == Sent.size() || (Diff & (Diff - 1)) != 0 || Diff == 0x80)
            return false;
    }
    return Differences == 1;
}

bool IsInput(const std::string& Sent, const std::vector<std::string>& Inputs, bool Corrupting) {
    for (const std::string& Frame : Inputs)
        if (Sent == Frame || (Corrupting && OneBitFlipped(Sent, Frame)))
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static TEnvironment Environment;
    TFuzzInput Input(Data, Size);
    ResetSettings();
    ResetTuningValues();
    MaxQueueSize = static_cast<int32_t>(1 + Input.Below(8));
    SetRandomSeed(Input.Word());
    CreateEngineQueues();
    Environment.Errors.Messages.clear();

    const TSettingsValues Values = ChooseValues(Input);
    try {
        ApplySettings(ssAll, Values);
    } catch (const EArgumentException&) {
        // A refused port list; the other settings stay as far as applied.
    }
    ChooseRules(Input);
    // Frames enter on this thread alone; no engine thread shares the buckets.
    EngineState.TokensIn = Input.Below(4000);
    EngineState.TokensOut = Input.Below(4000);

    TRecordingSink Before, After;
    BeforeWriter = &Before;
    AfterWriter = &After;
    TCaller Caller;
    std::vector<std::string> Frames;
    size_t BadFlags = 0;
    auto Buffer = std::make_unique<TIntermediateBuffer>();
    while (Input.Remaining() > 0 && Frames.size() < 64) {
        const uint8_t Choice = Input.Byte();
        const std::string_view Frame = Input.Bytes(MaxEtherFrame);
        *Buffer = {};
        Buffer->DeviceFlags = Choice % 16 == 15 ? Choice >> 4 : (Choice & 1) + 1;
        Buffer->Length = static_cast<uint32_t>(Frame.size());
        std::memcpy(Buffer->Data, Frame.data(), Frame.size());
        const bool Valid =
            Buffer->DeviceFlags == PacketFlagOnSend || Buffer->DeviceFlags == PacketFlagOnReceive;
        BadFlags += Valid ? 0 : 1;
        if (Valid)
            Frames.emplace_back(Frame);
        ProcessPacket(TPacketRef{Environment.Adapter, Buffer.get()},
                      static_cast<TDeliveryMode>((Choice >> 1) % 3), Caller);
    }
    ReleaseDuePackets();
    BeforeWriter = nullptr;
    AfterWriter = nullptr;

    FUZZ_CHECK(Environment.Errors.Messages.size() == BadFlags);
    for (const std::string& Message : Environment.Errors.Messages)
        FUZZ_CHECK(Message.ends_with("Unknown device flags received from the driver"));
    const bool Corrupting = Values.CorruptionEnabled;
    for (const std::string& Frame : Before.Frames)
        FUZZ_CHECK(IsInput(Frame, Frames, false));
    for (const std::string& Frame : After.Frames)
        FUZZ_CHECK(IsInput(Frame, Frames, Corrupting));
    const TEngineSnapshot C = CopyEngineSnapshot();
    const uint64_t Processed = C.ProcessedIn + C.ProcessedOut;
    const uint64_t Sent = C.SentPacketsIn + C.SentPacketsOut;
    const uint64_t Corrupted = C.CorruptedIn + C.CorruptedOut;
    const uint64_t Selected = Before.Frames.size();
    FUZZ_CHECK(Selected <= Frames.size());
    FUZZ_CHECK(Sent == After.Frames.size());
    FUZZ_CHECK(Sent <= 2 * Selected);
    FUZZ_CHECK(Processed <= Selected);
    FUZZ_CHECK(C.LostIn + C.LostOut <= Selected);
    FUZZ_CHECK(C.DuplicatedIn + C.DuplicatedOut <= Processed);
    FUZZ_CHECK(C.ReorderedIn + C.ReorderedOut <= Processed);
    FUZZ_CHECK(Corrupted <= Processed);
    FUZZ_CHECK(Corrupting || Corrupted == 0);
    FreeEngineQueues();
    return 0;
}
