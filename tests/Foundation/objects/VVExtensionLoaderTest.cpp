// Extension loading: the order in which folders are searched (through a
// recording policy), the real loader on the test plug-ins built beside the
// tests (test-plugins/good and test-plugins/mixed), and the shipped plug-ins
// found beside the foundation library when no folder is given.
#include "VVExtensionLoader.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "VVEnvironment.h"
#include "VVFoundation.h"
#include "VVFoundationTestStart.h"
#include "VVLogCapture.h"
#include "VVSymbol.h"

namespace {

namespace fs = std::filesystem;

// The folder comes from a macro the build defines, so the tests find the plug-ins wherever the
// build put them.
const std::string kPluginsDir = ZELMIO_TEST_PLUGINS_DIR;
const std::string kGoodFolder = kPluginsDir + "/good";
const std::string kMixedFolder = kPluginsDir + "/mixed";
const std::string kExtensionsFolder = ZELMIO_TEST_EXTENSIONS_DIR;
constexpr const char* kWarning = "Warning: no classes were loaded.";

// Answers false while there is no environment, instead of using a null pointer.
bool isRegistered(const char* className) {
    return vvEnvironment != nullptr &&
           vvEnvironment->isClassRegistered(VVSymbol(className)) == kVVErrNone;
}

/// What start-up leaves in the binary path before it loads extensions.
void resetBinaryPath(const char* path) {
    // Most tests call this with an empty path before loading, so the path they find afterwards
    // comes from their own load, and again at their end for the next test.
    VVFoundationBinaryPath = VVString(path);
}

// Reads the global directly, which suits tests that load from a single thread.
std::string binaryPath() {
    return VVFoundationBinaryPath.c_str();
}

/// Starts the foundation once for the whole suite (without a path, so its
/// extension loading searches only the library folder, where the build puts
/// the shipped plug-ins).
class FoundationEnvironment : public ::testing::Environment {
public:
    // GoogleTest runs this before the first test. The capture has to exist before the foundation
    // starts, or the start-up lines would be missed; log and path are saved because later tests
    // overwrite the path and capture anew.
    void SetUp() override {
        VVLogCapture capture;
        VVStartFoundationForTests();
        sStartUpLog() = capture.writes();
        sStartUpBinaryPath() = binaryPath();
    }
    // Returns a reference to a function-local static, so the set-up and the tests share one vector
    // that is created on first use.
    static std::vector<std::string>& sStartUpLog() {
        static std::vector<std::string> log;
        return log;
    }
    static std::string& sStartUpBinaryPath() {
        static std::string path;
        return path;
    }
};
// The initialiser runs before main, so the environment is registered before the tests start.
// GoogleTest takes ownership of the object, which must not be deleted here.
const auto* const kFoundation = ::testing::AddGlobalTestEnvironment(new FoundationEnvironment);

//==============================================================================
// The search order, through a policy that records the folders it is asked to
// load and "loads" from the ones listed in sLoading.

struct RecordingPolicy {
    static constexpr std::string_view extensionSuffix = ".vvdll";
    // The policy is passed as a type and never instantiated, so its state is static, and the test
    // has to reset it for each case.
    static inline std::vector<std::string> sTried;
    static inline std::set<std::string> sLoading;
    static inline std::string sLibraryFolder;

    // Records the folder before deciding, so that fruitless folders appear in sTried too. On
    // success it sets the binary path, as the real loader does.
    static bool VVLoadExtensionsFromFolder(const VVString& folder) {
        sTried.emplace_back(folder.c_str());
        if (sLoading.count(folder.c_str()) == 0)
            return false;
        VVFoundationBinaryPath = folder;
        return true;
    }
    // An empty text stands for a library folder that could not be found, and the search is
    // expected to skip it.
    static VVString computedRelativePath() { return VVString(sLibraryFolder.c_str()); }
    static std::vector<VVString> builtinRelativePaths() { return {VVString("/lib/extensions")}; }
    static std::vector<VVString> builtinAbsolutePaths() { return {VVString("/install")}; }
};

// One search: what start-up is given, which folders would load, and which folders must then be
// tried, in order.
struct SearchCase {
    const char* name;
    const char* path; // given to start-up, may be null
    bool useBuiltinFolders;
    std::string libraryFolder;
    std::set<std::string> loading;
    std::vector<std::string> expectedTried;
    std::string expectedBinaryPath;
    bool expectWarning;
};

// The search stops at the first folder that loads: in "path empty, relative loads" both
// "/lib/extensions" and "/install" would load, yet the second is not tried. A given path without
// built-ins is the sole folder tried, even where "/lib" would load. Without a path the library
// folder is tried in any case, if it is known. The warning is expected where no path was given and
// nothing loaded.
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
        // Start-up records a given path before it loads, which is why a fruitless search for
        // "/given" leaves "/given" as the result and not an empty path.
        resetBinaryPath(c.path != nullptr ? c.path : "");
        VVLogCapture capture;

