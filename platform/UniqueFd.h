/*
 * Holds at most one descriptor, with -1 for none; a move leaves -1 behind in the source, so two
 * objects never close the same one.
 */
#pragma once
// Sole owner of a file descriptor: closes it when destroyed or replaced.
#include <unistd.h>
#include <utility>

class TUniqueFd {
public:
    TUniqueFd() = default;
    explicit TUniqueFd(int Fd) : FFd(Fd) {}
    ~TUniqueFd() { Reset(); }
    TUniqueFd(TUniqueFd&& Other) noexcept : FFd(std::exchange(Other.FFd, -1)) {}
    TUniqueFd& operator=(TUniqueFd&& Other) noexcept {
        if (this != &Other)
            Reset(std::exchange(Other.FFd, -1));
        return *this;
    }

    int Get() const { return FFd; }
    bool Valid() const { return FFd >= 0; }
    // Fd must not be the descriptor already held, which would be closed and then kept.
    void Reset(int Fd = -1) {
        if (FFd >= 0)
            close(FFd);
        FFd = Fd;
    }

private:
    int FFd = -1;
};
