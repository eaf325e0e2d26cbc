/// The start-up of the audio suites: each starts the library through
/// VVStartDSPForTests (the suites of the start-up itself excepted).
#pragma once

#include "VVDSP.h"

/// Starts the foundation and the audio library once per process, loading the
/// plug-ins of folder (the stand-in plug-ins of the build unless a suite
/// names its own folder); later calls change nothing.
inline void VVStartDSPForTests(const char* folder = ZELMIO_TEST_EXTENSIONS_DIR) {
    VVDSPInit(folder);
}
