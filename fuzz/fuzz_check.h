// What the fuzz targets share: a property that does not hold ends the run as a crash, so that
// the fuzzer keeps the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzz {

[[noreturn]] inline void fail(const char* property) {
    std::fprintf(stderr, "fuzz property broken: %s\n", property);
    std::fflush(stderr);
    std::abort();
}

inline void check(bool holds, const char* property) {
    if (!holds) {
        fail(property);
    }
}

}  // namespace fuzz
