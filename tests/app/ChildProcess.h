#pragma once
// The program under test as a child process with an environment of its own,
// standard error kept in a file. A child still running when the object goes
// is killed and reaped.
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class TChildProcess final {
public:
    // AsUser: run under that user and group id (needs root).
    TChildProcess(const std::vector<std::string>& Arguments,
                  const std::vector<std::string>& Environment, const std::string& StderrPath,
                  std::optional<uid_t> AsUser = std::nullopt);
    ~TChildProcess();
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    // The exit status (128 + signal when killed), or nothing when the child
    // still runs after Seconds.
    std::optional<int> Wait(int Seconds);
    bool Running();
    // Sends a signal to the child, as a user or the system would.
    void Kill(int Signal);
    std::string Stderr() const;
    pid_t Pid() const { return FPid; }

private:
    pid_t FPid = -1;
    std::optional<int> FStatus;
    std::string FStderrPath;
};
