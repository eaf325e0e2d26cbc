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
/// Pd's, so that a call into Pd from there is serialised with Pd's own work;
/// on Pd's thread it does nothing, since Pd's scheduler may already hold its
/// lock there and the lock is not recursive.
///
/// Made for a kit object (ZelmioKit.h), it waits for the lock only while the
/// object is live: Pd's thread may free the object while holding its lock,
/// and the object's free routine may wait for this very thread (a clock
/// joining its timer thread), so waiting on would never end. Ask
/// canCall() before calling into Pd.
class ZelmioPdLockGuard {
public:
    /// Takes Pd's lock off Pd's thread; for a non-null object, gives up once
    /// the object is no longer live.
    explicit ZelmioPdLockGuard(const void* object = nullptr);
    ~ZelmioPdLockGuard();
    ZelmioPdLockGuard(const ZelmioPdLockGuard&) = delete;
    ZelmioPdLockGuard& operator=(const ZelmioPdLockGuard&) = delete;

    /// True on Pd's thread, and off it once the lock is held.
    bool canCall() const noexcept { return mCanCall; }
    /// Whether this guard holds Pd's lock.
    bool isLocking() const noexcept { return mLocking; }

private:
    bool mLocking = false;
    bool mCanCall = true;
};
