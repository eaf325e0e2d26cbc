#include "ZelmioPdThread.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "ZelmioKit.h"
#include "m_pd.h"

namespace {

std::atomic<std::thread::id>& pdThread() {
    static auto* sThread = new std::atomic<std::thread::id>(std::this_thread::get_id());
    return *sThread;
}

// Externals load the library on Pd's thread: remember it from the start.
[[maybe_unused]] const bool sRememberedAtLoad = (pdThread(), true);

} // namespace

extern "C" {

void zelmio_remember_pd_thread() {
    pdThread().store(std::this_thread::get_id());
}

bool zelmio_is_pd_thread() {
    return pdThread().load() == std::this_thread::get_id();
}

} // extern "C"

ZelmioPdLockGuard::ZelmioPdLockGuard(const void* object) {
    if (zelmio_is_pd_thread())
        return;
    if (object == nullptr) {
        sys_lock();
        mLocking = true;
        return;
    }
    // Polled rather than blocking, so that the wait ends when Pd's thread
    // frees the object while it holds the lock.
    for (;;) {
        if (sys_trylock() == 0) {
            mLocking = true;
            break;
        }
        if (!eobj_is_live(object))
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    mCanCall = mLocking;
}

ZelmioPdLockGuard::~ZelmioPdLockGuard() {
    if (mLocking)
        sys_unlock();
}
