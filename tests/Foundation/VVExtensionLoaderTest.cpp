// Extension loading: the order in which folders are searched (through a
// recording policy), the real loader on the test plug-ins built beside the
// tests (test-plugins/good and test-plugins/mixed), and the shipped plug-ins
// found beside the foundation library when no folder is given.
#include "VVExtensionLoader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "VVEnvironment.h"
#include "VVFoundation.h"
#include "VVLogCapture.h"
#include "VVSymbol.h"

namespace {

namespace fs = std::filesystem;

const std::string kPluginsDir = ZELMIO_TEST_PLUGINS_DIR;
const std::string kGoodFolder = kPluginsDir + "/good";
const std::string kMixedFolder = kPluginsDir + "/mixed";
constexpr const char* kWarning = "Warning: no classes were loaded.";

// Tests the environment pointer first, so a query made before the foundation has started answers
// false instead of dereferencing null.
bool isRegistered(const char* className) {
    return vvEnvironment != nullptr &&
           vvEnvironment->isClassRegistered(VVSymbol(className)) == kVVErrNone;
}

/// What start-up leaves in the binary path before it loads extensions.
void resetBinaryPath(const char* path) {
    VVFoundationBinaryPath = VVString(path);
}

std::string binaryPath() {
    return VVFoundationBinaryPath.c_str();
}

/// Starts the foundation once for the whole suite (without a path, so its
/// extension loading searches only the library folder, where the build puts
/// the shipped plug-ins).
class FoundationEnvironment : public ::testing::Environment {
public:
    // The capture has to exist before the start-up call, and its lines are copied out at once
    // because the next VVLogCapture clears the shared log. The path is copied for a like reason:
    // later tests overwrite VVFoundationBinaryPath.
    void SetUp() override {
        VVLogCapture capture;
        VVFoundationInit(nullptr, false);
        sStartUpLog() = capture.writes();
        sStartUpBinaryPath() = binaryPath();
    }
    static std::vector<std::string>& sStartUpLog() {
        static std::vector<std::string> log;
        return log;
    }
    static std::string& sStartUpBinaryPath() {
        static std::string path;
        return path;
    }
};
// Registered during static initialisation, so it is in place before the tests run. GoogleTest
// takes ownership of the environment and deletes it, so nothing here may do so.
const auto* const kFoundation = ::testing::AddGlobalTestEnvironment(new FoundationEnvironment);

//==============================================================================
// The search order, through a policy that records the folders it is asked to
// load and "loads" from the ones listed in sLoading.

struct RecordingPolicy {
    static constexpr std::string_view extensionSuffix = ".vvdll";
    // The loader takes the policy as a type, not as an object, so these values are shared by all
    // uses of it and each case has to clear or replace them first.
    static inline std::vector<std::string> sTried;
    static inline std::set<std::string> sLoading;
    static inline std::string sLibraryFolder;

