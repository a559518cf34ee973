#pragma once
// What the program and its privileged helper (linkbench-helper) say to each
// other over a SOCK_SEQPACKET socket pair: one fixed-size request per
// message, answered by one fixed-size reply, which may carry file descriptors
// (SCM_RIGHTS). The helper trusts nothing in a request: Decode refuses a
// message of the wrong size, magic or kind, a field out of range, a field the
// kind does not use that is not zero, and descriptors sent along; TOrder
// refuses a request that the session's state does not allow yet. Each
// refusal carries its reason in words.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Helper {

// "LBH4": changes whenever a layout or a kind below does, the layout of the
// kernel maps whose descriptors pass between the two (bpf/KernelLayout.h), or
// what the passed taps carry (a virtio header before each frame).
constexpr uint32_t Magic = 0x3448424c;

enum TKind : uint32_t {
    // Whether diversions can be made here: a scratch tap diverted and removed.
    hkProbe = 1,
    // Creates the two taps of an interface and passes them back: from wire
    // first, then from stack.
    hkOpenTaps = 2,
    // Diverts the directions named by Value (the adapter mode bits; 0 ends
    // the diversion) of an interface whose taps are open.
    hkSetMode = 3,
    // Promiscuous mode of an interface on (Value 1) or off (Value 0).
    hkPromiscuous = 4,
    // Aborts one TCP connection of the caller's (root: anyone's).
    hkTerminate = 5,
    // Starts resolving a neighbour: Family and LocalAddr name the address,
    // Index the interface it is on; Value 1 flushes its entry first.
    hkSolicit = 6,
    // Passes back the diversion's rule maps (TKernelProgram::TRuleMap order),
    // through which the program installs the filter in the kernel and reads
    // what the kernel counted.
    hkOpenRules = 7,
};

// The most descriptors one reply carries.
constexpr size_t MaxReplyDescriptors = 5;

// The most interfaces one session may hold taps or promiscuous mode for.
constexpr uint32_t MaxInterfaces = 32;

struct TRequest {
    uint32_t Magic;
    uint32_t Kind;
    // The interface index (hkOpenTaps, hkSetMode, hkPromiscuous).
    uint32_t Index;
    uint32_t Value;
    // hkTerminate: the connection as listed (hkSolicit: Family and
    // LocalAddr). Addresses and ports in network
    // order; an IPv4 address fills the first four bytes. Interface is the
    // one a link-local IPv6 connection is bound to, else 0.
    uint32_t Family;
    uint32_t Interface;
    uint8_t LocalAddr[16];
    uint8_t RemoteAddr[16];
    uint16_t LocalPort;
    uint16_t RemotePort;
};

struct TReply {
    uint32_t Magic;
    // 0, or the errno of the refusal.
    int32_t Error;
    // How many descriptors came along (hkOpenTaps: 2, hkOpenRules: 5).
    uint32_t Descriptors;
    // hkTerminate refused (EACCES) for another user's connection: its
    // owner's uid.
    uint32_t Owner;
    // Why, when Error is not 0; zero-terminated.
    char Reason[480];
};

static_assert(sizeof(TRequest) == 60);
static_assert(sizeof(TReply) == 496);

TRequest MakeRequest(TKind Kind, uint32_t Index = 0, uint32_t Value = 0);
TReply MakeReply(int Error = 0, const std::string& Reason = {});
std::string ReasonOf(const TReply& Reply);

// A received message as a request: empty on success, else why it is
// refused. Truncated tells that the message was longer than a request or
// came with ancillary data the receiver did not take.
std::string Decode(const void* Data, size_t Length, bool Truncated, TRequest& Request);

// The order a session's requests must keep: taps are opened once per
// interface and before its mode is set, and a session holds at most
// MaxInterfaces interfaces.
class TOrder {
public:
    // Empty when Request may come now, else why not.
    std::string Check(const TRequest& Request) const;
    // Records a request that succeeded.
    void Done(const TRequest& Request);

private:
    bool HasTaps(uint32_t Index) const;
    bool Knows(uint32_t Index) const;

    uint32_t FTaps[MaxInterfaces] = {};
    uint32_t FTapCount = 0;
    uint32_t FPromiscuous[MaxInterfaces] = {};
    uint32_t FPromiscuousCount = 0;
};

// Transport over a SOCK_SEQPACKET socket. Send* answer 0 or an errno; the
// reply's descriptors (at most MaxReplyDescriptors) are passed along.
int SendRequest(int Socket, const TRequest& Request);
int SendReply(int Socket, const TReply& Reply, const int* Descriptors = nullptr, size_t Count = 0);
// Receives a reply with up to Capacity descriptors, which land in
// Descriptors (close-on-exec, -1 where none came); more are closed. Answers
// 0, an errno, or EPIPE when the helper has gone.
int ReceiveReply(int Socket, TReply& Reply, int* Descriptors, size_t Capacity);
inline int ReceiveReply(int Socket, TReply& Reply, int (&Descriptors)[2]) {
    return ReceiveReply(Socket, Reply, Descriptors, 2);
}

} // namespace Helper
