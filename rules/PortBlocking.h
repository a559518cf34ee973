#pragma once
// Blocked ports: a list typed as "135-139, u161, t445" becomes a set of
// (port, protocols) entries, and TCP or UDP frames whose source or destination
// port is listed for their protocol are dropped. Ranges are expanded when the
// text is parsed, so the per-frame test is one or two table lookups.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

enum TPortProtocol : uint8_t { ppTcp = 0, ppUdp = 1 };

// Bit 0 TCP, bit 1 UDP.
using TPortProtoSet = uint8_t;
constexpr TPortProtoSet PortProtoBit(TPortProtocol Protocol) {
    return static_cast<TPortProtoSet>(1u << Protocol);
}

class TPortBlocking {
public:
    // Port number to the protocols it is blocked for; an empty set means the
    // port is not listed. Indexed directly: a full 0-65535 list costs the same
    // to look up as one port.
    class TPortList {
    public:
        TPortProtoSet Find(uint16_t Port) const { return FTable[Port]; }
        void Merge(uint16_t Port, TPortProtoSet Protocols);
        void Clear();
        size_t Count() const { return FCount; }
        bool Empty() const { return FCount == 0; }

    private:
        std::array<TPortProtoSet, 65536> FTable{};
        size_t FCount = 0;
    };

    bool Enabled = false;
    TPortList Ports;

    // Replaces the list by the ports of Text: comma-separated ports (0 to
    // 65535) and ranges, each optionally led by t or u. Raises
    // EArgumentException with a sentence naming the faulty entry; the entries
    // before it stay in the list.
    void SetPortList(const std::string& Text);
    bool IsBlocked(const uint8_t* Frame, size_t Length) const;
};

// Parses Text into a throw-away list so that a bad text raises before the
// list in use is touched.
void ValidatePortList(const std::string& Text);
