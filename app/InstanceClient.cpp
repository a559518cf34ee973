#include "app/InstanceClient.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::chrono::milliseconds LockPoll{50};

// Closes the descriptor when the hand-over ends, whichever way.
class TSocket final {
public:
    TSocket() : FFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~TSocket() {
        if (FFd >= 0)
            close(FFd);
    }
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
    int Fd() const { return FFd; }

private:
    int FFd;
};

bool Connect(const TSocket& Socket, const std::string& ServerName) {
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    if (Socket.Fd() < 0 || ServerName.size() >= sizeof(Address.sun_path))
        return false;
    std::memcpy(Address.sun_path, ServerName.data(), ServerName.size());
    int Result;
    do
        Result = connect(Socket.Fd(), reinterpret_cast<const sockaddr*>(&Address), sizeof(Address));
    while (Result != 0 && errno == EINTR);
    return Result == 0;
}

bool WriteAll(int Fd, const std::string& Bytes) {
    size_t Done = 0;
    while (Done < Bytes.size()) {
        const ssize_t Count = send(Fd, Bytes.data() + Done, Bytes.size() - Done, MSG_NOSIGNAL);
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count <= 0)
            return false;
        Done += static_cast<size_t>(Count);
    }
    return true;
}

// A running instance answers as soon as it has read the message; one that
// does not within Wait is stuck, and a start must not hang with it.
THandOverResult ReadAnswer(int Fd, std::chrono::milliseconds Wait) {
    const auto Deadline = std::chrono::steady_clock::now() + Wait;
    pollfd Poll{Fd, POLLIN, 0};
    for (;;) {
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
            Deadline - std::chrono::steady_clock::now());
        const int Ready = poll(&Poll, 1, static_cast<int>(std::max<int64_t>(Left.count(), 0)));
        if (Ready > 0)
            break;
        if (Ready == 0)
            return hoNoAnswer;
        if (errno != EINTR)
            return hoRefused;
    }
    char Answer = 0;
    ssize_t Count;
    do
        Count = recv(Fd, &Answer, 1, 0);
    while (Count < 0 && errno == EINTR);
    return Count == 1 && Answer == InstanceAnswer ? hoHandled : hoRefused;
}

std::string SecondsText(std::chrono::milliseconds Wait) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(Wait).count());
}

// What the holder wrote into the lock file: its process id.
std::string Holder(int Fd) {
    char Text[32] = {};
    const ssize_t Count = pread(Fd, Text, sizeof Text - 1, 0);
    std::string Pid(Text, Count > 0 ? static_cast<size_t>(Count) : 0);
    Pid.erase(Pid.find_last_not_of('\n') + 1);
    return Pid.empty() ? "another process" : "process " + Pid;
}

// Only for the message of a start that waits in vain: a holder that cannot
// write it is still a holder.
void RecordHolder(int Fd) {
    const std::string Pid = std::to_string(getpid()) + "\n";
    if (ftruncate(Fd, 0) != 0)
        return;
    [[maybe_unused]] const ssize_t Written = pwrite(Fd, Pid.data(), Pid.size(), 0);
}

} // namespace

TInstanceLock::TInstanceLock(const std::string& ServerName, std::chrono::milliseconds Wait)
    : FFd(open((ServerName + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
    if (FFd < 0)
        return;
    const auto Deadline = std::chrono::steady_clock::now() + Wait;
    while (flock(FFd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            Release();
            return;
        }
        if (std::chrono::steady_clock::now() >= Deadline) {
            FTaken = false;
            FFailure = "Another start of Corvane Linkbench (" + Holder(FFd) + ") has held " +
                       ServerName + ".lock for " + SecondsText(Wait) +
                       " seconds; end it or try again later.";
            Release();
            return;
        }
        std::this_thread::sleep_for(LockPoll);
    }
    RecordHolder(FFd);
}

TInstanceLock::~TInstanceLock() {
    Release();
}

void TInstanceLock::Release() {
    if (FFd >= 0)
        close(FFd);
    FFd = -1;
}

THandOverResult HandOver(const std::string& ServerName, const TInstanceMessage& Message,
                         TInstanceLock& Lock, std::chrono::milliseconds AnswerWait) {
    const TSocket Socket;
    // A name whose server is gone refuses the connection at once; one served
    // by another user is not our instance, and our command line is not theirs.
    if (!Connect(Socket, ServerName) || !PeerIsSameUser(Socket.Fd()))
        return hoNoInstance;
    Lock.Release();
    if (!WriteAll(Socket.Fd(), EncodeInstanceMessage(Message)))
        return hoRefused;
    return ReadAnswer(Socket.Fd(), AnswerWait);
}

std::string HandOverFailure(THandOverResult Result) {
    switch (Result) {
    case hoRefused:
        return "The running instance of Corvane Linkbench closed the connection without taking "
               "the command line.";
    case hoNoAnswer:
        return "The running instance of Corvane Linkbench did not answer within " +
               SecondsText(DefaultAnswerWait) + " seconds.";
    case hoNoInstance:
    case hoHandled:
        break;
    }
    return {};
}
