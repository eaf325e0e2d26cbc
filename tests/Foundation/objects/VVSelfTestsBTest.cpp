// What the object, interpolation, dictionary and address self-tests rely on
// beyond their counts (those are checked for every class by VVSelfTestsTest):
// a report value that held several elements comes back with one, a fault that
// the regular-expression self-test meets is reported line by line, the three
// interpolation formulas, and the key order of dictionaries, which the
// dictionary self-test reads and which must not depend on where the key
// symbols happen to lie in memory.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "VVAddressBase.h"
#include "VVDictionary.h"
#include "VVFoundation.h"
#include "VVFoundationTestStart.h"
#include "VVGlobalsCache.h"
#include "VVInterpolation.h"
#include "VVLogCapture.h"
#include "VVObject.h"
#include "VVRegex.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

class VVSelfTestsBTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        VVLogCapture quiet;
        VVStartFoundationForTests();
    }
};

TEST_F(VVSelfTestsBTest, AReportThatHeldSeveralElementsComesBackWithOnlyTheTestInformation) {
    for (const char* className :
         {"object.test", "interpolate.test", "dictionary.test", "nodelib.test"}) {
        SCOPED_TRACE(className);
        VVLogCapture quiet;
        const VVObject object{VVSymbol(className)};
        VVValue report(1.5, VVSymbol("stale"), std::int32_t{3});
        ::testing::internal::CaptureStdout();
        const VVErr code = object.send(VVSymbol("test"), VVValue(), report);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(code, kVVErrNone);
        ASSERT_EQ(report.size(), 1u);
        ASSERT_EQ(report[0].type(), kVVDataTypeDictionary);
        EXPECT_EQ(static_cast<VVDictionary>(report[0]).getSchema(), VVSymbol("TestInfo"));
    }
}

