#include "VVExtensionLoader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "VVFoundation.h"

namespace {

using VVExtensionEntryPoint = VVErr (*)();

//==============================================================================
// Failures of the most recent loading.

class VVFailureRecord {
public:
    void add(const std::filesystem::path& file, const std::string& reason) {
        std::scoped_lock lock(mMutex);
        mFailures.push_back({VVString(file.c_str()), VVString(reason.c_str())});
    }
    std::vector<VVExtensionFailure> copy() {
        std::scoped_lock lock(mMutex);
        return mFailures;
    }
    void clear() {
        std::scoped_lock lock(mMutex);
        mFailures.clear();
    }

private:
    std::mutex mMutex;
    std::vector<VVExtensionFailure> mFailures;
};

/// Never destroyed, like the other process-wide tables.
VVFailureRecord& failureRecord() {
    static VVFailureRecord& sRecord = *new VVFailureRecord;
    return sRecord;
}

//==============================================================================
// Checking a file before the dynamic loader maps it. The loader maps every
// segment's file range and reads the headers in place; a range past the end
// of the file faults (SIGBUS) when touched, and opening a FIFO or a device
// can block for ever, so both are ruled out here first.

/// A file descriptor closed when it goes out of scope.
class VVFileDescriptor {
public:
    explicit VVFileDescriptor(int fd) : mFd(fd) {}
    ~VVFileDescriptor() {
        if (mFd >= 0)
            ::close(mFd);
    }
    VVFileDescriptor(const VVFileDescriptor&) = delete;
    VVFileDescriptor& operator=(const VVFileDescriptor&) = delete;

    int get() const { return mFd; }

private:
    const int mFd;
};

/// Reads size bytes at offset; false on a read error or a short file.
bool readAt(int fd, void* out, std::size_t size, std::uint64_t offset) {
    auto* bytes = static_cast<char*>(out);
    while (size > 0) {
        const ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

/// The ELF header of the foundation library as mapped in memory: the class,
/// byte order and machine every module of this process shares.
const ElfW(Ehdr) & ownHeader() {
    static const ElfW(Ehdr) sHeader = [] {
        ElfW(Ehdr) header{};
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&VVWinSpecific::computedRelativePath), &info) != 0 &&
            info.dli_fbase != nullptr)
            std::memcpy(&header, info.dli_fbase, sizeof header);
        return header;
    }();
    return sHeader;
}

/// True when [offset, offset + length) lies inside a file of fileSize bytes
/// (without overflowing).
bool fitsInFile(std::uint64_t offset, std::uint64_t length, std::uint64_t fileSize) {
    return offset <= fileSize && length <= fileSize - offset;
}

struct VVHeaderCheck {
    bool (*fails)(const ElfW(Ehdr) & header, std::uint64_t fileSize);
    const char* reason;
};

/// Checked in order; the first that fails gives the reason.
constexpr VVHeaderCheck kHeaderChecks[] = {
    {[](const ElfW(Ehdr) & h, std::uint64_t) {
         return std::memcmp(h.e_ident, ELFMAG, SELFMAG) != 0;
     },
     "not an ELF file"},
    {[](const ElfW(Ehdr) & h, std::uint64_t) {
         return h.e_ident[EI_CLASS] != ownHeader().e_ident[EI_CLASS];
     },
     "ELF class does not match this process"},
    {[](const ElfW(Ehdr) & h, std::uint64_t) {
         return h.e_ident[EI_DATA] != ownHeader().e_ident[EI_DATA];
     },
     "byte order does not match this process"},
    {[](const ElfW(Ehdr) & h, std::uint64_t) {
         return h.e_ident[EI_VERSION] != EV_CURRENT || h.e_version != EV_CURRENT;
     },
     "unknown ELF version"},
    {[](const ElfW(Ehdr) & h, std::uint64_t) { return h.e_type != ET_DYN; }, "not a shared object"},
    {[](const ElfW(Ehdr) & h, std::uint64_t) { return h.e_machine != ownHeader().e_machine; },
     "built for another machine"},
    {[](const ElfW(Ehdr) & h, std::uint64_t) { return h.e_ehsize != sizeof(ElfW(Ehdr)); },
     "unexpected ELF header size"},
    {[](const ElfW(Ehdr) & h, std::uint64_t) { return h.e_phentsize != sizeof(ElfW(Phdr)); },
     "unexpected program header size"},
    // PN_XNUM would move the count into a section header: never in a module.
    {[](const ElfW(Ehdr) & h, std::uint64_t) { return h.e_phnum == 0 || h.e_phnum >= PN_XNUM; },
     "unexpected program header count"},
    {[](const ElfW(Ehdr) & h, std::uint64_t fileSize) {
         return !fitsInFile(h.e_phoff, std::uint64_t{h.e_phnum} * sizeof(ElfW(Phdr)), fileSize);
     },
     "program headers lie past the end of the file"},
};

struct VVSegmentCheck {
    bool (*fails)(const ElfW(Phdr) & segment, std::uint64_t fileSize);
    const char* reason;
};

constexpr VVSegmentCheck kSegmentChecks[] = {
    {[](const ElfW(Phdr) & s, std::uint64_t fileSize) {
         return s.p_type != PT_NULL && !fitsInFile(s.p_offset, s.p_filesz, fileSize);
     },
     "a segment lies past the end of the file"},
    {[](const ElfW(Phdr) & s, std::uint64_t) {
         return s.p_type == PT_LOAD && s.p_filesz > s.p_memsz;
     },
     "a segment holds more file bytes than memory"},
};

