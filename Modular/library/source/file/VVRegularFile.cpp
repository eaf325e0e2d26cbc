/*
 * Opens a path, keeps the descriptor only once it proves to be a regular file, and reads from the
 * current offset to the end in chunks.
 */
#include "VVRegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

VVRegularFile::VVRegularFile(const char* path) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would wait here, before fstat could
    // refuse it.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    // Checked on the descriptor itself, so that nothing can be swapped in
    // between the check and the reads.
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // Stored last, so each early return leaves -1 and the destructor closes nothing.
    mDescriptor = fd;
}

VVRegularFile::~VVRegularFile() {
    if (mDescriptor >= 0)
        ::close(mDescriptor);
}

bool VVRegularFile::readAll(std::string& content) {
    if (mDescriptor < 0)
        return false;
    try {
        char chunk[1 << 16];
        for (;;) {
            const ssize_t count = ::read(mDescriptor, chunk, sizeof chunk);
            if (count == 0)
                return true;
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            // Chunks appended before a later failure stay in content.
            content.append(chunk, static_cast<std::size_t>(count));
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
}
