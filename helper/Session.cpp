#include "helper/Session.h"

#include "helper/Probe.h"
#include "platform/Neighbours.h"
#include "platform/SockDiag.h"

#include <cerrno>
#include <cstring>
#include <linux/if_packet.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace {

Helper::TReply Refused(int Error, const std::string& Reason) {
    return Helper::MakeReply(Error, Reason);
}

Helper::TReply SystemRefusal(const std::string& What) {
    const int Error = errno;
    return Refused(Error, What + ": " + std::system_category().message(Error));
}

SockDiag::TTcpSocket ConnectionOf(const Helper::TRequest& Request) {
    SockDiag::TTcpSocket Connection;
    Connection.Family = static_cast<int>(Request.Family);
    std::memcpy(Connection.LocalAddr.data(), Request.LocalAddr, sizeof Request.LocalAddr);
    std::memcpy(Connection.RemoteAddr.data(), Request.RemoteAddr, sizeof Request.RemoteAddr);
    Connection.LocalPort = Request.LocalPort;
    Connection.RemotePort = Request.RemotePort;
    Connection.Interface = Request.Interface;
    return Connection;
}

} // namespace

TSession::TSession(int Socket) : FSocket(Socket) {}

// Diversions first: their links go before anything else of the session.
TSession::~TSession() {
    FDiversions.clear();
    FPromiscuous.clear();
}

int TSession::Run() {
    for (;;) {
        // One byte more than a request, so a longer message shows as one.
        uint8_t Buffer[sizeof(Helper::TRequest) + 1];
        iovec Part{Buffer, sizeof Buffer};
        msghdr Message{};
        Message.msg_iov = &Part;
        Message.msg_iovlen = 1;
        // No room for ancillary data: descriptors sent along are closed by
        // the kernel and flagged MSG_CTRUNC.
        const ssize_t Length = recvmsg(FSocket, &Message, 0);
        if (Length < 0 && errno == EINTR)
            continue;
        if (Length <= 0)
            return 0;
        Helper::TRequest Request;
        const bool Truncated = Message.msg_flags & (MSG_TRUNC | MSG_CTRUNC);
        std::string Refusal =
            Helper::Decode(Buffer, static_cast<size_t>(Length), Truncated, Request);
        if (Refusal.empty())
            Refusal = FOrder.Check(Request);
        if (!Refusal.empty()) {
            if (Helper::SendReply(FSocket, Refused(EPROTO, "refused: " + Refusal)) != 0)
                return 1;
            continue;
        }
        if (Request.Kind == Helper::hkOpenRules) {
            if (SendRules() != 0)
                return 1;
            continue;
        }
        if (Request.Kind == Helper::hkOpenTaps) {
            const Helper::TReply Reply = OpenTaps(Request.Index);
            if (Reply.Error == 0) {
                const TDiversion& Made = *FDiversions.at(Request.Index);
                const int Taps[] = {Made.FromWireFd(), Made.FromStackFd()};
                if (Helper::SendReply(FSocket, Reply, Taps, 2) != 0)
                    return 1;
                FOrder.Done(Request);
            } else if (Helper::SendReply(FSocket, Reply) != 0) {
                return 1;
            }
            continue;
        }
        const Helper::TReply Reply = Serve(Request);
        if (Reply.Error == 0)
            FOrder.Done(Request);
        if (Helper::SendReply(FSocket, Reply) != 0)
            return 1;
    }
}

Helper::TReply TSession::Serve(const Helper::TRequest& Request) {
    switch (Request.Kind) {
    case Helper::hkProbe: {
        const std::string Failure = ProbeDiversion();
        return Failure.empty() ? Helper::MakeReply() : Refused(EPERM, Failure);
    }
    case Helper::hkSetMode:
        return SetMode(Request.Index, Request.Value);
    case Helper::hkPromiscuous:
        return SetPromiscuous(Request.Index, Request.Value == 1);
    case Helper::hkTerminate:
        return Terminate(Request);
    case Helper::hkSolicit:
        return Solicit(Request);
    default:
        return Refused(EPROTO, "refused: request kind " + std::to_string(Request.Kind));
    }
}

TKernelProgram& TSession::Program() {
    if (!FProgram)
        FProgram = std::make_unique<TKernelProgram>();
    return *FProgram;
}

