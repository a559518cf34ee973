#pragma once
// The traffic filter: which frames a simulation acts on, by protocol, VLAN,
// and per side an address criterion and a port criterion. Matching reads the
// frame as it came from the wire and never trusts its length: a frame too
// short for a field that a test needs does not match. So does an endpoint
// whose port list does not fit its port kind, which only a hand-edited
// profile can produce.
#include "common/IPUtil.h"
#include "rules/TrafficDirection.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class TGroupList;
class TLocalAddresses;

enum TFilterScope : uint8_t { fsEverything = 0, fsMatching = 1, fsNotMatching = 2 };

enum TFilterProtocol : uint8_t {
    fpAny = 0,
    fpIPv4TCP = 1,
    fpIPv4UDP = 2,
    fpIPv4TCPUDP = 3,
    fpIPv4AHESP = 4,
    fpIPv4GRE = 5,
    fpIPv4ICMP = 6,
    fpIPv4Any = 7,
    fpIPv6TCP = 8,
    fpIPv6UDP = 9,
    fpIPv6TCPUDP = 10,
    fpIPv6AHESP = 11,
    fpIPv6GRE = 12,
    fpIPv6ICMP = 13,
    fpIPv6Any = 14,
    fpPPPoE = 15,
    fpARP = 16,
};

enum TAddrKind : uint8_t {
    akLocalHost = 0,
    akSingleIP = 1,
    akIPRange = 2,
    akAnyIP = 3,
    akMAC = 4,
    akGroup = 5,
};

enum TPortKind : uint8_t { pkAny = 0, pkSingle = 1, pkRange = 2, pkList = 3 };

bool IsIPv4Protocol(TFilterProtocol Protocol);
bool IsIPv6Protocol(TFilterProtocol Protocol);
bool IsPortProtocol(TFilterProtocol Protocol);

struct TFilterEndpoint {
    TIPAddr Addr;
    TIPAddr AddrTo;
    TAddrKind AddrKind = akAnyIP;
    THWAddr MacAddr;
    int32_t GroupIndex = -1;
    std::vector<uint16_t> Ports;
    TPortKind PortKind = pkAny;
};

struct TTrafficFilter {
    TFilterScope Scope = fsEverything;
    TFilterProtocol Protocol = fpAny;
    uint16_t VlanId = 0;
    TFilterEndpoint Source;
    TFilterEndpoint Destination;
};

// Everything but VlanId back to the defaults; the port lists are emptied in
// place so their storage stays with the filter.
void ResetFilter(TTrafficFilter& Filter);

// What a match reads besides the filter and the frame.
struct TFilterContext {
    const TGroupList& Groups;
    const TLocalAddresses& LocalAddresses;
};

// Whether a frame matches, forward and, when Direction is tdBoth, with the
// roles of the two sides swapped. The caller holds the settings lock.
bool MatchesFilter(const TTrafficFilter& Filter, const TFilterContext& Context,
                   const uint8_t* Frame, size_t Length, TTrafficDirection Direction);

// Broadcast-looking IPv4 addresses count as the host's own.
bool IsLocalAddress(const TLocalAddresses& LocalAddresses, const TIPAddr& Addr);
bool GroupContains(const TGroupList& Groups, int32_t GroupIndex, const TIPAddr& Addr);
