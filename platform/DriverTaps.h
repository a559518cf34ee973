#pragma once
// The names of the linux packet driver's taps, which the privileged helper
// creates and the driver leaves out of its adapter list: lbw<index> carries
// what interface <index> received, lbs<index> what the host sent on it, and
// lbq<n> are the scratch taps that prove a diversion can be made.
#include "platform/RouteNetlink.h"

#include <algorithm>
#include <string>

namespace DriverTaps {

constexpr const char* PrefixFromWire = "lbw";
constexpr const char* PrefixFromStack = "lbs";
constexpr const char* PrefixProbe = "lbq";

inline bool StartsWithNumbered(const std::string& Name, const std::string& Prefix) {
    return Name.size() > Prefix.size() && Name.compare(0, Prefix.size(), Prefix) == 0 &&
           std::all_of(Name.begin() + static_cast<std::ptrdiff_t>(Prefix.size()), Name.end(),
                       [](char C) { return C >= '0' && C <= '9'; });
}

// A tap of this driver, of this or another instance.
inline bool IsDriverTap(const Rtnl::TLink& Link) {
    return Link.Kind == "tun" && (StartsWithNumbered(Link.Name, PrefixFromWire) ||
                                  StartsWithNumbered(Link.Name, PrefixFromStack) ||
                                  StartsWithNumbered(Link.Name, PrefixProbe));
}

} // namespace DriverTaps
