/*
 * Spawns the privileged helper on one end of a socket pair and passes requests to it over the
 * other. The constructor starts the child and then a watcher thread, which sleeps until the
 * helper's end closes and records that through SetGone; from then on Call fails without using the
 * socket. FGone and FFailure are shared between the threads, while FCallLock keeps each request
 * together with its reply.
 */
#include "platform/HelperClient.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// The helper finds its socket here.
constexpr int HelperSocketFd = 3;

std::string SystemText(int Error) {
    return std::system_category().message(Error);
}

// "helper" gives ".", "/helper" gives "/" and "/a/helper" gives "/a".
std::string FolderOf(const std::string& Path) {
    const size_t Slash = Path.rfind('/');
    return Slash == std::string::npos ? "." : Slash == 0 ? "/" : Path.substr(0, Slash);
}

// The entry's strings lie in Buffer, so the name is copied out before Buffer goes. A group that
// cannot be looked up is named by its number.
std::string GroupName(gid_t Group) {
    std::vector<char> Buffer(16384);
    group Entry{};
    group* Found = nullptr;
    if (getgrgid_r(Group, &Entry, Buffer.data(), Buffer.size(), &Found) == 0 && Found)
        return Found->gr_name;
    return std::to_string(Group);
}

std::string UserName() {
    std::vector<char> Buffer(16384);
    passwd Entry{};
    passwd* Found = nullptr;
    if (getpwuid_r(getuid(), &Entry, Buffer.data(), Buffer.size(), &Found) == 0 && Found)
        return Found->pw_name;
    return std::to_string(getuid());
}

// Run as root: through sudo where it exists, else through su.
std::string AsRoot(const std::string& Command) {
    if (access("/usr/bin/sudo", X_OK) == 0)
        return "sudo " + Command;
    return "su -c '" + Command + "'";
}

// The helper lies in a folder only its group may enter; who cannot run it is
// told which group that is and how to join it.
std::string NotAllowed(const std::string& Path) {
    struct stat Folder {};
    const std::string Group =
        stat(FolderOf(Path).c_str(), &Folder) == 0 ? GroupName(Folder.st_gid) : "linkbench";
    return "only members of the group " + Group + " may use the network driver (" + Path +
           "); join it with: " + AsRoot("usermod -aG " + Group + " " + UserName()) +
           " and log in again";
}

// Takes the error as an argument because posix_spawn returns it instead of setting errno.
std::string SpawnFailure(const std::string& Path, int Error) {
    if (Error == EACCES || Error == EPERM)
        return NotAllowed(Path);
    if (Error == ENOENT)
        return "the privileged helper " + Path +
               " is missing: install the program (cmake --install build, as root)";
    return "starting the privileged helper " + Path + ": " + SystemText(Error);
}

} // namespace

std::string THelperClient::Path() {
    if (const char* Chosen = std::getenv("LINKBENCH_HELPER"); Chosen && *Chosen)
        return Chosen;
    std::string Installed = LINKBENCH_HELPER_INSTALLED;
    // A folder the caller may not enter also counts as there: its group
    // decides, and the caller is told so.
    struct stat Status {};
    // The build tree's helper is chosen only when both the file and its folder are missing. If
    // just the file is missing, the installed path is still answered, and starting it then reports
    // the missing installation.
    if (stat(Installed.c_str(), &Status) != 0 && errno == ENOENT &&
        stat(FolderOf(Installed).c_str(), &Status) != 0 && errno == ENOENT)
        return LINKBENCH_HELPER_BUILT;
    return Installed;
}

