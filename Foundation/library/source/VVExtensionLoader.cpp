#include "VVExtensionLoader.h"

#include <dlfcn.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "VVFoundation.h"

namespace {

using VVExtensionEntryPoint = VVErr (*)();

/// The modules opened by extension loading. Never closed and never
/// destroyed: the classes an extension registered point into its code for the
/// rest of the process, including while the host unloads us.
class VVLoadedModules {
public:
    void keep(void* module) {
        std::scoped_lock lock(mMutex);
        mModules.push_back(module);
    }

private:
    std::mutex mMutex;
    std::vector<void*> mModules;
};

VVLoadedModules& loadedModules() {
    static VVLoadedModules& sModules = *new VVLoadedModules;
    return sModules;
}

/// The names of the entries of folder, sorted so that the order in which
/// extensions register their classes does not depend on the file system.
/// Empty when the folder is missing or cannot be read.
std::vector<std::string> sortedEntryNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error)
        return names;
    for (const std::filesystem::directory_entry& entry : entries) {
        std::error_code typeError;
        if (!entry.is_directory(typeError))
            names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

/// Calls an extension's entry point. An exception must not cross the
/// extension boundary into start-up: it counts as a failed initialisation.
VVErr callEntryPoint(VVExtensionEntryPoint entryPoint) {
    try {
        return entryPoint();
    } catch (...) {
        return kVVErrGeneric;
    }
}

/// Loads one extension file; true when its entry point answered kVVErrNone.
bool loadExtension(const std::filesystem::path& folder, const std::string& fileName) {
    const std::filesystem::path file = folder / fileName;
    void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        VVLogMessage("Error when trying to get an handle on %s.\n", fileName.c_str());
        if (const char* reason = dlerror())
            VVLogDebug("%s\n", reason);
        return false;
    }
    loadedModules().keep(module);

    std::string entryPointName(VVWinSpecific::entryPointPrefix);
    entryPointName += VVFilenameToExtensionName<VVWinSpecific>(fileName).c_str();
    void* symbol = dlsym(module, entryPointName.c_str());
    if (symbol == nullptr)
        return false; // not an extension of ours: stays loaded, counts nothing

    const auto entryPoint = reinterpret_cast<VVExtensionEntryPoint>(symbol);
    if (callEntryPoint(entryPoint) != kVVErrNone) {
        VVLogMessage("Error when initializing extension %s.\n", fileName.c_str());
        return false;
    }
    return true;
}

/// folder without trailing separators ("/" itself stays "/").
VVString withoutTrailingSeparator(const VVString& folder) {
    std::string text(folder.c_str());
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return VVString(text.c_str());
}

} // namespace

bool VVWinSpecific::VVLoadExtensionsFromFolder(const VVString& folder) {
    const std::filesystem::path folderPath(folder.c_str());
    int initialisedCount = 0;
    for (const std::string& name : sortedEntryNames(folderPath))
        if (VVIsExtensionFilename<VVWinSpecific>(name) && loadExtension(folderPath, name))
            ++initialisedCount;
    if (initialisedCount == 0)
        return false;
    VVFoundationSetBinaryPath(withoutTrailingSeparator(folder));
    return true;
}

VVString VVWinSpecific::computedRelativePath() {
    Dl_info info{};
    // Any address inside this library names the module that holds it.
    if (dladdr(reinterpret_cast<void*>(&VVWinSpecific::computedRelativePath), &info) == 0 ||
        info.dli_fname == nullptr || info.dli_fname[0] == '\0')
        return VVString();
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved) == nullptr)
        return VVString();
    const std::filesystem::path folder = std::filesystem::path(resolved).parent_path();
    if (folder.empty())
        return VVString();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return VVString(folder.c_str());
}

std::vector<VVString> VVWinSpecific::builtinRelativePaths() {
    const VVString libraryFolder = computedRelativePath();
    if (libraryFolder.length() == 0)
        return {};
    const std::filesystem::path folder =
        std::filesystem::path(libraryFolder.c_str()) / "extensions";
    return {VVString(folder.c_str())};
}

std::vector<VVString> VVWinSpecific::builtinAbsolutePaths() {
    return {VVString(ZELMIO_EXTENSIONS_INSTALL_DIR)};
}

void VVWarnWhenNoExtensionFolder() {
    if (VVFoundationBinaryPathCopy().length() == 0)
        VVLogMessage("%s", "Warning: no classes were loaded.");
}

void VVLoadExtensions(const char* path, bool useBuiltinFolders) {
    VVLoadExtensionsWithPolicy<VVWinSpecific>(path, useBuiltinFolders);
}
