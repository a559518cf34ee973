// linkbench-helper: the only file of the program with capabilities. Started by
// linkbench with its end of a socket pair as descriptor 3, it confines itself,
// serves that one client and ends when the client's end closes, undoing all
// it did for it.
#include "helper/Confinement.h"
#include "helper/Session.h"

#include <csignal>
#include <cstdio>
#include <linux/close_range.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int ClientSocket = 3;

bool IsSeqPacketSocket(int Fd) {
    int Type = 0;
    socklen_t Size = sizeof Type;
    int Domain = 0;
    socklen_t DomainSize = sizeof Domain;
    return getsockopt(Fd, SOL_SOCKET, SO_TYPE, &Type, &Size) == 0 && Type == SOCK_SEQPACKET &&
           getsockopt(Fd, SOL_SOCKET, SO_DOMAIN, &Domain, &DomainSize) == 0 && Domain == AF_UNIX;
}

} // namespace

int main() {
    // Nothing inherited but the standard descriptors and the client's socket.
    syscall(SYS_close_range, ClientSocket + 1, ~0u, 0);
    if (const std::string Failure = Confinement::Confine(); !Failure.empty()) {
        std::fprintf(stderr, "linkbench-helper: %s\n", Failure.c_str());
        return 1;
    }
    if (!IsSeqPacketSocket(ClientSocket)) {
        std::fprintf(stderr, "linkbench-helper: started by linkbench, not by hand\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    TSession Session(ClientSocket);
    return Session.Run();
}
