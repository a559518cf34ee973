#pragma once
// A tap device that exists as long as this object: Ethernet frames written to
// its descriptor enter the kernel as if the tap had received them, frames the
// kernel sends on the tap are read from it. A plain tap gets frames the kernel
// cut to the MTU with complete checksums. A tap with offloads puts a virtio
// header (struct virtio_net_hdr) before every frame both ways, and the kernel
// hands it TCP super-frames and checksums left to fill in (SuperFrames.h).
#include "platform/UniqueFd.h"

#include <string>

class TTapDevice {
public:
    TTapDevice() = default;
    // Creates the tap, non-blocking, with IPv6 off and no ARP so the host
    // never speaks on it, the given MTU and a long transmit queue, and leaves
    // it down. Throws std::system_error naming the step that failed.
    TTapDevice(const std::string& Name, int Mtu, bool Offloads = false);

    // Brings the tap up; false with errno set on failure.
    bool Up();

    int Fd() const { return FFd.Get(); }
    int Index() const { return FIndex; }
    const std::string& Name() const { return FName; }

private:
    TUniqueFd FFd;
    int FIndex = 0;
    std::string FName;
};
