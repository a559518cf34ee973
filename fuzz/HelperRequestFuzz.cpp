// What the privileged helper reads from its socket: any bytes, cut into
// request-sized messages, as a client that is not the program could send
// them. A decoded request keeps every field within what its kind allows, the
// order refuses what the session's state does not allow, and the session
// never holds more interfaces than it may.
#include "fuzz/FuzzCheck.h"
#include "platform/HelperProtocol.h"
#include "platform/PacketDriver.h"

#include <cstdint>
#include <cstring>
#include <set>
#include <sys/socket.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    Helper::TOrder Order;
    std::set<uint32_t> Taps;
    size_t Offset = 0;
    while (Offset < Size) {
        // The first byte of each message sets its length: a request's, or
        // anything up to one byte more.
        const size_t Wanted = Data[Offset] % 4 == 0 ? Data[Offset] % (sizeof(Helper::TRequest) + 2)
                                                    : sizeof(Helper::TRequest);
        ++Offset;
        const size_t Length = std::min(Wanted, Size - Offset);
        Helper::TRequest Request;
        const std::string Refusal = Helper::Decode(Data + Offset, Length, false, Request);
        Offset += Length;
        if (!Refusal.empty())
            continue;
        FUZZ_CHECK(Length == sizeof(Helper::TRequest));
        FUZZ_CHECK(Request.Magic == Helper::Magic);
        switch (Request.Kind) {
        case Helper::hkOpenTaps:
        case Helper::hkSetMode:
        case Helper::hkPromiscuous:
            FUZZ_CHECK(Request.Index != 0 && Request.Index <= 0x7fffffff);
            FUZZ_CHECK(Request.Value <= AdapterModeIntercept);
            FUZZ_CHECK(Request.Family == 0 && Request.LocalPort == 0);
            break;
        case Helper::hkTerminate:
            FUZZ_CHECK(Request.Family == AF_INET || Request.Family == AF_INET6);
            FUZZ_CHECK(Request.LocalPort != 0 && Request.RemotePort != 0);
            FUZZ_CHECK(Request.Index == 0);
            break;
        case Helper::hkProbe:
            FUZZ_CHECK(Request.Index == 0 && Request.Value == 0);
            break;
        case Helper::hkSolicit:
            FUZZ_CHECK(Request.Index != 0 && Request.Value <= 1);
            FUZZ_CHECK(Request.Family == AF_INET || Request.Family == AF_INET6);
            FUZZ_CHECK(Request.LocalPort == 0 && Request.RemotePort == 0);
            break;
        default:
            FUZZ_CHECK(false);
        }
        Helper::TRequest Again;
        FUZZ_CHECK(Helper::Decode(&Request, sizeof Request, true, Again) != "");
        const std::string OutOfOrder = Order.Check(Request);
        if (Request.Kind == Helper::hkSetMode)
            FUZZ_CHECK(OutOfOrder.empty() == (Taps.count(Request.Index) == 1));
        if (Request.Kind == Helper::hkOpenTaps && Taps.count(Request.Index))
            FUZZ_CHECK(!OutOfOrder.empty());
        if (OutOfOrder.empty()) {
            Order.Done(Request);
            if (Request.Kind == Helper::hkOpenTaps)
                Taps.insert(Request.Index);
        }
        FUZZ_CHECK(Taps.size() <= Helper::MaxInterfaces);
    }
    return 0;
}