        VVLoadExtensionsWithPolicy<RecordingPolicy>(c.path, c.useBuiltinFolders);

        EXPECT_EQ(RecordingPolicy::sTried, c.expectedTried);
        EXPECT_EQ(binaryPath(), c.expectedBinaryPath);
        // Compares the whole log, so an unexpected extra line fails the case as well.
        const std::vector<std::string> expectedLog =
            c.expectWarning ? std::vector<std::string>{kWarning} : std::vector<std::string>{};
        EXPECT_EQ(capture.writes(), expectedLog);
    }
    resetBinaryPath("");
}

TEST(VVExtensionLoaderTest, StartUpWithoutPathLoadsTheShippedPluginsBesideTheLibrary) {
    const std::vector<std::string>& log = FoundationEnvironment::sStartUpLog();
    // Counts the warning instead of comparing the whole log, as start-up may write other lines.
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string(kWarning)), 0);
    EXPECT_TRUE(isRegistered("gain"));
    // Compared as paths, element by element, so a doubled separator makes no difference.
    EXPECT_EQ(fs::path(FoundationEnvironment::sStartUpBinaryPath()),
              fs::path(VVWinSpecific::computedRelativePath().c_str()));
}

//==============================================================================
// File names

TEST(VVExtensionLoaderTest, RecognisesTheExactSuffixOnly) {
    // extensionName is null for names that are not extensions, as there is then no suffix to
    // strip.
    struct NameCase {
        const char* fileName;
        bool isExtension;
        const char* extensionName;
    };
    // The match is exact in case and position. One suffix is removed from the end, so
    // "soundfile.loader.vvdll" gives "soundfile.loader". The bare suffix ".vvdll" counts and gives
    // an empty name, while "vvdll" without its dot does not count.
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
    // The build puts the library in "lib" beside the plug-ins folder. canonical resolves symbolic
    // links and throws if the folder does not exist.
    const fs::path expected = fs::canonical(fs::path(kPluginsDir).parent_path() / "lib");
    EXPECT_EQ(fs::path(VVWinSpecific::computedRelativePath().c_str()), expected);
}

TEST(VVExtensionLoaderTest, RelativeFolderIsResolvedAgainstTheLibraryFolderNotTheCurrentOne) {
    const fs::path libraryFolder(VVWinSpecific::computedRelativePath().c_str());
    // Kept so that the process-wide current folder can be put back. That happens before the
    // assertions, because a failing ASSERT leaves the test at once.
    const fs::path previous = fs::current_path();
    fs::current_path(kGoodFolder); // a folder a user might have opened
    // Asked while the current folder is a different one, so an answer based on the current folder
    // would show up as a wrong path.
    const std::vector<VVString> relative = VVWinSpecific::builtinRelativePaths();
    fs::current_path(previous);

    // Has to stop the test on a wrong size, because the next line reads the first element.
    ASSERT_EQ(relative.size(), 1u);
    EXPECT_EQ(fs::path(relative[0].c_str()), libraryFolder / "extensions");
    const std::vector<VVString> absolute = VVWinSpecific::builtinAbsolutePaths();
    ASSERT_EQ(absolute.size(), 1u);
    EXPECT_TRUE(fs::path(absolute[0].c_str()).is_absolute());
}

//==============================================================================
// Loading the test plug-ins

TEST(VVExtensionLoaderTest, FolderWithAWorkingExtensionBecomesTheBinaryPath) {
    // The three spellings name one folder, and the recorded path must be the one without trailing
    // slashes each time.
    for (const std::string& given : {kGoodFolder, kGoodFolder + "/", kGoodFolder + "//"}) {
        SCOPED_TRACE(given);
        resetBinaryPath("");
        VVLogCapture capture;
        EXPECT_TRUE(VVWinSpecific::VVLoadExtensionsFromFolder(VVString(given.c_str())));
        EXPECT_EQ(binaryPath(), kGoodFolder);
        // The entry point is called on every load, also when the module is already in the process
        // from an earlier turn.
        EXPECT_EQ(capture.writes(),
                  std::vector<std::string>{"test plug-in good: entry point called\n"});
    }
    EXPECT_TRUE(isRegistered("testplugin.good"));
    resetBinaryPath("");
}

