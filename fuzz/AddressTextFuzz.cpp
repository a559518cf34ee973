// The address text forms, both ways. The first byte of the input picks the
// family, the rest is the text; the same bytes are also taken as a binary
// address. Every text a reader accepts is written back in the canonical form
// and read again to the same address; every address written reads back. IPv6
// is also held against the C library's inet_pton: a text it accepts (without
// an embedded IPv4 part, which the program does not read) must give the same
// address here, and the program's own output must be valid for it.
#include "common/IPUtil.h"
#include "fuzz/FuzzCheck.h"
#include "fuzz/FuzzInput.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstring>
#include <string>

namespace {

void CheckIPv4(const std::string& Text, std::string_view Raw) {
    const uint32_t Addr = StrToIPv4(Text);
    if (Addr != INADDR_NONE)
        FUZZ_CHECK(StrToIPv4(IPv4ToStr(Addr)) == Addr);
    uint32_t Tried;
    FUZZ_CHECK(TryStrToIPv4(Text, Tried) == (Addr != INADDR_NONE && Addr != 0));
    if (Raw.size() >= 4) {
        uint32_t Binary;
        std::memcpy(&Binary, Raw.data(), 4);
        FUZZ_CHECK(StrToIPv4(IPv4ToStr(Binary)) == Binary);
    }
}

void CheckWritten(const TIn6_addr& Addr) {
    const std::string Text = In6AddrToStr(Addr);
    FUZZ_CHECK(Text.size() >= 2 && Text.size() <= 39);
    for (const char C : Text)
        FUZZ_CHECK(C == ':' || std::isdigit(static_cast<unsigned char>(C)) ||
                   (C >= 'a' && C <= 'f'));
    TIn6_addr Back;
    FUZZ_CHECK(TryStrToIn6Addr(Text, Back) && Back == Addr);
    in6_addr System;
    FUZZ_CHECK(inet_pton(AF_INET6, Text.c_str(), &System) == 1);
    FUZZ_CHECK(std::memcmp(&System, Addr.Byte, 16) == 0);
}

void CheckIPv6(const std::string& Text, std::string_view Raw) {
    TIn6_addr Addr;
    const bool Accepted = TryStrToIn6Addr(Text, Addr);
    FUZZ_CHECK(Accepted || Addr == TIn6_addr{});
    FUZZ_CHECK(IsIn6AddrText(Text) == Accepted);
    FUZZ_CHECK(StrToIn6Addr(Text) == Addr);
    if (Accepted)
        CheckWritten(Addr);
    in6_addr System;
    if (Text.find('.') == std::string::npos && Text.find('\0') == std::string::npos &&
        inet_pton(AF_INET6, Text.c_str(), &System) == 1) {
        FUZZ_CHECK(Accepted);
        FUZZ_CHECK(std::memcmp(&System, Addr.Byte, 16) == 0);
    }
    if (Raw.size() >= 16) {
        TIn6_addr Binary;
        std::memcpy(Binary.Byte, Raw.data(), 16);
        CheckWritten(Binary);
        FUZZ_CHECK(SwapIn6Addr(SwapIn6Addr(Binary)) == Binary);
    }
}

void CheckMac(const std::string& Text, std::string_view Raw) {
    THWAddr Addr;
    const bool Accepted = TryStrToHWAddr(Text, Addr);
    FUZZ_CHECK(Accepted || Addr == ZeroHWAddr);
    FUZZ_CHECK(StrToHWAddr(Text) == Addr);
    if (Accepted) {
        const std::string Written = HWAddrToStr(Addr);
        THWAddr Back;
        FUZZ_CHECK(TryStrToHWAddr(Written, Back) && Back == Addr);
    }
    if (Raw.size() >= 6) {
        const THWAddr Binary(reinterpret_cast<const uint8_t*>(Raw.data()));
        const std::string Written = HWAddrToStr(Binary);
        FUZZ_CHECK(Written.size() == 12);
        for (const char C : Written)
            FUZZ_CHECK(std::isdigit(static_cast<unsigned char>(C)) || (C >= 'A' && C <= 'F'));
        FUZZ_CHECK(StrToHWAddr(Written) == Binary);
        FUZZ_CHECK(HWAddrToUInt64(Binary) >> 48 == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TFuzzInput Input(Data, Size);
    const uint8_t Family = Input.Byte() % 3;
    const std::string_view Raw = Input.Rest();
    const std::string Text(Raw);
    switch (Family) {
    case 0:
        CheckIPv4(Text, Raw);
        break;
    case 1:
        CheckIPv6(Text, Raw);
        break;
    default:
        CheckMac(Text, Raw);
        break;
    }
    return 0;
}
