#pragma once
// A broken invariant in a fuzz target: says which and aborts, so libFuzzer
// keeps the input and the corpus replay test fails on it.
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(Condition)                                                                      \
    do {                                                                                           \
        if (!(Condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #Condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
