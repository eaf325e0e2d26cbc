#include "VVFileReplacement.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <climits>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// Distinct names within the process; O_EXCL settles races with others.
std::atomic<unsigned> sSerial{0};
constexpr int kNameAttempts = 64;
/// The longest name of one folder entry.
constexpr std::size_t kNameMaximum = NAME_MAX;

/// A new name beside target: its name, cut so that the whole entry stays
/// within kNameMaximum, then ".tmp<pid>.<serial>".
std::string replacementPath(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string suffix =
        ".tmp" + std::to_string(::getpid()) + "." + std::to_string(sSerial.fetch_add(1));
    const std::size_t room = kNameMaximum > suffix.size() ? kNameMaximum - suffix.size() : 0;
    const std::size_t nameLength = std::min(target.size() - nameStart, room);
    return target.substr(0, nameStart + nameLength) + suffix;
}

} // namespace

VVFileReplacement::VVFileReplacement(std::string target) : mTarget(std::move(target)) {
    mFailed = true;
    // A symbolic link stays a link: the file it names is the one replaced,
    // and only when it exists (a dangling link is not turned into a file).
    struct stat link {};
    if (::lstat(mTarget.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::unique_ptr<char, void (*)(void*)> resolved(::realpath(mTarget.c_str(), nullptr),
                                                        &std::free);
        if (!resolved)
            return;
        mTarget = resolved.get();
    }
    // Only a regular file is replaced (a FIFO, a device or a folder stays
    // what it is), or a name where nothing is yet. A new file gets 0666 less
    // the umask, as fopen would give it; an existing target keeps its own
    // permission bits.
    struct stat existing {};
    mode_t mode = 0666;
    if (::stat(mTarget.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode))
            return;
        mode = existing.st_mode & 07777;
    } else if (errno != ENOENT) {
        return;
    }
    for (int attempt = 0; attempt < kNameAttempts && mFile == nullptr; ++attempt) {
        mPath = replacementPath(mTarget);
        const int fd = ::open(mPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        mCreated = true;
        if (mode != 0666)
            (void)::fchmod(fd, mode);
        mFile = ::fdopen(fd, "wb");
        if (mFile == nullptr) {
            ::close(fd);
            break;
        }
    }
    mFailed = mFile == nullptr;
}

VVFileReplacement::~VVFileReplacement() {
    if (mFile != nullptr)
        std::fclose(mFile);
    if (mCreated && !mCommitted)
        ::unlink(mPath.c_str());
}

bool VVFileReplacement::write(const char* bytes, std::size_t size) noexcept {
    if (mFile == nullptr || mFailed)
        return !(mFailed = true);
    if (size > 0 && std::fwrite(bytes, 1, size, mFile) != size)
        mFailed = true;
    return !mFailed;
}

VVErr VVFileReplacement::commit() {
    if (mFile == nullptr)
        return kVVErrGeneric;
    bool sound = !mFailed && std::fflush(mFile) == 0 && ::fsync(::fileno(mFile)) == 0;
    sound = std::fclose(mFile) == 0 && sound;
    mFile = nullptr;
    if (sound && ::rename(mPath.c_str(), mTarget.c_str()) == 0) {
        mCommitted = true;
        return kVVErrNone;
    }
    mFailed = true;
    return kVVErrGeneric; // the destructor removes the new file
}
