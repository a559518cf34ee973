// TCP handshake times, for bench/packet_path.sh.
//   lb_handshake listen ADDRESS PORT         accepts and closes connections until killed
//   lb_handshake connect ADDRESS PORT COUNT  prints how long each connect() took, in
//                                            microseconds, one line each; "failed"
//                                            for a handshake refused or not done
//                                            within 2 s; gives up after 20 failures
//                                            in a row
// connect() returns when the SYN-ACK has arrived, so each figure is one round
// trip of the handshake plus the client's own system call. Connections are
// 10 ms apart, so a handshake never waits behind the previous one.
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int TimeoutMs = 2000;
constexpr int FailuresInARow = 20;

sockaddr_in Address(const char* Text, const char* Port) {
    sockaddr_in Result{};
    Result.sin_family = AF_INET;
    Result.sin_port = htons(static_cast<uint16_t>(std::atoi(Port)));
    if (inet_pton(AF_INET, Text, &Result.sin_addr) != 1) {
        std::fprintf(stderr, "not an IPv4 address: %s\n", Text);
        std::exit(2);
    }
    return Result;
}

[[noreturn]] void Fail(const char* What) {
    std::perror(What);
    std::exit(1);
}

[[noreturn]] void Listen(const sockaddr_in& Local) {
    const int Server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int Yes = 1;
    setsockopt(Server, SOL_SOCKET, SO_REUSEADDR, &Yes, sizeof Yes);
    if (bind(Server, reinterpret_cast<const sockaddr*>(&Local), sizeof Local) != 0)
        Fail("bind");
    if (listen(Server, 1024) != 0)
        Fail("listen");
    for (;;) {
        const int Client = accept(Server, nullptr, nullptr);
        if (Client >= 0)
            close(Client);
    }
}

// Microseconds until the connection was made, or -1 when it was refused or
// not made within the time-out.
double ConnectUs(const sockaddr_in& Remote) {
    const int Socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (Socket < 0)
        Fail("socket");
    const auto Start = std::chrono::steady_clock::now();
    int Result = connect(Socket, reinterpret_cast<const sockaddr*>(&Remote), sizeof Remote);
    if (Result != 0 && errno == EINPROGRESS) {
        pollfd Wait{Socket, POLLOUT, 0};
        int Error = 0;
        socklen_t Size = sizeof Error;
        Result = poll(&Wait, 1, TimeoutMs) == 1 &&
                         getsockopt(Socket, SOL_SOCKET, SO_ERROR, &Error, &Size) == 0 && Error == 0
                     ? 0
                     : -1;
    }
    const auto End = std::chrono::steady_clock::now();
    close(Socket);
    return Result == 0 ? std::chrono::duration<double, std::micro>(End - Start).count() : -1;
}

} // namespace

int main(int argc, char** argv) {
    const std::string Mode = argc > 1 ? argv[1] : "";
    if (Mode == "listen" && argc == 4)
        Listen(Address(argv[2], argv[3]));
    if (Mode != "connect" || argc != 5) {
        std::fprintf(stderr, "usage: lb_handshake listen ADDRESS PORT\n"
                             "       lb_handshake connect ADDRESS PORT COUNT\n");
        return 2;
    }
    const sockaddr_in Remote = Address(argv[2], argv[3]);
    const int Count = std::atoi(argv[4]);
    int Failures = 0;
    for (int I = 0; I < Count && Failures < FailuresInARow; ++I) {
        const double Us = ConnectUs(Remote);
        Failures = Us < 0 ? Failures + 1 : 0;
        if (Us < 0)
            std::printf("failed\n");
        else
            std::printf("%.1f\n", Us);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}