TEST(VVExtensionLoaderTest, FailingMissingAndCapitalisedExtensionsLoadNothing) {
    resetBinaryPath("");
    VVLogCapture capture;
    // Answers false because not a single extension in the folder worked.
    EXPECT_FALSE(VVWinSpecific::VVLoadExtensionsFromFolder(VVString(kMixedFolder.c_str())));
    // Only the failing entry point is reported: the missing one is silent and
    // the file with the capitalised suffix is never opened.
    EXPECT_EQ(capture.writes(),
              std::vector<std::string>{"Error when initializing extension failing.vvdll.\n"});
    EXPECT_FALSE(isRegistered("testplugin.capital"));
    // A folder replaces the binary path only if something in it loaded.
    EXPECT_EQ(binaryPath(), "");
}

TEST(VVExtensionLoaderTest, MissingFolderLoadsNothingSilently) {
    VVLogCapture capture;
    EXPECT_FALSE(
        VVWinSpecific::VVLoadExtensionsFromFolder(VVString((kPluginsDir + "/absent").c_str())));
    // An empty folder name is treated like a missing folder: nothing loads and nothing is logged.
    EXPECT_FALSE(VVWinSpecific::VVLoadExtensionsFromFolder(VVString("")));
    EXPECT_TRUE(capture.writes().empty());
}

