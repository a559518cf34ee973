#pragma once
// The engine's one pseudo-random generator (xoshiro256**), seeded once when the
// process starts; tests set a seed to make impairments reproducible. Draws
// happen with RateLock held, so the generator has no lock of its own.
#include <cstdint>

void SetRandomSeed(uint64_t Seed);

// 0 .. N-1, without bias; 0 when N is 0.
uint64_t Random(uint64_t N);
// min(A, B) .. max(A, B) - 1; A when both are equal.
int32_t RandomRange(int32_t A, int32_t B);
