#include "platform/Neighbours.h"

#include "platform/HelperClient.h"

#include <cstring>
#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <thread>

namespace Rtnl {

namespace {

// A neighbour on the link answers within milliseconds; polling this often
// costs one small request per step.
constexpr auto PollInterval = std::chrono::milliseconds(10);

size_t AddressSize(int Family) {
    return Family == AF_INET ? 4 : 16;
}

TNeighbourState MapState(uint16_t State) {
    if (State & (NUD_PERMANENT | NUD_NOARP))
        return nsPermanent;
    if (State & NUD_REACHABLE)
        return nsReachable;
    if (State & NUD_STALE)
        return nsStale;
    if (State & NUD_DELAY)
        return nsDelay;
    if (State & NUD_PROBE)
        return nsProbe;
    if (State & NUD_FAILED)
        return nsUnreachable;
    return nsIncomplete;
}

// The interface on whose link Addr is reached directly, or nothing for a
// local address, one behind a gateway, or one without a route.
std::optional<uint32_t> OnLinkInterface(Netlink::TSocket& Socket, int Family,
                                        const TAddressBytes& Addr) {
    rtmsg Header{};
    Header.rtm_family = static_cast<uint8_t>(Family);
    Header.rtm_dst_len = static_cast<uint8_t>(AddressSize(Family) * 8);
    Netlink::TRequest Request(RTM_GETROUTE, 0);
    Request.AddHeader(Header);
    Request.AddAttribute(RTA_DST, Addr.data(), AddressSize(Family));
    std::optional<uint32_t> Index;
    Socket.Execute(Request, [&](const nlmsghdr& Message) {
        const auto* Route = Netlink::FixedHeader<rtmsg>(Message);
        if (Message.nlmsg_type != RTM_NEWROUTE || !Route || Route->rtm_type != RTN_UNICAST)
            return;
        const Netlink::TAttributes Attributes(Message, sizeof *Route);
        if (Attributes.Has(RTA_OIF) && !Attributes.Has(RTA_GATEWAY))
            Index = Attributes.U32(RTA_OIF);
    });
    return Index;
}

Netlink::TRequest NeighbourRequest(uint16_t Type, uint16_t Flags, int Family, uint32_t Index,
                                   const TAddressBytes& Addr, uint8_t EntryFlags = 0) {
    ndmsg Header{};
    Header.ndm_family = static_cast<uint8_t>(Family);
    Header.ndm_ifindex = static_cast<int>(Index);
    Header.ndm_flags = EntryFlags;
    Netlink::TRequest Request(Type, Flags);
    Request.AddHeader(Header);
    Request.AddAttribute(NDA_DST, Addr.data(), AddressSize(Family));
    return Request;
}

std::optional<TNeighbour> ReadNeighbour(Netlink::TSocket& Socket, int Family, uint32_t Index,
                                        const TAddressBytes& Addr) {
    Netlink::TRequest Request = NeighbourRequest(RTM_GETNEIGH, 0, Family, Index, Addr);
    std::optional<TNeighbour> Result;
    Socket.Execute(Request, [&](const nlmsghdr& Message) {
        const auto* Entry = Netlink::FixedHeader<ndmsg>(Message);
        if (Message.nlmsg_type != RTM_NEWNEIGH || !Entry)
            return;
        TNeighbour Neighbour;
        Neighbour.State = MapState(Entry->ndm_state);
        // The kernel sends the address only while the entry holds a valid one.
        const Netlink::TAttributes Attributes(Message, sizeof *Entry);
        if (const uint8_t* HWAddr = Attributes.Data(NDA_LLADDR))
            Neighbour.HWAddr.assign(HWAddr, HWAddr + Attributes.Length(NDA_LLADDR));
        Result = std::move(Neighbour);
    });
    return Result;
}

// Through the privileged helper, which the caller may not be able to start;
// the resolution then reads the entry as it stands.
void Solicit(int Family, uint32_t Index, const TAddressBytes& Addr, bool Flush) {
    THelperClient Privileged;
    Helper::TRequest Request = Helper::MakeRequest(Helper::hkSolicit, Index, Flush ? 1 : 0);
    Request.Family = static_cast<uint32_t>(Family);
    std::memcpy(Request.LocalAddr, Addr.data(), AddressSize(Family));
    std::string Reason;
    Privileged.Call(Request, Reason);
}

} // namespace

// NTF_USE makes the kernel create the entry and solicit the address at once,
// as traffic to it would, but without sending the neighbour a datagram.
int SolicitNeighbour(Netlink::TSocket& Socket, int Family, uint32_t Index,
                     const TAddressBytes& Addr, bool Flush) {
    if (Flush) {
        Netlink::TRequest Delete = NeighbourRequest(RTM_DELNEIGH, 0, Family, Index, Addr);
        Socket.Execute(Delete);
    }
    Netlink::TRequest Use =
        NeighbourRequest(RTM_NEWNEIGH, NLM_F_CREATE | NLM_F_REPLACE, Family, Index, Addr, NTF_USE);
    return Socket.Execute(Use);
}

std::optional<TNeighbour> ResolveNeighbour(Netlink::TSocket& Socket, int Family,
                                           const TAddressBytes& Addr,
                                           std::chrono::milliseconds Timeout) {
    const auto Deadline = std::chrono::steady_clock::now() + Timeout;
    const std::optional<uint32_t> Index = OnLinkInterface(Socket, Family, Addr);
    if (!Index)
        return std::nullopt;
    std::optional<TNeighbour> Entry = ReadNeighbour(Socket, Family, *Index, Addr);
    if (Entry && (Entry->State == nsReachable || Entry->State == nsPermanent))
        return Entry;
    Solicit(Family, *Index, Addr, Entry.has_value());
    for (;;) {
        Entry = ReadNeighbour(Socket, Family, *Index, Addr);
        if (!Entry || Entry->State != nsIncomplete || std::chrono::steady_clock::now() >= Deadline)
            return Entry;
        std::this_thread::sleep_for(PollInterval);
    }
}

} // namespace Rtnl