// A self-test that meets a faulty primitive reports it: with one of the
// namespace's address expressions replaced by one that reports the wrong
// sub-match, "regex.test" still makes its 5 checks, prints a failure line for
// each one that the fault breaks (and for none other) and answers 1. The
// parent case once cut past the end of the text.
TEST_F(VVSelfTestsBTest, ARegexTestOverAFaultyExpressionReportsTheChecksItBreaks) {
    struct Case {
        const char* name;
        VVRegex** expression;
        const char* pattern;
        int subMatch;
        std::vector<std::string> failedChecks;
    };
    const Case cases[] = {
        {"directory: whole match",
         &vvRegexForDirectory,
         "([-\\w]+):/",
         0,
         {"correct parsing of directory", "correct parsing of parent"}},
        {"attribute: no such group",
         &vvRegexForAttribute,
         ":+",
         1,
         {"correct parsing of attribute", "correct parsing of instance"}},
        {"parent: whole match",
         &vvRegexForParent,
         "(.*)/+(\\S+)",
         0,
         {"correct parsing of parent", "correct parsing of instance", "correct parsing of name"}},
        {"instance: no such group",
         &vvRegexForInstance,
         "[.]",
         1,
         {"correct parsing of instance", "correct parsing of name"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VVLogCapture quiet;
        VVRegex faulty(c.pattern, c.subMatch);
        VVRegex* const original = *c.expression;
        *c.expression = &faulty;
        const VVObject object{VVSymbol("regex.test")};
        VVValue report;
        ::testing::internal::CaptureStdout();
        const VVErr code = object.send(VVSymbol("test"), VVValue(), report);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        *c.expression = original;

        EXPECT_EQ(code, kVVErrGeneric);
        std::string expected;
        for (const std::string& check : c.failedChecks)
            expected += "(line) : error: Test Assertion Failed -- " + check + "\n";
        // Each failure line names the self-test's own source; compare them
        // with the path and the line number taken out.
        std::string lines;
        for (std::size_t start = 0; start < printed.size();) {
            const std::size_t stop = printed.find('\n', start);
            const std::string line = printed.substr(start, stop - start);
            const std::size_t open = line.find('(');
            const std::size_t close = line.find(')');
            EXPECT_NE(line.find("VVRegexTest.cpp("), std::string::npos) << line;
            if (open != std::string::npos && close != std::string::npos)
                lines += "(line)" + line.substr(close + 1) + "\n";
            start = stop == std::string::npos ? printed.size() : stop + 1;
        }
        EXPECT_EQ(lines, expected);
        ASSERT_EQ(report.size(), 1u);
        const VVDictionary info = report[0];
        VVValue count;
        ASSERT_EQ(info.lookup(VVSymbol("testAssertionCount"), count), kVVErrNone);
        EXPECT_EQ(count, VVValue(std::int32_t{5}));
        ASSERT_EQ(info.lookup(VVSymbol("errorCount"), count), kVVErrNone);
        EXPECT_EQ(count, VVValue(static_cast<std::int32_t>(c.failedChecks.size())));
    }
}

TEST(VVInterpolationTest, EachFormulaMeetsItsPointsAndItsInteriorValues) {
    struct Case {
        const char* name;
        double computed;
        double expected;
    };
    const Case cases[] = {
        {"linear at 0", VVLinearInterpolation(3, -1, 0), 3},
        {"linear at 1", VVLinearInterpolation(3, -1, 1), -1},
        {"linear at 0.25", VVLinearInterpolation(3, -1, 0.25), 2},
        {"linear beyond 1", VVLinearInterpolation(3, -1, 2), -5},
        {"cosine at 0", VVCosineInterpolation(3, -1, 0), 3},
        {"cosine at 1", VVCosineInterpolation(3, -1, 1), -1},
        {"cosine at 1/3", VVCosineInterpolation(3, -1, 1.0 / 3.0), 2},
        {"cosine at 1/2", VVCosineInterpolation(3, -1, 0.5), 1},
        {"cosine at 2/3", VVCosineInterpolation(3, -1, 2.0 / 3.0), 0},
        {"cubic at 0 gives x1", VVCubicInterpolation(-1, 2, 1, 4, 0), 2},
        {"cubic at 1 gives x2", VVCubicInterpolation(-1, 2, 1, 4, 1), 1},
        {"cubic extrapolates at -1", VVCubicInterpolation(-1, 2, 1, 4, -1), -9},
        {"cubic extrapolates at 2", VVCubicInterpolation(-1, 2, 1, 4, 2), 12},
        // Collinear points: the spline is the straight line through them.
        {"cubic on a line", VVCubicInterpolation(0, 1, 2, 3, 0.3), 1.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.computed, c.expected, 1e-13 * std::fmax(1.0, std::fabs(c.expected)));
    }
}

// The dictionary self-test expects getKeys to list the most recently added
// key first. Run it over many fresh key symbols, so that some of them share a
// bucket of the map with an earlier key.
TEST(VVDictionaryKeyOrderTest, ListsTheMostRecentlyAddedKeyFirstWhateverTheKeys) {
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        const std::string prefix = "selftestb.keyorder." + std::to_string(round) + ".";
        const VVSymbol first((prefix + "first").c_str());
        const VVSymbol second((prefix + "second").c_str());
        const VVSymbol third((prefix + "third").c_str());
        VVDictionary dictionary;
        ASSERT_EQ(dictionary.append(first, VVValue(1.0)), kVVErrNone);
        ASSERT_EQ(dictionary.append(second, VVValue(2.0)), kVVErrNone);
        ASSERT_EQ(dictionary.append(third, VVValue(3.0)), kVVErrNone);
        VVValue keys;
        ASSERT_EQ(dictionary.getKeys(keys), kVVErrNone);
        ASSERT_EQ(keys, VVValue(third, second, first, kVVSym_schema));

        // Appending an existing key again makes it the most recent.
        ASSERT_EQ(dictionary.append(first, VVValue(4.0)), kVVErrNone);
        ASSERT_EQ(dictionary.getKeys(keys), kVVErrNone);
        ASSERT_EQ(keys, VVValue(first, third, second, kVVSym_schema));

        // A removal keeps the others in their order.
        ASSERT_EQ(dictionary.remove(third), kVVErrNone);
        ASSERT_EQ(dictionary.getKeys(keys), kVVErrNone);
        ASSERT_EQ(keys, VVValue(first, second, kVVSym_schema));

        ASSERT_EQ(dictionary.clear(), kVVErrNone);
        ASSERT_EQ(dictionary.getKeys(keys), kVVErrNone);
        EXPECT_EQ(keys.size(), 0u);
        EXPECT_TRUE(dictionary.isEmpty());
    }
}

} // namespace
