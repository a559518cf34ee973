/*
 * Swaps in each new address list as a whole under the lock and answers lookups from it, with the
 * copying done before the lock is taken.
 */
#include "rules/LocalAddresses.h"

void TLocalAddresses::Refresh() {
    TIPAddrList Fresh;
    Fresh.GetLocal(true, true);
    Assign(Fresh);
}

void TLocalAddresses::Assign(const TIPAddrList& Addresses) {
    TIPAddrList Copy = Addresses;
    std::lock_guard Lock(FLocalAddressLock);
    // The old addresses leave in Copy and are freed after the lock, since Lock is destroyed first.
    FAddresses.swap(Copy);
}

bool TLocalAddresses::Contains(const TIPAddr& Addr) const {
    std::lock_guard Lock(FLocalAddressLock);
    return FAddresses.Contains(Addr);
}

TIPAddrList TLocalAddresses::Snapshot() const {
    std::lock_guard Lock(FLocalAddressLock);
    return FAddresses;
}
