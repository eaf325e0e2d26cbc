#include "VVSymbolSlots.h"

#include "VVSymbolBase.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

using EntryRef = std::atomic_ref<VVSymbolBase*>;

} // namespace

void VVSymbolSlots::Release::operator()(Slot* slots) const noexcept {
    std::free(slots);
}

VVSymbolSlots::VVSymbolSlots(std::size_t count)
    // calloc: a large block comes straight from the system already zeroed, so
    // no time is spent clearing it here; pages are touched as slots fill.
    // Slot is an implicit-lifetime aggregate, so the zeroed block holds
    // free slots.
    : mSlots(static_cast<Slot*>(std::calloc(count, sizeof(Slot)))), mMask(count - 1) {
    if (!mSlots)
        throw std::bad_alloc();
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
