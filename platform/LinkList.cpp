/*
 * Sends one RTM_GETLINK dump request over a routing netlink socket and collects the answer, which
 * may arrive in several datagrams. Read calls ReceivePart until it reports the end, and Parse
 * turns each link message into a TLinkInfo. The result is sorted by interface index, so callers do
 * not depend on the order of the dump.
 */
#include "platform/LinkList.h"

#include "platform/UniqueFd.h"

#include <algorithm>
#include <cstring>
#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

namespace LinkList {

namespace {

// The payload normally includes the terminating zero, which strnlen drops: the 5 bytes of "eth0"
// become 4 characters. The payload length bounds the search if there is no zero.
std::string AttributeText(const rtattr* Attribute) {
    const char* Text = static_cast<const char*>(RTA_DATA(Attribute));
    return std::string(Text, strnlen(Text, RTA_PAYLOAD(Attribute)));
}

// IFLA_LINKINFO is a nested attribute: its payload is a run of attributes of its own, walked here
// with its own remaining length. The answer is empty if none of them names a kind.
std::string LinkKind(const rtattr* LinkInfo) {
    int Length = static_cast<int>(RTA_PAYLOAD(LinkInfo));
    for (const rtattr* Item = static_cast<const rtattr*>(RTA_DATA(LinkInfo)); RTA_OK(Item, Length);
         Item = RTA_NEXT(Item, Length))
        if (Item->rta_type == IFLA_INFO_KIND)
            return AttributeText(Item);
    return {};
}

// The message must be long enough to hold an ifinfomsg, which ReceivePart checks first. An
// attribute that is missing leaves its field at the default.
TLinkInfo Parse(const nlmsghdr& Message) {
    const auto* Header = static_cast<const ifinfomsg*>(NLMSG_DATA(&Message));
    TLinkInfo Link;
    Link.Index = Header->ifi_index;
    Link.Type = Header->ifi_type;
    Link.Flags = Header->ifi_flags;
    int Length = static_cast<int>(IFLA_PAYLOAD(&Message));
    for (const rtattr* Item = IFLA_RTA(Header); RTA_OK(Item, Length);
         Item = RTA_NEXT(Item, Length)) {
        // Sizes are checked before the fixed-size copies. A hardware address that is not 6 bytes
        // long, such as a tunnel's 4-byte IPv4 address, is skipped and Address stays zero.
        if (Item->rta_type == IFLA_IFNAME)
            Link.Name = AttributeText(Item);
        else if (Item->rta_type == IFLA_IFALIAS)
            Link.Alias = AttributeText(Item);
        else if (Item->rta_type == IFLA_MTU && RTA_PAYLOAD(Item) >= sizeof(uint32_t))
            std::memcpy(&Link.Mtu, RTA_DATA(Item), sizeof(uint32_t));
        else if (Item->rta_type == IFLA_ADDRESS && RTA_PAYLOAD(Item) == Link.Address.size())
            std::memcpy(Link.Address.data(), RTA_DATA(Item), Link.Address.size());
        else if (Item->rta_type == IFLA_LINKINFO)
            Link.Kind = LinkKind(Item);
    }
    return Link;
}

bool SendDumpRequest(int Socket) {
    struct {
        nlmsghdr Header;
        ifinfomsg Body;
    } Request{};
    Request.Header.nlmsg_len = sizeof Request;
    Request.Header.nlmsg_type = RTM_GETLINK;
    // NLM_F_DUMP asks for the whole table of links instead of a single one.
    Request.Header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    Request.Header.nlmsg_seq = 1;
    Request.Body.ifi_family = AF_UNSPEC;
    return send(Socket, &Request, sizeof Request, 0) == static_cast<ssize_t>(sizeof Request);
}

// Answers false at the end of the dump or on an error.
bool ReceivePart(int Socket, std::vector<char>& Buffer, std::vector<TLinkInfo>& Links) {
    const ssize_t Received = recv(Socket, Buffer.data(), Buffer.size(), 0);
    if (Received <= 0)
        return false;
    int Length = static_cast<int>(Received);
    for (const auto* Message = reinterpret_cast<const nlmsghdr*>(Buffer.data());
         NLMSG_OK(Message, Length); Message = NLMSG_NEXT(Message, Length)) {
        // The socket blocks, so the end mark has to stop the reading: another recv after it would
        // wait for a message that does not come.
        if (Message->nlmsg_type == NLMSG_DONE || Message->nlmsg_type == NLMSG_ERROR)
            return false;
        if (Message->nlmsg_type == RTM_NEWLINK &&
            Message->nlmsg_len >= NLMSG_LENGTH(sizeof(ifinfomsg)))
            Links.push_back(Parse(*Message));
    }
    return true;
}

} // namespace

std::vector<TLinkInfo> Read() {
    std::vector<TLinkInfo> Links;
    const TUniqueFd Socket(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!Socket.Valid() || !SendDumpRequest(Socket.Get()))
        return Links;
    // Large enough for any part of a dump the kernel sends.
    std::vector<char> Buffer(65536);
    while (ReceivePart(Socket.Get(), Buffer, Links)) {
    }
    std::sort(Links.begin(), Links.end(),
              [](const TLinkInfo& A, const TLinkInfo& B) { return A.Index < B.Index; });
    return Links;
}

} // namespace LinkList
