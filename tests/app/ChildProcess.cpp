/*
 * Starts a program with fork and execve, sends its standard error to a file, and polls it until it
 * has ended. Wait reaps the child and keeps its exit status in FStatus; Running, Kill and the
 * destructor go through Wait first, so a child already reaped is not signalled again under a
 * process id that may have a new owner. Stderr reads the file afresh on each call, also while the
 * child still writes.
 */
#include "tests/app/ChildProcess.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// The result borrows the strings' memory, so Strings must outlive it. The closing null pointer is
// where execve stops reading.
std::vector<char*> Pointers(const std::vector<std::string>& Strings) {
    std::vector<char*> Result;
    for (const std::string& S : Strings)
        Result.push_back(const_cast<char*>(S.c_str()));
    Result.push_back(nullptr);
    return Result;
}

} // namespace

TChildProcess::TChildProcess(const std::vector<std::string>& Arguments,
                             const std::vector<std::string>& Environment,
                             const std::string& StderrPath, std::optional<uid_t> AsUser)
    : FStderrPath(StderrPath) {
    // Everything the child touches is ready before fork: between fork and
    // exec only async-signal-safe calls are allowed.
    const std::vector<char*> Argv = Pointers(Arguments);
    const std::vector<char*> Envp = Pointers(Environment);
    const int Err = open(StderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (Err < 0)
        throw std::runtime_error("cannot create " + StderrPath);
    if (AsUser && fchown(Err, *AsUser, static_cast<gid_t>(-1)) != 0)
        throw std::runtime_error("cannot hand " + StderrPath + " over");
    FPid = fork();
    if (FPid == 0) {
        // The copy made by dup2 has no close-on-exec flag, so standard error outlives execve while
        // Err itself is closed by it.
        dup2(Err, STDERR_FILENO);
        const int Null = open("/dev/null", O_RDWR);
        dup2(Null, STDIN_FILENO);
        dup2(Null, STDOUT_FILENO);
        // The groups go first: once setuid has given up root, the other two calls would be
        // refused.
        if (AsUser && (setgroups(0, nullptr) != 0 || setgid(*AsUser) != 0 || setuid(*AsUser) != 0))
            _exit(126);
        execve(Argv[0], Argv.data(), Envp.data());
        _exit(127);
    }
    close(Err);
    if (FPid < 0)
        throw std::runtime_error("fork failed");
}

TChildProcess::~TChildProcess() {
    if (Running()) {
        kill(FPid, SIGKILL);
        Wait(10);
    }
}

std::optional<int> TChildProcess::Wait(int Seconds) {
    // With Seconds 0 the deadline is reached at once: waitpid is asked a single time and nothing
    // sleeps, which is how Running uses it.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
    while (!FStatus) {
        int Status = 0;
        const pid_t Done = waitpid(FPid, &Status, WNOHANG);
        // A child ended by SIGKILL (9) gives 137.
        if (Done == FPid)
            FStatus = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
        else if (Done < 0 || std::chrono::steady_clock::now() >= Deadline)
            break;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return FStatus;
}

void TChildProcess::Kill(int Signal) {
    if (Running())
        kill(FPid, Signal);
}

bool TChildProcess::Running() {
    return !Wait(0);
}

std::string TChildProcess::Stderr() const {
    std::ifstream File(FStderrPath);
    std::stringstream Text;
    Text << File.rdbuf();
    return Text.str();
}
