/*
 * Turns a request into one netlink datagram and reads the kernel's answer until a message that
 * ends it. Each send gives the request a fresh sequence number, and the receive loop uses that
 * number to skip answers left over from earlier requests. Messages go to the visitor as pointers
 * into the socket's own buffer, which the next read overwrites, so a visitor must copy what it
 * keeps. Attribute tables likewise point into the message they were built from. Errors travel as
 * positive errno values, although the kernel sends them negated.
 */
#include "platform/Netlink.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

namespace Netlink {

namespace {

// Large enough for any single read of a dump: the kernel fills at most 32 KiB
// per read unless the reader's buffer has proven larger.
constexpr size_t ReceiveBufferSize = 64 * 1024;

// The kernel answers within microseconds; the limit only keeps a lost
// answer from blocking the caller for good.
constexpr int ReceiveTimeoutSeconds = 2;

// The errno carried by a message that ends an answer (0 for success), or
// nothing when the answer goes on.
std::optional<int> EndOf(const nlmsghdr& Message) {
    if (Message.nlmsg_type == NLMSG_DONE) {
        int Error = 0;
        // The end message need not carry a status; without one the dump counts as successful.
        if (Message.nlmsg_len >= NLMSG_LENGTH(sizeof Error))
            std::memcpy(&Error, NLMSG_DATA(&Message), sizeof Error);
        return -Error;
    }
    // An acknowledgement is also an NLMSG_ERROR, with error 0, so success and failure both end
    // here. One too short to hold its code becomes EPROTO.
    if (Message.nlmsg_type == NLMSG_ERROR) {
        const auto* Error = FixedHeader<nlmsgerr>(Message);
        return Error ? -Error->error : EPROTO;
    }
    return std::nullopt;
}

} // namespace

TRequest::TRequest(uint16_t Type, uint16_t Flags) {
    FHeader.nlmsg_type = Type;
    FHeader.nlmsg_flags = static_cast<uint16_t>(NLM_F_REQUEST | Flags);
}

// Pads the body with zeros to a multiple of four, because the next header or attribute must start
// aligned: 6 bytes of data take up 8.
void TRequest::Append(const void* Data, size_t Length) {
    const auto* Bytes = static_cast<const uint8_t*>(Data);
    FBody.insert(FBody.end(), Bytes, Bytes + Length);
    FBody.resize(NLMSG_ALIGN(FBody.size()));
}

void TRequest::AddAttribute(uint16_t Type, const void* Data, size_t Length) {
    // The length counts the attribute header and the value but not the padding: a 6-byte value
    // gives 10, while the body grows by 12.
    const nlattr Attribute{static_cast<uint16_t>(NLA_HDRLEN + Length), Type};
    Append(&Attribute, sizeof Attribute);
    Append(Data, Length);
}

TAttributes::TAttributes(const nlmsghdr& Message, size_t FixedSize) {
    const size_t Start = NLMSG_LENGTH(FixedSize);
    // Attributes start at the aligned end of the fixed header. The minimum keeps the subtraction
    // from wrapping when the message ends inside that padding.
    if (Message.nlmsg_len >= Start)
        Parse(reinterpret_cast<const uint8_t*>(&Message) + NLMSG_ALIGN(Start),
              Message.nlmsg_len - std::min<size_t>(Message.nlmsg_len, NLMSG_ALIGN(Start)));
}

TAttributes::TAttributes(const void* Data, size_t Length) {
    Parse(static_cast<const uint8_t*>(Data), Length);
}

void TAttributes::Parse(const uint8_t* Data, size_t Length) {
    while (Length >= NLA_HDRLEN) {
        nlattr Attribute;
        std::memcpy(&Attribute, Data, sizeof Attribute);
        // A length below the header size would stall the loop or wrap the subtraction below, and
        // one beyond the rest would read past the end. Parsing stops there and keeps the
        // attributes found so far.
        if (Attribute.nla_len < NLA_HDRLEN || Attribute.nla_len > Length)
            return;
        // The mask drops the nested and byte-order flags, so that lookups work with the plain
        // type.
        const uint16_t Type = Attribute.nla_type & NLA_TYPE_MASK;
        if (Type >= FItems.size())
            FItems.resize(Type + 1);
        // When a type repeats, the last one wins. An empty value still counts as present, since
        // its pointer is not null.
        FItems[Type] = {Data + NLA_HDRLEN, size_t(Attribute.nla_len) - NLA_HDRLEN};
        // The last attribute may come without its padding: with length 10 and 10 bytes left, the
        // step is 10, not 12.
        const size_t Step = std::min<size_t>(NLA_ALIGN(Attribute.nla_len), Length);
        Data += Step;
        Length -= Step;
    }
}

uint32_t TAttributes::U32(uint16_t Type, uint32_t Default) const {
    if (Length(Type) < sizeof(uint32_t))
        return Default;
    uint32_t Value;
    std::memcpy(&Value, Data(Type), sizeof Value);
    return Value;
}

uint8_t TAttributes::U8(uint16_t Type, uint8_t Default) const {
    return Length(Type) < 1 ? Default : *Data(Type);
}

std::string TAttributes::String(uint16_t Type) const {
    const auto* Text = reinterpret_cast<const char*>(Data(Type));
    // The attribute's length bounds the search, so text without a terminating zero is not read
    // past its end.
    return Text ? std::string(Text, strnlen(Text, Length(Type))) : std::string();
}

TSocket::TSocket(int Protocol) : FBuffer(ReceiveBufferSize) {
    FHandle = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, Protocol);
    if (FHandle < 0)
        return;
    // The limit applies to each single read, so a long dump may take longer in total.
    const timeval Timeout{ReceiveTimeoutSeconds, 0};
    setsockopt(FHandle, SOL_SOCKET, SO_RCVTIMEO, &Timeout, sizeof Timeout);
}

