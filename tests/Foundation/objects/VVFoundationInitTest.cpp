// The foundation start-up, in an executable of its own so that the first
// call is really the first: the order of its steps, what it logs, and that a
// second call changes nothing.
#include "VVFoundation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "VVAddressBase.h"
#include "VVDataType.h"
#include "VVEnvironment.h"
#include "VVFreshProcess.h"
#include "VVLogCapture.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

namespace fs = std::filesystem;

bool isRegistered(const char* name) {
    return vvEnvironment->isClassRegistered(VVSymbol(name)) == kVVErrNone;
}

std::size_t registeredClassCount() {
    VVValue names;
    EXPECT_EQ(kVVErrNone, VVGetRegisteredClassNames(names));
    return names.size();
}

/// The test plug-in folder when it was built, else an empty folder of our
/// own (the extension checks are then left out).
std::string startUpFolder(bool& hasPlugin) {
    const fs::path plugins = fs::path(ZELMIO_TEST_PLUGINS_DIR) / "good";
    hasPlugin = fs::exists(plugins / "good.vvdll");
    if (hasPlugin)
        return plugins.string();
    const fs::path empty = fs::temp_directory_path() / "zelmio-init-test-empty";
    fs::create_directories(empty);
    return empty.string();
}

void firstCallStartsEverythingInOrderAndLaterCallsChangeNothing() {
    ASSERT_FALSE(VVFoundationIsInitialized());
    ASSERT_EQ(vvEnvironment, nullptr);
    EXPECT_TRUE(VVFoundationBinaryPath.isEmpty());

    bool hasPlugin = false;
    const std::string folder = startUpFolder(hasPlugin);
    std::vector<std::string> log;
    {
        VVLogCapture capture;
        VVFoundationInit(folder.c_str(), false);
        log = capture.writes();
    }

    ASSERT_TRUE(VVFoundationIsInitialized());
    ASSERT_NE(vvEnvironment, nullptr);
    EXPECT_EQ(std::string(VVFoundationBinaryPath.c_str()), folder);
    EXPECT_TRUE(VVAddressExpressionsAreCompiled());
    for (std::size_t type = 0; type < kVVDataTypeCount; ++type)
        EXPECT_NE(vvDataTypeInfo[type], nullptr) << type;
    EXPECT_TRUE(vvDataTypeInfo[kVVDataTypeFloat64]->isNumerical);

    // The version line, then the path as a second write.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].rfind("ZelmioFoundation -- Version  - ", 0), 0u) << log[0];
    EXPECT_GT(log[0].size(), std::string("ZelmioFoundation -- Version  - ").size());
    EXPECT_EQ(log[1], "-- Path " + folder + "\n");

    for (const char* name : {"callback", "matrix", "matrixarray"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(isRegistered(name));
    }
    // The self-test classes follow in their order, and extension classes
    // register after them (both carry the tag "test").
    std::vector<std::string> tagged;
    {
        VVValue names;
        ASSERT_EQ(VVGetRegisteredClassNamesForTags(names, VVValue(VVSymbol("test"))), kVVErrNone);
        for (const VVElement& name : names)
            tagged.emplace_back(name.symbol().view());
    }
    std::vector<std::string> expected = {"object.test",     "regex.test", "string.test",
                                         "symbol.test",     "value.test", "interpolate.test",
                                         "dictionary.test", "list.test",  "nodelib.test"};
    if (hasPlugin)
        expected.push_back("testplugin.good");
    EXPECT_EQ(tagged, expected);

    if (hasPlugin) {
        // Extensions load last: the plug-in's entry point logs after the
        // start-up lines, and its class is registered.
        EXPECT_TRUE(isRegistered("testplugin.good"));
        ASSERT_GE(log.size(), 3u);
        EXPECT_EQ(log[2], "test plug-in good: entry point called\n");
    }

    // A second call, with another path and the built-in folders allowed.
    VVEnvironment* const environment = vvEnvironment;
    const std::size_t classes = registeredClassCount();
    {
        VVLogCapture capture;
        VVFoundationInit("/somewhere/else", true);
        VVFoundationInit(nullptr, false);
        EXPECT_TRUE(capture.writes().empty());
    }
    EXPECT_EQ(vvEnvironment, environment);
    EXPECT_EQ(std::string(VVFoundationBinaryPath.c_str()), folder);
    EXPECT_EQ(registeredClassCount(), classes);
    VVFoundationShutdown(); // does nothing
    EXPECT_TRUE(VVFoundationIsInitialized());
}

// The start-up happens once per process: each run of the test makes the
// first calls in a fresh child process.
TEST(VVFoundationInitTest, FirstCallStartsEverythingInOrderAndLaterCallsChangeNothing) {
    VV_EXPECT_IN_FRESH_PROCESS(firstCallStartsEverythingInOrderAndLaterCallsChangeNothing);
}

} // namespace
