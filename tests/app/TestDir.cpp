/*
 * Gives a test a folder of its own under /tmp and the local sockets to go with it. The constructor
 * makes the folder or throws, and the destructor deletes it. MakeStaleSocket and ConnectTo both
 * build their address through Address, so the same path names the same socket in each.
 */
#include "tests/app/TestDir.h"

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

sockaddr_un Address(const std::string& Path) {
    sockaddr_un Result{};
    Result.sun_family = AF_UNIX;
    std::strncpy(Result.sun_path, Path.c_str(), sizeof(Result.sun_path) - 1);
    return Result;
}

} // namespace

TTestDir::TTestDir() {
    char Template[] = "/tmp/lbappXXXXXX";
    if (!mkdtemp(Template))
        throw std::runtime_error("mkdtemp failed");
    FPath = Template;
}

TTestDir::~TTestDir() {
    std::error_code Ignored;
    std::filesystem::remove_all(FPath, Ignored);
}

void TTestDir::OpenToAll() const {
    chmod(FPath.c_str(), 01777);
}

std::string TTestDir::InstanceSocket() const {
    return FPath + "/CorvaneLinkbench-" + std::to_string(geteuid());
}

void MakeStaleSocket(const std::string& Path) {
    const int Fd = socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un Target = Address(Path);
    const bool Bound = bind(Fd, reinterpret_cast<const sockaddr*>(&Target), sizeof(Target)) == 0;
    // Closing the descriptor doesn't unlink the file that bind made, so the name stays and a later
    // connect to it is refused.
    close(Fd);
    if (!Bound)
        throw std::runtime_error("cannot bind " + Path);
}

int ConnectTo(const std::string& Path) {
    const int Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un Target = Address(Path);
    if (connect(Fd, reinterpret_cast<const sockaddr*>(&Target), sizeof(Target)) == 0)
        return Fd;
    close(Fd);
    return -1;
}
