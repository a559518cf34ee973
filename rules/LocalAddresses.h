#pragma once
// The host's own IP addresses as the engine sees them, refreshed now and then
// from a timer thread while packet threads test frames against them. The list
// has its own lock, taken after the settings lock when both are held.
#include "common/IPUtil.h"

#include <mutex>

class TLocalAddresses {
public:
    // Reads the host's addresses of both families and swaps them in.
    void Refresh();
    void Assign(const TIPAddrList& Addresses);
    bool Contains(const TIPAddr& Addr) const;
    TIPAddrList Snapshot() const;

private:
    mutable std::mutex FLocalAddressLock;
    TIPAddrList FAddresses;
};
