#include "VVSymbolSlots.h"

#include "VVSymbolBase.h"

#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define VV_SYMBOL_SLOTS_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VV_SYMBOL_SLOTS_LEAK_CHECKED 1
#endif
#endif
#if defined(VV_SYMBOL_SLOTS_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

using EntryRef = std::atomic_ref<VVSymbolBase*>;

// From this size on an array is mapped, not taken from the heap: calloc may
// reuse heap memory and clear it all at once (milliseconds for megabytes),
// while fresh mapped pages are zero and cleared only as they are touched.
constexpr std::size_t kMappedBytes = std::size_t{256} << 10;

// Zero-filled memory of bytes bytes, or null. Slot is an implicit-lifetime
// aggregate, so the zeroed block holds free slots.
void* zeroedMemory(std::size_t bytes) noexcept {
    if (bytes < kMappedBytes)
        return std::calloc(1, bytes);
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
#if defined(VV_SYMBOL_SLOTS_LEAK_CHECKED)
    // The leak checker scans the heap and globals, not mappings: the entries
    // this array points to are reachable.
    __lsan_register_root_region(memory, bytes);
#endif
    return memory;
}

void releaseMemory(void* memory, std::size_t bytes) noexcept {
    if (bytes < kMappedBytes)
        std::free(memory);
    else {
#if defined(VV_SYMBOL_SLOTS_LEAK_CHECKED)
        __lsan_unregister_root_region(memory, bytes);
#endif
        munmap(memory, bytes);
    }
}

} // namespace

VVSymbolSlots::VVSymbolSlots(std::size_t count) : mSlots(nullptr), mMask(count - 1) {
    mSlots = static_cast<Slot*>(zeroedMemory(bytes()));
    if (!mSlots)
        throw std::bad_alloc();
}

VVSymbolSlots::~VVSymbolSlots() {
    releaseMemory(mSlots, bytes());
}

VVSymbolBase* VVSymbolSlots::find(std::string_view text, std::size_t hash) const noexcept {
    for (std::size_t i = hash & mMask;; i = (i + 1) & mMask) {
        Slot& slot = mSlots[i];
        VVSymbolBase* entry = EntryRef(slot.entry).load(std::memory_order_acquire);
        if (!entry)
            return nullptr;
        // The hash was written before the entry was published.
        if (slot.hash == hash && entry->getString().view() == text)
            return entry;
    }
}

void VVSymbolSlots::insert(VVSymbolBase* entry, std::size_t hash) noexcept {
    std::size_t i = hash & mMask;
    while (EntryRef(mSlots[i].entry).load(std::memory_order_relaxed))
        i = (i + 1) & mMask;
    mSlots[i].hash = hash;
    EntryRef(mSlots[i].entry).store(entry, std::memory_order_release);
}

VVSymbolBase* VVSymbolSlots::entryAt(std::size_t index) const noexcept {
    return EntryRef(mSlots[index].entry).load(std::memory_order_acquire);
}

void VVSymbolSlots::copySlotTo(std::size_t index, VVSymbolSlots& other) const noexcept {
    if (VVSymbolBase* entry = entryAt(index))
        other.insert(entry, mSlots[index].hash);
}
