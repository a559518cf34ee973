/*
 * Subscribes a non-blocking netlink socket to the kernel's link announcements and drains it on
 * demand. The constructor stores the socket after bind has joined the group, so an open watch is a
 * subscribed one. TakeChanges reports that something changed, not what.
 */
#include "platform/LinkWatch.h"

#include <cerrno>
#include <cstdint>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <utility>
#include <vector>

namespace {

constexpr size_t ReceiveBufferSize = size_t{32} * 1024;

bool AnnouncesLink(const nlmsghdr& Message) {
    return Message.nlmsg_type == RTM_NEWLINK || Message.nlmsg_type == RTM_DELLINK;
}

} // namespace

TLinkWatch::TLinkWatch() {
    TUniqueFd Handle(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
    if (!Handle.Valid())
        return;
    sockaddr_nl Address{};
    Address.nl_family = AF_NETLINK;
    Address.nl_groups = RTMGRP_LINK;
    if (bind(Handle.Get(), reinterpret_cast<const sockaddr*>(&Address), sizeof Address) != 0)
        return;
    FHandle = std::move(Handle);
}

bool TLinkWatch::TakeChanges() {
    if (!IsOpen())
        return false;
    bool Changed = false;
    std::vector<uint8_t> Buffer(ReceiveBufferSize);
    // Runs until the socket is empty; recv then fails with EAGAIN, which leaves through the return
    // below with whatever was found.
    for (;;) {
        const ssize_t Length = recv(FHandle.Get(), Buffer.data(), Buffer.size(), 0);
        if (Length < 0) {
            if (errno == EINTR)
                continue;
            // The kernel dropped announcements that did not fit the socket.
            if (errno == ENOBUFS) {
                Changed = true;
                // The loss is reported once as an error; announcements still queued are read
                // afterwards.
                continue;
            }
            return Changed;
        }
        if (Length == 0)
            return Changed;
        // One datagram may carry several messages, and a single link announcement among them is
        // enough.
        auto Remaining = static_cast<int>(Length);
        for (auto* Message = reinterpret_cast<const nlmsghdr*>(Buffer.data());
             NLMSG_OK(Message, Remaining); Message = NLMSG_NEXT(Message, Remaining))
            Changed = Changed || AnnouncesLink(*Message);
    }
}
