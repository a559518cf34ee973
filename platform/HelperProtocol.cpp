/*
 * Builds, checks, sends and receives the fixed-size records that the program and its helper
 * exchange. Decode judges a request by itself and insists that fields its kind does not use are
 * zero; TOrder judges it against what the session already holds, with Check asking and Done
 * recording. Records travel as raw struct bytes, so both ends need the same layout, and a wrong
 * length or magic number is refused. Replies can also carry file descriptors as ancillary data.
 */
#include "platform/HelperProtocol.h"

#include "platform/PacketDriver.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace Helper {

namespace {

// The kernel's interface indexes are positive signed integers, so nothing above this can name one.
constexpr uint32_t MaxIndex = 0x7fffffff;

bool AllZero(const uint8_t* Bytes, size_t Count) {
    return std::all_of(Bytes, Bytes + Count, [](uint8_t Byte) { return Byte == 0; });
}

bool ConnectionFieldsZero(const TRequest& Request) {
    return Request.Family == 0 && Request.Interface == 0 &&
           AllZero(Request.LocalAddr, sizeof Request.LocalAddr) &&
           AllZero(Request.RemoteAddr, sizeof Request.RemoteAddr) && Request.LocalPort == 0 &&
           Request.RemotePort == 0;
}

std::string KindName(uint32_t Kind) {
    switch (Kind) {
    case hkProbe:
        return "probe";
    case hkOpenTaps:
        return "open taps";
    case hkSetMode:
        return "set mode";
    case hkPromiscuous:
        return "promiscuous mode";
    case hkTerminate:
        return "terminate";
    case hkSolicit:
        return "solicit";
    case hkOpenRules:
        return "open rules";
    default:
        return "request " + std::to_string(Kind);
    }
}

// Values is a count, not a maximum: 2 allows Value 0 and 1, while 1 allows only 0.
std::string CheckInterface(const TRequest& Request, uint32_t Values) {
    const std::string Name = KindName(Request.Kind);
    if (Request.Index == 0 || Request.Index > MaxIndex)
        return Name + ": " + std::to_string(Request.Index) + " is not an interface index";
    if (Request.Value >= Values)
        return Name + ": " + std::to_string(Request.Value) + " is out of range";
    if (!ConnectionFieldsZero(Request))
        return Name + ": carries connection fields";
    return {};
}

std::string CheckConnection(const TRequest& Request) {
    if (Request.Index != 0 || Request.Value != 0)
        return "terminate: carries interface fields";
    if (Request.Family != AF_INET && Request.Family != AF_INET6)
        return "terminate: " + std::to_string(Request.Family) + " is not an address family";
    // An IPv4 address takes the first four bytes, and the twelve after it must be zero, so stray
    // bytes are not silently ignored.
    if (Request.Family == AF_INET &&
        (!AllZero(Request.LocalAddr + 4, 12) || !AllZero(Request.RemoteAddr + 4, 12)))
        return "terminate: an IPv4 address longer than four bytes";
    if (Request.LocalPort == 0 || Request.RemotePort == 0)
        return "terminate: a connection has no port 0";
    return {};
}

// The neighbour's address comes in LocalAddr and its interface in Index. RemoteAddr, Interface and
// both ports have no use here and must be zero.
std::string CheckNeighbour(const TRequest& Request) {
    if (Request.Index == 0 || Request.Index > MaxIndex)
        return "solicit: " + std::to_string(Request.Index) + " is not an interface index";
    if (Request.Value > 1)
        return "solicit: " + std::to_string(Request.Value) + " is out of range";
    if (Request.Family != AF_INET && Request.Family != AF_INET6)
        return "solicit: " + std::to_string(Request.Family) + " is not an address family";
    if (Request.Family == AF_INET && !AllZero(Request.LocalAddr + 4, 12))
        return "solicit: an IPv4 address longer than four bytes";
    if (Request.Interface != 0 || !AllZero(Request.RemoteAddr, sizeof Request.RemoteAddr) ||
        Request.LocalPort != 0 || Request.RemotePort != 0)
        return "solicit: carries connection fields";
    return {};
}

bool Contains(const uint32_t* Items, uint32_t Count, uint32_t Index) {
    return std::find(Items, Items + Count, Index) != Items + Count;
}

// Keeps the order of the remaining items: 4, 7, 9 without 7 becomes 4, 9 with Count 2. An index
// that is not listed changes nothing.
void Remove(uint32_t* Items, uint32_t& Count, uint32_t Index) {
    uint32_t* End = std::remove(Items, Items + Count, Index);
    Count = static_cast<uint32_t>(End - Items);
}

// Answers 0 or an errno. Count may be at most MaxReplyDescriptors, which sizes the control buffer;
// SendReply limits it and SendRequest passes 0.
int SendMessage(int Socket, const void* Data, size_t Length, const int* Descriptors, size_t Count) {
    iovec Part{const_cast<void*>(Data), Length};
    msghdr Message{};
    Message.msg_iov = &Part;
    Message.msg_iovlen = 1;
    alignas(cmsghdr) char Control[CMSG_SPACE(sizeof(int) * MaxReplyDescriptors)] = {};
    if (Count > 0) {
        Message.msg_control = Control;
        // This length includes the padding after the data, while cmsg_len below leaves it out; the
        // receiver works out the number of descriptors from cmsg_len.
        Message.msg_controllen = CMSG_SPACE(sizeof(int) * Count);
        cmsghdr* Header = CMSG_FIRSTHDR(&Message);
        Header->cmsg_level = SOL_SOCKET;
        Header->cmsg_type = SCM_RIGHTS;
        Header->cmsg_len = CMSG_LEN(sizeof(int) * Count);
        std::memcpy(CMSG_DATA(Header), Descriptors, sizeof(int) * Count);
    }
    // MSG_NOSIGNAL makes a closed peer an EPIPE error instead of a signal that could end the
    // process. The socket pair keeps message boundaries, so there is no partial send to continue.
    while (sendmsg(Socket, &Message, MSG_NOSIGNAL) < 0)
        if (errno != EINTR)
            return errno;
    return 0;
}

} // namespace

