/*
 * Converts instance messages to and from their byte form and checks who is at the other end of a
 * socket. Decoding keeps no state: the caller passes everything received so far and tries again
 * with more bytes after drIncomplete.
 */
#include "app/InstanceProtocol.h"

#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr size_t HeaderSize = 2 * sizeof(uint32_t);

} // namespace

std::string EncodeInstanceMessage(const TInstanceMessage& Message) {
    const bool HasText = Message.Code == icCommandLine;
    // Counts bytes including the closing zero: "ab" gives (2 + 1) * 2 = 6, so the whole message
    // takes 14.
    const uint32_t Count =
        HasText ? static_cast<uint32_t>((Message.CommandLine.size() + 1) * sizeof(char16_t)) : 0;
    std::string Bytes(HeaderSize + Count, '\0');
    std::memcpy(Bytes.data(), &Message.Code, sizeof(uint32_t));
    std::memcpy(Bytes.data() + sizeof(uint32_t), &Count, sizeof(uint32_t));
    if (HasText)
        std::memcpy(Bytes.data() + HeaderSize, Message.CommandLine.data(),
                    Message.CommandLine.size() * sizeof(char16_t));
    return Bytes;
}

TDecodeResult DecodeInstanceMessage(std::string_view Buffer, TInstanceMessage& Message,
                                    size_t& Used) {
    if (Buffer.size() < HeaderSize)
        return drIncomplete;
    uint32_t Code, Count;
    std::memcpy(&Code, Buffer.data(), sizeof(uint32_t));
    std::memcpy(&Count, Buffer.data() + sizeof(uint32_t), sizeof(uint32_t));
    // Tested before the data has arrived, so an oversized count is rejected from the header alone
    // instead of being waited for.
    if (Count > MaxInstanceData)
        return drInvalid;
    if (Buffer.size() < HeaderSize + Count)
        return drIncomplete;
    Message.Code = Code;
    Message.CommandLine.clear();
    if (Code == icCommandLine) {
        const char* Data = Buffer.data() + HeaderSize;
        for (size_t Offset = 0; Offset + sizeof(char16_t) <= Count; Offset += sizeof(char16_t)) {
            char16_t Unit;
            // Copied rather than read through a cast pointer, since the buffer need not be aligned
            // for char16_t.
            std::memcpy(&Unit, Data + Offset, sizeof(char16_t));
            if (Unit == 0)
                break;
            Message.CommandLine.push_back(Unit);
        }
    }
    // Covers all counted bytes, even those after the zero that ended the text.
    Used = HeaderSize + Count;
    return drComplete;
}

bool PeerIsSameUser(int SocketFd) {
    struct ucred Credentials {};
    socklen_t Length = sizeof(Credentials);
    if (getsockopt(SocketFd, SOL_SOCKET, SO_PEERCRED, &Credentials, &Length) != 0)
        return false;
    return Credentials.uid == geteuid();
}
