/*
 * Builds the path at which starts of one user and display find each other. SocketFolder supplies
 * the folder: the runtime folder if WhyNotPrivate has no objection, else one that PrivateFolderIn
 * creates and checks, throwing when it cannot be used. The user id and DisplayTag complete the
 * name. Every start must derive the same path from the same environment, or it misses the running
 * instance.
 */
#include "app/InstanceName.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t MaxDisplayLength = 32;
constexpr mode_t PrivateMode = 0700;

std::string Environment(const char* Name) {
    const char* Value = std::getenv(Name);
    return Value ? Value : "";
}

// Display names hold ":" or "/" and may be long; the socket path may not.
std::string DisplayTag() {
    std::string Display = Environment("WAYLAND_DISPLAY");
    if (Display.empty())
        Display = Environment("DISPLAY");
    // Replaced characters keep the tag a single path component: ":0" becomes "_0", while
    // "wayland-0" stays as it is.
    for (char& C : Display)
        if (!std::isalnum(static_cast<unsigned char>(C)) && C != '-' && C != '.')
            C = '_';
    return Display.substr(0, MaxDisplayLength);
}

std::string OctalMode(mode_t Mode) {
    char Text[8];
    std::snprintf(Text, sizeof Text, "%04o", static_cast<unsigned>(Mode & 07777));
    return Text;
}

// lstat, so that a symbolic link planted under the expected name is seen as
// what it is rather than as the folder it points to. Empty when the folder
// is the user's alone, else the reason it is not.
std::string WhyNotPrivate(const std::string& Folder) {
    struct stat Info {};
    if (lstat(Folder.c_str(), &Info) != 0)
        return std::strerror(errno);
    if (S_ISLNK(Info.st_mode))
        return "it is a symbolic link";
    if (!S_ISDIR(Info.st_mode))
        return "it is not a folder";
    if (Info.st_uid != geteuid())
        return "it belongs to user " + std::to_string(Info.st_uid);
    // Any group or other bit disqualifies the folder: 0700 & 077 is 0, but 0750 & 077 leaves 050.
    if ((Info.st_mode & 077) != 0)
        return "others may use it (mode " + OctalMode(Info.st_mode) + ")";
    return {};
}

bool IsDirectory(const std::string& Path) {
    struct stat Info {};
    // Unlike the lstat check above, stat follows links, so TMPDIR may itself be a link to a
    // folder.
    return !Path.empty() && stat(Path.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
}

std::string PrivateFolderIn(const std::string& Parent) {
    std::string Folder = Parent + "/CorvaneLinkbench-" + std::to_string(geteuid());
    // A folder left by an earlier start is expected, so EEXIST passes here and the check below
    // decides whether it may be used.
    if (mkdir(Folder.c_str(), PrivateMode) != 0 && errno != EEXIST)
        throw EInstanceFolder("Cannot create the folder " + Folder +
                              " for the instance socket: " + std::strerror(errno) + ".");
    if (const std::string Why = WhyNotPrivate(Folder); !Why.empty())
        throw EInstanceFolder("The folder " + Folder +
                              " for the instance socket is not private to this user: " + Why +
                              ". Remove it, or set XDG_RUNTIME_DIR to a folder of your own "
                              "with mode 0700.");
    return Folder;
}

std::string SocketFolder() {
    std::string Runtime = Environment("XDG_RUNTIME_DIR");
    if (!Runtime.empty() && WhyNotPrivate(Runtime).empty())
        return Runtime;
    const std::string Temp = Environment("TMPDIR");
    return PrivateFolderIn(IsDirectory(Temp) ? Temp : "/tmp");
}

} // namespace

std::string InstanceServerName() {
    std::string Name = SocketFolder() + "/CorvaneLinkbench-" + std::to_string(geteuid());
    const std::string Display = DisplayTag();
    if (!Display.empty())
        Name += "-" + Display;
    // With runtime folder /run/user/1000, user 1000 and display ":0" this gives
    // /run/user/1000/CorvaneLinkbench-1000-_0.
    return Name;
}