/// A scratch folder, removed with its content at the end of the test.
class ScratchFolder {
public:
    // The process id keeps test processes running at the same time apart. Within one process the
    // name is fixed, so two of these must not be alive together: the second would delete the first
    // one's content.
    ScratchFolder()
        : mPath(fs::temp_directory_path() /
                ("zelmio-extension-loader-" + std::to_string(::getpid()))) {
        // Clears what an earlier process with the same id may have left behind.
        fs::remove_all(mPath);
        fs::create_directories(mPath);
    }
    ~ScratchFolder() {
        // The overload with an error code does not throw on a file error, which matters in a
        // destructor.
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
    // A folder whose name has the right suffix is picked up like a file and must fail alone,
    // without ending the search.
    fs::create_directory(folder.path() / "directory.vvdll");
    std::ofstream(folder.path() / "readme.txt") << "not an extension";

    resetBinaryPath("");
    VVLogCapture capture;
    // One working extension is enough for true, although three entries before it failed.
    EXPECT_TRUE(VVWinSpecific::VVLoadExtensionsFromFolder(VVString(folder.path().c_str())));
    // The entries are visited as broken, directory, failing, good. The text file leaves no line,
    // as its name lacks the suffix.
    EXPECT_EQ(capture.writes(), (std::vector<std::string>{
                                    "Error when trying to get an handle on broken.vvdll.\n",
                                    "Error when trying to get an handle on directory.vvdll.\n",
                                    "Error when initializing extension failing.vvdll.\n",
                                    "test plug-in good: entry point called\n",
                                }));
    EXPECT_EQ(binaryPath(), folder.path().string());
    resetBinaryPath("");
}

/// The bytes of a file.
std::string readBytes(const fs::path& file) {
    // Opened as binary so that no byte is converted; a file that cannot be opened gives an empty
    // string.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& file, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before a test loads it.
    std::ofstream(file, std::ios::binary) << bytes;
}

/// Loads folder, which holds a copy of the good plug-in beside the entry
/// under test, and checks that the entry was skipped with a log line naming
/// it and recorded with the reason while the good plug-in still loaded.
void expectSkippedBesideTheGoodPlugin(const fs::path& folder, const std::string& entry,
                                      const std::string& reason) {
    fs::copy_file(kGoodFolder + "/good.vvdll", folder / "good.vvdll");
    resetBinaryPath("");
    // Failures add up over direct folder loads, so the list is emptied first; the single failure
    // found below then belongs to this load.
    VVClearExtensionLoadFailures();
    VVLogCapture capture;
    EXPECT_TRUE(VVWinSpecific::VVLoadExtensionsFromFolder(VVString(folder.c_str())));
    // Which line comes first depends on the name: "fifo.vvdll" sorts before "good.vvdll" and is
    // reported first, "text.vvdll" sorts after it and is reported second.
    const std::string skipLine = "Error when trying to get an handle on " + entry + ".\n";
    const std::string goodLine = "test plug-in good: entry point called\n";
    // Entries are visited in name order.
    const std::vector<std::string> expectedLog = entry < "good.vvdll"
                                                     ? std::vector<std::string>{skipLine, goodLine}
                                                     : std::vector<std::string>{goodLine, skipLine};
    EXPECT_EQ(capture.writes(), expectedLog);
    const std::vector<VVExtensionFailure> failures = VVExtensionLoadFailures();
    // Stops here on a wrong count, since the lines below read the first failure.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(std::string(failures[0].path.c_str()), (folder / entry).string());
    const std::string recorded = failures[0].reason.c_str();
    // Looks for the reason as a part of the recorded text, which may say more, such as sizes or a
    // system message.
    EXPECT_NE(recorded.find(reason), std::string::npos) << recorded;
    EXPECT_EQ(binaryPath(), folder.string());
    VVClearExtensionLoadFailures();
    resetBinaryPath("");
}

TEST(VVExtensionLoaderTest, SkipsEntriesThatAreNotWholeRegularModulesAndLoadsTheRest) {
    using Make = void (*)(const fs::path& folder, const std::string& entry);
    // make puts the bad entry into an empty scratch folder under the given name, and reason is a
    // part of the text the loader must record for it.
    struct EntryCase {
        const char* entry;
        Make make;
        const char* reason;
    };
    const EntryCase cases[] = {
        {"truncated.vvdll",
         [](const fs::path& folder, const std::string& entry) {
             // The cut leaves the beginning of a real module, so the refusal has to come from
             // comparing what its headers describe with the file's size.
             writeBytes(folder / entry, readBytes(kGoodFolder + "/good.vvdll").substr(0, 1000));
         },
         "past the end of the file"},
        {"truncated-gain.vvdll",
         [](const fs::path& folder, const std::string& entry) {
             const std::string gain = readBytes(kExtensionsFolder + "/gain.vvdll");
             // Without more than 1000 bytes the substr below would copy the whole module and
             // nothing would be cut off.
             ASSERT_GT(gain.size(), 1000u);
             writeBytes(folder / entry, gain.substr(0, 1000));
         },
         "past the end of the file"},
        {"fifo.vvdll",
         [](const fs::path& folder, const std::string& entry) {
             // Opening a pipe for reading normally waits for a writer, and there is none here, so
             // a loader that opened it like a file could hang.
             ASSERT_EQ(::mkfifo((folder / entry).c_str(), 0600), 0);
         },
         "not a regular file"},
        {"folder.vvdll",
         [](const fs::path& folder, const std::string& entry) {
             fs::create_directory(folder / entry);
         },
         "not a regular file"},
        {"empty.vvdll",
         [](const fs::path& folder, const std::string& entry) { writeBytes(folder / entry, ""); },
         "too short for an ELF header"},
        {"zpipe.vvdll",
         [](const fs::path& folder, const std::string& entry) {
             // The pipe's own name lacks the suffix, so the link is the one entry that leads to
             // it.
             ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
             fs::create_symlink(folder / "pipe", folder / entry);
         },
         "not a regular file"},
        {"dangling.vvdll",
         [](const fs::path& folder, const std::string& entry) {
             // The target does not exist; creating a link does not need it, but opening the link
             // fails.
             fs::create_symlink(folder / "nowhere", folder / entry);
         },
         "No such file or directory"},
        {"text.vvdll",
         [](const fs::path& folder, const std::string& entry) {
             // Long enough to hold an ELF header, so the content is what gets refused and not the
             // length.
             writeBytes(folder / entry, std::string(4096, 'x'));
         },
         "not an ELF file"},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.entry);
        // A new folder for each case, so that exactly one bad entry lies beside the good plug-in.
        ScratchFolder folder;
        c.make(folder.path(), c.entry);
        expectSkippedBesideTheGoodPlugin(folder.path(), c.entry, c.reason);
    }
}

