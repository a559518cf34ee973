#pragma once
// Impossible values and broken invariants raise EAssertionFailed, whose text
// names the source file and line, so an engine thread can report it like any
// other error instead of taking the process down.
#include <stdexcept>
#include <string>

class EAssertionFailed : public std::logic_error {
public:
    EAssertionFailed(const char* File, int Line)
        : std::logic_error("Assertion failure (" + std::string(File) + ", line " +
                           std::to_string(Line) + ")") {}
};

#define LB_ASSERT(Condition)                                                                       \
    do {                                                                                           \
        if (!(Condition))                                                                          \
            throw EAssertionFailed(__FILE__, __LINE__);                                            \
    } while (false)
