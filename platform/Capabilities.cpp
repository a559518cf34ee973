/*
 * Empties the capability sets with two system calls and stops at the first that fails. Both act on
 * the calling thread alone; threads started later inherit the result, so the call belongs before
 * other threads exist.
 */
#include "platform/Capabilities.h"

#include <cerrno>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

namespace Capabilities {

std::string DropAll() {
    __user_cap_header_struct Header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 spreads 64 capability bits over two structs, so both are passed.
    __user_cap_data_struct None[2]{};
    if (syscall(SYS_capset, &Header, None) != 0)
        return "dropping the capabilities: " + std::system_category().message(errno);
    // Kernels before 4.3 have no ambient set, and nothing to clear.
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL)
        return "clearing the ambient capabilities: " + std::system_category().message(errno);
    return {};
}

} // namespace Capabilities