TRequest MakeRequest(TKind Kind, uint32_t Index, uint32_t Value) {
    TRequest Request;
    // Clears padding as well as fields, so no leftover stack bytes are sent. The connection fields
    // stay zero until the caller fills them, as Decode demands of kinds without a connection.
    std::memset(&Request, 0, sizeof Request);
    Request.Magic = Magic;
    Request.Kind = Kind;
    Request.Index = Index;
    Request.Value = Value;
    return Request;
}

TReply MakeReply(int Error, const std::string& Reason) {
    TReply Reply;
    std::memset(&Reply, 0, sizeof Reply);
    Reply.Magic = Magic;
    Reply.Error = Error;
    // Copies at most one byte less than the array holds. The last byte stays zero from the memset,
    // so a long reason is cut but still terminated.
    std::strncpy(Reply.Reason, Reason.c_str(), sizeof Reply.Reason - 1);
    return Reply;
}

// The bytes come from another process, so the search for the end stops at the array's size even
// when there is no terminator.
std::string ReasonOf(const TReply& Reply) {
    return std::string(Reply.Reason, strnlen(Reply.Reason, sizeof Reply.Reason));
}

// An empty answer means accepted. Request is overwritten once the length fits, so after a refusal
// it may hold the rejected values and must not be acted on.
std::string Decode(const void* Data, size_t Length, bool Truncated, TRequest& Request) {
    if (Truncated)
        return "a request longer than " + std::to_string(sizeof(TRequest)) +
               " bytes or with descriptors";
    if (Length != sizeof(TRequest))
        return "a request of " + std::to_string(Length) + " bytes instead of " +
               std::to_string(sizeof(TRequest));
    std::memcpy(&Request, Data, sizeof Request);
    if (Request.Magic != Magic)
        return "a request of another version (magic " + std::to_string(Request.Magic) + ")";
    switch (Request.Kind) {
    case hkProbe:
    case hkOpenRules:
        if (Request.Index != 0 || Request.Value != 0 || !ConnectionFieldsZero(Request))
            return KindName(Request.Kind) + ": carries fields";
        return {};
    case hkOpenTaps:
        return CheckInterface(Request, 1);
    case hkSetMode:
        // The mode itself is still allowed, hence one more than its value as the count.
        return CheckInterface(Request, AdapterModeIntercept + 1);
    case hkPromiscuous:
        return CheckInterface(Request, 2);
    case hkTerminate:
        return CheckConnection(Request);
    case hkSolicit:
        return CheckNeighbour(Request);
    default:
        return "unknown request kind " + std::to_string(Request.Kind);
    }
}

bool TOrder::HasTaps(uint32_t Index) const {
    return Contains(FTaps, FTapCount, Index);
}

// Looks among the interfaces recorded as promiscuous, not among those with taps.
bool TOrder::Knows(uint32_t Index) const {
    return Contains(FPromiscuous, FPromiscuousCount, Index);
}

