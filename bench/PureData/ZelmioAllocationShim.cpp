// Counts every heap allocation of the pd process: preloaded into pd
// (LD_PRELOAD) by the Pd benchmark runs, it stands in for malloc, calloc and
// realloc and hands each call to the C library's own. The benchmark
// externals find zelmio_allocation_count with dlsym; without the shim they
// report no allocation counter. Pd loads externals after the C++ runtime,
// so a replacement operator new inside an external would not see the
// libraries' allocations: only a preloaded malloc sees them all.
#include <atomic>
#include <cstddef>
#include <cstdint>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* address, std::size_t size);
void __libc_free(void* address);
}

namespace {
std::atomic<std::uint64_t> sAllocations{0};
} // namespace

extern "C" {

__attribute__((visibility("default"))) void* malloc(std::size_t size) {
    sAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

__attribute__((visibility("default"))) void* calloc(std::size_t count, std::size_t size) {
    sAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

__attribute__((visibility("default"))) void* realloc(void* address, std::size_t size) {
    sAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(address, size);
}

__attribute__((visibility("default"))) void free(void* address) {
    __libc_free(address);
}

/// The allocations made in the process so far.
__attribute__((visibility("default"))) std::uint64_t zelmio_allocation_count() {
    return sAllocations.load(std::memory_order_relaxed);
}

} // extern "C"
