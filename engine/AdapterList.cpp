// The adapter list is a copy of the driver's list as Fill found it; the
// window fills a new one when the system announces links coming or going.
// Names are shown as the driver reports them; on Linux that is the interface
// alias when one is set, else the kernel's interface name.
#include "engine/AdapterList.h"

#include "common/IPUtil.h"

#include <algorithm>
#include <cstring>

namespace {

std::string BoundedString(const char* Text) {
    return std::string(Text, strnlen(Text, AdapterNameSize));
}

} // namespace

std::string AdapterDisplayName(const TPacketDriver& Driver, const char* InternalName) {
    char FriendlyName[AdapterNameSize] = {};
    if (Driver.ConvertWindows2000AdapterName(InternalName, FriendlyName, sizeof(FriendlyName)))
        return BoundedString(FriendlyName);
    return BoundedString(InternalName);
}

void TAdapterList::Fill(TPacketDriver& Driver) {
    FInfo = TTcpAdapterList{};
    FDisplayNames.clear();
    TTcpAdapterList Info{};
    if (!Driver.GetTcpipBoundAdaptersInfo(Info) || Info.Count == 0)
        throw EAdapterList(NoAdaptersMessage);
    Info.Count = std::min<uint32_t>(Info.Count, MaxAdapters);
    for (uint32_t I = 0; I < Info.Count; ++I) {
        Info.Names[I][AdapterNameSize - 1] = '\0';
        FDisplayNames.push_back(AdapterDisplayName(Driver, Info.Names[I]));
    }
    FInfo = Info;
}

int TAdapterList::FindByInternalName(const char* Name) const {
    for (uint32_t I = 0; I < FInfo.Count; ++I)
        if (std::strncmp(FInfo.Names[I], Name, AdapterNameSize) == 0)
            return static_cast<int>(I) + 1;
    return -1;
}

int TAdapterList::SelectDefaultAdapter(const TAdapterConfigList& Configs) const {
    for (size_t C = 0; C < Configs.Count(); ++C) {
        const TAdapterConfigItem& Config = Configs[C];
        if (Config.HWAddr == ZeroHWAddr || Config.GatewayList.empty())
            continue;
        for (uint32_t I = 0; I < FInfo.Count; ++I)
            if (THWAddr(FInfo.CurrentAddress[I]) == Config.HWAddr)
                return static_cast<int>(I);
        return 0;
    }
    return 0;
}