TEST(VVExtensionLoaderTest, SymbolicLinkToAModuleLoadsIt) {
    ScratchFolder folder;
    // Links are followed: a link to a regular module loads, whereas a link to a pipe is refused in
    // the test above.
    fs::create_symlink(fs::path(kGoodFolder) / "good.vvdll", folder.path() / "good.vvdll");
    resetBinaryPath("");
    VVLogCapture capture;
    EXPECT_TRUE(VVWinSpecific::VVLoadExtensionsFromFolder(VVString(folder.path().c_str())));
    EXPECT_EQ(capture.writes(),
              std::vector<std::string>{"test plug-in good: entry point called\n"});
    // The path is the folder that holds the link, not the one the module lies in.
    EXPECT_EQ(binaryPath(), folder.path().string());
    resetBinaryPath("");
}

TEST(VVExtensionLoaderTest, LoadsAModuleUnderItsOwnName) {
    // The dynamic loader derives $ORIGIN (where a module finds the libraries
    // beside it) and the names debuggers read from the name it was given.
    ScratchFolder folder;
    const fs::path file = folder.path() / "good.vvdll";
    fs::copy_file(kGoodFolder + "/good.vvdll", file);
    resetBinaryPath("");
    VVLogCapture capture;
    ASSERT_TRUE(VVWinSpecific::VVLoadExtensionsFromFolder(VVString(folder.path().c_str())));
    // With RTLD_NOLOAD dlopen returns a handle only if the module is already in the process, so a
    // non-null result shows that it is loaded from this very file.
    void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    // dlinfo writes the folder without being told the buffer's length, so the buffer must have
    // room for the longest path.
    char origin[PATH_MAX] = {};
    ASSERT_EQ(dlinfo(module, RTLD_DI_ORIGIN, origin), 0);
    EXPECT_EQ(std::string(origin), folder.path().string());
    Dl_info info{};
    // dladdr answers 0 on failure. It maps the entry point's address back to its module, whose
    // dli_fname is the name it was loaded under.
    ASSERT_NE(dladdr(dlsym(module, "VVLoadZelmioExtension_good"), &info), 0);
    EXPECT_EQ(std::string(info.dli_fname), file.string());
    dlclose(module); // the reference RTLD_NOLOAD added; the loader keeps its own
    resetBinaryPath("");
}

/// The ELF header and program headers of a copy of the good plug-in, to be
/// damaged one field at a time.
struct ModuleImage {
    std::string bytes;
    // ElfW chooses the 32-bit or 64-bit layout of this process, which the good plug-in shares, as
    // it loads here.
    ElfW(Ehdr) header{};
    std::vector<ElfW(Phdr)> segments;

    // Copies the headers out with memcpy because the string's bytes need not be aligned for these
    // structures. It does not check the sizes, so the file must be a whole module.
    explicit ModuleImage(const fs::path& file) : bytes(readBytes(file)) {
        std::memcpy(&header, bytes.data(), sizeof header);
        segments.resize(header.e_phnum);
        std::memcpy(segments.data(), bytes.data() + header.e_phoff,
                    segments.size() * sizeof(ElfW(Phdr)));
    }
    /// The bytes with the (possibly changed) headers written back at the
    /// original program-header offset.
    std::string damaged(std::uint64_t originalPhoff) const {
        // The segments go back to the offset the caller saved and not to header.e_phoff, which a
        // case may have set far outside the file; copying there would write past the string.
        std::string out = bytes;
        std::memcpy(out.data(), &header, sizeof header);
        std::memcpy(out.data() + originalPhoff, segments.data(),
                    segments.size() * sizeof(ElfW(Phdr)));
        return out;
    }
    // Returns a reference into segments, so a change made through it ends up in damaged(). At
    // least one PT_LOAD segment must exist, as the end iterator is not checked for.
    ElfW(Phdr) & firstLoad() {
        return *std::find_if(segments.begin(), segments.end(),
                             [](const ElfW(Phdr) & s) { return s.p_type == PT_LOAD; });
    }
};

