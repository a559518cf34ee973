/*
 * Turns IPv4, IPv6 and MAC addresses into text and back, compares them, and reads VLAN fields from
 * raw Ethernet frames. The IPv6 and MAC parsers zero their output first, build the result in a
 * local and copy it out once the whole text is accepted. StrToIn6Addr and StrToHWAddr drop the
 * success flag, so refused text reads as the zero address. In TIPAddr, Ver decides which union
 * member is read, so both must be set together.
 */
#include "common/IPUtil.h"

#include "common/Assert.h"

#include <arpa/inet.h>
#include <cctype>
#include <cstring>

// The two bytes are read in host order as they lie in storage: in network form 2001:: starts with
// 20 01, and Word(0) gives 0x0120 until Swap16 is applied.
uint16_t TIn6_addr::Word(int Index) const {
    LB_ASSERT(Index >= 0 && Index < 8);
    uint16_t Value;
    std::memcpy(&Value, Byte + 2 * Index, 2);
    return Value;
}

uint64_t TIn6_addr::Lo() const {
    uint64_t Value;
    std::memcpy(&Value, Byte, 8);
    return Value;
}

uint64_t TIn6_addr::Hi() const {
    uint64_t Value;
    std::memcpy(&Value, Byte + 8, 8);
    return Value;
}

void TIn6_addr::SetLo(uint64_t Value) {
    std::memcpy(Byte, &Value, 8);
}
void TIn6_addr::SetHi(uint64_t Value) {
    std::memcpy(Byte + 8, &Value, 8);
}

bool TIn6_addr::operator==(const TIn6_addr& Other) const {
    return std::memcmp(Byte, Other.Byte, sizeof Byte) == 0;
}

// Reversing all sixteen bytes turns the big-endian network form into one
// little-endian 128-bit number whose upper half lands in the last eight bytes.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "host form assumes a little-endian host");

// For ::1 the 1 moves from Byte[15] to Byte[0], so the result has Lo() 1 and Hi() 0.
TIn6_addr SwapIn6Addr(const TIn6_addr& Addr) {
    TIn6_addr Result;
    for (int I = 0; I < 16; ++I)
        Result.Byte[I] = Addr.Byte[15 - I];
    return Result;
}

TIPAddr TIPAddr::FromIPv4(uint32_t Addr) {
    TIPAddr Result;
    Result.Ver = atIPv4;
    Result.V4Addr = Addr;
    return Result;
}

TIPAddr TIPAddr::FromIPv6(const TIn6_addr& Addr) {
    TIPAddr Result;
    Result.Ver = atIPv6;
    Result.V6Addr = Addr;
    return Result;
}

// Zeroing through the larger union member also clears V4Addr, so a cleared address is IPv4
// 0.0.0.0.
void TIPAddr::Clear() {
    Ver = atIPv4;
    std::memset(V6Addr.Byte, 0, sizeof V6Addr.Byte);
}

bool TIPAddr::operator==(const TIPAddr& Other) const {
    if (Ver != Other.Ver)
        return false;
    return Ver == atIPv4 ? V4Addr == Other.V4Addr : V6Addr == Other.V6Addr;
}

std::string TIPAddr::ToString() const {
    return Ver == atIPv4 ? IPv4ToStr(V4Addr) : In6AddrToStr(V6Addr);
}

// V4Addr is in network order, so the byte at offset 3 is the last octet.
bool TIPAddr::IsBroadcast() const {
    return Ver == atIPv4 && reinterpret_cast<const uint8_t*>(&V4Addr)[3] == 255;
}

bool TIPAddr::InRange(const TIPAddr& Low, const TIPAddr& High) const {
    if (Ver != Low.Ver || Ver != High.Ver)
        return false;
    if (Ver == atIPv4) {
        const uint32_t Value = Swap32(V4Addr);
        return Swap32(Low.V4Addr) <= Value && Value <= Swap32(High.V4Addr);
    }
    const auto Key = [](const TIn6_addr& A) {
        const TIn6_addr H = SwapIn6Addr(A);
        // The cast comes before the shift because shifting a 64-bit value by 64 is undefined.
        return static_cast<unsigned __int128>(H.Hi()) << 64 | H.Lo();
    };
    const auto Value = Key(V6Addr);
    return Key(Low.V6Addr) <= Value && Value <= Key(High.V6Addr);
}

THWAddr::THWAddr(const uint8_t* Bytes) {
    std::memcpy(FValue, Bytes, sizeof FValue);
}

uint8_t THWAddr::operator[](int Index) const {
    LB_ASSERT(Index >= 0 && Index < 6);
    return FValue[Index];
}

void THWAddr::Set(int Index, uint8_t Value) {
    LB_ASSERT(Index >= 0 && Index < 6);
    FValue[Index] = Value;
}

