#pragma once
// What the helper does first, before it reads a request: it forgets the
// environment it was given, can never gain privileges by exec again
// (no_new_privs), cannot be traced or dumped by its user (not dumpable), and
// keeps of its capabilities only those it uses.
#include <string>

namespace Confinement {

// Empty on success, else the step that failed; the helper then ends.
std::string Confine();

// Empty when the process holds every capability the helper uses, else
// "linkbench-helper lacks ..." naming the missing ones.
std::string MissingCapabilities();

} // namespace Confinement
