#pragma once
// Where the socket of the running instance lives, for this user and display.
// Only a folder nobody else can write may hold it, or another user could put
// a socket of their own there (and be handed our command lines) or hold its
// lock so that no start gets past it: $XDG_RUNTIME_DIR when that is private to
// the user, else a folder of the user's own in $TMPDIR or /tmp, created here
// and checked before each use.
#include <stdexcept>
#include <string>

// The folder cannot be trusted; the text says why and what the user can do.
class EInstanceFolder : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The socket path; throws EInstanceFolder.
std::string InstanceServerName();