TSocket::~TSocket() {
    if (FHandle >= 0)
        close(FHandle);
}

int TSocket::Dump(TRequest& Request, const TVisitor& Visit) {
    if (const int Error = Send(Request, NLM_F_DUMP))
        return Error;
    return Receive(Request.Header().nlmsg_seq, Visit);
}

int TSocket::DumpWhole(TRequest& Request, const TVisitor& Visit,
                       const std::function<void()>& Restart) {
    constexpr int MaxAttempts = 3;
    // Starting from EINTR lets the first attempt run; afterwards any other result, success
    // included, ends the loop. Restart also runs before the first attempt.
    int Error = EINTR;
    for (int Attempt = 0; Attempt < MaxAttempts && Error == EINTR; ++Attempt) {
        Restart();
        Error = Dump(Request, Visit);
    }
    return Error;
}

int TSocket::Execute(TRequest& Request, const TVisitor& Visit) {
    // The acknowledgement is what ends the answer: without it, a successful request that has no
    // reply would wait until the timeout.
    if (const int Error = Send(Request, NLM_F_ACK))
        return Error;
    return Receive(Request.Header().nlmsg_seq, Visit);
}

int TSocket::Send(TRequest& Request, uint16_t ExtraFlags) {
    if (FHandle < 0)
        return EBADF;
    nlmsghdr& Header = Request.Header();
    // The added flags stay in the request, so sending it again repeats the same kind of call.
    Header.nlmsg_flags |= ExtraFlags;
    Header.nlmsg_seq = ++FSequence;
    Header.nlmsg_len = static_cast<uint32_t>(NLMSG_HDRLEN + Request.Body().size());
    sockaddr_nl Kernel{};
    Kernel.nl_family = AF_NETLINK;
    iovec Parts[2] = {{&Header, NLMSG_HDRLEN},
                      {const_cast<uint8_t*>(Request.Body().data()), Request.Body().size()}};
    msghdr Message{};
    Message.msg_name = &Kernel;
    Message.msg_namelen = sizeof Kernel;
    Message.msg_iov = Parts;
    Message.msg_iovlen = 2;
    while (sendmsg(FHandle, &Message, 0) < 0)
        if (errno != EINTR)
            return errno;
    return 0;
}

int TSocket::Receive(uint32_t Sequence, const TVisitor& Visit) {
    bool Torn = false;
    for (;;) {
        // MSG_TRUNC makes recv report the datagram's full length even when the buffer was too
        // small, which the size check below relies on.
        const ssize_t Count = recv(FHandle, FBuffer.data(), FBuffer.size(), MSG_TRUNC);
        if (Count < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (static_cast<size_t>(Count) > FBuffer.size())
            return EMSGSIZE;
        int Left = static_cast<int>(Count);
        for (auto* Message = reinterpret_cast<const nlmsghdr*>(FBuffer.data());
             NLMSG_OK(Message, Left); Message = NLMSG_NEXT(Message, Left)) {
            // Answers to earlier requests that timed out are not ours any more.
            if (Message->nlmsg_seq != Sequence)
                continue;
            // The mark may come on any message of the dump, so it is remembered until the end. An
            // error from the kernel takes precedence over it.
            Torn = Torn || (Message->nlmsg_flags & NLM_F_DUMP_INTR);
            if (const auto Error = EndOf(*Message))
                return *Error != 0 ? *Error : (Torn ? EINTR : 0);
            if (Visit)
                Visit(*Message);
        }
    }
}

} // namespace Netlink
