/// An interning table: each distinct text gets one entry, made on its first
/// lookup and kept until the table is destroyed, so an entry pointer is a
/// stable identity for its text. The process has one table of plain symbols
/// (gVVSymbolTable, VVGlobalsCache.h) and a derived table of addresses whose
/// createEntry makes address entries.
///
/// A lookup of a text the table already holds takes no lock and never waits,
/// not even while the table grows. Making new entries is serialised, for all
/// tables, by one process-wide recursive mutex, created by the first table and
/// never destroyed; a createEntry override may therefore intern again on the
/// same thread without deadlock. Growth is spread over the inserts that follow
/// it, so no single lookup pays for moving the whole table.
#pragma once

#include "VVMutex.h"
#include "VVString.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

class VVSymbolBase;
class VVSymbolSlots;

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
    /// hit path takes no lock and builds no temporary; a miss locks the
    /// shared mutex.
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
    /// shared mutex (never for a hit). Derived tables override it to make derived entries.
    virtual VVSymbolBase* createEntry(const VVString& text, int id);

    /// This table's identity, carried by its entries (its address).
    std::intptr_t getTableId() const noexcept { return reinterpret_cast<std::intptr_t>(this); }
    /// The number of entries. Any thread may call.
    std::size_t entryCount() const;

    /// Logs every entry through VVLogMessage between a BEGIN and an END line.
    /// Takes no lock: a diagnostic only.
    void dump() const;

    /// The process-wide recursive mutex that serialises the making of
    /// entries in every table.
    static VVMutex& sharedMutex();

private:
    // Entries sit in open-addressed slot arrays kept at most half full. When
    // the current array fills, a twice larger one becomes current and the
    // previous one is moved into it a few slots per later insert; until then
    // a find looks in both. Arrays are only ever filled, so a lock-free find
    // is safe beside the one writer; a replaced array is kept until the
    // table dies, because a reader may still be probing it.
    template <class Visit> void forEachEntry(Visit visit) const;
    VVSymbolBase* find(std::string_view text, std::size_t hash) const noexcept;
    void insert(VVSymbolBase* entry, std::size_t hash);
    void moveSomeSlots() noexcept;
    void grow();

    std::vector<std::unique_ptr<VVSymbolSlots>> mArrays; // every array made
    std::atomic<VVSymbolSlots*> mCurrent;
    std::atomic<VVSymbolSlots*> mPrevious{nullptr}; // null: nothing left to move
    std::size_t mMoved = 0;                         // slots of mPrevious moved so far
    std::size_t mEntryCount = 0;
    VVMutex& mMutex;
};