bool THWAddr::operator==(const THWAddr& Other) const {
    return std::memcmp(FValue, Other.FValue, sizeof FValue) == 0;
}

std::string IPv4ToStr(uint32_t Addr) {
    char Text[INET_ADDRSTRLEN];
    in_addr In{};
    In.s_addr = Addr;
    inet_ntop(AF_INET, &In, Text, sizeof Text);
    return Text;
}

uint32_t StrToIPv4(std::string_view Text) {
    // inet_addr reads a C string; text that is not 7-bit ASCII or carries an
    // embedded NUL cannot be an address.
    for (const char C : Text)
        if (C == '\0' || static_cast<unsigned char>(C) > 0x7F)
            return INADDR_NONE;
    // The copy supplies the terminating zero that a string_view need not have. Short forms are
    // accepted, so "10.1" gives 10.0.0.1.
    return inet_addr(std::string(Text).c_str());
}

// Addr is overwritten on failure too, with whichever of the two refused values StrToIPv4 gave.
bool TryStrToIPv4(std::string_view Text, uint32_t& Addr) {
    Addr = StrToIPv4(Text);
    return Addr != INADDR_NONE && Addr != 0;
}

std::string In6AddrToStr(const TIn6_addr& Addr) {
    uint16_t Groups[8];
    for (int I = 0; I < 8; ++I)
        Groups[I] = static_cast<uint16_t>(Addr.Byte[2 * I] << 8 | Addr.Byte[2 * I + 1]);

    // Finds the longest run of zero groups. The strict comparison below keeps the first of two
    // equal runs, and a single zero group counts as a run.
    int RunStart = -1, RunLength = 0;
    for (int I = 0; I < 8;) {
        if (Groups[I] != 0) {
            ++I;
            continue;
        }
        int J = I;
        while (J < 8 && Groups[J] == 0)
            ++J;
        if (J - I > RunLength) {
            RunStart = I;
            RunLength = J - I;
        }
        I = J;
    }

    static const char Digits[] = "0123456789abcdef";
    std::string Text;
    for (int I = 0; I < 8;) {
        // The group before the run has already written its ':', so one more completes the "::"; a
        // run at the start must write both. 2001:db8::1 has its run at 2 with length 5, so the
        // loop resumes at group 7.
        if (I == RunStart) {
            Text += I == 0 ? "::" : ":";
            I += RunLength;
            continue;
        }
        bool Leading = true;
        for (int Shift = 12; Shift >= 0; Shift -= 4) {
            const int Nibble = Groups[I] >> Shift & 0xF;
            // The last digit is kept even when zero, so a zero group outside the run prints as "0"
            // while 0x0db8 prints as "db8".
            if (Leading && Nibble == 0 && Shift != 0)
                continue;
            Leading = false;
            Text += Digits[Nibble];
        }
        if (I != 7)
            Text += ':';
        ++I;
    }
    return Text;
}

namespace {

// One to four hexadecimal digits; longer groups cannot be a 16-bit value.
bool ParseHexGroup(std::string_view Item, uint16_t& Value) {
    // Refusing an empty item is what rejects a stray ':', since splitting "1:" leaves an empty
    // last group.
    if (Item.empty() || Item.size() > 4)
        return false;
    unsigned Result = 0;
    for (const char C : Item) {
        if (!std::isxdigit(static_cast<unsigned char>(C)))
            return false;
        const int Digit = std::isdigit(static_cast<unsigned char>(C))
                              ? C - '0'
                              : std::tolower(static_cast<unsigned char>(C)) - 'a' + 10;
        Result = Result << 4 | static_cast<unsigned>(Digit);
    }
    Value = static_cast<uint16_t>(Result);
    return true;
}

// The high byte goes first, whatever the host order: 0x2001 is stored as 20 01.
void StoreGroup(TIn6_addr& Addr, int Group, uint16_t Value) {
    Addr.Byte[2 * Group] = static_cast<uint8_t>(Value >> 8);
    Addr.Byte[2 * Group + 1] = static_cast<uint8_t>(Value);
}

} // namespace

namespace {

// Splits at ':' into hexadecimal groups; an empty text gives no groups.
bool ParseGroups(std::string_view Text, std::vector<uint16_t>& Groups) {
    // Either side of "::" may be empty, as in "::1" or "1::".
    if (Text.empty())
        return true;
    for (size_t Start = 0;;) {
        const size_t Colon = Text.find(':', Start);
        uint16_t Value;
        // Without a further colon the count is larger than the remaining text, and substr cuts it
        // to the end.
        if (!ParseHexGroup(Text.substr(Start, Colon - Start), Value))
            return false;
        Groups.push_back(Value);
        if (Colon == std::string_view::npos)
            return true;
        Start = Colon + 1;
    }
}

} // namespace

