// The helper's decoder and its order of requests: what a client that is not
// the program could send is refused, with a reason that names the fault.
#include "platform/HelperProtocol.h"

#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <vector>

namespace {

// A well-formed request for either family: just the first address byte is set, so the address also
// passes as IPv4, where the bytes after the fourth must be zero. Ports are in network byte order.
Helper::TRequest Terminate(uint32_t Family) {
    Helper::TRequest Request = Helper::MakeRequest(Helper::hkTerminate);
    Request.Family = Family;
    Request.LocalAddr[0] = 10;
    Request.RemoteAddr[0] = 10;
    Request.LocalPort = htons(5000);
    Request.RemotePort = htons(40000);
    return Request;
}

// Flush travels in the request's value, where 0 and 1 are accepted. The ports are left alone,
// because a solicit request that carries one is refused.
Helper::TRequest Solicit(uint32_t Family, uint32_t Flush) {
    Helper::TRequest Request = Helper::MakeRequest(Helper::hkSolicit, 2, Flush);
    Request.Family = Family;
    Request.LocalAddr[0] = 10;
    return Request;
}

// Answers the reason for the refusal, or an empty string when the request is accepted. The decoded
// copy in Out is dropped.
std::string Decoded(const Helper::TRequest& Request, bool Truncated = false) {
    Helper::TRequest Out;
    return Helper::Decode(&Request, sizeof Request, Truncated, Out);
}

struct TCase {
    const char* Name;
    Helper::TRequest Request;
    // Handed to Decode beside the request. When set, even a well-formed probe is refused, with a
    // reason that speaks of descriptors.
    bool Truncated;
    // Empty: accepted; else a part of the reason.
    const char* Reason;
};

// Each faulty request starts from an acceptable one and has a single thing changed, so the reason
// can only come from that change.
std::vector<TCase> Cases() {
    Helper::TRequest BadMagic = Helper::MakeRequest(Helper::hkProbe);
    // Flipping one bit is sure to give a different value, whatever the right one is.
    BadMagic.Magic ^= 1;
    Helper::TRequest ProbeWithIndex = Helper::MakeRequest(Helper::hkProbe, 3);
    Helper::TRequest TapsWithPort = Helper::MakeRequest(Helper::hkOpenTaps, 3);
    TapsWithPort.LocalPort = 1;
    Helper::TRequest LongIPv4 = Terminate(AF_INET);
    // The fifth byte: an IPv4 address has only four, so anything here is a fault, while the same
    // byte would be fine for IPv6.
    LongIPv4.RemoteAddr[4] = 1;
    Helper::TRequest NoPort = Terminate(AF_INET6);
    NoPort.RemotePort = 0;
    Helper::TRequest TerminateWithIndex = Terminate(AF_INET);
    TerminateWithIndex.Index = 2;
    Helper::TRequest SolicitWithPort = Solicit(AF_INET, 0);
    SolicitWithPort.RemotePort = 1;
    // The rows mark the edges of each range. A mode of 0 or 3 passes and 4 does not; promiscuous
    // and flush take 0 or 1 but not 2. An interface index must be above 0 as a signed number, so
    // 0x80000000 is refused as negative. Fields that a kind does not use must be zero: a probe
    // with an index or a solicit with a port is refused, not read with the extra field ignored.
    return {
        {"probe", Helper::MakeRequest(Helper::hkProbe), false, ""},
        {"open taps", Helper::MakeRequest(Helper::hkOpenTaps, 3), false, ""},
        {"divert both ways", Helper::MakeRequest(Helper::hkSetMode, 3, 3), false, ""},
        {"end the diversion", Helper::MakeRequest(Helper::hkSetMode, 3, 0), false, ""},
        {"promiscuous on", Helper::MakeRequest(Helper::hkPromiscuous, 3, 1), false, ""},
        {"terminate IPv4", Terminate(AF_INET), false, ""},
        {"terminate IPv6", Terminate(AF_INET6), false, ""},
        {"with descriptors", Helper::MakeRequest(Helper::hkProbe), true, "with descriptors"},
        {"another version", BadMagic, false, "another version"},
        {"unknown kind", Helper::MakeRequest(static_cast<Helper::TKind>(8)), false,
         "unknown request kind 8"},
        {"open rules", Helper::MakeRequest(Helper::hkOpenRules), false, ""},
        {"open rules with an index", Helper::MakeRequest(Helper::hkOpenRules, 3), false,
         "open rules: carries fields"},
        {"probe with an index", ProbeWithIndex, false, "probe: carries fields"},
        {"index 0", Helper::MakeRequest(Helper::hkOpenTaps, 0), false, "not an interface index"},
        {"negative index", Helper::MakeRequest(Helper::hkSetMode, 0x80000000u, 1), false,
         "not an interface index"},
        {"mode 4", Helper::MakeRequest(Helper::hkSetMode, 3, 4), false, "4 is out of range"},
        {"promiscuous 2", Helper::MakeRequest(Helper::hkPromiscuous, 3, 2), false, "out of range"},
        {"open taps with a value", Helper::MakeRequest(Helper::hkOpenTaps, 3, 1), false,
         "out of range"},
        {"open taps with a port", TapsWithPort, false, "carries connection fields"},
        {"terminate family 7", Terminate(7), false, "7 is not an address family"},
        {"IPv4 address of five bytes", LongIPv4, false, "longer than four bytes"},
        {"port 0", NoPort, false, "no port 0"},
        {"terminate with an index", TerminateWithIndex, false, "carries interface fields"},
        {"solicit", Solicit(AF_INET6, 0), false, ""},
        {"solicit after a flush", Solicit(AF_INET, 1), false, ""},
        {"solicit flush 2", Solicit(AF_INET, 2), false, "2 is out of range"},
        {"solicit family 0", Solicit(0, 0), false, "0 is not an address family"},
        {"solicit with a port", SolicitWithPort, false, "carries connection fields"},
    };
}

TEST(HelperProtocol, DecodeAcceptsWellFormedRequestsAndNamesWhatIsWrongWithOthers) {
    for (const TCase& Case : Cases()) {
        const std::string Reason = Decoded(Case.Request, Case.Truncated);
        // Accepted requests are compared exactly, since every string contains the empty one and a
        // search for it would always succeed.
        if (*Case.Reason == '\0')
            EXPECT_EQ(Reason, "") << Case.Name;
        else
            EXPECT_NE(Reason.find(Case.Reason), std::string::npos) << Case.Name << ": " << Reason;
    }
}

TEST(HelperProtocol, DecodeRefusesMessagesOfAnotherSize) {
    const Helper::TRequest Request = Helper::MakeRequest(Helper::hkProbe);
    // One byte more than a request, so that the longest length tried below still lies inside the
    // array.
    uint8_t Longer[sizeof Request + 1] = {};
    // The front holds a valid probe, which leaves the length as the only thing wrong.
    std::memcpy(Longer, &Request, sizeof Request);
    Helper::TRequest Out;
    // Nothing at all, a fragment, one byte short and one byte over: the size must match exactly.
    for (const size_t Length : {size_t{0}, size_t{4}, sizeof Request - 1, sizeof Request + 1})
        EXPECT_NE(Helper::Decode(Longer, Length, false, Out).find("a request of"),
                  std::string::npos)
            << Length;
}

TEST(HelperProtocol, OrderOpensTapsOnceAndBeforeTheMode) {
    Helper::TOrder Order;
    // The mode request is well formed, so Decode would accept it; whether it may come now is for
    // TOrder to say.
    const auto Mode = Helper::MakeRequest(Helper::hkSetMode, 7, 3);
    const auto Open = Helper::MakeRequest(Helper::hkOpenTaps, 7);
    EXPECT_NE(Order.Check(Mode).find("the taps of interface 7 are not open"), std::string::npos);
    EXPECT_EQ(Order.Check(Open), "");
    // Check only asks and Done records. Without this call the taps would still count as not open,
    // and the mode request below would be refused again.
    Order.Done(Open);
    EXPECT_EQ(Order.Check(Mode), "");
    EXPECT_NE(Order.Check(Open).find("open already"), std::string::npos);
    // Open taps count for their own interface only: 7 is open, 8 is not.
    EXPECT_NE(Order.Check(Helper::MakeRequest(Helper::hkSetMode, 8, 3)), "");
}

TEST(HelperProtocol, OrderLimitsTheInterfacesOfOneSession) {
    Helper::TOrder Order;
    // Fills both limits to the last place. Every request up to and including MaxInterfaces must
    // pass, so the limit itself is still allowed.
    for (uint32_t Index = 1; Index <= Helper::MaxInterfaces; ++Index) {
        const auto Open = Helper::MakeRequest(Helper::hkOpenTaps, Index);
        const auto On = Helper::MakeRequest(Helper::hkPromiscuous, Index, 1);
        ASSERT_EQ(Order.Check(Open), "");
        ASSERT_EQ(Order.Check(On), "");
        Order.Done(Open);
        Order.Done(On);
    }
    // An index not used so far, so the refusals come from the full session and not from taps that
    // are open already.
    const uint32_t Next = Helper::MaxInterfaces + 1;
    EXPECT_NE(Order.Check(Helper::MakeRequest(Helper::hkOpenTaps, Next)), "");
    EXPECT_NE(Order.Check(Helper::MakeRequest(Helper::hkPromiscuous, Next, 1)), "");
    // Turning one off makes room again.
    Order.Done(Helper::MakeRequest(Helper::hkPromiscuous, 1, 0));
    // The same request that was refused two checks earlier now passes, as interface 1 has given up
    // its place.
    EXPECT_EQ(Order.Check(Helper::MakeRequest(Helper::hkPromiscuous, Next, 1)), "");
}

} // namespace
