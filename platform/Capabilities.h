#pragma once
// The program holds no capability: whatever it was started with (an old
// setcap on its file, ambient capabilities from a service manager, root)
// goes before any library loads code that the user may choose, as Qt does
// with plugins. Privileged work is the helper's (see HelperClient.h). The
// bounding set stays, so the helper's file capabilities still count.
#include <string>

namespace Capabilities {

// Empties the effective, permitted, inheritable and ambient sets. Empty on
// success, else why not; the program must then not go on.
std::string DropAll();

} // namespace Capabilities