THelperClient::THelperClient() {
    int Pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, Pair) != 0) {
        // No second thread uses this object yet, so the constructor sets the failure without
        // FLock.
        FFailure = "making the helper's socket: " + SystemText(errno);
        FGone = true;
        return;
    }
    FSocket.Reset(Pair[0]);
    // Closes when the constructor ends, which leaves the helper as the only holder of its end. If
    // this process kept a copy, the watcher would not see the helper go.
    TUniqueFd Theirs(Pair[1]);
    // dup2 onto itself would keep close-on-exec.
    if (Theirs.Get() == HelperSocketFd)
        Theirs.Reset(fcntl(HelperSocketFd, F_DUPFD_CLOEXEC, HelperSocketFd + 1));
    const std::string File = Path();
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    // The duplicate made in the child has no close-on-exec, while both original ends do, so of the
    // pair the helper keeps descriptor 3 alone.
    posix_spawn_file_actions_adddup2(&Actions, Theirs.Get(), HelperSocketFd);
    posix_spawnattr_t Attributes;
    posix_spawnattr_init(&Attributes);
    sigset_t Signals;
    // An empty mask and default actions for the signals, so that the helper does not inherit what
    // this process blocks or ignores.
    sigemptyset(&Signals);
    posix_spawnattr_setsigmask(&Attributes, &Signals);
    sigfillset(&Signals);
    posix_spawnattr_setsigdefault(&Attributes, &Signals);
    // Its own session: a terminal's Ctrl-C ends the program, whose closing
    // socket then ends the helper after it has cleaned up.
    posix_spawnattr_setflags(&Attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char Name[] = "linkbench-helper";
    char* Arguments[] = {Name, nullptr};
    char* Environment[] = {nullptr};
    const int Error =
        posix_spawn(&FPid, File.c_str(), &Actions, &Attributes, Arguments, Environment);
    posix_spawnattr_destroy(&Attributes);
    posix_spawn_file_actions_destroy(&Actions);
    if (Error != 0) {
        // The pid is unspecified after a failed spawn, and the destructor waits for any pid above
        // 0.
        FPid = -1;
        FFailure = SpawnFailure(File, Error);
        FGone = true;
        return;
    }
    // Started last, as it polls FSocket at once. The early returns above leave FWatcher not
    // joinable, which the destructor allows for.
    FWatcher = std::thread([this] { Watch(); });
}

// The order matters: shutdown wakes the watcher while the descriptor is still open, join ends its
// use, and only then is the descriptor closed, so its number cannot be reused under the poll. The
// wait for the child comes last and has no time limit: it lasts until the helper exits.
THelperClient::~THelperClient() {
    if (FSocket.Valid())
        shutdown(FSocket.Get(), SHUT_RDWR);
    if (FWatcher.joinable())
        FWatcher.join();
    FSocket.Reset();
    if (FPid > 0)
        while (waitpid(FPid, nullptr, 0) < 0 && errno == EINTR) {
        }
}

// The peer's end closing raises POLLHUP on a socket pair, whatever else is
// asked for; replies (POLLIN) are not asked for, so they never wake this.
void THelperClient::Watch() {
    pollfd Watched{FSocket.Get(), POLLRDHUP, 0};
    while (poll(&Watched, 1, -1) < 0 && errno == EINTR) {
    }
    SetGone("the privileged helper linkbench-helper ended");
}

// The first reason stays. It is stored before FGone is set, so whoever sees Gone also finds a
// reason.
void THelperClient::SetGone(const std::string& Reason) {
    std::lock_guard Guard(FLock);
    if (FFailure.empty())
        FFailure = Reason;
    FGone.store(true, std::memory_order_release);
}

std::string THelperClient::Failure() const {
    std::lock_guard Guard(FLock);
    return FGone.load() ? FFailure : std::string();
}

int THelperClient::Call(const Helper::TRequest& Request, Helper::TReply& Reply, int* Descriptors,
                        size_t Capacity, std::string& Reason) {
    // Done before anything can fail, so the caller may take ownership of the entries whatever the
    // result.
    std::fill(Descriptors, Descriptors + Capacity, -1);
    std::lock_guard Guard(FCallLock);
    // Tested with FCallLock held, because the helper may end while this call waits for its turn.
    if (FGone.load()) {
        Reason = Failure();
        return EPIPE;
    }
    int Error = Helper::SendRequest(FSocket.Get(), Request);
    if (Error == 0)
        Error = Helper::ReceiveReply(FSocket.Get(), Reply, Descriptors, Capacity);
    // A helper that ends during the exchange may show here before the watcher has noticed; the
    // caller gets the same text and EPIPE as it would afterwards.
    if (Error == EPIPE || Error == ECONNRESET) {
        Reason = "the privileged helper linkbench-helper ended";
        return EPIPE;
    }
    if (Error != 0) {
        Reason = "asking the privileged helper: " + SystemText(Error);
        return Error;
    }
    if (Reply.Error != 0)
        Reason = Helper::ReasonOf(Reply);
    return Reply.Error;
}

int THelperClient::Call(const Helper::TRequest& Request, std::string& Reason) {
    Helper::TReply Reply;
    int Descriptors[2];
    const int Error = Call(Request, Reply, Descriptors, Reason);
    // Takes ownership of descriptors that came along unasked, so they are closed on return instead
    // of leaking.
    const TUniqueFd First(Descriptors[0]), Second(Descriptors[1]);
    return Error;
}
