#include "app/InstanceProtocol.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t HeaderSize = 2 * sizeof(uint32_t);
constexpr size_t MaxDisplayLength = 32;

std::string Environment(const char* Name) {
    const char* Value = std::getenv(Name);
    return Value ? Value : "";
}

bool IsDirectory(const std::string& Path) {
    struct stat Info {};
    return !Path.empty() && stat(Path.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
}

// Display names hold ":" or "/" and may be long; the socket path may not.
std::string DisplayTag() {
    std::string Display = Environment("WAYLAND_DISPLAY");
    if (Display.empty())
        Display = Environment("DISPLAY");
    for (char& C : Display)
        if (!std::isalnum(static_cast<unsigned char>(C)) && C != '-' && C != '.')
            C = '_';
    return Display.substr(0, MaxDisplayLength);
}

std::string SocketFolder() {
    for (const char* Name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const std::string Folder = Environment(Name);
        if (IsDirectory(Folder))
            return Folder;
    }
    return "/tmp";
}

} // namespace

std::string EncodeInstanceMessage(const TInstanceMessage& Message) {
    const bool HasText = Message.Code == icCommandLine;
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
            std::memcpy(&Unit, Data + Offset, sizeof(char16_t));
            if (Unit == 0)
                break;
            Message.CommandLine.push_back(Unit);
        }
    }
    Used = HeaderSize + Count;
    return drComplete;
}

std::string InstanceServerName() {
    std::string Name = SocketFolder() + "/CorvaneLinkbench-" + std::to_string(geteuid());
    const std::string Display = DisplayTag();
    if (!Display.empty())
        Name += "-" + Display;
    return Name;
}

bool PeerIsSameUser(int SocketFd) {
    struct ucred Credentials {};
    socklen_t Length = sizeof(Credentials);
    if (getsockopt(SocketFd, SOL_SOCKET, SO_PEERCRED, &Credentials, &Length) != 0)
        return false;
    return Credentials.uid == geteuid();
}
