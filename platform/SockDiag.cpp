/*
 * Asks the kernel's socket diagnostics for TCP sockets, either as a dump of one family's
 * established ones or as a request about one exact connection. A record from ListEstablished still
 * holds NoCookie, so Destroy finds it by family, addresses, ports and interface alone. Calling
 * Owner first puts the kernel's cookie into the same record, and a later Destroy is then tied to
 * that very socket.
 */
#include "platform/SockDiag.h"

#include <cerrno>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

// The header defines its own constant so that its users need no kernel header; the build stops if
// the two ever differ.
static_assert(SockDiag::NoCookie == INET_DIAG_NOCOOKIE);

namespace SockDiag {

namespace {

inet_diag_req_v2 TcpRequest(int Family) {
    inet_diag_req_v2 Request{};
    Request.sdiag_family = static_cast<uint8_t>(Family);
    Request.sdiag_protocol = IPPROTO_TCP;
    return Request;
}

size_t AddressSize(int Family) {
    return Family == AF_INET ? 4 : 16;
}

void Parse(const nlmsghdr& Message, int Family, std::vector<TTcpSocket>& Sockets) {
    const auto* Info = Netlink::FixedHeader<inet_diag_msg>(Message);
    // The family is checked before AddressSize decides how many bytes to copy. For IPv4 the other
    // twelve bytes of each address stay zero.
    if (Message.nlmsg_type != SOCK_DIAG_BY_FAMILY || !Info || Info->idiag_family != Family)
        return;
    TTcpSocket& Socket = Sockets.emplace_back();
    Socket.Family = Family;
    std::memcpy(Socket.LocalAddr.data(), Info->id.idiag_src, AddressSize(Family));
    std::memcpy(Socket.RemoteAddr.data(), Info->id.idiag_dst, AddressSize(Family));
    // Not converted to host order, so ExactRequest can hand the ports back unchanged.
    Socket.LocalPort = Info->id.idiag_sport;
    Socket.RemotePort = Info->id.idiag_dport;
    Socket.State = Info->idiag_state;
    Socket.Interface = Info->id.idiag_if;
}

} // namespace

int ListEstablished(Netlink::TSocket& Socket, int Family, std::vector<TTcpSocket>& Sockets) {
    inet_diag_req_v2 Header = TcpRequest(Family);
    // The kernel filters by state, so listening and closing sockets never
    // cross into user space.
    Header.idiag_states = 1u << TCP_ESTABLISHED;
    // The caller's list may already hold entries, such as those of the other family. With 3 on
    // entry and 5 appended, a reset or a failure shrinks it to 3, not to 0.
    const size_t Start = Sockets.size();
    Netlink::TRequest Request(SOCK_DIAG_BY_FAMILY, 0);
    Request.AddHeader(Header);
    const int Error = Socket.DumpWhole(
        Request, [&](const nlmsghdr& Message) { Parse(Message, Family, Sockets); },
        [&] { Sockets.resize(Start); });
    if (Error != 0)
        Sockets.resize(Start);
    return Error;
}

namespace {

// Found by its addresses and ports, as it was listed, and by its cookie when
// it has one.
inet_diag_req_v2 ExactRequest(const TTcpSocket& Connection) {
    inet_diag_req_v2 Header = TcpRequest(Connection.Family);
    // Every state bit is set, so a connection that has left the established state since it was
    // listed is not excluded here.
    Header.idiag_states = ~0u;
    std::memcpy(Header.id.idiag_src, Connection.LocalAddr.data(), AddressSize(Connection.Family));
    std::memcpy(Header.id.idiag_dst, Connection.RemoteAddr.data(), AddressSize(Connection.Family));
    Header.id.idiag_sport = Connection.LocalPort;
    Header.id.idiag_dport = Connection.RemotePort;
    Header.id.idiag_if = Connection.Interface;
    Header.id.idiag_cookie[0] = Connection.Cookie[0];
    Header.id.idiag_cookie[1] = Connection.Cookie[1];
    return Header;
}

} // namespace

int Destroy(Netlink::TSocket& Socket, const TTcpSocket& Connection) {
    Netlink::TRequest Request(SOCK_DESTROY, 0);
    Request.AddHeader(ExactRequest(Connection));
    return Socket.Execute(Request);
}

int Owner(Netlink::TSocket& Socket, TTcpSocket& Connection, uint32_t& Uid) {
    Netlink::TRequest Request(SOCK_DIAG_BY_FAMILY, 0);
    Request.AddHeader(ExactRequest(Connection));
    bool Found = false;
    const int Error = Socket.Execute(Request, [&](const nlmsghdr& Message) {
        const auto* Info = Netlink::FixedHeader<inet_diag_msg>(Message);
        // The first matching record wins; without one, Uid and the cookie stay as they were.
        if (Message.nlmsg_type == SOCK_DIAG_BY_FAMILY && Info && !Found) {
            Uid = Info->idiag_uid;
            Connection.Cookie = {Info->id.idiag_cookie[0], Info->id.idiag_cookie[1]};
            Found = true;
        }
    });
    // A request that succeeds without a record still counts as a missing connection.
    return Error != 0 ? Error : Found ? 0 : ENOENT;
}

std::string ErrorText(int Error) {
    char Buffer[256];
    // This form of strerror_r may return a static string and leave Buffer unused, so its result is
    // what gets copied.
    return strerror_r(Error, Buffer, sizeof Buffer);
}

} // namespace SockDiag
