// What the object, interpolation, dictionary and address self-tests rely on
// beyond their counts (those are checked for every class by VVSelfTestsTest):
// a report value that held several elements comes back with one, the three
// interpolation formulas, and the key order of dictionaries, which the
// dictionary self-test reads and which must not depend on where the key
// symbols happen to lie in memory.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "VVDictionary.h"
#include "VVFoundation.h"
#include "VVGlobalsCache.h"
#include "VVInterpolation.h"
#include "VVLogCapture.h"
#include "VVObject.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

class VVSelfTestsBTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        VVLogCapture quiet;
        VVFoundationInit(nullptr, false);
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
