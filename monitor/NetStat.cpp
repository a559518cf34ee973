/*
 * Lists established TCP connections from the kernel's socket diagnostics and has a chosen one
 * aborted by the privileged helper. Reload turns each kernel socket into an entry through EntryOf
 * and drops loopback ones. Terminate goes the other way: SocketOf rebuilds the kernel's form from
 * the entry, TerminateRequest packs it for the helper, and a failure becomes an exception with a
 * readable text. Addresses and ports stay in network byte order throughout and are converted just
 * for display.
 */
#include "monitor/NetStat.h"

#include "common/Assert.h"
#include "platform/HelperClient.h"
#include "platform/SockDiag.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstring>
#include <netinet/tcp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <vector>

namespace {

// Indexed by the state number; 0 is no state.
const char* const StateTexts[] = {
    "",           "CLOSED",     "LISTEN",  "SYN_SENT", "SYN_RECEIVED", "ESTABLISHED", "FIN_WAIT_1",
    "FIN_WAIT_2", "CLOSE_WAIT", "CLOSING", "LAST_ACK", "TIME_WAIT",    "DELETE_TCB"};

const uint8_t V4MappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

// Copying avoids an unaligned read and leaves the four bytes in network order.
TIPAddr V4(const uint8_t* Bytes) {
    uint32_t Addr;
    std::memcpy(&Addr, Bytes, sizeof Addr);
    return TIPAddr::FromIPv4(Addr);
}

// A dual-stack socket talking to an IPv4 peer carries IPv4-mapped addresses;
// the connection on the wire is IPv4 and is listed as such.
TIPAddr Address(int Family, const std::array<uint8_t, 16>& Bytes) {
    if (Family == AF_INET)
        return V4(Bytes.data());
    // This test has to come before the IPv6 case, because a mapped address would otherwise be
    // listed as IPv6 and slip past the IPv4 comparison in IsLoopback.
    if (std::memcmp(Bytes.data(), V4MappedPrefix, sizeof V4MappedPrefix) == 0)
        return V4(Bytes.data() + sizeof V4MappedPrefix);
    TIn6_addr Addr;
    std::memcpy(Addr.Byte, Bytes.data(), sizeof Addr.Byte);
    return TIPAddr::FromIPv6(Addr);
}

bool IsLoopback(const TIPAddr& Addr) {
    static const TIPAddr LoopbackV4 = TIPAddr::FromIPv4(StrToIPv4("127.0.0.1"));
    static const TIPAddr LoopbackV6 = TIPAddr::FromIPv6(StrToIn6Addr("::1"));
    return Addr == LoopbackV4 || Addr == LoopbackV6;
}

TNetStatEntry EntryOf(const SockDiag::TTcpSocket& Socket) {
    TNetStatEntry Entry;
    Entry.Protocol = npTcp;
    Entry.LocalAddr = Address(Socket.Family, Socket.LocalAddr);
    Entry.RemoteAddr = Address(Socket.Family, Socket.RemoteAddr);
    Entry.LocalPort = Socket.LocalPort;
    Entry.RemotePort = Socket.RemotePort;
    Entry.State = TcpStateNumber(Socket.State);
    Entry.Interface = Socket.Interface;
    return Entry;
}

SockDiag::TTcpSocket SocketOf(const TNetStatEntry& Entry) {
    SockDiag::TTcpSocket Socket;
    // Entries whose mapped addresses were turned into IPv4 by Address go back as AF_INET, in line
    // with how they are listed.
    const bool V6 = Entry.IsIPv6();
    Socket.Family = V6 ? AF_INET6 : AF_INET;
    // An IPv4 address fills the first 4 bytes of the 16-byte field, the same place Address reads
    // it from; an IPv6 address fills all 16.
    const size_t Size = V6 ? sizeof(TIn6_addr) : sizeof(uint32_t);
    std::memcpy(Socket.LocalAddr.data(),
                V6 ? Entry.LocalAddr.V6Addr.Byte
                   : reinterpret_cast<const uint8_t*>(&Entry.LocalAddr.V4Addr),
                Size);
    std::memcpy(Socket.RemoteAddr.data(),
                V6 ? Entry.RemoteAddr.V6Addr.Byte
                   : reinterpret_cast<const uint8_t*>(&Entry.RemoteAddr.V4Addr),
                Size);
    Socket.LocalPort = Entry.LocalPort;
    Socket.RemotePort = Entry.RemotePort;
    Socket.Interface = Entry.Interface;
    return Socket;
}

QString UserName(uint32_t Uid) {
    std::vector<char> Buffer(16384);
    passwd Entry{};
    passwd* Found = nullptr;
    // getpwuid_r also returns 0 when the user does not exist and then leaves Found null, so both
    // are checked. The name lies inside Buffer and has to be copied into the QString before Buffer
    // goes away.
    if (getpwuid_r(Uid, &Entry, Buffer.data(), Buffer.size(), &Found) == 0 && Found)
        return QString::fromLocal8Bit(Found->pw_name);
    return QCoreApplication::translate("TNetStat", "uid %1").arg(Uid);
}

QString TerminateFailureText(const TNetStatEntry& Entry, int Error, const Helper::TReply& Reply,
                             const std::string& Reason) {
    // Some kernels abort IPv4 connections but not IPv6 ones.
    if (Error == EOPNOTSUPP && Entry.IsIPv6())
        return QCoreApplication::translate("TNetStat", "IPv6 connections cannot be terminated");
    // Reply.Owner has a meaning only if the helper really answered. Terminate starts with a zeroed
    // reply, so Magic tells an answer from an EACCES that came about without one.
    if (Error == EACCES && Reply.Magic == Helper::Magic)
        return QCoreApplication::translate(
                   "TNetStat",
                   "Cannot terminate the connection %1 - %2: it belongs to %3, and only its "
                   "owner or root may terminate it")
            .arg(Entry.LocalText(), Entry.RemoteText(), UserName(Reply.Owner));
    // The three texts are filled in together in one pass, and the error number then takes the
    // remaining place. The helper's own reason is preferred; the system's text for the error
    // stands in when there is none.
    return QCoreApplication::translate("TNetStat",
                                       "Cannot terminate the connection %1 - %2: %3 (error %4)")
        .arg(Entry.LocalText(), Entry.RemoteText(),
             QString::fromStdString(Reason.empty() ? SockDiag::ErrorText(Error) : Reason))
        .arg(Error);
}

Helper::TRequest TerminateRequest(const SockDiag::TTcpSocket& Socket) {
    Helper::TRequest Request = Helper::MakeRequest(Helper::hkTerminate);
    Request.Family = static_cast<uint32_t>(Socket.Family);
    Request.Interface = Socket.Interface;
    // Both full address fields are copied whatever the family, and the ports go over unswapped.
    std::memcpy(Request.LocalAddr, Socket.LocalAddr.data(), sizeof Request.LocalAddr);
    std::memcpy(Request.RemoteAddr, Socket.RemoteAddr.data(), sizeof Request.RemoteAddr);
    Request.LocalPort = Socket.LocalPort;
    Request.RemotePort = Socket.RemotePort;
    return Request;
}

} // namespace

