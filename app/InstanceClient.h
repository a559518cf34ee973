#pragma once
// The starting side of the single-instance check. TInstanceLock serialises
// starts of one server name: a process holds it from looking for a running
// instance until it serves the name itself, so two starts at the same moment
// cannot both decide they are the first. HandOver finds the running instance
// and waits, as long as it takes, until that instance has handled the message.
#include "app/InstanceProtocol.h"

#include <string>

class TInstanceLock final {
public:
    // Without a lock file (a folder we may not write) starts go unserialised.
    explicit TInstanceLock(const std::string& ServerName);
    ~TInstanceLock();
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    void Release();

private:
    int FFd = -1;
};

enum THandOverResult {
    hoNoInstance, // nobody of this user serves the name
    hoHandled,    // the running instance handled the message
    hoRefused,    // it closed the connection without handling it
};

// Releases Lock as soon as a running instance of this user answers.
THandOverResult HandOver(const std::string& ServerName, const TInstanceMessage& Message,
                         TInstanceLock& Lock);
