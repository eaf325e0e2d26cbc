/*
 * Finds the folder of the loaded module that contains an address, and creates folders, reporting
 * failure as an empty string or false.
 */
#include "ZelmioModulePath.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {
struct FreeDeleter {
    void operator()(char* text) const { std::free(text); }
};
} // namespace

std::string zelmioModuleFolder(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr || *info.dli_fname == '\0')
        return {};
    const std::unique_ptr<char, FreeDeleter> real(realpath(info.dli_fname, nullptr));
    if (!real)
        return {};
    return std::filesystem::path(real.get()).parent_path().string();
}

bool zelmioCreateFolder(const std::string& folder) noexcept {
    try {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        // create_directories returns false for a folder that already exists, so the answer comes
        // from this check instead.
        return std::filesystem::is_directory(folder, error);
    } catch (...) {
        return false;
    }
}
