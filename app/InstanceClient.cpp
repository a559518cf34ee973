#include "app/InstanceClient.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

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

bool ReadAnswer(int Fd) {
    char Answer = 0;
    ssize_t Count;
    do
        Count = recv(Fd, &Answer, 1, 0);
    while (Count < 0 && errno == EINTR);
    return Count == 1 && Answer == InstanceAnswer;
}

} // namespace

TInstanceLock::TInstanceLock(const std::string& ServerName)
    : FFd(open((ServerName + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {
    if (FFd < 0)
        return;
    int Result;
    do
        Result = flock(FFd, LOCK_EX);
    while (Result != 0 && errno == EINTR);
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
                         TInstanceLock& Lock) {
    const TSocket Socket;
    // A name whose server is gone refuses the connection at once; one served
    // by another user is not our instance, and our command line is not theirs.
    if (!Connect(Socket, ServerName) || !PeerIsSameUser(Socket.Fd()))
        return hoNoInstance;
    Lock.Release();
    if (!WriteAll(Socket.Fd(), EncodeInstanceMessage(Message)))
        return hoRefused;
    return ReadAnswer(Socket.Fd()) ? hoHandled : hoRefused;
}
