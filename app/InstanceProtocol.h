#pragma once
// What a starting process says to the instance already running for the same
// user and display. A message is the command code and the data's byte count
// (two native 32-bit words: both ends run on one machine), then the data: for
// a command line, UTF-16 code units ending in a zero. The receiver answers one
// byte as soon as it has the whole message, and handles it afterwards: the
// sender learns that its message arrived, never waits for what it causes (a
// profile load, a message box that waits for a click).
// Plain C++: a second start talks to the first before any GUI exists.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum TInstanceCommand : uint32_t {
    icCommandLine = 4000,
    icBringToFront = 4001,
    icClose = 4002,
};

struct TInstanceMessage {
    uint32_t Code = 0;
    std::u16string CommandLine; // only with icCommandLine
};

inline constexpr char InstanceAnswer = 1;
// A command line is a few kilobytes; anything far beyond is not one of ours.
inline constexpr uint32_t MaxInstanceData = 1 << 20;

std::string EncodeInstanceMessage(const TInstanceMessage& Message);

enum TDecodeResult { drIncomplete, drComplete, drInvalid };
// Reads the message at the front of Buffer and the number of bytes it took.
// The text ends at its first zero, or at the byte count if it has none.
TDecodeResult DecodeInstanceMessage(std::string_view Buffer, TInstanceMessage& Message,
                                    size_t& Used);

// True when the process at the other end of a connected local socket runs
// as the same user as this one.
bool PeerIsSameUser(int SocketFd);