    static bool VVLoadExtensionsFromFolder(const VVString& folder) {
        sTried.emplace_back(folder.c_str());
        if (sLoading.count(folder.c_str()) == 0)
            return false;
        // A successful load makes its folder the binary path, as the tests further down expect of
        // the real policy; a failed one leaves the path alone.
        VVFoundationBinaryPath = folder;
        return true;
    }
    // An empty text stands for an unknown library folder; the last case expects the loader not to
    // try it at all.
    static VVString computedRelativePath() { return VVString(sLibraryFolder.c_str()); }
    static std::vector<VVString> builtinRelativePaths() { return {VVString("/lib/extensions")}; }
    static std::vector<VVString> builtinAbsolutePaths() { return {VVString("/install")}; }
};

struct SearchCase {
    const char* name;
    const char* path; // given to start-up, may be null
    bool useBuiltinFolders;
    std::string libraryFolder;
    // Folders that would load if asked. One listed here but absent from expectedTried shows that
    // the search must not reach it.
    std::set<std::string> loading;
    std::vector<std::string> expectedTried;
    std::string expectedBinaryPath;
    bool expectWarning;
};

// A given path goes first and, when it yields nothing, the other folders follow only with
// built-ins allowed; without a path the library folder is tried whatever the flag says. The first
// success ends the search: in "path empty, relative loads", /given and /lib fail, /lib/extensions
// loads, and /install is not asked though it would load. The warning is due only when no path was
// given and nothing loaded; a given path that yields nothing simply stays recorded.
const SearchCase kSearchCases[] = {
    {"path loads", "/given", true, "/lib", {"/given"}, {"/given"}, "/given", false},
    {"path empty, no built-ins", "/given", false, "/lib", {"/lib"}, {"/given"}, "/given", false},
    {"path empty, library folder loads",
     "/given",
     true,
     "/lib",
     {"/lib"},
     {"/given", "/lib"},
     "/lib",
     false},
    {"path empty, relative loads",
     "/given",
     true,
     "/lib",
     {"/lib/extensions", "/install"},
     {"/given", "/lib", "/lib/extensions"},
     "/lib/extensions",
     false},
    {"path given, nothing loads",
     "/given",
     true,
     "/lib",
     {},
     {"/given", "/lib", "/lib/extensions", "/install"},
     "/given",
     false},
    {"no path, library folder loads",
     nullptr,
     true,
     "/lib",
     {"/lib", "/install"},
     {"/lib"},
     "/lib",
     false},
    {"no path, no built-ins, nothing loads",
     nullptr,
     false,
     "/lib",
     {"/install"},
     {"/lib"},
     "",
     true},
    {"no path, absolute loads",
     nullptr,
     true,
     "/lib",
     {"/install"},
     {"/lib", "/lib/extensions", "/install"},
     "/install",
     false},
    {"no path, nothing loads",
     nullptr,
     true,
     "/lib",
     {},
     {"/lib", "/lib/extensions", "/install"},
     "",
     true},
    {"no path, library folder unknown", nullptr, false, "", {"/lib"}, {}, "", true},
};

TEST(VVExtensionLoaderTest, SearchesFoldersInOrderAndWarnsOnlyWhenNothingLoaded) {
    for (const SearchCase& c : kSearchCases) {
        SCOPED_TRACE(c.name);
        RecordingPolicy::sTried.clear();
        RecordingPolicy::sLoading = c.loading;
        RecordingPolicy::sLibraryFolder = c.libraryFolder;
        // Start-up records the given path before it loads extensions, so a fruitless search has to
        // leave "/given" in place. A null path is recorded as an empty text.
        resetBinaryPath(c.path != nullptr ? c.path : "");
        // Built anew for each case, which empties the log, so the comparison below sees the lines
        // of this case alone.
        VVLogCapture capture;

        VVLoadExtensionsWithPolicy<RecordingPolicy>(c.path, c.useBuiltinFolders);

        EXPECT_EQ(RecordingPolicy::sTried, c.expectedTried);
        EXPECT_EQ(binaryPath(), c.expectedBinaryPath);
        const std::vector<std::string> expectedLog =
            c.expectWarning ? std::vector<std::string>{kWarning} : std::vector<std::string>{};
        EXPECT_EQ(capture.writes(), expectedLog);
    }
    resetBinaryPath("");
}

TEST(VVExtensionLoaderTest, StartUpWithoutPathLoadsTheShippedPluginsBesideTheLibrary) {
    const std::vector<std::string>& log = FoundationEnvironment::sStartUpLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string(kWarning)), 0);
    EXPECT_TRUE(isRegistered("gain"));
    EXPECT_EQ(fs::path(FoundationEnvironment::sStartUpBinaryPath()),
              fs::path(VVWinSpecific::computedRelativePath().c_str()));
}

//==============================================================================
// File names

TEST(VVExtensionLoaderTest, RecognisesTheExactSuffixOnly) {
    struct NameCase {
        const char* fileName;
        bool isExtension;
        const char* extensionName;
    };
    // The match is on the whole suffix with its dot, case included, at the end of the name.
    // "soundfile.loader.vvdll" loses only its last six characters and keeps the inner dot,
    // ".vvdll" leaves an empty name, and "vvdll" is one character too short.
    const NameCase cases[] = {
        {"gain.vvdll", true, "gain"},
        {".vvdll", true, ""},
        {"soundfile.loader.vvdll", true, "soundfile.loader"},
        {"gain.VVDLL", false, nullptr},
        {"gain.Vvdll", false, nullptr},
        {"gain.vvdll.bak", false, nullptr},
        {"vvdll", false, nullptr},
        {"", false, nullptr},
        {"gain.so", false, nullptr},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.fileName);
        EXPECT_EQ(VVIsExtensionFilename<VVWinSpecific>(c.fileName), c.isExtension);
        if (c.extensionName != nullptr) {
            EXPECT_STREQ(VVFilenameToExtensionName<VVWinSpecific>(c.fileName).c_str(),
                         c.extensionName);
        }
    }
}

