/// The kit's question "is this object live" for code that knows it runs on
/// Pd's thread (the callbacks, once they have checked): it skips the thread
/// check of eobj_serial.
#pragma once

#include <cstdint>

/// eobj_serial(object), asked on Pd's thread only.
[[gnu::visibility("hidden")]] std::uint64_t zelmioSerialOnPdThread(const void* object);
