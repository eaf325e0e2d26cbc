/// Set-up checks for the fuzz targets: a run whose set-up failed would fuzz
/// a failure path and pass for nothing, so the target stops there.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "VVBase.h"

/// Stops the target, naming the file and line, when err is not kVVErrNone.
inline void VVFuzzRequire(VVErr err, const char* file = __builtin_FILE(),
                          int line = __builtin_LINE()) {
    if (err == kVVErrNone)
        return;
    std::fprintf(stderr, "%s:%d: a fuzz set-up step failed (error %d)\n", file, line,
                 static_cast<int>(err));
    std::abort();
}