//==============================================================================
// The folders of the real policy

TEST(VVExtensionLoaderTest, LibraryFolderIsTheFolderOfTheFoundationLibrary) {
    // With the plug-ins in /b/test-plugins the expected folder is /b/lib. canonical() resolves
    // symbolic links and throws when the folder does not exist, so the build has to have made it.
    const fs::path expected = fs::canonical(fs::path(kPluginsDir).parent_path() / "lib");
    EXPECT_EQ(fs::path(VVWinSpecific::computedRelativePath().c_str()), expected);
}

TEST(VVExtensionLoaderTest, RelativeFolderIsResolvedAgainstTheLibraryFolderNotTheCurrentOne) {
    const fs::path libraryFolder(VVWinSpecific::computedRelativePath().c_str());
    const fs::path previous = fs::current_path();
    fs::current_path(kGoodFolder); // a folder a user might have opened
    const std::vector<VVString> relative = VVWinSpecific::builtinRelativePaths();
    // Restored before the first assertion: an ASSERT that fails leaves the test at once, and later
    // tests would then run in the wrong folder.
    fs::current_path(previous);

    ASSERT_EQ(relative.size(), 1u);
    EXPECT_EQ(fs::path(relative[0].c_str()), libraryFolder / "extensions");
    const std::vector<VVString> absolute = VVWinSpecific::builtinAbsolutePaths();
    ASSERT_EQ(absolute.size(), 1u);
    EXPECT_TRUE(fs::path(absolute[0].c_str()).is_absolute());
}

//==============================================================================
// Loading the test plug-ins

TEST(VVExtensionLoaderTest, FolderWithAWorkingExtensionBecomesTheBinaryPath) {
    // Trailing slashes must be dropped from the recorded path: all three spellings have to end as
    // kGoodFolder.
    for (const std::string& given : {kGoodFolder, kGoodFolder + "/", kGoodFolder + "//"}) {
        SCOPED_TRACE(given);
        resetBinaryPath("");
        VVLogCapture capture;
        EXPECT_TRUE(VVWinSpecific::VVLoadExtensionsFromFolder(VVString(given.c_str())));
        EXPECT_EQ(binaryPath(), kGoodFolder);
        // Each pass expects the entry point to be called again, so loading the same folder a
        // second time must not be skipped.
        EXPECT_EQ(capture.writes(),
                  std::vector<std::string>{"test plug-in good: entry point called\n"});
    }
    EXPECT_TRUE(isRegistered("testplugin.good"));
    resetBinaryPath("");
}

TEST(VVExtensionLoaderTest, FailingMissingAndCapitalisedExtensionsLoadNothing) {
    resetBinaryPath("");
    VVLogCapture capture;
    EXPECT_FALSE(VVWinSpecific::VVLoadExtensionsFromFolder(VVString(kMixedFolder.c_str())));
    // Only the failing entry point is reported: the missing one is silent and
    // the file with the capitalised suffix is never opened.
    EXPECT_EQ(capture.writes(),
              std::vector<std::string>{"Error when initializing extension failing.vvdll.\n"});
    EXPECT_FALSE(isRegistered("testplugin.capital"));
    EXPECT_EQ(binaryPath(), "");
}

TEST(VVExtensionLoaderTest, MissingFolderLoadsNothingSilently) {
    VVLogCapture capture;
    EXPECT_FALSE(
        VVWinSpecific::VVLoadExtensionsFromFolder(VVString((kPluginsDir + "/absent").c_str())));
    EXPECT_FALSE(VVWinSpecific::VVLoadExtensionsFromFolder(VVString("")));
    EXPECT_TRUE(capture.writes().empty());
}

