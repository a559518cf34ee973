#pragma once
// A private folder for one test's socket names, removed with its contents.
#include <string>

class TTestDir final {
public:
    TTestDir();
    ~TTestDir();
    TTestDir(const TTestDir&) = delete;
    TTestDir& operator=(const TTestDir&) = delete;

    const std::string& Path() const { return FPath; }
    // Lets every user in (sticky, as /tmp), for tests with a second user.
    void OpenToAll() const;
    // Where a program run with XDG_RUNTIME_DIR set to this folder, and no
    // display, serves its later starts.
    std::string InstanceSocket() const;

private:
    std::string FPath;
};

// Leaves a socket file behind with nobody serving it, as a crashed
// instance does.
void MakeStaleSocket(const std::string& Path);

// Connects to a local socket; -1 when that fails.
int ConnectTo(const std::string& Path);
