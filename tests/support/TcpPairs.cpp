/*
 * Opens both ends of a TCP connection from a single thread with blocking calls. A listener binds
 * to a port the kernel picks, Connect reads that port, connects a client and then accepts the
 * server end. The namespace matters only while a socket is created, so everything after SocketIn
 * runs from wherever the caller is.
 */
#include "tests/support/TcpPairs.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>

namespace NetNs {

namespace {

// Room for every connection a benchmark makes before it accepts them.
constexpr int Backlog = 4096;
constexpr int OutcomeWaitMs = 5000;

sockaddr_storage SocketAddress(const std::string& Text, uint16_t Port, socklen_t& Length) {
    sockaddr_storage Storage{};
    if (Text.find(':') == std::string::npos) {
        auto* V4 = reinterpret_cast<sockaddr_in*>(&Storage);
        V4->sin_family = AF_INET;
        V4->sin_port = htons(Port);
        if (inet_pton(AF_INET, Text.c_str(), &V4->sin_addr) != 1)
            throw std::runtime_error("bad address " + Text);
        Length = sizeof *V4;
    } else {
        auto* V6 = reinterpret_cast<sockaddr_in6*>(&Storage);
        V6->sin6_family = AF_INET6;
        V6->sin6_port = htons(Port);
        if (inet_pton(AF_INET6, Text.c_str(), &V6->sin6_addr) != 1)
            throw std::runtime_error("bad address " + Text);
        Length = sizeof *V6;
    }
    return Storage;
}

uint16_t LocalPort(int Socket) {
    sockaddr_storage Storage{};
    socklen_t Length = sizeof Storage;
    getsockname(Socket, reinterpret_cast<sockaddr*>(&Storage), &Length);
    return ntohs(Storage.ss_family == AF_INET
                     ? reinterpret_cast<sockaddr_in*>(&Storage)->sin_port
                     : reinterpret_cast<sockaddr_in6*>(&Storage)->sin6_port);
}

// Reads errno, so it belongs directly after the call whose result it tests.
void Check(bool Ok, const std::string& What) {
    if (!Ok)
        throw std::runtime_error(What + ": " + std::strerror(errno));
}

// Sockets belong to the namespace of the thread that creates them.
TUniqueFd SocketIn(const TNamespace* Ns, int Family) {
    // Leaves the namespace when the function returns; the socket stays in the one it was created
    // in.
    std::unique_ptr<TEnter> Inside;
    if (Ns)
        Inside = std::make_unique<TEnter>(*Ns);
    TUniqueFd Socket(socket(Family, SOCK_STREAM | SOCK_CLOEXEC, 0));
    Check(Socket.Valid(), "socket");
    return Socket;
}

} // namespace

TTcpListener::TTcpListener(const TNamespace* Ns, const std::string& Address) {
    socklen_t Length = 0;
    const sockaddr_storage Where = SocketAddress(Address, 0, Length);
    FSocket = SocketIn(Ns, Where.ss_family);
    Check(bind(FSocket.Get(), reinterpret_cast<const sockaddr*>(&Where), Length) == 0,
          "bind " + Address);
    Check(listen(FSocket.Get(), Backlog) == 0, "listen");
    // Port 0 was bound, so the real port can only be asked for afterwards.
    FPort = LocalPort(FSocket.Get());
}

TTcpPair Connect(const TNamespace* Ns, const TTcpListener& Listener, const std::string& Address) {
    socklen_t Length = 0;
    const sockaddr_storage Where = SocketAddress(Address, Listener.Port(), Length);
    TTcpPair Pair;
    Pair.Client = SocketIn(Ns, Where.ss_family);
    // Returns once the kernel has finished the handshake, before accept is called; that is why one
    // thread can do both.
    Check(connect(Pair.Client.Get(), reinterpret_cast<const sockaddr*>(&Where), Length) == 0,
          "connect " + Address);
    // Takes the oldest waiting connection, so the two ends match only if no other client is still
    // queued on this listener.
    Pair.Server.Reset(accept4(Listener.Handle(), nullptr, nullptr, SOCK_CLOEXEC));
    Check(Pair.Server.Valid(), "accept");
    Pair.ClientPort = LocalPort(Pair.Client.Get());
    return Pair;
}

int ReadOutcome(int Socket) {
    pollfd Wait{Socket, POLLIN, 0};
    // poll also wakes for errors and hangups that were not asked for, so a reset reaches recv
    // below.
    if (poll(&Wait, 1, OutcomeWaitMs) <= 0)
        return -ETIMEDOUT;
    char Byte;
    const ssize_t Count = recv(Socket, &Byte, 1, 0);
    return Count < 0 ? -errno : static_cast<int>(Count);
}

} // namespace NetNs
