#include "platform/PacketDriver.h"

// No backend on Linux has dial-up pseudo-adapters.
bool TPacketDriver::IsNdiswanIp(const char*) const {
    return false;
}

bool TPacketDriver::IsNdiswanIpv6(const char*) const {
    return false;
}

bool TPacketDriver::IsNdiswanBh(const char*) const {
    return false;
}
