#include "platform/PacketDriver.h"

#include <cerrno>
#include <system_error>
#include <utility>

namespace {

thread_local std::string ThreadLastError;

} // namespace

bool FailWith(std::string Reason) {
    ThreadLastError = std::move(Reason);
    return false;
}

bool FailWithErrno(const std::string& What) {
    const int Error = errno;
    return FailWith(What + ": " + std::system_category().message(Error));
}

std::string TPacketDriver::LastError() const {
    return ThreadLastError;
}

// No backend on Linux has dial-up pseudo-adapters.
bool TPacketDriver::IsNdiswanIp(const char*) const {
    return false;
}

bool TPacketDriver::IsNdiswanIpv6(const char*) const {
    return false;
}

bool TPacketDriver::IsNdiswanBh(const char*) const {
    return false;
}

// Not a failure a caller reports: the thread's last error stays as it was.
bool TPacketDriver::SetKernelRules(THandle, const TKernelRuleSet&) {
    return false;
}

bool TPacketDriver::TakeKernelCounts(THandle, TKernelCounts&) {
    return false;
}
