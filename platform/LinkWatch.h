#pragma once
// Tells when network interfaces come or go: a routing netlink socket that
// hears the kernel announce links added, changed or removed (RTM_NEWLINK,
// RTM_DELLINK) in the network namespace it was opened in. The owner watches
// Handle() for reading in its own event loop and then calls TakeChanges,
// which never blocks. Nothing here throws: a watch that cannot be opened
// never reports a change.
#include "platform/UniqueFd.h"

class TLinkWatch {
public:
    TLinkWatch();

    bool IsOpen() const { return FHandle.Valid(); }
    // Readable when announcements wait; -1 when the watch is not open.
    int Handle() const { return FHandle.Get(); }

    // Reads every announcement waiting. True when a link was announced, or
    // when announcements were lost because they came faster than they were
    // read: either way the list of links is worth reading again.
    bool TakeChanges();

private:
    TUniqueFd FHandle;
};
