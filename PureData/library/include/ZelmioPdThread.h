/// Pd's own thread and Pd's lock, for code that may run on another thread (a
/// clock or protocol plug-in's) and must call into Pd.
#pragma once

extern "C" {

/// Records the calling thread as Pd's thread. The library records the
/// thread that loads it; zelmio_init records its caller again (Pd's thread).
void zelmio_remember_pd_thread();

/// True on the thread recorded as Pd's. Any thread.
bool zelmio_is_pd_thread();

} // extern "C"

/// Holds Pd's lock (sys_lock) for a scope when made on a thread other than
/// Pd's; on Pd's thread it does nothing, since Pd's scheduler may already
/// hold its lock there and the lock is not recursive.
class ZelmioPdLockGuard {
public:
    ZelmioPdLockGuard();
    ~ZelmioPdLockGuard();
    ZelmioPdLockGuard(const ZelmioPdLockGuard&) = delete;
    ZelmioPdLockGuard& operator=(const ZelmioPdLockGuard&) = delete;

    /// Whether this guard took the lock.
    bool isLocking() const noexcept { return mLocking; }

private:
    bool mLocking;
};
