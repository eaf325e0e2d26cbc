/// Helpers through which in-process self-tests report: an assertion counter
/// that prints each failed assertion on standard output as a compiler-style
/// error line, tolerance comparisons of floating-point numbers and of value
/// arrays, an indented test log, and the finishing call that logs the totals
/// and hands the counts back as a dictionary of schema "TestInfo".
///
/// Every helper may be called from any thread; lines written by different
/// threads are not interleaved within one call.
#pragma once

#include "VVBase.h"

class VVValue;

/// Writes two tabs, the formatted text and a line end through VVLogMessage.
/// The formatted text keeps at most 3999 characters. A percent sign produced
/// by the formatting is written as it is.
void VVTestLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// When result is false, writes "file(line) : error: Test Assertion Failed --
/// message" and a line end on standard output and flushes it. A true result
/// writes nothing. A null message or file is written as empty text.
void VVTestLogResult(const char* message, bool result, const char* file, int line);

/// Counts one assertion; when result is false, also counts one error and
/// writes the failure line of VVTestLogResult.
void VVTestAssertionResult(const char* message, bool result, int& assertionCount, int& errorCount,
                           const char* file, int line);

/// Binds a run's (error count, assertion count) pair for the self-tests of a
/// class; each call is one assertion through VVTestAssertionResult, stamped
/// with the file and line of the call site, so a failure line points at the
/// check. Answers the result, so a caller can log details of a failure.
struct VVSelfTestCheck {
    int& errorCount;
    int& assertionCount;

    // __builtin_FILE/LINE rather than std::source_location, which clang 14
    // (the fuzz build's compiler) cannot provide with this standard library.
    bool operator()(const char* message, bool result, const char* file = __builtin_FILE(),
                    int line = __builtin_LINE()) const {
        VVTestAssertionResult(message, result, assertionCount, errorCount, file, line);
        return result;
    }
};

/// Whether the equivalence of a and b equals expectedResult. a and b are
/// equivalent when |a - b| <= epsilon * max(|a|, |b|, 1); positive infinity is
/// equivalent only to itself; NaN and negative infinity are equivalent to
/// nothing (not even themselves). A non-positive epsilon logs
/// "\t\tVVTestFloatEquivalence: epsilon must be a positive number\n" and
/// answers false whatever the expected result.
bool VVTestFloatEquivalence(float a, float b, bool expectedResult, float epsilon);
/// The float64 form of VVTestFloatEquivalence.
bool VVTestFloatEquivalence(double a, double b, bool expectedResult, double epsilon);

/// Applies VVTestFloatEquivalence to each element pair of a and b, each
/// element read through its float32 conversion. Values of different sizes
/// answer false (no message); two empty values answer true. The answer is
/// false at the first pair whose outcome differs from expectedResult, and a
/// non-positive epsilon logs its message once and answers false.
bool VVTestFloat32ArrayEquivalence(const VVValue& a, const VVValue& b, bool expectedResult,
                                   float epsilon);
/// The float64 form of VVTestFloat32ArrayEquivalence.
bool VVTestFloat64ArrayEquivalence(const VVValue& a, const VVValue& b, bool expectedResult,
                                   double epsilon);

/// Ends a test run: builds a dictionary with a generated name, schema
/// "TestInfo", "testAssertionCount" and "errorCount" (one int32 each), makes
/// output exactly one element holding it (the dictionary stays registered, so
/// the name in output resolves later), and logs the two totals. Answers
/// kVVErrGeneric when errorCount is not 0, else kVVErrNone.
VVErr VVTestFinish(int assertionCount, int errorCount, VVValue& output);
