// Port lists as typed in the main window or found in a profile, then a frame
// of any content judged against the list. A refused list raises
// EArgumentException only, and ValidatePortList refuses exactly what
// SetPortList refuses. The verdict on the frame is checked against a plain
// reading of the headers written out here, apart from the engine's helpers.
#include "common/Exceptions.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"
#include "rules/PortBlocking.h"

#include <memory>
#include <string>

namespace {

bool Refused(const std::string& Text, TPortBlocking& Blocking) {
    try {
        Blocking.SetPortList(Text);
        return false;
    } catch (const EArgumentException&) {
        return true;
    }
}

bool Validates(const std::string& Text) {
    try {
        ValidatePortList(Text);
        return true;
    } catch (const EArgumentException&) {
        return false;
    }
}

unsigned At(std::string_view Frame, size_t Offset) {
    return static_cast<uint8_t>(Frame[Offset]);
}

unsigned Word(std::string_view Frame, size_t Offset) {
    return At(Frame, Offset) << 8 | At(Frame, Offset + 1);
}

// One 802.1Q tag, IPv4 or IPv6 without extension headers, TCP or UDP with
// all four port bytes inside the frame; the source port's entry decides when
// it has one.
bool ShouldBlock(const TPortBlocking::TPortList& Ports, std::string_view Frame) {
    if (Frame.size() < 14)
        return false;
    const bool Tagged = Word(Frame, 12) == 0x8100;
    const size_t Net = Tagged ? 18 : 14;
    if (Frame.size() < Net)
        return false;
    const unsigned EtherType = Word(Frame, Net - 2);
    unsigned Protocol;
    size_t Transport;
    if (EtherType == 0x0800 && Frame.size() >= Net + 10) {
        Protocol = At(Frame, Net + 9);
        Transport = Net + 4 * (At(Frame, Net) & 0x0F);
    } else if (EtherType == 0x86DD && Frame.size() >= Net + 7) {
        Protocol = At(Frame, Net + 6);
        Transport = Net + 40;
    } else {
        return false;
    }
    if ((Protocol != 6 && Protocol != 17) || Frame.size() < Transport + 4)
        return false;
    TPortProtoSet Found = Ports.Find(static_cast<uint16_t>(Word(Frame, Transport)));
    if (Found == 0)
        Found = Ports.Find(static_cast<uint16_t>(Word(Frame, Transport + 2)));
    return (Found & PortProtoBit(Protocol == 6 ? ppTcp : ppUdp)) != 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TFuzzInput Input(Data, Size);
    const std::string Text(Input.Bytes(256));
    // 64 KiB of table: kept off the stack.
    static const auto Blocking = std::make_unique<TPortBlocking>();
    const bool WasRefused = Refused(Text, *Blocking);
    FUZZ_CHECK(Validates(Text) == !WasRefused);
    if (WasRefused)
        return 0;
    const std::string_view Frame = Input.Rest();
    const auto* Bytes = reinterpret_cast<const uint8_t*>(Frame.data());
    Blocking->Enabled = true;
    FUZZ_CHECK(Blocking->IsBlocked(Bytes, Frame.size()) == ShouldBlock(Blocking->Ports, Frame));
    Blocking->Enabled = false;
    FUZZ_CHECK(!Blocking->IsBlocked(Bytes, Frame.size()));
    return 0;
}
