/// Loading of extension plug-ins: shared modules with the file-name suffix
/// ".vvdll" whose entry point, extern "C" VVErr VVLoadZelmioExtension_<name>()
/// with <name> the file name without the suffix, registers further classes
/// through VVClassRegister. Loading searches a sequence of folders and stops
/// at the first folder from which at least one extension initialised; that
/// folder becomes VVFoundationBinaryPath.
///
/// The search order lives in the templates below, written against a platform
/// policy (VVWinSpecific on this system) so that it can be exercised with a
/// policy of the caller's. Loaded modules are never unloaded: the classes they
/// registered stay in the class registry for the rest of the process.
///
/// Runs inside the foundation start-up on the caller's thread; loading
/// folders from several threads at once is safe but registers in no defined
/// order.
#pragma once

#include <string_view>
#include <vector>

#include "VVBase.h"
#include "VVString.h"

//==============================================================================
/// The platform policy of extension loading: the suffix, the entry-point
/// prefix, the built-in folders and the dynamic-loading calls
/// (dlopen/dlsym, dladdr + realpath, std::filesystem).
struct VVWinSpecific {
    /// The file-name suffix of extension plug-ins.
    static constexpr std::string_view extensionSuffix = ".vvdll";
    /// Followed by the extension name, the name of an extension's entry point.
    static constexpr std::string_view entryPointPrefix = "VVLoadZelmioExtension_";

    /// Loads every ".vvdll" file of folder, in name order, and calls each
    /// entry point. Each entry is opened without blocking and judged on the
    /// opened file: one that is not a regular file (a FIFO, a folder, a
    /// link to either), whose ELF headers do not fit the file or this process
    /// (truncated, another class or machine), or that the dynamic loader
    /// refuses is skipped and logged ("Error when trying to get an handle on
    /// %s.\n" with the entry name; the reason goes to the debug log). A
    /// missing entry point is skipped without a log line; an entry point that
    /// answers non-zero (or throws) is logged ("Error when initializing
    /// extension %s.\n"). Every skipped or failed file is added, with its
    /// reason, to VVExtensionLoadFailures. When at least one entry point
    /// answered kVVErrNone, sets VVFoundationBinaryPath to folder (without a
    /// trailing separator) and answers true; otherwise answers false and
    /// leaves the path alone. A missing folder answers false silently. Any
    /// thread; a file already loaded is not loaded again, but its entry point
    /// is called again.
    static bool VVLoadExtensionsFromFolder(const VVString& folder);

    /// The folder that holds the foundation library's own file (symbolic links
    /// resolved), or empty text when it cannot be determined.
    static VVString computedRelativePath();

    /// The built-in relative folder "./extensions", resolved against the
    /// library folder rather than the current folder (so that opening a folder
    /// cannot plant code); empty when the library folder is unknown.
    static std::vector<VVString> builtinRelativePaths();

    /// The built-in absolute folder, the build setting
    /// ZELMIO_EXTENSIONS_INSTALL_DIR (default <prefix>/lib/zelmio/extensions).
    static std::vector<VVString> builtinAbsolutePaths();
};

//==============================================================================
/// An extension file that was skipped or whose entry point failed.
struct VVExtensionFailure {
    /// The file: the folder, "/" and the entry name.
    VVString path;
    /// Why, in a few words ("not a regular file", "a segment lies past the
    /// end of the file", "no entry point VVLoadZelmioExtension_gain", ...).
    VVString reason;
};

/// The files skipped or failed since the last VVLoadExtensions began (start-up
/// runs it once), in the order they were met, also those whose entry point is
/// missing (which the log does not mention). Loading a folder directly
/// adds to the list. A copy; any thread.
std::vector<VVExtensionFailure> VVExtensionLoadFailures();

/// Forgets the recorded failures. Any thread.
void VVClearExtensionLoadFailures();

//==============================================================================
/// True when fileName is at least as long as the suffix and ends with it
/// (exact, case-sensitive comparison).
template <class Policy> bool VVIsExtensionFilename(std::string_view fileName) {
    return fileName.ends_with(Policy::extensionSuffix);
}

/// The file name with the suffix's length cut off its end; a name shorter than
/// the suffix gives empty text.
template <class Policy> VVString VVFilenameToExtensionName(std::string_view fileName) {
    const std::size_t suffixLength = Policy::extensionSuffix.size();
    VVString name;
    if (fileName.size() > suffixLength)
        name.append(fileName.data(), static_cast<unsigned int>(fileName.size() - suffixLength));
    return name;
}

/// Tries the relative folders in order, stopping at the first that loads an
/// extension; when none does, the absolute folders the same way. True when
/// some folder loaded an extension.
template <class Policy> bool VVLoadExtensionsFromBuiltinPaths() {
    for (const VVString& folder : Policy::builtinRelativePaths())
        if (Policy::VVLoadExtensionsFromFolder(folder))
            return true;
    for (const VVString& folder : Policy::builtinAbsolutePaths())
        if (Policy::VVLoadExtensionsFromFolder(folder))
            return true;
    return false;
}

/// Logs "Warning: no classes were loaded." when VVFoundationBinaryPath is
/// still empty.
void VVWarnWhenNoExtensionFolder();

/// The search of VVLoadExtensions with a given policy. With a path: that
/// folder; when it loads nothing and useBuiltinFolders is set, the library
/// folder, then the built-in folders. Without a path: the library folder, then
/// (only when useBuiltinFolders is set) the built-in folders. Ends with
/// VVWarnWhenNoExtensionFolder.
template <class Policy> void VVLoadExtensionsWithPolicy(const char* path, bool useBuiltinFolders) {
    const auto loadFromLibraryFolder = [] {
        const VVString libraryFolder = Policy::computedRelativePath();
        return libraryFolder.length() != 0 && Policy::VVLoadExtensionsFromFolder(libraryFolder);
    };
    if (path != nullptr) {
        if (!Policy::VVLoadExtensionsFromFolder(VVString(path)) && useBuiltinFolders &&
            !loadFromLibraryFolder())
            VVLoadExtensionsFromBuiltinPaths<Policy>();
    } else if (!loadFromLibraryFolder() && useBuiltinFolders) {
        VVLoadExtensionsFromBuiltinPaths<Policy>();
    }
    VVWarnWhenNoExtensionFolder();
}

/// Loads the extension plug-ins at start-up (path may be null; see
/// VVLoadExtensionsWithPolicy for the order of the folders). Failures are
/// logged, recorded afresh in VVExtensionLoadFailures and never stop
/// start-up.
void VVLoadExtensions(const char* path, bool useBuiltinFolders);
