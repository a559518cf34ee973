#pragma once
// Exception classes whose messages are shown to the user as they stand.
#include <stdexcept>

// An argument the user typed that cannot be used.
class EArgumentException : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};