/// Why the file open on fd (fileSize bytes) cannot be mapped as a module of
/// this process, or empty text when its headers fit.
std::string moduleProblem(int fd, std::uint64_t fileSize) {
    ElfW(Ehdr) header{};
    if (fileSize < sizeof header)
        return "too short for an ELF header";
    if (!readAt(fd, &header, sizeof header, 0))
        return "cannot be read";
    for (const VVHeaderCheck& check : kHeaderChecks)
        if (check.fails(header, fileSize))
            return check.reason;

    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    if (!readAt(fd, segments.data(), segments.size() * sizeof(ElfW(Phdr)), header.e_phoff))
        return "cannot be read";
    bool hasLoadableSegment = false;
    for (const ElfW(Phdr) & segment : segments) {
        for (const VVSegmentCheck& check : kSegmentChecks)
            if (check.fails(segment, fileSize))
                return check.reason;
        hasLoadableSegment = hasLoadableSegment || segment.p_type == PT_LOAD;
    }
    return hasLoadableSegment ? std::string() : std::string("no loadable segment");
}

/// Opens file without blocking (a FIFO or a device never waits for a peer)
/// and checks, on the opened descriptor, that it is a regular file whose
/// headers fit. Answers the reason it cannot be loaded, or empty text.
std::string checkModuleFile(const std::filesystem::path& file) {
    const VVFileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        return std::strerror(errno);
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        return std::strerror(errno);
    if (!S_ISREG(status.st_mode))
        return "not a regular file";
    return moduleProblem(fd.get(), static_cast<std::uint64_t>(status.st_size));
}

//==============================================================================
// The modules opened by extension loading.

/// Never closed and never destroyed: the classes an extension registered
/// point into its code for the rest of the process, including while the
/// host unloads us.
///
/// A module is loaded under its own name, not through its checked
/// descriptor ("/proc/self/fd/N"): the dynamic loader takes $ORIGIN, dladdr
/// names and what debuggers and symbolizers read from that name. A file
/// changed between the check and the load is not guarded against; whoever
/// can change the folder can place any code there anyway.
class VVLoadedModules {
public:
    /// The module of the checked file; null with reason when the dynamic
    /// loader refuses it. The dynamic loader answers a file it already holds
    /// (same device and inode) with the module it holds.
    void* open(const std::filesystem::path& file, std::string& reason) {
        // Recursive: a module's constructors run under the lock and may load.
        std::scoped_lock lock(mMutex);
        void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            const char* error = dlerror();
            reason = error != nullptr ? error : "cannot be loaded";
            // The loader's message starts with the name it was given.
            const std::string prefix = file.string() + ": ";
            if (reason.rfind(prefix, 0) == 0)
                reason.erase(0, prefix.size());
            return nullptr;
        }
        mModules.push_back(module);
        return module;
    }

private:
    std::recursive_mutex mMutex;
    std::vector<void*> mModules;
};

VVLoadedModules& loadedModules() {
    static VVLoadedModules& sModules = *new VVLoadedModules;
    return sModules;
}

/// The names of the entries of folder, sorted so that the order in which
/// extensions register their classes does not depend on the file system.
/// Empty when the folder is missing or cannot be read. What an entry is gets
/// judged later, on the opened file.
std::vector<std::string> sortedEntryNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error)
        return names;
    for (const std::filesystem::directory_entry& entry : entries)
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

/// Calls an extension's entry point. An exception must not cross the
/// extension boundary into start-up: it counts as a failed initialisation.
VVErr callEntryPoint(VVExtensionEntryPoint entryPoint, std::string& reason) {
    try {
        const VVErr err = entryPoint();
        if (err != kVVErrNone)
            reason = "entry point answered error " + std::to_string(static_cast<int>(err));
        return err;
    } catch (...) {
        reason = "entry point threw an exception";
        return kVVErrGeneric;
    }
}

/// The module of file, checked and loaded; null (logged and recorded) when
/// the file cannot be used.
void* openExtension(const std::filesystem::path& file, const std::string& fileName) {
    std::string reason = checkModuleFile(file);
    void* module = nullptr;
    if (reason.empty())
        module = loadedModules().open(file, reason);
    if (module == nullptr) {
        VVLogMessage("Error when trying to get an handle on %s.\n", fileName.c_str());
        VVLogDebug("%s: %s\n", fileName.c_str(), reason.c_str());
        failureRecord().add(file, reason);
    }
    return module;
}

/// Loads one extension file; true when its entry point answered kVVErrNone.
bool loadExtension(const std::filesystem::path& folder, const std::string& fileName) {
    const std::filesystem::path file = folder / fileName;
    void* module = openExtension(file, fileName);
    if (module == nullptr)
        return false;

    std::string entryPointName(VVWinSpecific::entryPointPrefix);
    entryPointName += VVFilenameToExtensionName<VVWinSpecific>(fileName).c_str();
    void* symbol = dlsym(module, entryPointName.c_str());
    if (symbol == nullptr) {
        // Not an extension of ours: stays loaded, counts nothing, not logged.
        failureRecord().add(file, "no entry point " + entryPointName);
        return false;
    }

    std::string reason;
    const auto entryPoint = reinterpret_cast<VVExtensionEntryPoint>(symbol);
    if (callEntryPoint(entryPoint, reason) != kVVErrNone) {
        VVLogMessage("Error when initializing extension %s.\n", fileName.c_str());
        failureRecord().add(file, reason);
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
    VVClearExtensionLoadFailures();
    VVLoadExtensionsWithPolicy<VVWinSpecific>(path, useBuiltinFolders);
}

std::vector<VVExtensionFailure> VVExtensionLoadFailures() {
    return failureRecord().copy();
}

void VVClearExtensionLoadFailures() {
    failureRecord().clear();
}
