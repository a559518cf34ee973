#pragma once
// Whether this helper can divert interfaces here: its capabilities,
// /dev/net/tun, and what a diversion makes, tried on a scratch tap that
// vanishes again.
#include <string>

// Empty when a diversion can be made, else why not, in words for the user.
std::string ProbeDiversion();
