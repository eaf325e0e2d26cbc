/// A fixed number of open-addressed slots (linear probing) holding symbol
/// entries with their hash: the storage of one generation of a symbol table.
/// Slots are only ever filled, never changed or emptied, so a find may run on
/// any thread at the same time as the one writer that the table's mutex
/// admits; a find that runs beside an insert may miss the entry being
/// inserted, never report a wrong one. The entries are not owned.
#pragma once

#include <cstddef>
#include <string_view>

class VVSymbolBase;

class VVSymbolSlots {
public:
    /// count free slots; count must be a power of two. A large array is
    /// mapped zero-filled from the system, so making it touches none of its
    /// memory (pages are touched as slots fill). Throws std::bad_alloc when
    /// there is no memory (as a growing container would).
    explicit VVSymbolSlots(std::size_t count);
    ~VVSymbolSlots();
    VVSymbolSlots(const VVSymbolSlots&) = delete;
    VVSymbolSlots& operator=(const VVSymbolSlots&) = delete;

    /// The number of slots.
    std::size_t count() const noexcept { return mMask + 1; }

    /// The entry whose text is text (hash is its hash), or null. Any thread.
    VVSymbolBase* find(std::string_view text, std::size_t hash) const noexcept;

    /// Fills a free slot with entry. Writer only; a free slot must remain and
    /// no slot may hold the entry's text yet.
    void insert(VVSymbolBase* entry, std::size_t hash) noexcept;

    /// The entry in slot index (index < count()), null when the slot is free.
    /// Any thread.
    VVSymbolBase* entryAt(std::size_t index) const noexcept;
    /// Inserts the entry of slot index, if any, into other. Writer only.
    void copySlotTo(std::size_t index, VVSymbolSlots& other) const noexcept;

private:
    struct Slot {
        std::size_t hash;
        VVSymbolBase* entry; // written last, with release: null means free
    };
    std::size_t bytes() const noexcept { return count() * sizeof(Slot); }

    Slot* mSlots;
    std::size_t mMask;
};
