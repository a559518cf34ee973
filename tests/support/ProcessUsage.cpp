#include "tests/support/ProcessUsage.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace ProcessUsage {

namespace {

size_t Entries(const char* Folder) {
    size_t Count = 0;
    for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator(Folder))
        ++Count;
    return Count;
}

} // namespace

// The iterator's own descriptor on the folder is open while it counts, before
// and after alike, so comparisons are not skewed by it.
size_t OpenFds() {
    return Entries("/proc/self/fd");
}

size_t Threads() {
    return Entries("/proc/self/task");
}

size_t ResidentBytes() {
    std::ifstream Statm("/proc/self/statm");
    size_t Size = 0, Resident = 0;
    Statm >> Size >> Resident;
    return Resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

} // namespace ProcessUsage
