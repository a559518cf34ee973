/*
 * Keeps four words of generator state shared by the draws, filled from the clock during static
 * initialisation and replaced when a seed is set. Bounded draws scale a raw 64-bit word; range
 * draws shift a bounded one.
 */
#include "engine/Random.h"

#include "platform/Clock.h"

#include <cstdlib>

namespace {

uint64_t State[4];

uint64_t Rotl(uint64_t X, int K) {
    return (X << K) | (X >> (64 - K));
}

uint64_t SplitMix(uint64_t& X) {
    uint64_t Z = (X += 0x9E3779B97F4A7C15ull);
    Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9ull;
    Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EBull;
    return Z ^ (Z >> 31);
}

uint64_t Next() {
    const uint64_t Result = Rotl(State[1] * 5, 7) * 9;
    const uint64_t T = State[1] << 17;
    State[2] ^= State[0];
    State[3] ^= State[1];
    State[1] ^= State[2];
    State[0] ^= State[3];
    State[2] ^= T;
    State[3] = Rotl(State[3], 45);
    return Result;
}

struct TSeedAtStart {
    TSeedAtStart() { SetRandomSeed(Clock::NowNs() ^ 0x5DEECE66Dull); }
} SeedAtStart;

} // namespace

void SetRandomSeed(uint64_t Seed) {
    // SplitMix advances Seed through its reference, so each word gets a different value.
    for (uint64_t& Word : State)
        Word = SplitMix(Seed);
}

// Lemire's multiply-and-reject: the high half of a 128-bit product, redrawn on
// the few low halves that would favour some results.
uint64_t Random(uint64_t N) {
    if (N == 0)
        return 0;
    unsigned __int128 Product = static_cast<unsigned __int128>(Next()) * N;
    uint64_t Low = static_cast<uint64_t>(Product);
    if (Low < N) {
        // Unsigned -N % N is 2^64 mod N, for example 6 for N = 10. It is below N, so a Low of at
        // least N needs no division.
        const uint64_t Threshold = -N % N;
        while (Low < Threshold) {
            Product = static_cast<unsigned __int128>(Next()) * N;
            Low = static_cast<uint64_t>(Product);
        }
    }
    return static_cast<uint64_t>(Product >> 64);
}

int32_t RandomRange(int32_t A, int32_t B) {
    const int64_t Low = A < B ? A : B;
    // Widening first keeps the difference from overflowing; 5 and 2 give Low 2, Span 3 and results
    // 2 to 4.
    const int64_t Span = static_cast<int64_t>(A) - B;
    return static_cast<int32_t>(Low + static_cast<int64_t>(Random(std::llabs(Span))));
}