TEST(VVExtensionLoaderTest, SkipsModulesWhoseHeadersDoNotFitTheFileOrThisProcess) {
    using Damage = void (*)(ModuleImage & image);
    struct DamageCase {
        const char* name;
        Damage damage;
        const char* reason;
    };
    // This is 2^64 - 8. Adding a 56-byte program header wraps round to 48, which looks like a
    // place inside the file, so a bounds check on the plain sum would accept it. The segment case
    // masks it to 2^64 - 4096, which stays a multiple of 4096.
    constexpr std::uint64_t kHuge = ~std::uint64_t{0} - 7;
    const DamageCase cases[] = {
        {"magic", [](ModuleImage& m) { m.header.e_ident[EI_MAG1] = 'X'; }, "not an ELF file"},
        {"class",
         [](ModuleImage& m) {
             // Switches to the other class, so the value is a valid one but wrong for this
             // process, whichever class that is.
             m.header.e_ident[EI_CLASS] =
                 m.header.e_ident[EI_CLASS] == ELFCLASS64 ? ELFCLASS32 : ELFCLASS64;
         },
         "ELF class does not match this process"},
        {"byte order",
         [](ModuleImage& m) {
             m.header.e_ident[EI_DATA] =
                 m.header.e_ident[EI_DATA] == ELFDATA2LSB ? ELFDATA2MSB : ELFDATA2LSB;
         },
         "byte order does not match this process"},
        {"version", [](ModuleImage& m) { m.header.e_version = 7; }, "unknown ELF version"},
        {"type", [](ModuleImage& m) { m.header.e_type = ET_EXEC; }, "not a shared object"},
        {"machine",
         [](ModuleImage& m) {
             // Flips one bit, so the result differs from the right machine on every platform the
             // test is built for.
             m.header.e_machine = static_cast<ElfW(Half)>(m.header.e_machine ^ 0x100);
         },
         "built for another machine"},
        {"header size", [](ModuleImage& m) { m.header.e_ehsize = 12; }, "ELF header size"},
        {"program header size",
         [](ModuleImage& m) { m.header.e_phentsize = sizeof(ElfW(Phdr)) + 8; },
         "program header size"},
        {"no program headers", [](ModuleImage& m) { m.header.e_phnum = 0; },
         "program header count"},
        {"program headers past the end",
         [](ModuleImage& m) { m.header.e_phoff = m.bytes.size() - 16; },
         "program headers lie past the end of the file"},
        {"program header offset wraps", [](ModuleImage& m) { m.header.e_phoff = kHuge; },
         "program headers lie past the end of the file"},
        {"segment past the end",
         [](ModuleImage& m) {
             ElfW(Phdr)& load = m.firstLoad();
             // Makes offset plus size equal to the file size plus 1, so the segment ends exactly
             // one byte too far.
             load.p_filesz = m.bytes.size() - load.p_offset + 1;
             // Raised along with the file size, so that the check for more file bytes than memory
             // is not the one that refuses it.
             load.p_memsz = load.p_filesz;
         },
         "past the end of the file"},
        {"segment offset wraps",
         [](ModuleImage& m) { m.firstLoad().p_offset = kHuge & ~std::uint64_t{0xfff}; },
         "past the end of the file"},
        {"segment larger on file than in memory",
         [](ModuleImage& m) {
             ElfW(Phdr)& load = m.firstLoad();
             // One byte less than the file size is the smallest amount that breaks the rule; the
             // segment still ends inside the file.
             load.p_memsz = load.p_filesz - 1;
         },
         "more file bytes than memory"},
        // Headers that fit, refused by the dynamic loader itself.
        {"OS ABI", [](ModuleImage& m) { m.header.e_ident[EI_OSABI] = 0x42; }, "ABI"},
        {"no loadable segment",
         [](ModuleImage& m) {
             // Every loadable segment is turned into an unused one, so the headers still fit the
             // file but leave nothing to map.
             for (ElfW(Phdr) & segment : m.segments)
                 if (segment.p_type == PT_LOAD)
                     segment.p_type = PT_NULL;
         },
         "no loadable segment"},
    };
    const fs::path good = fs::path(kGoodFolder) / "good.vvdll";
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        ModuleImage image(good);
        // Saved before the damage, as two cases overwrite e_phoff.
        const std::uint64_t phoff = image.header.e_phoff;
        c.damage(image);
        // "damaged.vvdll" sorts before "good.vvdll", so the good plug-in loading afterwards shows
        // that the loader carried on.
        writeBytes(folder.path() / "damaged.vvdll", image.damaged(phoff));
        expectSkippedBesideTheGoodPlugin(folder.path(), "damaged.vvdll", c.reason);
    }
}

