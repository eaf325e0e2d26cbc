/*
 * Gives unit tests their shared checking, logging and reporting. A check passes through
 * VVTestAssertionResult, which updates two counters the caller owns; VVTestFinish then turns those
 * counters into a dictionary and an error code. The float comparisons yield a bool that can serve
 * as a check's result, and the scalar and array forms both rest on areEquivalent. Failure lines go
 * to standard output, other text to VVLogMessage.
 */
#include "VVUnitTest.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <limits>

#include "VVDictionary.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

constexpr std::size_t kTestLogBufferSize = 4000;

// Streaming a null char pointer is undefined behaviour, so null becomes empty text.
const char* textOrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

void logNonPositiveEpsilon() {
    VVLogMessage("%s", "\t\tVVTestFloatEquivalence: epsilon must be a positive number\n");
}

/// Steps 2 and 3 of the equivalence, for an epsilon already known positive.
/// Computed in long double so that neither the difference nor the scale of
/// two large finite values overflows.
template <typename Float> bool areEquivalent(Float a, Float b, Float epsilon) {
    constexpr Float largest = std::numeric_limits<Float>::max();
    // Positive infinity matches only itself; an infinite scale would otherwise accept any finite
    // partner. NaN passes both range tests and fails the final comparison.
    if (a > largest || b > largest)
        return a == b;
    // Negative infinity is equivalent to nothing: the scale below would be
    // infinite and accept any finite partner.
    if (a < -largest || b < -largest)
        return false;
    const long double wideA = a;
    const long double wideB = b;
    // The floor of 1 makes the tolerance absolute for small values and relative for large ones:
    // with epsilon 0.001, 1000 and 1000.5 match (0.5 against about 1.0), while 0.1 and 0.2 do not.
    const long double scale = std::max({std::fabs(wideA), std::fabs(wideB), 1.0L});
    return std::fabs(wideA - wideB) <= static_cast<long double>(epsilon) * scale;
}

template <typename Float>
bool testEquivalence(Float a, Float b, bool expectedResult, Float epsilon) {
    // The negated form also rejects a NaN epsilon. The answer is false even when a mismatch is
    // expected.
    if (!(epsilon > 0)) {
        logNonPositiveEpsilon();
        return false;
    }
    return areEquivalent(a, b, epsilon) == expectedResult;
}

template <typename Float>
bool testArrayEquivalence(const VVValue& a, const VVValue& b, bool expectedResult, Float epsilon) {
    // Sizes are judged before expectedResult and epsilon: different sizes give false and two empty
    // arrays give true, whatever was expected.
    if (a.size() != b.size())
        return false;
    if (a.size() == 0)
        return true;
    if (!(epsilon > 0)) {
        logNonPositiveEpsilon();
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto left = static_cast<Float>(a[i]);
        const auto right = static_cast<Float>(b[i]);
        // The expectation applies to each pair. With expectedResult false, {1, 2} against {1, 3}
        // fails at index 0.
        if (areEquivalent(left, right, epsilon) != expectedResult)
            return false;
    }
    return true;
}

} // namespace

void VVTestLog(const char* format, ...) {
    char buffer[kTestLogBufferSize];
    buffer[0] = '\0';
    if (format != nullptr) {
        va_list arguments;
        va_start(arguments, format);
        // Longer text is cut to 3999 characters plus the NUL.
        std::vsnprintf(buffer, sizeof buffer, format, arguments);
        va_end(arguments);
    }
    // The formatted text goes through "%s": a percent sign it holds is text.
    VVLogMessage("\t\t%s\n", buffer);
}

void VVTestLogResult(const char* message, bool result, const char* file, int line) {
    if (result)
        return;
    std::cout << textOrEmpty(file) << "(" << line << ") : error: Test Assertion Failed -- "
              << textOrEmpty(message) << "\n"
              << std::flush;
}

void VVTestAssertionResult(const char* message, bool result, int& assertionCount, int& errorCount,
                           const char* file, int line) {
    ++assertionCount;
    if (!result) {
        VVTestLogResult(message, result, file, line);
        ++errorCount;
    }
}

bool VVTestFloatEquivalence(float a, float b, bool expectedResult, float epsilon) {
    return testEquivalence(a, b, expectedResult, epsilon);
}

bool VVTestFloatEquivalence(double a, double b, bool expectedResult, double epsilon) {
    return testEquivalence(a, b, expectedResult, epsilon);
}

// Epsilon's type alone selects Float, so elements are converted to float before comparison.
bool VVTestFloat32ArrayEquivalence(const VVValue& a, const VVValue& b, bool expectedResult,
                                   float epsilon) {
    return testArrayEquivalence(a, b, expectedResult, epsilon);
}

bool VVTestFloat64ArrayEquivalence(const VVValue& a, const VVValue& b, bool expectedResult,
                                   double epsilon) {
    return testArrayEquivalence(a, b, expectedResult, epsilon);
}

VVErr VVTestFinish(int assertionCount, int errorCount, VVValue& output) {
    static const VVSymbol kTestInfo("TestInfo");
    static const VVSymbol kTestAssertionCount("testAssertionCount");
    static const VVSymbol kErrorCount("errorCount");

    VVDictionary report;
    if (const VVErr err = report.setSchema(kTestInfo); err != kVVErrNone)
        return err;
    if (const VVErr err =
            report.append(kTestAssertionCount, VVValue(static_cast<std::int32_t>(assertionCount)));
        err != kVVErrNone)
        return err;
    if (const VVErr err =
            report.append(kErrorCount, VVValue(static_cast<std::int32_t>(errorCount)));
        err != kVVErrNone)
        return err;

    // Reached only once the report is complete; on an earlier error output keeps its old content.
    output.clear();
    output.append(report);

    VVTestLog("\n");
    VVTestLog("Number of assertions: %d", assertionCount);
    VVTestLog("Number of failed assertions: %d", errorCount);
    VVTestLog("\n");

    return errorCount != 0 ? kVVErrGeneric : kVVErrNone;
}
