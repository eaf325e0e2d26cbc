/// For the tests of the file handlers: while one lives, this process cannot
/// make a file larger than the given size; writes past it fail (EFBIG) as on
/// a full disk, instead of raising the signal that would end the process.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstddef>

class VVFileSizeLimit {
public:
    explicit VVFileSizeLimit(std::size_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &mKept);
        mSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = mKept;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~VVFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &mKept);
        std::signal(SIGXFSZ, mSignal);
    }
    VVFileSizeLimit(const VVFileSizeLimit&) = delete;
    VVFileSizeLimit& operator=(const VVFileSizeLimit&) = delete;

private:
    rlimit mKept{};
    void (*mSignal)(int) = SIG_DFL;
};
