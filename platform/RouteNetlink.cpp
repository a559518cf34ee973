/*
 * Lists the host's links, addresses and default gateways from rtnetlink dumps, and deletes a link
 * by index. Each listing fills in a fixed header and hands it to one shared collector together
 * with a parser, which checks every message, skips those that do not fit and appends the rest to
 * the result. The parsers check family and type themselves instead of relying on the kernel to
 * filter the dump. Listings report no error: a failed dump gives an empty list, just as an empty
 * table does.
 */
#include "platform/RouteNetlink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/if.h>
#include <linux/if_addr.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

namespace Rtnl {

namespace {

// Runs one dump and lets Parse append to Result for each message. Result is cleared before every
// attempt, so a dump read again after being torn leaves no duplicates.
template <class TItem, class THeader, class TParse>
std::vector<TItem> Collect(Netlink::TSocket& Socket, uint16_t Type, const THeader& Header,
                           TParse Parse) {
    std::vector<TItem> Result;
    Netlink::TRequest Request(Type, 0);
    Request.AddHeader(Header);
    const int Error = Socket.DumpWhole(
        Request, [&](const nlmsghdr& Message) { Parse(Message, Result); }, [&] { Result.clear(); });
    // A dump that failed midway has already added entries; they are dropped so that callers never
    // take a partial table for a whole one.
    if (Error != 0)
        Result.clear();
    return Result;
}

// Accepts only the exact size for the family, 4 bytes for AF_INET and 16 otherwise. On false, Addr
// is left unchanged; for IPv4 only its first 4 bytes are written.
bool CopyAddress(const uint8_t* Data, size_t Length, int Family, TAddressBytes& Addr) {
    const size_t Size = Family == AF_INET ? 4 : 16;
    if (!Data || Length != Size)
        return false;
    std::memcpy(Addr.data(), Data, Size);
    return true;
}

std::string LinkKind(const Netlink::TAttributes& Attributes) {
    if (!Attributes.Has(IFLA_LINKINFO))
        return {};
    // The kind sits one level down, in attributes nested inside IFLA_LINKINFO, so that value is
    // parsed as a table of its own. A link without it gets an empty kind.
    const Netlink::TAttributes Info(Attributes.Data(IFLA_LINKINFO),
                                    Attributes.Length(IFLA_LINKINFO));
    return Info.String(IFLA_INFO_KIND);
}

void ParseLink(const nlmsghdr& Message, std::vector<TLink>& Links) {
    const auto* Info = Netlink::FixedHeader<ifinfomsg>(Message);
    if (Message.nlmsg_type != RTM_NEWLINK || !Info)
        return;
    const Netlink::TAttributes Attributes(Message, sizeof *Info);
    TLink Link;
    Link.Index = static_cast<uint32_t>(Info->ifi_index);
    Link.Name = Attributes.String(IFLA_IFNAME);
    Link.Type = Info->ifi_type;
    Link.Flags = Info->ifi_flags;
    Link.Mtu = Attributes.U32(IFLA_MTU);
    Link.Alias = Attributes.String(IFLA_IFALIAS);
    Link.Kind = LinkKind(Attributes);
    if (const uint8_t* Address = Attributes.Data(IFLA_ADDRESS))
        Link.HWAddr.assign(Address, Address + Attributes.Length(IFLA_ADDRESS));
    Link.Loopback = Info->ifi_flags & IFF_LOOPBACK;
    // Some drivers never report an operational state, loopback among them; for these the
    // administrative IFF_UP flag decides. A link that is set up but reports IF_OPER_DOWN, as with
    // an unplugged cable, counts as not up.
    const uint8_t OperState = Attributes.U8(IFLA_OPERSTATE, IF_OPER_UNKNOWN);
    Link.Up =
        OperState == IF_OPER_UP || (OperState == IF_OPER_UNKNOWN && (Info->ifi_flags & IFF_UP));
    Links.push_back(std::move(Link));
}

void ParseAddress(const nlmsghdr& Message, int Family, std::vector<TAddress>& Addresses) {
    const auto* Info = Netlink::FixedHeader<ifaddrmsg>(Message);
    if (Message.nlmsg_type != RTM_NEWADDR || !Info || Info->ifa_family != Family)
        return;
    const Netlink::TAttributes Attributes(Message, sizeof *Info);
    // On a point-to-point link IFA_ADDRESS is the peer; IFA_LOCAL is ours.
    const uint16_t Own = Attributes.Has(IFA_LOCAL) ? IFA_LOCAL : IFA_ADDRESS;
    TAddress Address;
    // An entry with no address, or one of the wrong length, is left out rather than listed with a
    // blank address.
    if (!CopyAddress(Attributes.Data(Own), Attributes.Length(Own), Family, Address.Addr))
        return;
    Address.Index = Info->ifa_index;
    Address.PrefixLength = Info->ifa_prefixlen;
    Address.LinkScope = Info->ifa_scope == RT_SCOPE_LINK;
    Addresses.push_back(Address);
}

// Adds nothing when the route has no gateway of this family, as with a default route that goes
// straight out of an interface.
void AddGateway(const Netlink::TAttributes& Attributes, uint32_t Index, int Family,
                std::vector<TGateway>& Gateways) {
    TGateway Gateway;
    Gateway.Index = Index;
    if (CopyAddress(Attributes.Data(RTA_GATEWAY), Attributes.Length(RTA_GATEWAY), Family,
                    Gateway.Addr))
        Gateways.push_back(Gateway);
}

// Each next hop of a multipath route carries its own interface and gateway.
void AddMultipathGateways(const uint8_t* Data, size_t Length, int Family,
                          std::vector<TGateway>& Gateways) {
    while (Length >= sizeof(rtnexthop)) {
        rtnexthop Hop;
        std::memcpy(&Hop, Data, sizeof Hop);
        // A length smaller than the hop header would wrap the subtraction below, and one beyond
        // the rest would read past the end; the hops already added stay.
        if (Hop.rtnh_len < sizeof Hop || Hop.rtnh_len > Length)
            return;
        // The hop's length covers its 8-byte header and its attributes: a hop of 16 leaves 8
        // bytes, just enough for one IPv4 gateway attribute.
        const Netlink::TAttributes Attributes(Data + RTNH_LENGTH(0), Hop.rtnh_len - RTNH_LENGTH(0));
        AddGateway(Attributes, static_cast<uint32_t>(Hop.rtnh_ifindex), Family, Gateways);
        const size_t Step = std::min<size_t>(RTNH_ALIGN(Hop.rtnh_len), Length);
        Data += Step;
        Length -= Step;
    }
}

void ParseDefaultRoute(const nlmsghdr& Message, int Family, std::vector<TGateway>& Gateways) {
    const auto* Info = Netlink::FixedHeader<rtmsg>(Message);
    // A destination length of 0 marks a default route. Requiring RTN_UNICAST leaves out defaults
    // that only reject or drop traffic.
    if (Message.nlmsg_type != RTM_NEWROUTE || !Info || Info->rtm_family != Family ||
        Info->rtm_dst_len != 0 || Info->rtm_type != RTN_UNICAST)
        return;
    const Netlink::TAttributes Attributes(Message, sizeof *Info);
    // RTA_TABLE holds the full 32-bit table number, while the header field has only 8 bits and
    // serves as the fallback. Default routes in other tables, such as those for policy routing,
    // are ignored.
    if (Attributes.U32(RTA_TABLE, Info->rtm_table) != RT_TABLE_MAIN)
        return;
    // A multipath route keeps interface and gateway in its hops, so one route may add several
    // gateways.
    if (Attributes.Has(RTA_MULTIPATH))
        AddMultipathGateways(Attributes.Data(RTA_MULTIPATH), Attributes.Length(RTA_MULTIPATH),
                             Family, Gateways);
    else
        AddGateway(Attributes, Attributes.U32(RTA_OIF), Family, Gateways);
}

} // namespace

std::vector<TLink> ListLinks(Netlink::TSocket& Socket) {
    ifinfomsg Header{};
    Header.ifi_family = AF_UNSPEC;
    // The header is otherwise zero and names no interface, which asks for all links.
    std::vector<TLink> Links = Collect<TLink>(Socket, RTM_GETLINK, Header, ParseLink);
    // Older kernels dump links in hash-bucket order, not by index.
    std::sort(Links.begin(), Links.end(),
              [](const TLink& A, const TLink& B) { return A.Index < B.Index; });
    return Links;
}

std::vector<TAddress> ListAddresses(Netlink::TSocket& Socket, int Family) {
    ifaddrmsg Header{};
    Header.ifa_family = static_cast<uint8_t>(Family);
    return Collect<TAddress>(Socket, RTM_GETADDR, Header,
                             [Family](const nlmsghdr& Message, std::vector<TAddress>& Result) {
                                 ParseAddress(Message, Family, Result);
                             });
}

std::vector<TGateway> ListDefaultGateways(Netlink::TSocket& Socket, int Family) {
    rtmsg Header{};
    Header.rtm_family = static_cast<uint8_t>(Family);
    return Collect<TGateway>(Socket, RTM_GETROUTE, Header,
                             [Family](const nlmsghdr& Message, std::vector<TGateway>& Result) {
                                 ParseDefaultRoute(Message, Family, Result);
                             });
}

// Unlike the listings, this changes the host and reports the outcome: 0 once the kernel has
// acknowledged the deletion, otherwise an errno, such as EPERM without the needed privilege.
int DeleteLink(Netlink::TSocket& Socket, uint32_t Index) {
    ifinfomsg Header{};
    Header.ifi_family = AF_UNSPEC;
    Header.ifi_index = static_cast<int>(Index);
    Netlink::TRequest Request(RTM_DELLINK, 0);
    Request.AddHeader(Header);
    return Socket.Execute(Request);
}

} // namespace Rtnl
