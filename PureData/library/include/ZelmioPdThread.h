/// Pd's own thread. Pd's objects are touched only there: code that may run
/// on another thread (a clock or protocol plug-in's) asks zelmio_is_pd_thread
/// and hands its work to Pd's thread otherwise (the callbacks do, through
/// the binding's delivery queue) instead of waiting for Pd's lock.
#pragma once

extern "C" {

/// Records the calling thread as Pd's thread. The library records the
/// thread that loads it; zelmio_init records its caller again (Pd's thread).
void zelmio_remember_pd_thread();

/// True on the thread recorded as Pd's. Any thread.
bool zelmio_is_pd_thread();

} // extern "C"
