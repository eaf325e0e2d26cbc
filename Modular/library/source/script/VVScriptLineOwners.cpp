#include "VVScriptLineOwners.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace {

/// Line -> owner, in one open-addressing block (linear probing, a removed
/// entry leaves a tombstone until the next rebuild): a lookup touches one
/// slot or a few, however many lines the process holds, which keeps the
/// walks of large scripts from paying a scattered node per line.
class OwnerTable {
public:
    void set(const void* line, VVScript* owner) {
        if ((mUsed + 1) * 2 > mSlots.size())
            rebuild();
        Slot* tombstone = nullptr;
        for (std::size_t i = start(line);; i = (i + 1) & mMask) {
            Slot& slot = mSlots[i];
            if (slot.line == line) {
                slot.owner = owner;
                return;
            }
            if (slot.line == kTombstone && tombstone == nullptr)
                tombstone = &slot;
            if (slot.line == nullptr) {
                Slot& target = tombstone != nullptr ? *tombstone : slot;
                if (&target == &slot)
                    ++mUsed;
                target = Slot{line, owner};
                ++mCount;
                return;
            }
        }
    }
    void erase(const void* line) {
        if (Slot* slot = find(line)) {
            *slot = Slot{kTombstone, nullptr};
            --mCount;
        }
    }
    VVScript* ownerOf(const void* line) {
        const Slot* slot = find(line);
        return slot == nullptr ? nullptr : slot->owner;
    }
    /// Asks the cache for the first slot of line ahead of a lookup.
    void prefetch(const void* line) const {
        if (!mSlots.empty())
            __builtin_prefetch(&mSlots[start(line)]);
    }

private:
    struct Slot {
        const void* line = nullptr;
        VVScript* owner = nullptr;
    };
    /// A key no line has: the table's own address.
    inline static const char kTombstoneByte = 0;
    static constexpr const void* kTombstone = &kTombstoneByte;

    std::size_t start(const void* line) const { return VVScriptSlotOf(line, mMask); }
    Slot* find(const void* line) {
        if (mSlots.empty() || line == nullptr || line == kTombstone)
            return nullptr;
        for (std::size_t i = start(line);; i = (i + 1) & mMask) {
            Slot& slot = mSlots[i];
            if (slot.line == line)
                return &slot;
            if (slot.line == nullptr)
                return nullptr;
        }
    }
    /// Room for twice the live entries at least, without tombstones.
    void rebuild() {
        std::size_t capacity = 64;
        while (capacity < (mCount + 1) * 4)
            capacity *= 2;
        std::vector<Slot> old(capacity);
        old.swap(mSlots);
        mMask = capacity - 1;
        mUsed = 0;
        mCount = 0;
        for (const Slot& slot : old)
            if (slot.line != nullptr && slot.line != kTombstone)
                set(slot.line, slot.owner);
    }

    std::vector<Slot> mSlots;
    std::size_t mMask = 0;
    std::size_t mUsed = 0;  ///< slots not empty (live or tombstone)
    std::size_t mCount = 0; ///< live entries
};

struct Owners {
    std::mutex mutex;
    OwnerTable table;
};

Owners& owners() {
    static Owners* sOwners = new Owners; // never freed: scripts may die at exit
    return *sOwners;
}

} // namespace

void VVScriptHoldLine(const void* line, VVScript* owner) {
    Owners& o = owners();
    std::scoped_lock lock(o.mutex);
    o.table.set(line, owner);
}

void VVScriptForgetLine(const void* line) {
    Owners& o = owners();
    std::scoped_lock lock(o.mutex);
    o.table.erase(line);
}

VVScript* VVScriptOwnerOf(const void* line) {
    Owners& o = owners();
    std::scoped_lock lock(o.mutex);
    return o.table.ownerOf(line);
}

void VVScriptKeepOwnedLines(std::vector<VVDictionaryBase*>& lines) {
    Owners& o = owners();
    // The probes land anywhere in the table: each is asked for a few lines
    // ahead, so that the misses overlap.
    constexpr std::size_t kAhead = 8;
    std::scoped_lock lock(o.mutex);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i + kAhead < lines.size())
            o.table.prefetch(lines[i + kAhead]);
        if (lines[i] != nullptr && o.table.ownerOf(lines[i]) != nullptr)
            lines[kept++] = lines[i];
    }
    lines.resize(kept);
}
