#include "VVScriptLineOwners.h"

#include <algorithm>
#include <atomic>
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
    /// serial: the line's tag when it is new here (an owner replaced keeps
    /// the line's tag).
    void set(const void* line, VVScript* owner, std::uint64_t serial) {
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
                target = Slot{line, owner, serial};
                ++mCount;
                return;
            }
        }
    }
    void erase(const void* line) {
        if (Slot* slot = find(line)) {
            *slot = Slot{kTombstone, nullptr, 0};
            --mCount;
        }
    }
    VVScript* ownerOf(const void* line) {
        const Slot* slot = find(line);
        return slot == nullptr ? nullptr : slot->owner;
    }
    std::uint64_t serialOf(const void* line) {
        const Slot* slot = find(line);
        return slot == nullptr ? 0 : slot->serial;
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
        std::uint64_t serial = 0;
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
                set(slot.line, slot.owner, slot.serial);
    }

    std::vector<Slot> mSlots;
    std::size_t mMask = 0;
    std::size_t mUsed = 0;  ///< slots not empty (live or tombstone)
    std::size_t mCount = 0; ///< live entries
};

struct Owners {
    std::mutex mutex;
    OwnerTable table;
    /// The last tag given; 0 is no line's.
    std::uint64_t lastSerial = 0;
    /// Moves with each line forgotten (written under mutex, read by anyone).
    std::atomic<std::uint64_t> forgotten{0};
    /// Moves with each target written.
    std::atomic<std::uint64_t> targetWrites{0};
};

Owners& owners() {
    static Owners* sOwners = new Owners; // never freed: scripts may die at exit
    return *sOwners;
}

} // namespace

void VVScriptHoldLine(const void* line, VVScript* owner) {
    Owners& o = owners();
    std::scoped_lock lock(o.mutex);
    o.table.set(line, owner, ++o.lastSerial);
}

void VVScriptForgetLine(const void* line) {
    Owners& o = owners();
    std::scoped_lock lock(o.mutex);
    o.table.erase(line);
    o.forgotten.fetch_add(1, std::memory_order_release);
}

std::uint64_t VVScriptForgottenCount() noexcept {
    return owners().forgotten.load(std::memory_order_acquire);
}

void VVScriptNoteTargetWrite() noexcept {
    owners().targetWrites.fetch_add(1, std::memory_order_acq_rel);
}

std::uint64_t VVScriptTargetWriteCount() noexcept {
    return owners().targetWrites.load(std::memory_order_acquire);
}

VVScript* VVScriptOwnerOf(const void* line) {
    Owners& o = owners();
    std::scoped_lock lock(o.mutex);
    return o.table.ownerOf(line);
}

namespace {

/// A key no line has, marking a removed entry.
const char kRemovedTagByte = 0;
const void* const kRemovedTag = &kRemovedTagByte;

} // namespace

std::size_t VVScriptLineTags::probe(const void* line) const noexcept {
    std::size_t i = VVScriptSlotOf(line, mMask);
    while (mSlots[i].line != nullptr && mSlots[i].line != line)
        i = (i + 1) & mMask;
    return i;
}

void VVScriptLineTags::rebuild(std::size_t count) {
    std::size_t capacity = 64;
    while (capacity < (count + 1) * 4)
        capacity *= 2;
    std::vector<Slot> old(capacity);
    old.swap(mSlots);
    mMask = capacity - 1;
    mUsed = 0;
    mCount = 0;
    for (const Slot& slot : old)
        if (slot.line != nullptr && slot.line != kRemovedTag)
            set(slot.line, slot.tag);
}

std::uint64_t VVScriptLineTags::set(const void* line, std::uint64_t tag) {
    if ((mUsed + 1) * 2 > mSlots.size())
        rebuild(mCount);
    Slot& slot = mSlots[probe(line)];
    const std::uint64_t before = slot.tag;
    if (slot.line == nullptr) {
        ++mUsed;
        ++mCount;
    }
    slot = Slot{line, tag};
    return before;
}

std::uint64_t VVScriptLineTags::find(const void* line) const noexcept {
    if (mSlots.empty() || line == nullptr || line == kRemovedTag)
        return 0;
    return mSlots[probe(line)].tag;
}

void VVScriptLineTags::erase(const void* line) noexcept {
    if (mSlots.empty() || line == nullptr || line == kRemovedTag)
        return;
    Slot& slot = mSlots[probe(line)];
    if (slot.line != nullptr) {
        slot = Slot{kRemovedTag, 0};
        --mCount;
    }
}

void VVScriptLineTags::clear() noexcept {
    std::fill(mSlots.begin(), mSlots.end(), Slot{});
    mUsed = 0;
    mCount = 0;
}

std::uint64_t VVScriptSerialOf(const void* line) {
    Owners& o = owners();
    std::scoped_lock lock(o.mutex);
    return o.table.serialOf(line);
}

void VVScriptKeepOwnedLines(std::vector<VVDictionaryBase*>& lines, const VVScriptLineTags* tags) {
    Owners& o = owners();
    // The probes land anywhere in the table: each is asked for a few lines
    // ahead, so that the misses overlap.
    constexpr std::size_t kAhead = 8;
    std::scoped_lock lock(o.mutex);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i + kAhead < lines.size()) {
            o.table.prefetch(lines[i + kAhead]);
            if (tags != nullptr)
                tags->prefetch(lines[i + kAhead]);
        }
        if (lines[i] == nullptr)
            continue;
        const std::uint64_t serial = o.table.serialOf(lines[i]);
        if (serial == 0)
            continue;
        if (tags != nullptr && tags->find(lines[i]) != serial)
            continue;
        lines[kept++] = lines[i];
    }
    lines.resize(kept);
}

std::size_t VVScriptTagLines(const std::vector<const VVDictionaryBase*>& lines,
                             VVScriptLineTags& tags) {
    Owners& o = owners();
    constexpr std::size_t kAhead = 8; // as VVScriptKeepOwnedLines
    std::scoped_lock lock(o.mutex);
    std::size_t tagged = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i + kAhead < lines.size()) {
            o.table.prefetch(lines[i + kAhead]);
            tags.prefetch(lines[i + kAhead]);
        }
        if (lines[i] == nullptr)
            continue;
        if (const std::uint64_t serial = o.table.serialOf(lines[i]); serial != 0) {
            if (tags.set(lines[i], serial) == 0) // a line listed twice had its tag
                ++tagged;
        }
    }
    return tagged;
}
