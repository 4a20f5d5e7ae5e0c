#pragma once

#include <cstdio>
#include <cstdlib>

// A broken invariant is a crash to the fuzzer and a failed replay to ctest.
#define KX_FUZZ_CHECK(condition)                                                                             \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition);           \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)
