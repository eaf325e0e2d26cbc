/// The start-up of the modular suites: each starts the library through
/// VVStartModularForTests (the suites of the start-up itself excepted).
#pragma once

#include "VVModular.h"

/// Starts the modular layer (the foundation under it) once per process,
/// loading the plug-ins of folder (none when null), then registers a suite's
/// own test classes when registerTestClasses is given.
inline void VVStartModularForTests(const char* folder = nullptr,
                                   void (*registerTestClasses)() = nullptr) {
    VVModularInit(folder, false);
    if (registerTestClasses != nullptr)
        registerTestClasses();
}
