// The self-test helpers: float equivalence (scalar and array forms), the
// failed-assertion line on standard output, the test log, and the "TestInfo"
// dictionary of VVTestFinish.
#include "VVUnitTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "VVDictionary.h"
#include "VVGlobalsCache.h"
#include "VVLogCapture.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

// The whole write, with its two leading tabs and its newline, because countOf compares complete
// strings and would miss a partial match.
const std::string kEpsilonMessage =
    "\t\tVVTestFloatEquivalence: epsilon must be a positive number\n";

// Counts the writes equal to text from end to end. The cast is there because std::count returns a
// signed type, while the results are compared with unsigned sizes.
std::size_t countOf(const std::vector<std::string>& writes, const std::string& text) {
    return static_cast<std::size_t>(std::count(writes.begin(), writes.end(), text));
}

//==============================================================================
// Scalar equivalence

struct EquivalenceCase {
    const char* name;
    double a, b;
    // What the caller claims about a and b, passed to the function; answer is what must come back,
    // true when the claim holds. For example 1.0 and -1.0 with expected false give true. With an
    // unusable epsilon the answer is false whichever way the claim goes.
    bool expected;
    double epsilon;
    bool answer;
};

// Infinity and NaN survive the cast to float, so these rows test the same special values in both
// precisions.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every value here converts to float32 without changing which side of the
// tolerance it falls on, so both forms share the table.
const EquivalenceCase kEquivalenceCases[] = {
    {"close, expected equivalent", 1.0, 1.0000001, true, 1e-6, true},
    {"close, expected different", 1.0, 1.0000001, false, 1e-6, false},
    {"scale never below 1", 0.0, 0.0000005, true, 1e-6, true},
    {"absolute difference above epsilon near 0", 0.0, 0.00001, true, 1e-6, false},
    {"relative tolerance for large values", 1000.0, 1000.0005, true, 1e-6, true},
    {"large values too far apart", 1000.0, 1000.01, false, 1e-6, true},
    {"sign matters", 1.0, -1.0, false, 1e-6, true},
    {"+inf equivalent to +inf", kInf, kInf, true, 1e-6, true},
    {"+inf not equivalent to a finite value", kInf, 1e30, false, 1e-6, true},
    {"-inf not equivalent to -inf", -kInf, -kInf, false, 1e-6, true},
    {"-inf not equivalent to 0", -kInf, 0.0, false, 1e-6, true},
    {"-inf not equivalent to +inf", -kInf, kInf, false, 1e-6, true},
    {"NaN not equivalent to NaN", kNaN, kNaN, false, 1e-6, true},
    {"NaN not equivalent to a number", kNaN, 1.0, false, 1e-6, true},
    {"zero epsilon, expected different", 1.0, 2.0, false, 0.0, false},
    {"zero epsilon, expected equivalent", 1.0, 1.0, true, 0.0, false},
    {"negative epsilon", 1.0, 1.0, true, -1e-6, false},
    {"NaN epsilon", 1.0, 1.0, true, kNaN, false},
};

// The tolerance grows with the values but not below a scale of 1. 1000.0 and 1000.0005 differ by
// 0.0005, or 5e-7 of their size, which is within 1e-6; 0.0 and 0.00001 differ by 1e-5 and are not,
// as the scale stays 1.
TEST(VVUnitTestTest, FloatEquivalenceTableHoldsInBothPrecisions) {
    for (const EquivalenceCase& c : kEquivalenceCases) {
        SCOPED_TRACE(c.name);
        VVLogCapture capture;
        EXPECT_EQ(VVTestFloatEquivalence(c.a, c.b, c.expected, c.epsilon), c.answer) << "float64";
        EXPECT_EQ(VVTestFloatEquivalence(static_cast<float>(c.a), static_cast<float>(c.b),
                                         c.expected, static_cast<float>(c.epsilon)),
                  c.answer)
            << "float32";
        // Written as a negated comparison so that NaN counts as bad too: NaN > 0 is false, but so
        // is NaN <= 0.
        const bool badEpsilon = !(c.epsilon > 0);
        // Two messages, one from the float64 call and one from the float32 call, both made under
        // the same capture.
        EXPECT_EQ(countOf(capture.writes(), kEpsilonMessage), badEpsilon ? 2u : 0u);
        // Equal to the count above, so nothing but the epsilon message may be logged, and a usable
        // epsilon logs nothing at all.
        EXPECT_EQ(capture.writes().size(), badEpsilon ? 2u : 0u);
    }
}

