// The foundation's self-test classes and the matrix test, each created by
// name and sent "test": every run answers 0 with a "TestInfo" report of no
// failures and its exact number of assertions, and writes nothing on the
// standard output but the string test's own line.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "VVDictionary.h"
#include "VVEnvironment.h"
#include "VVFoundation.h"
#include "VVFoundationTestStart.h"
#include "VVListTest.h"
#include "VVLogCapture.h"
#include "VVObject.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

// One row of the parameter table. className is the name the object is created by, and the two
// other fields are exact expectations that only RunsEveryAssertionWithoutFailure reads; the
// second-run test compares two runs with each other and needs just the name.
struct SelfTestCase {
    const char* className;
    std::int32_t assertionCount;
    const char* standardOutput;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of SelfTestCase. Without it the struct would be shown as raw bytes.
void PrintTo(const SelfTestCase& c, std::ostream* stream) {
    *stream << c.className;
}

constexpr const char* kStringTestLine = "\tPassing VVString to stdout: Hello World! (hooray)\n";

// Counts are compared for equality, so adding or removing a check in one of these classes means
// changing its number here. Names must also stay distinct once dots become underscores, since they
// turn into test names.
constexpr SelfTestCase kSelfTestCases[] = {
    {"object.test", 15, ""},     {"regex.test", 5, ""},   {"string.test", 42, kStringTestLine},
    {"symbol.test", 6, ""},      {"value.test", 224, ""}, {"interpolate.test", 3, ""},
    {"dictionary.test", 13, ""}, {"list.test", 2, ""},    {"nodelib.test", 52, ""},
    {"matrix", 33, ""},
};

/// The nine classes in their registration order (the matrix is not tagged).
const std::vector<std::string> kRegistrationOrder = {
    "object.test",      "regex.test",      "string.test", "symbol.test",  "value.test",
    "interpolate.test", "dictionary.test", "list.test",   "nodelib.test",
};

class VVSelfTestsTest : public ::testing::TestWithParam<SelfTestCase> {
protected:
    // Runs once before the first parameterised test, because runSelfTest can create an object by
    // name only after its class is registered.
    static void SetUpTestSuite() {
        VVLogCapture quiet;
        VVStartFoundationForTests();
    }
};

/// What one run of "test" gives: its code, its report and what it printed.
struct RunResult {
    // Starts as a failure, so a result whose code was never assigned cannot pass for a successful
    // run.
    VVErr code = kVVErrGeneric;
    VVValue report;
    std::string standardOutput;
};

/// Runs "test" on a new instance; report starts as initialReport.
RunResult runSelfTest(const char* className, const VVValue& initialReport = VVValue()) {
    RunResult result;
    result.report = initialReport;
    // Declared before the object and so destroyed after it: the capture covers the log from
    // creation, the run and the release of the handle.
    VVLogCapture quiet;
    const VVObject object{VVSymbol(className)};
    VVValue none;
    ::testing::internal::CaptureStdout();
    result.code = object.send(VVSymbol("test"), none, result.report);
    // Ends the capture begun just before the send. GoogleTest allows one stdout capture at a time,
    // so the two calls must stay paired with no way out between them.
    result.standardOutput = ::testing::internal::GetCapturedStdout();
    return result;
}

TEST_P(VVSelfTestsTest, RunsEveryAssertionWithoutFailure) {
    const SelfTestCase& c = GetParam();
    const RunResult run = runSelfTest(c.className);
    EXPECT_EQ(run.code, kVVErrNone);
    EXPECT_EQ(run.standardOutput, c.standardOutput);
    // The size and type checks are assertions, because the lines below index element 0 and convert
    // it to a dictionary.
    ASSERT_EQ(run.report.size(), 1u);
    ASSERT_EQ(run.report[0].type(), kVVDataTypeDictionary);
    const VVDictionary report = run.report[0];
    EXPECT_EQ(report.getSchema(), VVSymbol("TestInfo"));
    VVValue count;
    ASSERT_EQ(report.lookup(VVSymbol("testAssertionCount"), count), kVVErrNone);
    EXPECT_EQ(count, VVValue(c.assertionCount));
    // count still holds the assertion total here, so a failed lookup must stop the test before the
    // comparison reads a stale value.
    ASSERT_EQ(report.lookup(VVSymbol("errorCount"), count), kVVErrNone);
    EXPECT_EQ(count, VVValue(std::int32_t{0}));
}

TEST_P(VVSelfTestsTest, ASecondRunMakesTheSameChecksIntoANewReportReplacingTheOutput) {
    const SelfTestCase& c = GetParam();
    const RunResult first = runSelfTest(c.className);
    // The report replaces whatever the output value held before.
    const RunResult second = runSelfTest(c.className, VVValue(1.0, VVSymbol("stale")));
    ASSERT_EQ(first.report.size(), 1u);
    ASSERT_EQ(second.report.size(), 1u);
    // Only says that both runs agree; that the code is kVVErrNone is checked by the test above.
    EXPECT_EQ(second.code, first.code);
    // Both results are alive here, so different names show that the second run built its own
    // dictionary instead of refilling the first.
    EXPECT_NE(first.report[0].dictionaryName(), second.report[0].dictionaryName());
    VVValue firstCount;
    VVValue secondCount;
    ASSERT_EQ(static_cast<VVDictionary>(first.report[0])
                  .lookup(VVSymbol("testAssertionCount"), firstCount),
              kVVErrNone);
    ASSERT_EQ(static_cast<VVDictionary>(second.report[0])
                  .lookup(VVSymbol("testAssertionCount"), secondCount),
              kVVErrNone);
    EXPECT_EQ(firstCount, secondCount);
}

INSTANTIATE_TEST_SUITE_P(Foundation, VVSelfTestsTest, ::testing::ValuesIn(kSelfTestCases),
                         [](const ::testing::TestParamInfo<SelfTestCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "object.test" becomes "object_test".
                             std::string name = info.param.className;
                             for (char& c : name)
                                 if (c == '.')
                                     c = '_';
                             return name;
                         });

TEST(VVSelfTestsRegistrationTest, TheNineClassesAreListedInRegistrationOrder) {
    {
        // These tests do not use the fixture, so each starts the foundation itself and can run
        // alone or in any order. The block ends the log capture before the queries.
        VVLogCapture quiet;
        VVStartFoundationForTests();
    }
    VVValue names;
    ASSERT_EQ(vvEnvironment->getClassNamesForTags(VVValue(VVSymbol("test"), VVSymbol("foundation")),
                                                  names),
              kVVErrNone);
    std::vector<std::string> listed;
    for (std::size_t i = 0; i < names.size(); ++i)
        listed.emplace_back(static_cast<VVSymbol>(names[i]).c_str());
    EXPECT_EQ(listed, kRegistrationOrder);
}

TEST(VVSelfTestsRegistrationTest, RegisteringAClassAgainChangesNothing) {
    {
        VVLogCapture quiet;
        VVStartFoundationForTests();
    }
    VVValue before;
    ASSERT_EQ(VVGetRegisteredClassNames(before), kVVErrNone);
    // The start has already registered this class, so this is a repeat: it must answer kVVErrNone
    // and leave the list of names equal to the earlier one.
    EXPECT_EQ(VVListTest::registerClass(), kVVErrNone);
    VVValue after;
    ASSERT_EQ(VVGetRegisteredClassNames(after), kVVErrNone);
    EXPECT_EQ(after, before);
}

} // namespace
