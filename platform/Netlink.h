#pragma once
// Netlink requests and their answers, for any netlink protocol (routing,
// socket diagnostics). A request is one message; its answer is read in full:
// a dump up to its end, a plain request up to the kernel's acknowledgement.
// Failures come back as errno values, not exceptions: the callers read the
// host's tables and treat a failure as "nothing found".
#include <cstddef>
#include <cstdint>
#include <functional>
#include <linux/netlink.h>
#include <string>
#include <vector>

namespace Netlink {

// One request message: the netlink header, the protocol's fixed header, then
// attributes. Sequence number and length are set when it is sent.
class TRequest {
public:
    TRequest(uint16_t Type, uint16_t Flags);

    template <class T> void AddHeader(const T& FixedHeader) {
        Append(&FixedHeader, sizeof FixedHeader);
    }
    void AddAttribute(uint16_t Type, const void* Data, size_t Length);

    nlmsghdr& Header() { return FHeader; }
    const std::vector<uint8_t>& Body() const { return FBody; }

private:
    void Append(const void* Data, size_t Length);

    nlmsghdr FHeader{};
    std::vector<uint8_t> FBody;
};

// The protocol's fixed header of a message, or null when the message is too
// short to hold one.
template <class T> const T* FixedHeader(const nlmsghdr& Message) {
    if (Message.nlmsg_len < NLMSG_LENGTH(sizeof(T)))
        return nullptr;
    return static_cast<const T*>(NLMSG_DATA(&Message));
}

// The attributes of a message (after its fixed header) or of a nested
// attribute, looked up by type. Rtnetlink and sock_diag attributes share
// this layout.
class TAttributes {
public:
    TAttributes(const nlmsghdr& Message, size_t FixedSize);
    TAttributes(const void* Data, size_t Length);

    bool Has(uint16_t Type) const { return Type < FItems.size() && FItems[Type].Data; }
    const uint8_t* Data(uint16_t Type) const { return Has(Type) ? FItems[Type].Data : nullptr; }
    size_t Length(uint16_t Type) const { return Has(Type) ? FItems[Type].Length : 0; }
    // The value of a fixed-size attribute; Default when it is missing or short.
    uint32_t U32(uint16_t Type, uint32_t Default = 0) const;
    uint8_t U8(uint16_t Type, uint8_t Default = 0) const;
    // A string attribute, up to its terminating zero.
    std::string String(uint16_t Type) const;

private:
    struct TItem {
        const uint8_t* Data = nullptr;
        size_t Length = 0;
    };
    void Parse(const uint8_t* Data, size_t Length);

    std::vector<TItem> FItems;
};

using TVisitor = std::function<void(const nlmsghdr& Message)>;

class TSocket {
public:
    // Opens a socket of one netlink protocol (NETLINK_ROUTE,
    // NETLINK_SOCK_DIAG, ...); IsOpen tells whether that worked.
    explicit TSocket(int Protocol);
    ~TSocket();
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;

    bool IsOpen() const { return FHandle >= 0; }

    // Sends a dump request and passes every message of the answer to Visit.
    // Returns 0 or an errno; EINTR when the kernel marked the dump as torn by
    // concurrent changes (the messages seen may then be inconsistent).
    int Dump(TRequest& Request, const TVisitor& Visit);
    // Dump, read again from the start while the kernel marks the answer torn,
    // a few times at most: a table that keeps changing this often gives up
    // with EINTR rather than loop. Restart forgets what a torn attempt passed
    // to Visit.
    int DumpWhole(TRequest& Request, const TVisitor& Visit, const std::function<void()>& Restart);
    // Sends a request, passes any reply to Visit and waits for the
    // acknowledgement. Returns 0 or the kernel's errno.
    int Execute(TRequest& Request, const TVisitor& Visit = {});

private:
    int Send(TRequest& Request, uint16_t ExtraFlags);
    int Receive(uint32_t Sequence, const TVisitor& Visit);

    int FHandle = -1;
    uint32_t FSequence = 0;
    std::vector<uint8_t> FBuffer;
};

} // namespace Netlink
