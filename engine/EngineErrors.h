#pragma once
// Errors the engine raises with a text meant for the user, such as a thread
// that cannot set up its adapter or a setting outside its range.
#include <stdexcept>

class EEngineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