// Changes nothing, so a request that is refused, or fails later, leaves the record as it was.
std::string TOrder::Check(const TRequest& Request) const {
    const std::string Interface = "interface " + std::to_string(Request.Index);
    switch (Request.Kind) {
    case hkOpenTaps:
        if (HasTaps(Request.Index))
            return "open taps: the taps of " + Interface + " are open already";
        // Done appends without a limit of its own, so this test is what keeps FTapCount from
        // passing MaxInterfaces.
        if (FTapCount == MaxInterfaces)
            return "open taps: this session holds taps of " + std::to_string(MaxInterfaces) +
                   " interfaces already";
        return {};
    case hkSetMode:
        if (!HasTaps(Request.Index))
            return "set mode: the taps of " + Interface + " are not open";
        return {};
    case hkPromiscuous:
        // A full list refuses new interfaces only: switching one off, or on again when it is
        // already listed, needs no further entry.
        if (Request.Value == 1 && !Knows(Request.Index) && FPromiscuousCount == MaxInterfaces)
            return "promiscuous mode: this session holds " + std::to_string(MaxInterfaces) +
                   " interfaces already";
        return {};
    default:
        return {};
    }
}

// Meant for requests that Check accepted and that were then carried out. Repeating one adds no
// second entry, so a single removal is enough to forget a promiscuous interface.
void TOrder::Done(const TRequest& Request) {
    if (Request.Kind == hkOpenTaps && !HasTaps(Request.Index))
        FTaps[FTapCount++] = Request.Index;
    else if (Request.Kind == hkPromiscuous && Request.Value == 1 && !Knows(Request.Index))
        FPromiscuous[FPromiscuousCount++] = Request.Index;
    else if (Request.Kind == hkPromiscuous && Request.Value == 0)
        Remove(FPromiscuous, FPromiscuousCount, Request.Index);
}

int SendRequest(int Socket, const TRequest& Request) {
    return SendMessage(Socket, &Request, sizeof Request, nullptr, 0);
}

// Descriptors beyond the limit are left out. The kernel passes duplicates, so the sender still
// owns its own and has to close them.
int SendReply(int Socket, const TReply& Reply, const int* Descriptors, size_t Count) {
    return SendMessage(Socket, &Reply, sizeof Reply, Descriptors,
                       std::min(Count, MaxReplyDescriptors));
}

int ReceiveReply(int Socket, TReply& Reply, int* Descriptors, size_t Capacity) {
    std::fill(Descriptors, Descriptors + Capacity, -1);
    iovec Part{&Reply, sizeof Reply};
    msghdr Message{};
    Message.msg_iov = &Part;
    Message.msg_iovlen = 1;
    alignas(cmsghdr) char Control[CMSG_SPACE(sizeof(int) * MaxReplyDescriptors)];
    Message.msg_control = Control;
    Message.msg_controllen = sizeof Control;
    ssize_t Length;
    // The flag sets close-on-exec as the descriptors arrive, so a program started by another
    // thread in between does not inherit them.
    while ((Length = recvmsg(Socket, &Message, MSG_CMSG_CLOEXEC)) < 0)
        if (errno != EINTR)
            return errno;
    // Descriptors are gathered before the message is judged: they are already open in this
    // process, and skipping them would leak them.
    size_t Taken = 0;
    for (cmsghdr* Header = CMSG_FIRSTHDR(&Message); Header;
         Header = CMSG_NXTHDR(&Message, Header)) {
        if (Header->cmsg_level != SOL_SOCKET || Header->cmsg_type != SCM_RIGHTS)
            continue;
        // CMSG_LEN(0) is the header's share of the length. With a 16-byte header, a cmsg_len of 24
        // gives (24 - 16) / 4 = 2 descriptors.
        const size_t Count = (Header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t I = 0; I < Count; ++I) {
            int Fd;
            std::memcpy(&Fd, CMSG_DATA(Header) + I * sizeof(int), sizeof Fd);
            // The caller owns what fits into its array; the surplus is closed here, as nobody else
            // would know of it.
            if (Taken < Capacity)
                Descriptors[Taken++] = Fd;
            else
                close(Fd);
        }
    }
    // No record is empty, so a length of 0 means that the peer has closed its end.
    if (Length == 0)
        return EPIPE;
    if (static_cast<size_t>(Length) != sizeof Reply || Reply.Magic != Magic ||
        (Message.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) {
        // A refused reply hands over nothing: descriptors already placed are closed and set back
        // to -1, so the caller cannot close them a second time.
        for (size_t I = 0; I < Capacity; ++I)
            if (Descriptors[I] >= 0)
                close(std::exchange(Descriptors[I], -1));
        return EPROTO;
    }
    return 0;
}

} // namespace Helper