// The results are indexes into StateTexts, so the two must change together: TCP_ESTABLISHED gives
// 5, the place of "ESTABLISHED". No kernel state maps to 12, and an unknown one gives 0, whose
// text is empty.
uint32_t TcpStateNumber(uint8_t KernelState) {
    switch (KernelState) {
    case TCP_CLOSE:
        return 1;
    case TCP_LISTEN:
        return 2;
    case TCP_SYN_SENT:
        return 3;
    case TCP_SYN_RECV:
        return 4;
    case TCP_ESTABLISHED:
        return 5;
    case TCP_FIN_WAIT1:
        return 6;
    case TCP_FIN_WAIT2:
        return 7;
    case TCP_CLOSE_WAIT:
        return 8;
    case TCP_CLOSING:
        return 9;
    case TCP_LAST_ACK:
        return 10;
    case TCP_TIME_WAIT:
        return 11;
    default:
        return 0;
    }
}

QString EndpointText(const TIPAddr& Addr, uint16_t NetworkPort) {
    // Port 443 in network order reads as 47873 on a little-endian machine; the swap gives 443
    // back.
    return QString::fromStdString(Addr.ToString()) + QStringLiteral(" : ") +
           QString::number(Swap16(NetworkPort));
}

QString TNetStatEntry::ProtocolText() const {
    LB_ASSERT(Protocol == npTcp || Protocol == npUdp);
    return Protocol == npTcp ? QStringLiteral("TCP") : QStringLiteral("UDP");
}

QString TNetStatEntry::LocalText() const {
    return EndpointText(LocalAddr, LocalPort);
}

QString TNetStatEntry::RemoteText() const {
    return EndpointText(RemoteAddr, RemotePort);
}

QString TNetStatEntry::StateText() const {
    // The bounds check matters because State is a public field and can hold a number beyond the
    // table.
    return State < std::size(StateTexts) ? QLatin1String(StateTexts[State]) : QString();
}

bool TNetStatEntry::IsIPv6() const {
    return LocalAddr.Ver == atIPv6 && RemoteAddr.Ver == atIPv6;
}

// Aborting a connection takes privileges, so the helper does it, for a
// connection of the caller's own (root: anyone's).
void TNetStatEntry::Terminate() const {
    THelperClient Privileged;
    Helper::TReply Reply{};
    int Unused[2];
    std::string Reason;
    const int Error = Privileged.Call(TerminateRequest(SocketOf(*this)), Reply, Unused, Reason);
    // The list is a snapshot, so the connection may have closed since the last Reload. ENOENT then
    // means the goal is already reached.
    if (Error != 0 && Error != ENOENT)
        throw ENetStatTerminate(TerminateFailureText(*this, Error, Reply, Reason).toStdString(),
                                Error);
}

TNetStat::TNetStat() : FSocket(NETLINK_SOCK_DIAG) {}

void TNetStat::Reload() {
    FItems.clear();
    std::vector<SockDiag::TTcpSocket> Sockets;
    SockDiag::ListEstablished(FSocket, AF_INET, Sockets);
    SockDiag::ListEstablished(FSocket, AF_INET6, Sockets);
    FItems.reserve(Sockets.size());
    for (const SockDiag::TTcpSocket& Socket : Sockets) {
        TNetStatEntry Entry = EntryOf(Socket);
        // The test runs on the converted entry, so a mapped loopback address is recognised as
        // well. Either end being loopback is enough to leave the connection out.
        if (!IsLoopback(Entry.LocalAddr) && !IsLoopback(Entry.RemoteAddr))
            FItems.push_back(Entry);
    }
}
