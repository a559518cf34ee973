#pragma once
// What this process holds right now: open file descriptors, threads and
// resident memory, read from /proc/self, for tests that look for leaks.
#include <cstddef>

namespace ProcessUsage {

size_t OpenFds();
size_t Threads();
size_t ResidentBytes();

} // namespace ProcessUsage
