/*
 * Picks the packet driver backend from an environment variable and always returns an object, never
 * null. A name it does not know gives a driver whose operations all fail, so the caller learns of
 * the mistake through IsDriverLoaded and LastError.
 */
#include "platform/LinuxDriver.h"
#include "platform/MemoryDriver.h"
#include "platform/PacketDriver.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// What stands for a driver that is not installed: it refuses everything, for
// one reason.
class TMissingDriver final : public TPacketDriver {
public:
    // Copies the name into the message, since the view only points at the environment's text.
    explicit TMissingDriver(std::string_view Backend)
        : FReason("LINKBENCH_DRIVER names no packet driver: \"" + std::string(Backend) + "\"") {}

    bool IsDriverLoaded() const override { return false; }
    bool GetTcpipBoundAdaptersInfo(TTcpAdapterList&) override { return false; }
    bool ConvertWindows2000AdapterName(const char*, char*, uint32_t) const override {
        return false;
    }
    bool SetPacketEvent(THandle, TEvent*) override { return false; }
    bool GetHwPacketFilter(THandle, uint32_t&) override { return false; }
    bool SetHwPacketFilter(THandle, uint32_t) override { return false; }
    bool SetAdapterMode(const TAdapterMode&) override { return false; }
    bool ReadPackets(TEtherMultiRequest&) override { return false; }
    bool SendPacketsToAdapter(TEtherMultiRequest&) override { return false; }
    bool SendPacketsToMstcp(TEtherMultiRequest&) override { return false; }
    bool FlushAdapterPacketQueue(THandle) override { return false; }
    // Replaces the per-thread error text: every thread gets the same reason, even before any
    // operation has failed.
    std::string LastError() const override { return FReason; }

private:
    const std::string FReason;
};

} // namespace

std::unique_ptr<TPacketDriver> OpenFilterDriver() {
    const char* Choice = std::getenv("LINKBENCH_DRIVER");
    // An empty variable counts as unset. The comparisons below are exact, so "Linux" with a
    // capital names no driver.
    const std::string_view Backend = Choice && *Choice ? Choice : "linux";
    if (Backend == "linux")
        return std::make_unique<TLinuxDriver>();
    if (Backend == "memory")
        return std::make_unique<TMemoryDriver>();
    return std::make_unique<TMissingDriver>(Backend);
}
