#pragma once
// The adapters a simulation may run on: one copy of the driver's bound list,
// as read by the last Fill, with the name shown for each entry. Entry i is item i of the
// interface selector. Across runs an adapter is known by its internal name,
// never by its shown name, which two adapters may share.
#include "platform/PacketDriver.h"

#include <stdexcept>
#include <string>
#include <vector>

class TAdapterConfigList;

inline constexpr const char* NoAdaptersMessage = "Unable to find any network interfaces";

// The driver has no adapter to offer; the text is shown to the user.
class EAdapterList : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The adapter's friendly name when the driver knows one, else its internal
// name (read up to its first zero, at most 256 bytes).
std::string AdapterDisplayName(const TPacketDriver& Driver, const char* InternalName);

class TAdapterList {
public:
    // Replaces the list with the driver's bound adapters. A failing call or
    // an empty answer leaves the list empty and throws EAdapterList.
    void Fill(TPacketDriver& Driver);

    size_t Count() const { return FInfo.Count; }
    const TTcpAdapterList& Info() const { return FInfo; }
    THandle Handle(size_t Index) const { return FInfo.Handles[Index]; }
    const char* InternalName(size_t Index) const { return FInfo.Names[Index]; }
    const std::string& DisplayName(size_t Index) const { return FDisplayNames[Index]; }

    // Position counted from 1, or -1. Names compare as zero-terminated
    // bytes, case-sensitive, over at most 256 bytes.
    int FindByInternalName(const char* Name) const;

    // The entry to preselect: the adapter of the first configuration with a
    // hardware address and a default gateway, else 0.
    int SelectDefaultAdapter(const TAdapterConfigList& Configs) const;

private:
    TTcpAdapterList FInfo{};
    std::vector<std::string> FDisplayNames;
};
