/*
 * Remembers joined addresses in an open-addressing table keyed by the pair of parent and relative
 * address pointers. A join makes room first, then probes for the pair: a hit returns the stored
 * result, a miss calls appendAddress and fills the empty slot found.
 */
#include "VVScriptJoins.h"

#include <cstdint>

#include "VVScriptLineOwners.h"

namespace {

/// Past this many pairs the memory starts again rather than grow: a script
/// whose parents keep changing should not hoard every join it ever made.
constexpr std::size_t kMaximumPairs = std::size_t{1} << 20;

} // namespace

VVScriptJoins::Slot& VVScriptJoins::probe(const VVAddressBase* parent,
                                          const VVAddressBase* address) noexcept {
    const auto mixed =
        reinterpret_cast<const char*>(address) + (reinterpret_cast<std::uintptr_t>(parent) >> 4);
    std::size_t i = VVScriptSlotOf(mixed, mMask);
    // The walk ends because at least half the slots stay empty.
    while (mSlots[i].address != nullptr &&
           (mSlots[i].address != address || mSlots[i].parent != parent))
        i = (i + 1) & mMask;
    return mSlots[i];
}

void VVScriptJoins::grow() {
    const std::size_t capacity = mSlots.empty() || mCount >= kMaximumPairs ? 64 : mSlots.size() * 2;
    std::vector<Slot> old(capacity);
    old.swap(mSlots);
    mMask = capacity - 1;
    const bool keep = mCount < kMaximumPairs;
    mCount = 0;
    if (!keep)
        return;
    for (const Slot& slot : old) {
        if (slot.address != nullptr) {
            probe(slot.parent, slot.address) = slot;
            ++mCount;
        }
    }
}

VVAddress VVScriptJoins::join(const VVAddress& parent, const VVAddress& address) {
    // Growing comes before probing, because it replaces the slots a reference points into. With 64
    // slots, the 33rd pair gives 66 > 64 and doubles the table.
    if ((mCount + 1) * 2 > mSlots.size())
        grow();
    Slot& slot = probe(parent.base(), address.base());
    if (slot.address != nullptr)
        return VVAddress(slot.joined);
    const VVAddress joined = parent.appendAddress(address);
    slot = Slot{parent.base(), address.base(), joined.base()};
    ++mCount;
    return joined;
}
