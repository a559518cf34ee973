#pragma once
// The starting side of the single-instance check. TInstanceLock serialises
// starts of one server name: a process holds it from looking for a running
// instance until it serves the name itself, so two starts at the same moment
// cannot both decide they are the first. It waits a bounded time for a start
// that holds it, then gives up with the holder's process id rather than hang.
// HandOver finds the running instance and waits until it has the message.
#include "app/InstanceProtocol.h"

#include <chrono>
#include <string>

class TInstanceLock final {
public:
    static constexpr std::chrono::milliseconds DefaultWait{10000};

    // Without a lock file (a folder we may not write, a file system without
    // locks) starts go unserialised.
    explicit TInstanceLock(const std::string& ServerName,
                           std::chrono::milliseconds Wait = DefaultWait);
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // False when another start held the lock for the whole wait; Failure()
    // then says so for the user.
    bool Taken() const { return FTaken; }
    const std::string& Failure() const { return FFailure; }
    void Release();

private:
    int FFd = -1;
    bool FTaken = true;
    std::string FFailure;
};

enum THandOverResult {
    hoNoInstance, // nobody of this user serves the name
    hoHandled,    // the running instance took the message
    hoRefused,    // it closed the connection without taking it
    hoNoAnswer,   // it did not answer in time
};

inline constexpr std::chrono::milliseconds DefaultAnswerWait{10000};

// Releases Lock as soon as a running instance of this user answers.
THandOverResult HandOver(const std::string& ServerName, const TInstanceMessage& Message,
                         TInstanceLock& Lock,
                         std::chrono::milliseconds AnswerWait = DefaultAnswerWait);

// The line for standard error after a hand-over that failed.
std::string HandOverFailure(THandOverResult Result);