// Groups are filled from the front up to the "::" and from the back after it.
// Without "::" all eight groups must be written: "1:2:3" is a typing slip, not
// 1:2:3::, and a lone leading or trailing ':' is a group short. Refused too:
// more than one "::", a group of more than four digits, anything that is not
// hexadecimal.
bool TryStrToIn6Addr(std::string_view Text, TIn6_addr& Addr) {
    Addr = TIn6_addr{};
    if (Text.empty())
        return false;
    size_t Gap = Text.find("::");
    // Searching from Gap + 1 rather than Gap + 2 also catches the overlapping pair in ":::".
    if (Gap != std::string_view::npos && Text.find("::", Gap + 1) != std::string_view::npos)
        return false;
    // Head takes the groups before "::", or all of them without one, and Tail those after it.
    // Together they may number at most seven, so "::" always stands for at least one zero group.
    std::vector<uint16_t> Head, Tail;
    if (Gap == std::string_view::npos) {
        if (!ParseGroups(Text, Head) || Head.size() != 8)
            return false;
    } else if (!ParseGroups(Text.substr(0, Gap), Head) ||
               !ParseGroups(Text.substr(Gap + 2), Tail) || Head.size() + Tail.size() > 7) {
        return false;
    }
    TIn6_addr Result{};
    for (size_t I = 0; I < Head.size(); ++I)
        StoreGroup(Result, static_cast<int>(I), Head[I]);
    // Tail is aligned to the end: in 2001:db8::1 its only group goes to 8 - 1 + 0 = 7, and groups
    // 2 to 6 keep the zeros of Result.
    for (size_t I = 0; I < Tail.size(); ++I)
        StoreGroup(Result, static_cast<int>(8 - Tail.size() + I), Tail[I]);
    Addr = Result;
    return true;
}

bool IsIn6AddrText(std::string_view Text) {
    TIn6_addr Addr;
    return TryStrToIn6Addr(Text, Addr);
}

TIn6_addr StrToIn6Addr(std::string_view Text) {
    TIn6_addr Addr;
    TryStrToIn6Addr(Text, Addr);
    return Addr;
}

std::string HWAddrToStr(const THWAddr& Addr) {
    static const char Digits[] = "0123456789ABCDEF";
    std::string Text;
    for (int I = 0; I < 6; ++I) {
        Text += Digits[Addr[I] >> 4];
        Text += Digits[Addr[I] & 0xF];
    }
    return Text;
}

bool TryStrToHWAddr(std::string_view Text, THWAddr& Addr) {
    Addr = ZeroHWAddr;
    std::string Digits;
    // Separators are dropped wherever they stand, so "00-1A-2B-3C-4D-5E" and "001A2B3C4D5E" read
    // alike.
    for (const char C : Text)
        if (C != '-' && C != ':')
            Digits += C;
    // Exactly twelve characters must remain, which gives every byte below its full pair;
    // ParseHexGroup then refuses anything that is not a hexadecimal digit.
    if (Digits.size() != 12)
        return false;
    THWAddr Result;
    for (int I = 0; I < 6; ++I) {
        uint16_t Value;
        if (!ParseHexGroup(std::string_view(Digits).substr(2 * I, 2), Value))
            return false;
        Result.Set(I, static_cast<uint8_t>(Value));
    }
    Addr = Result;
    return true;
}

THWAddr StrToHWAddr(std::string_view Text) {
    THWAddr Addr;
    TryStrToHWAddr(Text, Addr);
    return Addr;
}

// The first byte becomes the most significant of the 48 bits used: 00:00:00:00:01:02 gives 0x0102,
// or 258.
uint64_t HWAddrToUInt64(const THWAddr& Addr) {
    uint64_t Value = 0;
    for (int I = 0; I < 6; ++I)
        Value = Value << 8 | Addr[I];
    return Value;
}

bool IsVlanTagged(const uint8_t* Frame, size_t Length) {
    return Length >= 14 && Frame[12] == 0x81 && Frame[13] == 0x00;
}

// The tag itself is not checked, so call IsVlanTagged first; on an untagged frame these bytes are
// payload. The mask drops the upper four bits: 20 64 gives 0x2064, then 0x064, VLAN 100.
uint16_t VlanId(const uint8_t* Frame, size_t Length) {
    if (Length < 16)
        return 0;
    return static_cast<uint16_t>((Frame[14] << 8 | Frame[15]) & 0x0FFF);
}

bool TIPAddrList::Contains(const TIPAddr& Addr) const {
    for (const TIPAddr& Item : *this)
        if (Item == Addr)
            return true;
    return false;
}