// The rule maps go to the program; the taps map, which says where diverted
// frames go, stays here.
static_assert(TKernelProgram::RuleMapCount <= Helper::MaxReplyDescriptors);
int TSession::SendRules() {
    int Maps[TKernelProgram::RuleMapCount];
    try {
        for (int Map = 0; Map < TKernelProgram::RuleMapCount; ++Map)
            Maps[Map] = Program().RuleMapFd(static_cast<TKernelProgram::TRuleMap>(Map));
    } catch (const std::system_error& Error) {
        return Helper::SendReply(FSocket, Refused(Error.code().value(), Error.what()));
    }
    Helper::TReply Reply = Helper::MakeReply();
    Reply.Descriptors = TKernelProgram::RuleMapCount;
    return Helper::SendReply(FSocket, Reply, Maps, TKernelProgram::RuleMapCount);
}

Helper::TReply TSession::OpenTaps(uint32_t Index) {
    try {
        FDiversions[Index] = std::make_unique<TDiversion>(static_cast<int>(Index), Program());
    } catch (const std::system_error& Error) {
        FDiversions.erase(Index);
        return Refused(Error.code().value(), Error.what());
    }
    Helper::TReply Reply = Helper::MakeReply();
    Reply.Descriptors = 2;
    return Reply;
}

Helper::TReply TSession::SetMode(uint32_t Index, uint32_t Flags) {
    try {
        FDiversions.at(Index)->SetMode(Flags);
    } catch (const std::system_error& Error) {
        return Refused(Error.code().value(), Error.what());
    }
    return Helper::MakeReply();
}

// Promiscuous mode is a membership of a packet socket that never receives
// anything (protocol 0); the kernel counts memberships and drops this one
// when the socket closes, also when the helper dies.
Helper::TReply TSession::SetPromiscuous(uint32_t Index, bool On) {
    if (!On) {
        FPromiscuous.erase(Index);
        return Helper::MakeReply();
    }
    if (FPromiscuous.count(Index))
        return Helper::MakeReply();
    TUniqueFd Socket(socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0));
    packet_mreq Membership{};
    Membership.mr_ifindex = static_cast<int>(Index);
    Membership.mr_type = PACKET_MR_PROMISC;
    if (!Socket.Valid() || setsockopt(Socket.Get(), SOL_PACKET, PACKET_ADD_MEMBERSHIP, &Membership,
                                      sizeof Membership) < 0)
        return SystemRefusal("making interface " + std::to_string(Index) + " promiscuous");
    FPromiscuous[Index] = std::move(Socket);
    return Helper::MakeReply();
}

// The caller is whoever started this helper: its real uid is the caller's,
// since the helper gains capabilities from its file, never a user.
Helper::TReply TSession::Terminate(const Helper::TRequest& Request) {
    SockDiag::TTcpSocket Connection = ConnectionOf(Request);
    Netlink::TSocket Socket(NETLINK_SOCK_DIAG);
    if (!Socket.IsOpen())
        return SystemRefusal("opening the socket diagnostics");
    uint32_t Owner = 0;
    if (const int Error = SockDiag::Owner(Socket, Connection, Owner); Error != 0)
        return Refused(Error, SockDiag::ErrorText(Error));
    const uid_t Caller = getuid();
    if (Caller != 0 && Owner != Caller) {
        Helper::TReply Reply =
            Refused(EACCES, "the connection belongs to uid " + std::to_string(Owner));
        Reply.Owner = Owner;
        return Reply;
    }
    if (const int Error = SockDiag::Destroy(Socket, Connection); Error != 0)
        return Refused(Error, SockDiag::ErrorText(Error));
    return Helper::MakeReply();
}

Helper::TReply TSession::Solicit(const Helper::TRequest& Request) {
    Netlink::TSocket Socket(NETLINK_ROUTE);
    Rtnl::TAddressBytes Addr{};
    std::memcpy(Addr.data(), Request.LocalAddr, Addr.size());
    const int Error = Rtnl::SolicitNeighbour(Socket, static_cast<int>(Request.Family),
                                             Request.Index, Addr, Request.Value == 1);
    return Error == 0 ? Helper::MakeReply() : Refused(Error, SockDiag::ErrorText(Error));
}
