/// One interned entry of a symbol table: its text, the id of the table that
/// made it and its symbol id (the order of creation in that table, from 0).
/// Entries never change or move once their table has published them, so any
/// thread may read them without a lock. Derived entries (addresses) add parsed
/// parts; the destructor is the only virtual member.
#pragma once

#include "VVString.h"

#include <cstdint>

class VVSymbolBase {
public:
    /// An entry of the empty text with table id 0 and symbol id 0; a derived
    /// entry may call init() afterwards.
    VVSymbolBase() = default;
    /// An entry of text, made by the table tableId as its symbolId-th entry.
    VVSymbolBase(const VVString& text, std::intptr_t tableId, int symbolId);
    VVSymbolBase(const VVSymbolBase& other) = default;
    VVSymbolBase& operator=(const VVSymbolBase& other) = default;
    virtual ~VVSymbolBase();

    /// Re-initialises an entry that no table has published yet (derived
    /// entries use it after their own construction).
    void init(const VVString& text, std::intptr_t tableId, int symbolId);

    /// The identity of the table that made this entry (its address).
    std::intptr_t getTableId() const noexcept { return mTableId; }
    /// The number of entries the table held when this one was made.
    int getSymbolId() const noexcept { return mSymbolId; }
    /// The text.
    const VVString& getString() const noexcept { return mText; }
    /// The text as a C string.
    const char* c_str() const noexcept { return mText.c_str(); }

protected:
    VVString mText;
    std::intptr_t mTableId = 0;
    int mSymbolId = 0;
};

/// Entries of one table are equal exactly when their symbol ids are; entries
/// of different tables when their texts are equal (same size and bytes).
inline bool operator==(const VVSymbolBase& a, const VVSymbolBase& b) noexcept {
    if (&a == &b)
        return true;
    if (a.getTableId() == b.getTableId())
        return a.getSymbolId() == b.getSymbolId();
    return a.getString() == b.getString();
}

inline bool operator!=(const VVSymbolBase& a, const VVSymbolBase& b) noexcept {
    return !(a == b);
}
