#include "helper/Probe.h"

#include "helper/Confinement.h"
#include "platform/BpfPrograms.h"
#include "platform/DriverTaps.h"
#include "platform/KernelProgram.h"
#include "platform/TapDevice.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <system_error>

namespace {

// The MTU of a scratch tap; any valid one will do.
constexpr int ProbeMtu = 1500;
// Kernels before 6.6 do not know the tcx attach types and call them invalid,
// which alone would not tell a user what to do.
constexpr const char* TcxHint = " (tcx links need Linux 6.6 or later)";

std::string SystemReason(const std::string& What) {
    const int Error = errno;
    return What + ": " + std::system_category().message(Error);
}

std::string AttachReason(const std::string& What) {
    const bool Invalid = errno == EINVAL;
    return SystemReason(What) + (Invalid ? TcxHint : "");
}

std::string ProbeScratchTap() {
    std::unique_ptr<TTapDevice> Tap;
    try {
        Tap = std::make_unique<TTapDevice>(std::string(DriverTaps::PrefixProbe) + "%d", ProbeMtu);
    } catch (const std::system_error& Error) {
        return "creating a scratch tap: " + Error.code().message();
    }
    std::unique_ptr<TKernelProgram> Diversion;
    try {
        Diversion = std::make_unique<TKernelProgram>();
    } catch (const std::system_error& Error) {
        return std::string(Error.what());
    }
    if (!Bpf::LoadReturn(Tap->Index(), true, true).Valid())
        return SystemReason("loading the return program");
    for (const bool Ingress : {true, false})
        if (!Bpf::AttachTcx(Diversion->DiversionFd(Ingress), Tap->Index(), Ingress).Valid())
            return AttachReason(std::string("attaching to ") + (Ingress ? "ingress" : "egress") +
                                " of " + Tap->Name());
    return {};
}

} // namespace

std::string ProbeDiversion() {
    if (std::string Missing = Confinement::MissingCapabilities(); !Missing.empty())
        return Missing;
    if (!TUniqueFd(open("/dev/net/tun", O_RDWR | O_CLOEXEC)).Valid())
        return SystemReason("opening /dev/net/tun");
    return ProbeScratchTap();
}
