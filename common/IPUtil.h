#pragma once
// Address toolkit: IPv4, IPv6 and MAC address records, their text forms,
// ordering and range tests, two helpers on Ethernet headers, and the host's
// own addresses, adapters and neighbour table. Text functions never throw;
// they report failure through their result. Nothing here holds state, so it
// may be used from any thread; the lists have no lock of their own.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum TAddrType : uint8_t { atIPv4 = 0, atIPv6 = 1 };

// 16 bytes of IPv6. In network form the bytes are in transmission order. In
// host form the address is one unsigned 128-bit number: Hi (the last eight
// bytes of storage) holds the upper 64 bits, Lo (the first eight) the lower.
struct TIn6_addr {
    uint8_t Byte[16];

    uint16_t Word(int Index) const;
    uint64_t Lo() const;
    uint64_t Hi() const;
    void SetLo(uint64_t Value);
    void SetHi(uint64_t Value);

    bool operator==(const TIn6_addr& Other) const;
};
static_assert(sizeof(TIn6_addr) == 16);

// Converts between network and host form; its own inverse.
TIn6_addr SwapIn6Addr(const TIn6_addr& Addr);

struct TIPAddr {
    TAddrType Ver;
    union {
        uint32_t V4Addr;  // network byte order
        TIn6_addr V6Addr; // network form
    };

    TIPAddr() { Clear(); }
    static TIPAddr FromIPv4(uint32_t Addr);
    static TIPAddr FromIPv6(const TIn6_addr& Addr);

    void Clear();
    bool operator==(const TIPAddr& Other) const;
    std::string ToString() const;
    // The last octet of an IPv4 address is 255, whatever the subnet.
    bool IsBroadcast() const;
    // Low <= this <= High, all three of one family; false otherwise.
    bool InRange(const TIPAddr& Low, const TIPAddr& High) const;
};

class THWAddr {
public:
    THWAddr() = default;
    explicit THWAddr(const uint8_t* Bytes);

    uint8_t operator[](int Index) const;
    void Set(int Index, uint8_t Value);
    const uint8_t* Data() const { return FValue; }
    bool operator==(const THWAddr& Other) const;

private:
    uint8_t FValue[6] = {};
};

// The absence of a MAC address.
inline const THWAddr ZeroHWAddr{};

// 16- and 32-bit swaps between host and network order (the host is
// little-endian).
inline uint16_t Swap16(uint16_t Value) {
    return __builtin_bswap16(Value);
}
inline uint32_t Swap32(uint32_t Value) {
    return __builtin_bswap32(Value);
}

std::string IPv4ToStr(uint32_t Addr);
// Classic inet_addr reading: one to four parts, decimal, octal or hex.
// Invalid text gives 255.255.255.255.
uint32_t StrToIPv4(std::string_view Text);
// StrToIPv4, refusing 0.0.0.0 and 255.255.255.255.
bool TryStrToIPv4(std::string_view Text, uint32_t& Addr);

std::string In6AddrToStr(const TIn6_addr& Addr);
bool TryStrToIn6Addr(std::string_view Text, TIn6_addr& Addr);
bool IsIn6AddrText(std::string_view Text);
TIn6_addr StrToIn6Addr(std::string_view Text);

std::string HWAddrToStr(const THWAddr& Addr);
bool TryStrToHWAddr(std::string_view Text, THWAddr& Addr);
THWAddr StrToHWAddr(std::string_view Text);
uint64_t HWAddrToUInt64(const THWAddr& Addr);

// Ethernet header helpers; a frame too short for the field reads as untagged
// or VLAN 0.
bool IsVlanTagged(const uint8_t* Frame, size_t Length);
uint16_t VlanId(const uint8_t* Frame, size_t Length);

class TIPAddrList : public std::vector<TIPAddr> {
public:
    // Replaces the contents with the unicast addresses of every local
    // interface, IPv4 first; a family that cannot be read adds nothing.
    void GetLocal(bool GetIPv4, bool GetIPv6);
    bool Contains(const TIPAddr& Addr) const;
};

struct TAdapterConfigItem {
    std::string Name;
    THWAddr HWAddr;
    uint32_t Index = 0;
    std::vector<uint32_t> IPv4AddrList;
    std::vector<uint32_t> IPv4MaskList;
    std::vector<TIn6_addr> IPv6AddrList;
    std::vector<uint32_t> IPv6ZoneList;
    TIPAddrList GatewayList;
};

class TAdapterConfigList {
public:
    TAdapterConfigList() { Refresh(); }

    // Re-reads the adapters with a hardware address, their addresses and
    // default gateways. System errors leave the list as far as it was filled.
    void Refresh();

    size_t Count() const { return FItems.size(); }
    const TAdapterConfigItem& operator[](size_t Index) const { return *FItems[Index]; }
    TAdapterConfigItem& FindOrAdd(uint32_t Index);
    // Position of the adapter holding the address, or -1.
    int IndexOf(const TIPAddr& Addr) const;
    bool Contains(const TIPAddr& Addr) const { return IndexOf(Addr) >= 0; }

private:
    std::vector<std::unique_ptr<TAdapterConfigItem>> FItems;
};

// Resolves an IP address to a MAC address through the neighbour table,
// triggering a resolution when no entry exists yet.
bool ResolveHWAddr(const TIPAddr& Addr, THWAddr& HWAddr);
