#pragma once
// Waiting for the system to reach a state, for tests that check what another
// process or the kernel does in its own time.
#include <chrono>
#include <thread>

// Polls Condition for up to Seconds, 20 ms apart; the first poll comes at
// once. True as soon as it holds.
template <typename TCondition> bool WithinSeconds(int Seconds, TCondition Condition) {
    const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
    while (!Condition()) {
        if (std::chrono::steady_clock::now() > End)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}
