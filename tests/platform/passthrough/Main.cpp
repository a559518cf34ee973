// Intercepts the adapter named on the command line and carries its traffic
// until SIGINT or SIGTERM; prints "ready" once the adapter is intercepted.
// Tests kill it to show that the interface works again without cleanup.
// With --senders, frames are sent on threads of their own.
#include "tests/platform/passthrough/PassThroughLoop.h"

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <string>

int main(int Argc, char** Argv) {
    const bool Senders = Argc == 3 && std::string(Argv[1]) == "--senders";
    if (Argc != 2 && !Senders) {
        std::fprintf(stderr, "usage: %s [--senders] <interface>\n", Argv[0]);
        return 2;
    }
    sigset_t Signals;
    sigemptyset(&Signals);
    sigaddset(&Signals, SIGINT);
    sigaddset(&Signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &Signals, nullptr);
    const auto Driver = OpenFilterDriver();
    if (!Driver->IsDriverLoaded()) {
        std::fprintf(stderr, "packet driver not available\n");
        return 1;
    }
    const char* Interface = Argv[Argc - 1];
    TPassThroughLoop Loop(*Driver, Interface, nullptr, Senders);
    if (!Loop.Ready()) {
        std::fprintf(stderr, "cannot intercept %s\n", Interface);
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    int Signal;
    sigwait(&Signals, &Signal);
    const auto& Counts = Loop.Counts();
    std::fprintf(stderr, "carried %llu from wire, %llu from stack\n",
                 static_cast<unsigned long long>(Counts.FromWire.load()),
                 static_cast<unsigned long long>(Counts.FromStack.load()));
    return 0;
}
