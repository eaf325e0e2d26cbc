/// The start-up of the foundation suites: each starts the library through
/// VVStartFoundationForTests (the suites of the start-up itself excepted).
#pragma once

#include "VVFoundation.h"

/// Starts the foundation once per process, loading the plug-ins of folder
/// (none when null); later calls change nothing.
inline void VVStartFoundationForTests(const char* folder = nullptr) {
    VVFoundationInit(folder, false);
}
