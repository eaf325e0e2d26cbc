/// Parent and relative address -> the address they join to, remembered by a
/// script for its next flattening, so that flattening the same lines again
/// builds and interns no text. Addresses are interned for the whole process
/// (an entry is never freed), so a remembered join never goes stale.
#pragma once

#include <cstddef>
#include <vector>

#include "VVAddress.h"

class VVScriptJoins {
public:
    /// parent.appendAddress(address), from memory when this pair was joined
    /// before. May allocate when the pair is new; never for a known pair.
    VVAddress join(const VVAddress& parent, const VVAddress& address);

private:
    struct Slot {
        const VVAddressBase* parent = nullptr;
        const VVAddressBase* address = nullptr;
        VVAddressBase* joined = nullptr;
    };
    Slot& probe(const VVAddressBase* parent, const VVAddressBase* address) noexcept;
    void grow();

    std::vector<Slot> mSlots;
    std::size_t mMask = 0;
    std::size_t mCount = 0;
};