TEST(VVExtensionLoaderTest, LoadExtensionsWithAPathThatLoadsSearchesNothingElse) {
    resetBinaryPath(kGoodFolder.c_str()); // as start-up records a given path
    VVLogCapture capture;
    // The built-in folders are allowed here, yet the single log line and the path show that the
    // search ended at the given folder.
    VVLoadExtensions(kGoodFolder.c_str(), true);
    EXPECT_EQ(capture.writes(),
              std::vector<std::string>{"test plug-in good: entry point called\n"});
    EXPECT_EQ(binaryPath(), kGoodFolder);
    resetBinaryPath("");
}

TEST(VVExtensionLoaderTest, LoadExtensionsWithAFruitlessPathAndNoBuiltinsKeepsThePath) {
    resetBinaryPath(kMixedFolder.c_str());
    VVLogCapture capture;
    // The given folder yields nothing and no other may be searched. The path recorded beforehand
    // stays, and there is no warning, because a path was given.
    VVLoadExtensions(kMixedFolder.c_str(), false);
    EXPECT_EQ(capture.writes(),
              std::vector<std::string>{"Error when initializing extension failing.vvdll.\n"});
    EXPECT_EQ(binaryPath(), kMixedFolder);
    resetBinaryPath("");
}

// Copies the recorded failures into pairs of strings, in order, so that whole lists can be
// compared and printed.
std::vector<std::pair<std::string, std::string>> recordedFailures() {
    std::vector<std::pair<std::string, std::string>> failures;
    for (const VVExtensionFailure& failure : VVExtensionLoadFailures())
        failures.emplace_back(failure.path.c_str(), failure.reason.c_str());
    return failures;
}

TEST(VVExtensionLoaderTest, RecordsEveryFileThatDidNotLoadAndStartsAfreshOnEachLoading) {
    ScratchFolder folder;
    fs::copy_file(kMixedFolder + "/failing.vvdll", folder.path() / "failing.vvdll");
    fs::copy_file(kMixedFolder + "/noentry.vvdll", folder.path() / "noentry.vvdll");
    writeBytes(folder.path() / "empty.vvdll", "");
    // Failures are recorded with the full path of the file, so the expected names need the folder
    // and a separator in front.
    const std::string base = folder.path().string() + "/";

    VVClearExtensionLoadFailures();
    VVLogCapture capture;
    EXPECT_FALSE(VVWinSpecific::VVLoadExtensionsFromFolder(VVString(folder.path().c_str())));
    // Loading a folder directly adds to what is recorded.
    EXPECT_FALSE(VVWinSpecific::VVLoadExtensionsFromFolder(VVString(folder.path().c_str())));
    // One entry per file in name order, each with a different cause: refused before opening as a
    // module, refused by its own entry point, and lacking the entry point derived from its file
    // name.
    const std::vector<std::pair<std::string, std::string>> once = {
        {base + "empty.vvdll", "too short for an ELF header"},
        {base + "failing.vvdll", "entry point answered error 1"},
        {base + "noentry.vvdll", "no entry point VVLoadZelmioExtension_noentry"},
    };
    // Two direct loads add 3 + 3 = 6 failures, the same three repeated.
    std::vector<std::pair<std::string, std::string>> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(recordedFailures(), twice);

    // The start-up's loading forgets earlier failures.
    resetBinaryPath(folder.path().c_str());
    // Forgets the six earlier failures before it searches, so three remain and not nine.
    VVLoadExtensions(folder.path().c_str(), false);
    EXPECT_EQ(recordedFailures(), once);
    // Nothing fails in the good folder, so the empty list shows that the three failures from the
    // call before were dropped.
    VVLoadExtensions(kGoodFolder.c_str(), false);
    EXPECT_TRUE(recordedFailures().empty());
    VVClearExtensionLoadFailures();
    resetBinaryPath("");
}

TEST(VVExtensionLoaderTest, LoadExtensionsWithoutPathLoadsFromTheLibraryFolder) {
    resetBinaryPath("");
    VVLogCapture capture;
    // Even with no path and no built-in folders the library folder is searched, as in the cases of
    // the search table.
    VVLoadExtensions(nullptr, false);
    // An empty log shows both that something loaded, since there is no warning, and that no file
    // beside the library was refused.
    EXPECT_EQ(capture.writes(), std::vector<std::string>{});
    EXPECT_EQ(fs::path(binaryPath()), fs::path(VVWinSpecific::computedRelativePath().c_str()));
    resetBinaryPath("");
}

} // namespace
