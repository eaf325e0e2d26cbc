/// A mutex that is either plain or recursive, chosen once at construction.
/// The symbol tables share one recursive instance; each node directory keeps
/// its own. It meets the standard Lockable requirements, so hold it with
/// std::scoped_lock or std::unique_lock rather than by hand.
#pragma once

#include <mutex>

class VVMutex {
public:
    /// A mutex that a thread may re-enter when recursive is true.
    explicit VVMutex(bool recursive = false) noexcept : mRecursive(recursive) {}
    VVMutex(const VVMutex&) = delete;
    VVMutex& operator=(const VVMutex&) = delete;

    /// Blocks until the calling thread holds the mutex. A failure of the
    /// underlying lock raises std::system_error with its code.
    void lock() {
        if (mRecursive)
            mRecursiveMutex.lock();
        else
            mPlainMutex.lock();
    }

    /// Takes the mutex when it is free (or, if recursive, already held by the
    /// calling thread); answers whether it was taken.
    bool try_lock() noexcept {
        return mRecursive ? mRecursiveMutex.try_lock() : mPlainMutex.try_lock();
    }

    /// Releases one hold of the calling thread.
    void unlock() noexcept {
        if (mRecursive)
            mRecursiveMutex.unlock();
        else
            mPlainMutex.unlock();
    }

    /// Whether the mutex was made recursive.
    bool isRecursive() const noexcept { return mRecursive; }

private:
    std::mutex mPlainMutex;
    std::recursive_mutex mRecursiveMutex;
    const bool mRecursive;
};
