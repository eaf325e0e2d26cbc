/// Set-up checks for the benchmarks: a benchmark whose set-up failed would
/// time a failure path and report it as the figure, so the program stops.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "VVBase.h"

/// Stops the program, naming the file and line, when err is not kVVErrNone.
/// For set-up and tear-down steps, outside the timed loops.
inline void VVBenchRequire(VVErr err, const char* file = __builtin_FILE(),
                           int line = __builtin_LINE()) {
    if (err == kVVErrNone)
        return;
    std::fprintf(stderr, "%s:%d: a benchmark set-up step failed (error %d)\n", file, line,
                 static_cast<int>(err));
    std::abort();
}
