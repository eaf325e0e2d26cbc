#include "ZelmioPdThread.h"

#include <atomic>
#include <thread>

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