/// A scratch folder, removed with its content at the end of the test.
class ScratchFolder {
public:
    // The process id keeps apart test runs that go on at the same time. Leftovers of an earlier
    // process with the same id are removed before the folder is made, so the test begins with an
    // empty one.
    ScratchFolder()
        : mPath(fs::temp_directory_path() /
                ("zelmio-extension-loader-" + std::to_string(::getpid()))) {
        fs::remove_all(mPath);
        fs::create_directories(mPath);
    }
    ~ScratchFolder() {
        // The overload with an error code does not throw on a file system error, which matters in
        // a destructor: an exception escaping from it would end the program.
        std::error_code ignored;
        fs::remove_all(mPath, ignored);
    }
    const fs::path& path() const { return mPath; }

private:
    fs::path mPath;
};

TEST(VVExtensionLoaderTest, CarriesOnPastBrokenFilesInNameOrder) {
    ScratchFolder folder;
    // Written in an order the name order does not follow.
    fs::copy_file(kGoodFolder + "/good.vvdll", folder.path() / "good.vvdll");
    std::ofstream(folder.path() / "broken.vvdll") << "not a shared module";
    fs::copy_file(kMixedFolder + "/failing.vvdll", folder.path() / "failing.vvdll");
    // Has the right suffix but is not a file. The expected log holds no line for it, so it must be
    // passed over silently, as the text file below is.
    fs::create_directory(folder.path() / "directory.vvdll");
    std::ofstream(folder.path() / "readme.txt") << "not an extension";

    resetBinaryPath("");
    VVLogCapture capture;
    EXPECT_TRUE(VVWinSpecific::VVLoadExtensionsFromFolder(VVString(folder.path().c_str())));
    // Written as good, broken, failing, yet reported as broken, failing, good. The parentheses
    // around the vector keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(capture.writes(), (std::vector<std::string>{
                                    "Error when trying to get an handle on broken.vvdll.\n",
                                    "Error when initializing extension failing.vvdll.\n",
                                    "test plug-in good: entry point called\n",
                                }));
    EXPECT_EQ(binaryPath(), folder.path().string());
    resetBinaryPath("");
}

TEST(VVExtensionLoaderTest, LoadExtensionsWithAPathThatLoadsSearchesNothingElse) {
    resetBinaryPath(kGoodFolder.c_str()); // as start-up records a given path
    VVLogCapture capture;
    VVLoadExtensions(kGoodFolder.c_str(), true);
    EXPECT_EQ(capture.writes(),
              std::vector<std::string>{"test plug-in good: entry point called\n"});
    // The stronger check: the shipped plug-ins load without a log line, as the last test expects,
    // so a search that went on to them would show in this path and not in the log.
    EXPECT_EQ(binaryPath(), kGoodFolder);
    resetBinaryPath("");
}

TEST(VVExtensionLoaderTest, LoadExtensionsWithAFruitlessPathAndNoBuiltinsKeepsThePath) {
    resetBinaryPath(kMixedFolder.c_str());
    VVLogCapture capture;
    // With a path given and built-ins off, the library folder is not tried either, and no warning
    // follows: the line of the failing extension is the whole log.
    VVLoadExtensions(kMixedFolder.c_str(), false);
    EXPECT_EQ(capture.writes(),
              std::vector<std::string>{"Error when initializing extension failing.vvdll.\n"});
    EXPECT_EQ(binaryPath(), kMixedFolder);
    resetBinaryPath("");
}

TEST(VVExtensionLoaderTest, LoadExtensionsWithoutPathLoadsFromTheLibraryFolder) {
    resetBinaryPath("");
    VVLogCapture capture;
    // Null means that no path was given, so the library folder is searched although built-ins are
    // off. Its plug-ins were already loaded at start-up; loading them again has to succeed and
    // stay quiet.
    VVLoadExtensions(nullptr, false);
    EXPECT_EQ(capture.writes(), std::vector<std::string>{});
    EXPECT_EQ(fs::path(binaryPath()), fs::path(VVWinSpecific::computedRelativePath().c_str()));
    resetBinaryPath("");
}

} // namespace
