#include "platform/TapDevice.h"

#include "platform/VirtioHeader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/if_tun.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <system_error>

namespace {

// Deep enough for a burst at line rate while the reader is descheduled.
constexpr int TransmitQueueLength = 10000;

[[noreturn]] void Fail(const std::string& What) {
    throw std::system_error(errno, std::system_category(), What);
}

ifreq Request(const std::string& Name) {
    ifreq Result{};
    std::strncpy(Result.ifr_name, Name.c_str(), IFNAMSIZ - 1);
    return Result;
}

// Without IPv6 the host sends no router solicitations or neighbour
// discovery on the tap. A kernel without IPv6 has nothing to switch off.
void DisableIpv6(const std::string& Name) {
    std::ofstream Setting("/proc/sys/net/ipv6/conf/" + Name + "/disable_ipv6");
    if (Setting)
        Setting << "1\n";
}

void Configure(const std::string& Name, int Mtu) {
    const TUniqueFd Control(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!Control.Valid())
        Fail("opening a socket to configure " + Name);
    ifreq Flags = Request(Name);
    if (ioctl(Control.Get(), SIOCGIFFLAGS, &Flags) < 0)
        Fail("reading the flags of " + Name);
    Flags.ifr_flags |= IFF_NOARP;
    if (ioctl(Control.Get(), SIOCSIFFLAGS, &Flags) < 0)
        Fail("turning off ARP on " + Name);
    ifreq MtuRequest = Request(Name);
    MtuRequest.ifr_mtu = Mtu;
    if (ioctl(Control.Get(), SIOCSIFMTU, &MtuRequest) < 0)
        Fail("setting the MTU of " + Name);
    ifreq Queue = Request(Name);
    Queue.ifr_qlen = TransmitQueueLength;
    if (ioctl(Control.Get(), SIOCSIFTXQLEN, &Queue) < 0)
        Fail("setting the transmit queue of " + Name);
}

// TCP super-frames of both families, with or without ECN, and checksums left
// to fill in; other offloaded frames the kernel still cuts before the tap.
void SetOffloads(int Fd, const std::string& Name) {
    int HeaderSize = sizeof(TVirtioHeader);
    if (ioctl(Fd, TUNSETVNETHDRSZ, &HeaderSize) < 0)
        Fail("setting the virtio header size of " + Name);
    const unsigned Offloads = TUN_F_CSUM | TUN_F_TSO4 | TUN_F_TSO6 | TUN_F_TSO_ECN;
    if (ioctl(Fd, TUNSETOFFLOAD, Offloads) < 0)
        Fail("setting the offloads of " + Name);
}

} // namespace

TTapDevice::TTapDevice(const std::string& Name, int Mtu, bool Offloads) : FName(Name) {
    FFd.Reset(open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (!FFd.Valid())
        Fail("opening /dev/net/tun");
    ifreq Create = Request(Name);
    Create.ifr_flags = static_cast<short>(IFF_TAP | IFF_NO_PI | (Offloads ? IFF_VNET_HDR : 0));
    if (ioctl(FFd.Get(), TUNSETIFF, &Create) < 0)
        Fail("creating tap " + Name);
    if (Offloads)
        SetOffloads(FFd.Get(), Name);
    FName = Create.ifr_name;
    FIndex = static_cast<int>(if_nametoindex(FName.c_str()));
    if (FIndex == 0)
        Fail("finding the index of " + FName);
    DisableIpv6(FName);
    Configure(FName, Mtu);
}

bool TTapDevice::Up() {
    const TUniqueFd Control(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ifreq Flags = Request(FName);
    if (!Control.Valid() || ioctl(Control.Get(), SIOCGIFFLAGS, &Flags) < 0)
        return false;
    Flags.ifr_flags |= IFF_UP;
    return ioctl(Control.Get(), SIOCSIFFLAGS, &Flags) == 0;
}
