// The connection list's refresh with 10 000 established TCP connections
// between two network namespaces (the list leaves loopback out, so they run
// over a veth pair). The baseline is the kernel dump alone; the refresh adds
// the entries, the row update and the repaint of a shown list. Needs root.
#include "monitor/ConnectionRows.h"
#include "monitor/NetStat.h"
#include "platform/SockDiag.h"
#include "tests/support/NetNs.h"
#include "tests/support/TcpPairs.h"

#include <QApplication>
#include <QTreeWidget>
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int ConnectionCount = 10000;

// The far ends live in a child process: both ends of 10 000 connections in
// one process would pass the usual limit of open files.
class TTestBed {
public:
    TTestBed() {
        Host.Exec("ip addr add 10.219.0.1/24 dev " + Veth.NameA);
        Peer.Exec("ip addr add 10.219.0.2/24 dev " + Veth.NameB);
        const NetNs::TTcpListener Listener(&Peer, "10.219.0.2");
        FAcceptor = fork();
        if (FAcceptor == 0)
            Accept(Listener);
        Clients.reserve(ConnectionCount);
        for (int I = 0; I < ConnectionCount; ++I)
            Clients.push_back(Dial(Listener.Port()));
    }
    ~TTestBed() {
        kill(FAcceptor, SIGKILL);
        waitpid(FAcceptor, nullptr, 0);
    }

    NetNs::TNamespace Host{"lbbh"}, Peer{"lbbp"};

private:
    [[noreturn]] static void Accept(const NetNs::TTcpListener& Listener) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        std::vector<int> Ends;
        while (Ends.size() < ConnectionCount)
            Ends.push_back(accept(Listener.Handle(), nullptr, nullptr));
        for (;;)
            pause();
    }

    TUniqueFd Dial(uint16_t Port) {
        const NetNs::TEnter Inside(Host);
        TUniqueFd Client(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in Server{};
        Server.sin_family = AF_INET;
        Server.sin_port = htons(Port);
        inet_pton(AF_INET, "10.219.0.2", &Server.sin_addr);
        if (connect(Client.Get(), reinterpret_cast<const sockaddr*>(&Server), sizeof Server) != 0)
            throw std::runtime_error("connect failed");
        return Client;
    }

    NetNs::TVeth Veth{Host, Peer};
    pid_t FAcceptor = -1;
    std::vector<TUniqueFd> Clients;
};

void BM_RawDump(benchmark::State& State) {
    Netlink::TSocket Socket(NETLINK_SOCK_DIAG);
    std::vector<SockDiag::TTcpSocket> Sockets;
    for (auto _ : State) {
        Sockets.clear();
        SockDiag::ListEstablished(Socket, AF_INET, Sockets);
        SockDiag::ListEstablished(Socket, AF_INET6, Sockets);
    }
    State.counters["connections"] = static_cast<double>(Sockets.size());
}
BENCHMARK(BM_RawDump)->Unit(benchmark::kMillisecond);

void BM_Reload(benchmark::State& State) {
    TNetStat Connections;
    for (auto _ : State)
        Connections.Reload();
    State.counters["connections"] = static_cast<double>(Connections.Count());
}
BENCHMARK(BM_Reload)->Unit(benchmark::kMillisecond);

// What the half-second timer does once the rows exist: the same connections
// found again in place, and the list repainted.
void BM_ReloadAndRefresh(benchmark::State& State) {
    TNetStat Connections;
    QTreeWidget List;
    SetUpConnectionColumns(List);
    List.resize(700, 300);
    List.show();
    Connections.Reload();
    UpdateConnectionRows(List, Connections);
    QApplication::processEvents();
    for (auto _ : State) {
        Connections.Reload();
        UpdateConnectionRows(List, Connections);
        QApplication::processEvents();
    }
    State.counters["rows"] = List.topLevelItemCount();
}
BENCHMARK(BM_ReloadAndRefresh)->Unit(benchmark::kMillisecond);

// The first refresh after the list is shown: every row is new.
void BM_ReloadAndFirstFill(benchmark::State& State) {
    TNetStat Connections;
    QTreeWidget List;
    SetUpConnectionColumns(List);
    List.resize(700, 300);
    List.show();
    for (auto _ : State) {
        State.PauseTiming();
        List.clear();
        QApplication::processEvents();
        State.ResumeTiming();
        Connections.Reload();
        UpdateConnectionRows(List, Connections);
        QApplication::processEvents();
    }
    State.counters["rows"] = List.topLevelItemCount();
}
BENCHMARK(BM_ReloadAndFirstFill)->Unit(benchmark::kMillisecond);

} // namespace

int main(int Argc, char** Argv) {
    benchmark::Initialize(&Argc, Argv);
    if (!NetNs::Available()) {
        std::puts("bench_connections: needs root and network namespaces; skipped");
        return 0;
    }
    // Made before the GUI exists, so that the acceptor forks a plain process.
    const TTestBed Bed;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(Argc, Argv);
    // The list reads the namespace of the thread that creates it.
    const NetNs::TEnter Inside(Bed.Host);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
