/// An interning table: each distinct text gets one entry, made on its first
/// lookup and kept until the table is destroyed, so an entry pointer is a
/// stable identity for its text. The process has one table of plain symbols
/// (gVVSymbolTable, VVGlobalsCache.h) and a derived table of addresses whose
/// createEntry makes address entries.
///
/// All lookups of all tables are serialised by one process-wide recursive
/// mutex, created by the first table and never destroyed; a createEntry
/// override may therefore intern again on the same thread without deadlock.
#pragma once

#include "VVMutex.h"
#include "VVString.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class VVSymbolBase;

class VVSymbolTable {
public:
    /// A table; with startEmpty false the entry of the empty text is made at
    /// once and gets symbol id 0, with true the first lookup gets id 0.
    explicit VVSymbolTable(bool startEmpty);
    /// Deletes every entry; the shared mutex survives.
    virtual ~VVSymbolTable();
    VVSymbolTable(const VVSymbolTable&) = delete;
    VVSymbolTable& operator=(const VVSymbolTable&) = delete;

    /// The entry of text (embedded NULs included), made by createEntry with
    /// the next symbol id if the table has none yet. Any thread may call. The
    /// hit path builds no temporary.
    VVSymbolBase* lookup(std::string_view text);
    /// The entry of the whole text.
    VVSymbolBase* lookup(const VVString& text) { return lookup(text.view()); }
    /// The entry of the NUL-terminated text; null is the empty text.
    VVSymbolBase* lookup(const char* text) {
        return lookup(text ? std::string_view(text) : std::string_view());
    }
    /// The entry of the number's decimal text ("%d"): -7 gives "-7".
    VVSymbolBase* lookup(const int& number);

    /// Makes the entry of text with symbol id id; called by lookup under the
    /// shared mutex. Derived tables override it to make derived entries.
    virtual VVSymbolBase* createEntry(const VVString& text, int id);

    /// This table's identity, carried by its entries (its address).
    std::intptr_t getTableId() const noexcept { return reinterpret_cast<std::intptr_t>(this); }
    /// The number of entries. Any thread may call.
    std::size_t entryCount() const;

    /// Logs every entry through VVLogMessage between a BEGIN and an END line.
    /// Takes no lock: a diagnostic only.
    void dump() const;

    /// The process-wide recursive mutex that serialises every lookup.
    static VVMutex& sharedMutex();

private:
    // An open-addressed table (linear probing, at most half full) of entries
    // with their hash and a view of their own text: entries never change or
    // move once inserted, so the view stays valid, and a hit compares hash and
    // bytes in the slot array without building anything or chasing nodes.
    struct Slot {
        std::size_t hash = 0;
        std::string_view text;
        VVSymbolBase* entry = nullptr;
    };

    VVSymbolBase* find(std::string_view text, std::size_t hash) const noexcept;
    void insert(VVSymbolBase* entry, std::size_t hash);

    std::vector<Slot> mSlots;
    std::size_t mEntryCount = 0;
    VVMutex& mMutex;
};