// Shared by both precisions, with the limits taken from Float itself: the largest double would not
// fit in a float, so a common table could not hold these values.
template <typename Float> void expectLargestValuesCompareWithoutOverflow() {
    constexpr Float largest = std::numeric_limits<Float>::max();
    constexpr Float epsilon = static_cast<Float>(1e-6);
    EXPECT_TRUE(VVTestFloatEquivalence(largest, largest, true, epsilon));
    // The difference of these two overflows the type; they are far apart.
    EXPECT_TRUE(VVTestFloatEquivalence(largest, -largest, false, epsilon));
    // Here the difference does fit the type, and it is half of the larger value, far beyond a
    // relative 1e-6.
    EXPECT_TRUE(VVTestFloatEquivalence(largest, largest / 2, false, epsilon));
    // The largest finite value must not be taken for infinity, although the difference between
    // them is itself infinite.
    EXPECT_TRUE(
        VVTestFloatEquivalence(largest, std::numeric_limits<Float>::infinity(), false, epsilon));
}

TEST(VVUnitTestTest, LargestFiniteValuesCompareWithoutOverflow) {
    {
        // Both calls fail on the same source lines of the template, so the trace is what tells the
        // precisions apart.
        SCOPED_TRACE("float32");
        expectLargestValuesCompareWithoutOverflow<float>();
    }
    {
        SCOPED_TRACE("float64");
        expectLargestValuesCompareWithoutOverflow<double>();
    }
}

//==============================================================================
// Array equivalence

struct ArrayCase {
    const char* name;
    VVValue a, b;
    bool expected;
    double epsilon;
    bool answer;
    // Messages expected from one call, not from both forms together. It is 0 even for a bad
    // epsilon when the sizes differ or there are no pairs, since no pair is then compared.
    std::size_t epsilonMessages;
};

// Builds the rows when called, so their VVValue and VVSymbol objects are made while the test runs
// and not during static initialisation. The claim must hold for every pair: {1, 2} against {5, 2}
// with expected false answers false, because the second pair matches. In the last row three pairs
// give one message, where logging per pair would give three.
std::vector<ArrayCase> arrayCases() {
    return {
        {"equal values", VVValue(1.0, 2.0, 3.0), VVValue(1.0, 2.0000001, 3.0), true, 1e-6, true, 0},
        {"different sizes", VVValue(1.0, 2.0, 3.0), VVValue(1.0, 2.0), true, 1e-6, false, 0},
        {"different sizes, bad epsilon", VVValue(1.0, 2.0, 3.0), VVValue(1.0, 2.0), true, 0.0,
         false, 0},
        {"two empty values", VVValue(), VVValue(), true, 1e-6, true, 0},
        {"two empty values, bad epsilon", VVValue(), VVValue(), true, 0.0, true, 0},
        {"one pair differs, expected equivalent", VVValue(1.0, 2.0), VVValue(1.0, 3.0), true, 1e-6,
         false, 0},
        {"first pair matches expected different only", VVValue(1.0, 2.0), VVValue(5.0, 2.0), false,
         1e-6, false, 0},
        {"every pair different, expected different", VVValue(1.0, 2.0), VVValue(5.0, 6.0), false,
         1e-6, true, 0},
        {"elements convert by their numeric reading",
         VVValue(std::int32_t{1}, true, VVSymbol("name"), kVVErrGeneric),
         VVValue(1.0, 1.0f, 0.0, std::uint8_t{1}), true, 1e-6, true, 0},
        {"bad epsilon logs once", VVValue(1.0, 2.0, 3.0), VVValue(1.0, 2.0, 3.0), true, 0.0, false,
         1},
    };
}

TEST(VVUnitTestTest, ArrayEquivalenceWalksPairsInBothPrecisions) {
    for (const ArrayCase& c : arrayCases()) {
        SCOPED_TRACE(c.name);
        VVLogCapture capture;
        EXPECT_EQ(VVTestFloat64ArrayEquivalence(c.a, c.b, c.expected, c.epsilon), c.answer);
        EXPECT_EQ(countOf(capture.writes(), kEpsilonMessage), c.epsilonMessages);
        // Drops the float64 call's writes, so the same per-call count applies to the float32 call.
        capture.reset();
        EXPECT_EQ(
            VVTestFloat32ArrayEquivalence(c.a, c.b, c.expected, static_cast<float>(c.epsilon)),
            c.answer);
        EXPECT_EQ(countOf(capture.writes(), kEpsilonMessage), c.epsilonMessages);
        EXPECT_EQ(capture.writes().size(), c.epsilonMessages);
    }
}

//==============================================================================
// Assertions and the log

TEST(VVUnitTestTest, FailedAssertionCountsAndPrintsOneCompilerStyleLine) {
    // The counters start above zero to show that the calls add to them: two calls take assertions
    // from 3 to 5, and the one failure takes errors from 1 to 2.
    int assertions = 3;
    int errors = 1;
    testing::internal::CaptureStdout();
    VVTestAssertionResult("matrix size", false, assertions, errors, "VVMatrixBase.cpp", 412);
    VVTestAssertionResult("matrix type", true, assertions, errors, "VVMatrixBase.cpp", 413);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(assertions, 5);
    EXPECT_EQ(errors, 2);
    // Compares the whole output, so the passing call must have printed nothing.
    EXPECT_EQ(out, "VVMatrixBase.cpp(412) : error: Test Assertion Failed -- matrix size\n");
}

