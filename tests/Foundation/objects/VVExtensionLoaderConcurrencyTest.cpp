// Extension loading from several threads at once: each successful folder
// replaces the binary path, so the writes (and any reader) must not race.
#include "VVExtensionLoader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "VVFoundation.h"
#include "VVFoundationTestStart.h"

namespace {

namespace fs = std::filesystem;

const fs::path kGoodPlugin = fs::path(ZELMIO_TEST_PLUGINS_DIR) / "good" / "good.vvdll";

void discardLog(const char*) {}

/// Starts the foundation once for the suite, with the log discarded (the
/// test plug-in logs on every call of its entry point).
class FoundationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        VVSetLogSink(&discardLog);
        VVStartFoundationForTests();
    }
};
const auto* const kFoundation = ::testing::AddGlobalTestEnvironment(new FoundationEnvironment);

/// Scratch folders holding a copy of the good test plug-in, removed at the
/// end of the test. Their paths differ in length, so that replacing one by
/// the other reallocates the path's storage.
class PluginFolders {
public:
    PluginFolders() {
        const fs::path base =
            fs::temp_directory_path() / ("zelmio-loader-concurrency-" + std::to_string(::getpid()));
        mBase = base;
        fs::remove_all(mBase);
        mFolders = {base / "a", base / (std::string(180, 'b'))};
        for (const fs::path& folder : mFolders) {
            fs::create_directories(folder);
            fs::copy_file(kGoodPlugin, folder / "good.vvdll");
        }
    }
    ~PluginFolders() {
        std::error_code ignored;
        fs::remove_all(mBase, ignored);
    }
    const std::vector<fs::path>& folders() const { return mFolders; }

private:
    fs::path mBase;
    std::vector<fs::path> mFolders;
};

TEST(VVExtensionLoaderConcurrencyTest, FoldersLoadedFromSeveralThreadsLeaveOneOfThemAsThePath) {
    PluginFolders plugins;
    constexpr int kRounds = 200;
    const std::vector<fs::path>& folders = plugins.folders();
    // Start-up may already have recorded the folder it loaded from.
    const std::string initial = VVFoundationBinaryPathCopy().c_str();
    const auto isOneOfTheFolders = [&folders](const std::string& path) {
        return path == folders[0].string() || path == folders[1].string();
    };
    std::latch ready(static_cast<std::ptrdiff_t>(folders.size() + 1));
    std::atomic<bool> loading{true};
    std::vector<std::thread> threads;
    for (const fs::path& folder : folders)
        threads.emplace_back([&ready, folder] {
            const VVString path(folder.c_str());
            ready.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round)
                EXPECT_TRUE(VVWinSpecific::VVLoadExtensionsFromFolder(path));
        });
    // A reader sees the path start-up left or one whole folder, never a torn one.
    std::thread reader([&] {
        ready.arrive_and_wait();
        while (loading.load()) {
            const std::string path = VVFoundationBinaryPathCopy().c_str();
            if (path != initial && !isOneOfTheFolders(path)) {
                ADD_FAILURE() << "torn path: " << path;
                return;
            }
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    loading.store(false);
    reader.join();

    const std::string path = VVFoundationBinaryPathCopy().c_str();
    EXPECT_TRUE(isOneOfTheFolders(path)) << path;
}

} // namespace
