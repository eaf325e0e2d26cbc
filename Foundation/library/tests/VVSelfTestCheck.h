/// The assertion helper of the foundation's self-test classes: a call counts
/// one assertion through VVTestAssertionResult and stamps it with the source
/// file and line of the call site, so a failure line points at the check.
#pragma once

#include "VVUnitTest.h"

/// Binds a run's (error count, assertion count) pair; each call is one
/// assertion. Lives only for the duration of one sub-test.
struct VVSelfTestCheck {
    int& errorCount;
    int& assertionCount;

    /// Counts the assertion; a false result counts an error and prints the
    /// failure line with the caller's file and line.
    // __builtin_FILE/LINE rather than std::source_location, which clang 14
    // (the fuzz build's compiler) cannot provide with this standard library.
    void operator()(const char* message, bool result, const char* file = __builtin_FILE(),
                    int line = __builtin_LINE()) const {
        VVTestAssertionResult(message, result, assertionCount, errorCount, file, line);
    }
};