TEST(VVUnitTestTest, LogResultWritesOnlyFailures) {
    testing::internal::CaptureStdout();
    VVTestLogResult("fine", true, "a.cpp", 1);
    // A null description and a null file name are accepted and print as empty text, leaving the
    // line number and the fixed wording.
    VVTestLogResult(nullptr, false, nullptr, 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "(7) : error: Test Assertion Failed -- \n");
}

TEST(VVUnitTestTest, TestLogIndentsEndsTheLineAndKeepsPercentSigns) {
    VVLogCapture capture;
    // The format is expanded once: "%%" becomes a single percent sign here, and the one inside the
    // argument below comes through untouched, so the finished text must not serve as a format
    // again.
    VVTestLog("100%% of %d", 3);
    VVTestLog("%s", "50% done");
    EXPECT_EQ(capture.writes(), (std::vector<std::string>{"\t\t100% of 3\n", "\t\t50% done\n"}));
}

TEST(VVUnitTestTest, TestLogCutsTheFormattedTextAt3999Characters) {
    const std::string longText(5000, 'x');
    VVLogCapture capture;
    VVTestLog("%s", longText.c_str());
    ASSERT_EQ(capture.writes().size(), 1u);
    // The limit applies to the formatted text alone. The two tabs and the newline come on top, so
    // the full write has 4002 characters, and a cut line still ends properly.
    EXPECT_EQ(capture.writes()[0], "\t\t" + std::string(3999, 'x') + "\n");
}

//==============================================================================
// VVTestFinish

TEST(VVUnitTestTest, FinishBuildsTheTestInfoDictionaryAndLogsTheTotals) {
    struct FinishCase {
        int assertions, errors;
        VVErr answer;
    };
    // One run without errors and one with two: any failed assertion turns the answer into
    // kVVErrGeneric, but the report is built either way.
    for (const FinishCase& c : {FinishCase{10, 0, kVVErrNone}, FinishCase{12, 2, kVVErrGeneric}}) {
        SCOPED_TRACE(c.errors);
        VVValue output(1.0, 2.0); // replaced whole
        VVLogCapture capture;
        EXPECT_EQ(VVTestFinish(c.assertions, c.errors, output), c.answer);
        // Compares the full list, so the order of the four writes and the blank lines around the
        // totals are fixed as well.
        EXPECT_EQ(capture.writes(),
                  (std::vector<std::string>{
                      "\t\t\n\n",
                      "\t\tNumber of assertions: " + std::to_string(c.assertions) + "\n",
                      "\t\tNumber of failed assertions: " + std::to_string(c.errors) + "\n",
                      "\t\t\n\n",
                  }));

        ASSERT_EQ(output.size(), 1u);
        ASSERT_EQ(output[0].type(), kVVDataTypeDictionary);
        // No handle is left, yet the name still resolves to the report.
        const VVSymbol name(output[0].dictionaryName());
        EXPECT_TRUE(gVVDictionaryTable.contains(name));
        EXPECT_EQ(name.c_str()[0], 'z');

        // Opened only after the table lookup above, because this variable is itself a handle and
        // would spoil that check.
        const VVDictionary report = output[0];
        EXPECT_EQ(report.getSchema(), VVSymbol("TestInfo"));
        // The two counts and the schema entry, which is stored as a key of its own.
        EXPECT_EQ(report.getSize(), 3u);
        VVValue count;
        ASSERT_EQ(report.lookup(VVSymbol("testAssertionCount"), count), kVVErrNone);
        EXPECT_EQ(count, VVValue(std::int32_t{c.assertions}));
        ASSERT_EQ(report.lookup(VVSymbol("errorCount"), count), kVVErrNone);
        EXPECT_EQ(count, VVValue(std::int32_t{c.errors}));
    }
}

TEST(VVUnitTestTest, EachFinishMakesItsOwnReport) {
    VVValue first;
    VVValue second;
    VVLogCapture quiet;
    ASSERT_EQ(VVTestFinish(1, 0, first), kVVErrNone);
    ASSERT_EQ(VVTestFinish(2, 1, second), kVVErrGeneric);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    // Both outputs are still held, so the names must differ.
    EXPECT_NE(first[0].dictionaryName(), second[0].dictionaryName());
    VVValue count;
    ASSERT_EQ(static_cast<VVDictionary>(first[0]).lookup(VVSymbol("errorCount"), count),
              kVVErrNone);
    // Read after the second finish, which recorded one error: a dictionary shared by both would
    // give 1 here instead of 0.
    EXPECT_EQ(count, VVValue(std::int32_t{0}));
}

} // namespace
