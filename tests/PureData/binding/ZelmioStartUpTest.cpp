// The binding's start-up inside Pd: one banner for any number of calls, the
// local application with the shipped configuration read into it, and the
// configuration path worked out from the folder of the foundation library.
#include "ZelmioInit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "VVApplicationManager.h"
#include "VVFoundation.h"
#include "VVValue.h"
#include "ZelmioModulePath.h"
#include "ZelmioPdTestSupport.h"

namespace {

// The tests start the binding once and then feed it wrong or missing configuration locations. They
// share one process and run in order: the first needs a binding that hasn't started, and the ones
// that load a configuration need it started. A folder is turned into a configuration path, which
// is then read into the application; the tests enter this chain at different points. After each
// group of failed reads, converting "gain" again shows that the pairs read at start-up are still
// there.
std::string foundationFolder() {
    return zelmioModuleFolder(reinterpret_cast<const void*>(&VVFoundationInit));
}

// ASSERT macros return without a value and so can't be used in this function; a failed send is
// recorded and the test goes on with whatever converted holds.
VVValue convertToFrameworkName(const char* name) {
    VVValue converted;
    EXPECT_EQ(kVVErrNone, ZelmioApplication.send(VVSymbol("ConvertToVVName"),
                                                 VVValue(VVSymbol(name)), converted));
    return converted;
}

} // namespace

// Runs first: nothing else in this process has started the binding.
TEST(ZelmioStartUpTest, TwoCallsStartOnceWithOneBannerAndReadTheConfiguration) {
    // Establishes the state before start-up, in which the symbol global is empty and the
    // application has no instance.
    ASSERT_FALSE(zelmio_is_started());
    EXPECT_EQ(kVVSym_Zelmio, kVVSymEmpty);
    EXPECT_FALSE(ZelmioApplication.valid());
    {
        // One capture spans both calls, so a count of 1 also shows that the second call printed no
        // banner.
        ZelmioConsoleCapture console;
        zelmio_init();
        zelmio_init();
        EXPECT_EQ(console.count("Zelmio for Pd version"), 1u);
        // The report of a failed read contains the word "configuration", so a count of 0 means
        // there was no such report.
        EXPECT_EQ(console.count("configuration"), 0u) << "the shipped file was not read";
    }
    ASSERT_TRUE(zelmio_is_started());
    EXPECT_EQ(kVVSym_Zelmio, VVSymbol("Zelmio"));
    ASSERT_TRUE(ZelmioApplicationManager.valid());
    ASSERT_TRUE(ZelmioApplication.valid());
    ASSERT_NE(VVModularApplicationManager, nullptr);
    // Compares instances: the application registered as local must be the very object the global
    // holds, not an equal one.
    EXPECT_EQ(VVModularApplicationManager->getApplicationLocal(), ZelmioApplication.instance());
    // The pairs of PureData/misc/ZelmioConfiguration.xml.
    EXPECT_EQ(convertToFrameworkName("gain"), VVValue(VVSymbol("audio/gain")));
    EXPECT_EQ(convertToFrameworkName("bypass"), VVValue(VVSymbol("audio/bypass")));
    VVValue author;
    EXPECT_EQ(kVVErrNone,
              ZelmioApplication.instance()->getAttributeValue(VVSymbol("author"), author));
    EXPECT_EQ(author, VVValue(VVSymbol("Zelmio")));
    // The plug-ins were loaded from the folder of the foundation library.
    EXPECT_EQ(VVFoundationBinaryPathCopy(), VVString(foundationFolder().c_str()));
}

TEST(ZelmioStartUpTest, AMissingConfigurationGivesOneLineNamingItAndTheApplicationWorks) {
    ASSERT_TRUE(zelmio_is_started());
    const std::string path = (std::filesystem::temp_directory_path() / "zelmio-no-such-folder" /
                              "misc" / "ZelmioConfiguration.xml")
                                 .string();
    ZelmioConsoleCapture console;
    // Takes the finished path, so the step that works it out from a folder is not involved here.
    EXPECT_NE(zelmio_read_configuration(ZelmioApplication, path), kVVErrNone);
    // Stops the test on a wrong count, because the next check reads element 0.
    ASSERT_EQ(console.lines().size(), 1u);
    EXPECT_NE(console.lines()[0].find("can't load configuration file  \"" + path + "\""),
              std::string::npos)
        << console.lines()[0];
    EXPECT_EQ(convertToFrameworkName("gain"), VVValue(VVSymbol("audio/gain")));
}

TEST(ZelmioStartUpTest, ALayoutWithoutTheExpectedFoldersGivesOneClearLine) {
    ASSERT_TRUE(zelmio_is_started());
    // Absolute, so it passes the folder check, but the test creates nothing there.
    const std::string noMisc = std::filesystem::temp_directory_path() / "zelmio-no-misc" / "lib";
    struct Case {
        std::string folder;
        std::string named; ///< what the one console line names
    };
    // The first three folders are rejected before a path exists, so the line names the folder. The
    // last one gets as far as reading: ".../zelmio-no-misc/lib" leads to
    // ".../zelmio-no-misc/misc/ZelmioConfiguration.xml", and the line names that file.
    const Case cases[] = {
        {"", "(\"\") is not an absolute folder"},
        {"/", "(\"/\") is not an absolute folder"},
        {"relative/lib", "(\"relative/lib\") is not an absolute folder"},
        {noMisc,
         "\"" +
             (std::filesystem::path(noMisc).parent_path() / "misc" / "ZelmioConfiguration.xml")
                 .string() +
             "\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        ZelmioConsoleCapture console;
        EXPECT_NE(zelmio_load_configuration(ZelmioApplication, c.folder), kVVErrNone);
        ASSERT_EQ(console.lines().size(), 1u);
        EXPECT_NE(console.lines()[0].find(c.named), std::string::npos) << console.lines()[0];
    }
    EXPECT_EQ(convertToFrameworkName("gain"), VVValue(VVSymbol("audio/gain")));
}

TEST(ZelmioStartUpTest, TheConfigurationLiesInMiscBesideTheLibraryFolder) {
    struct Case {
        const char* folder;
        VVErr answer;
        const char* path;
    };
    // The last folder name is replaced by misc, and a trailing slash doesn't count as a name:
    // "/pkg/support/" gives "/pkg/misc". The root has no name to replace, and a relative folder is
    // refused.
    const Case cases[] = {
        {"/pkg/support", kVVErrNone, "/pkg/misc/ZelmioConfiguration.xml"},
        {"/pkg/support/", kVVErrNone, "/pkg/misc/ZelmioConfiguration.xml"},
        // Not a fixed number of characters: any folder name works.
        {"/opt/zelmio/lib", kVVErrNone, "/opt/zelmio/misc/ZelmioConfiguration.xml"},
        {"/lib", kVVErrNone, "/misc/ZelmioConfiguration.xml"},
        {"/", kVVErrGeneric, "untouched"},
        {"", kVVErrGeneric, "untouched"},
        {"support", kVVErrGeneric, "untouched"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // Preset so that the failing rows can show that the output is left unwritten on an error.
        std::string path = "untouched";
        EXPECT_EQ(zelmio_configuration_path(c.folder, path), c.answer);
        EXPECT_EQ(path, c.path);
    }
    // The real folder: this build's lib/ and misc/ beside it.
    std::string path;
    ASSERT_EQ(zelmio_configuration_path(foundationFolder(), path), kVVErrNone);
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
}
