/// A file written in full before it replaces another: the content goes to a
/// new file beside the target (same folder, so the final rename stays on one
/// file system), and only commit() renames it over the target. A replacement
/// destroyed without a successful commit removes its file, so a failed write
/// leaves the old target untouched. A target that is a symbolic link keeps
/// the link; the file it points to is replaced, only when that file exists.
/// Only a regular file or a name where nothing is yet is replaced: a FIFO,
/// a device, a folder or a dangling link is refused. The new file's name is
/// the target's, cut where needed so that a target name of the longest
/// length a folder allows can still be replaced. One thread at a time.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "VVBase.h"

class VVFileReplacement {
public:
    /// Creates the new file for target (readable and writable as a plain
    /// create would make it, or with the target's permissions when it
    /// exists). isOpen() is false when the folder refuses a new file or the
    /// target may not be replaced.
    explicit VVFileReplacement(std::string target);
    VVFileReplacement(const VVFileReplacement&) = delete;
    VVFileReplacement& operator=(const VVFileReplacement&) = delete;
    /// Removes the new file unless commit() succeeded.
    ~VVFileReplacement();

    bool isOpen() const noexcept { return mFile != nullptr; }
    /// Appends size bytes. Answers false (and remembers the failure) when
    /// the file is not open or the bytes were not all taken.
    bool write(const char* bytes, std::size_t size) noexcept;
    /// True when an open or write failed so far.
    bool hasFailed() const noexcept { return mFailed; }
    /// Flushes, syncs and closes the file, then renames it over the target.
    /// kVVErrGeneric, with the target unchanged and the new file removed,
    /// when any write, the flush, the close or the rename failed.
    VVErr commit();

private:
    std::string mTarget;
    std::string mPath;
    std::FILE* mFile = nullptr;
    bool mFailed = false;
    bool mCreated = false;
    bool mCommitted = false;
};
