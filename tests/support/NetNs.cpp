/*
 * Builds network test beds by running ip commands through the shell and ties their cleanup to
 * object lifetimes. TNamespace owns a namespace, TVeth links two of them, and TTwoHosts adds the
 * addresses on top. TEnter instead moves the calling thread, for code that opens its own sockets.
 * Setup steps throw on failure, while Run and Try hand the status back.
 */
#include "tests/support/NetNs.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace NetNs {

int Run(const std::string& Command) {
    const int Status = std::system(Command.c_str());
    // A shell ended by a signal has no exit code; -1 keeps that apart from success.
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

std::string Output(const std::string& Command) {
    FILE* Pipe = popen(Command.c_str(), "r");
    if (!Pipe)
        throw std::runtime_error("popen failed: " + Command);
    std::string Result;
    std::array<char, 4096> Buffer{};
    size_t Count;
    while ((Count = fread(Buffer.data(), 1, Buffer.size(), Pipe)) > 0)
        Result.append(Buffer.data(), Count);
    // The exit status exists only once the command has ended, so the output is read to its end
    // first; a command blocked on a full pipe would never finish.
    const int Status = pclose(Pipe);
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
        throw std::runtime_error("command failed: " + Command + "\n" + Result);
    return Result;
}

bool Available() {
    if (geteuid() != 0)
        return false;
    // Being root may not be enough, so a namespace is really created and deleted. The static keeps
    // the answer, so this runs once per process.
    static const bool Works = [] {
        const std::string Name = UniqueName("lbp");
        const bool Ok = Run("ip netns add " + Name + " 2>/dev/null") == 0;
        Run("ip netns del " + Name + " 2>/dev/null");
        return Ok;
    }();
    return Works;
}

bool SkipAllowed() {
    const char* NoSkip = std::getenv("LINKBENCH_NO_SKIP");
    // Unset, empty and "0" allow skipping; every other value forbids it.
    return !NoSkip || !*NoSkip || std::string(NoSkip) == "0";
}

std::string UniqueName(const std::string& Prefix) {
    static std::atomic<unsigned> Counter{0};
    std::string Name = Prefix + std::to_string(getpid() % 100000) + "x" + std::to_string(Counter++);
    // Cuts from the front, because the pid and counter at the end make the name unique:
    // "lbscenarioh12345x10" has 19 characters and becomes "enarioh12345x10".
    if (Name.size() > 15)
        Name = Name.substr(Name.size() - 15);
    return Name;
}

TNamespace::TNamespace(const std::string& Prefix) : FName(UniqueName(Prefix)) {
    if (Run("ip netns add " + FName) != 0)
        throw std::runtime_error("cannot create namespace " + FName);
    Exec("ip link set lo up");
}

TNamespace::~TNamespace() {
    Run("ip netns del " + FName + " 2>/dev/null");
}

// Command is placed between single quotes, so it must not contain one itself; double quotes pass
// through.
int TNamespace::Try(const std::string& Command) const {
    return Run("ip netns exec " + FName + " sh -c '" + Command + "'");
}

void TNamespace::Exec(const std::string& Command) const {
    if (Try(Command) != 0)
        throw std::runtime_error("in " + FName + ": command failed: " + Command);
}

std::string TNamespace::Output(const std::string& Command) const {
    return NetNs::Output("ip netns exec " + FName + " sh -c '" + Command + "'");
}

// setns changes only the calling thread, so the object must be destroyed on the thread that
// created it.
TEnter::TEnter(const TNamespace& Ns) {
    FOriginal = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int Target = open(("/run/netns/" + Ns.Name()).c_str(), O_RDONLY | O_CLOEXEC);
    if (FOriginal < 0 || Target < 0 || setns(Target, CLONE_NEWNET) != 0) {
        if (Target >= 0)
            close(Target);
        throw std::runtime_error("cannot enter namespace " + Ns.Name());
    }
    close(Target);
}

TEnter::~TEnter() {
    if (FOriginal >= 0) {
        setns(FOriginal, CLONE_NEWNET);
        close(FOriginal);
    }
}

TVeth::TVeth(const TNamespace& A, const TNamespace& B, const std::string& Prefix)
    : NameA(UniqueName(Prefix + "a")), NameB(UniqueName(Prefix + "b")) {
    if (Run("ip link add " + NameA + " netns " + A.Name() + " type veth peer name " + NameB +
            " netns " + B.Name()) != 0)
        throw std::runtime_error("cannot create veth pair " + NameA);
    A.Exec("ip link set " + NameA + " up");
    B.Exec("ip link set " + NameB + " up");
}

// Members are built in declaration order, so both namespaces exist before the veth that joins
// them.
TTwoHosts::TTwoHosts(const std::string& Prefix, const std::string& HostV4,
                     const std::string& PeerV4)
    : Host(Prefix + "h"), Peer(Prefix + "p"), Veth(Host, Peer) {
    Host.Exec("ip addr add " + HostV4 + "/24 dev " + Veth.NameA);
    Peer.Exec("ip addr add " + PeerV4 + "/24 dev " + Veth.NameB);
}

double MinimumRtt(const TNamespace& From, const std::string& To, int Count) {
    // From "rtt min/avg/max/mdev = 20.1/20.4/21.0/0.3 ms" sed keeps what follows "= ", and stod
    // stops at the first slash, giving 20.1. The pipeline's status is that of sed, so a ping
    // without replies yields empty text and 0 rather than an exception.
    const std::string Summary =
        From.Output("ping -n -q -c " + std::to_string(Count) + " -i 0.25 -W 3 " + To +
                    " | sed -n \"s/^rtt [^=]*= //p\"");
    return Summary.empty() ? 0 : std::stod(Summary);
}

} // namespace NetNs
