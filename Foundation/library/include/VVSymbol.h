/// A name: a handle to one interned entry of gVVSymbolTable. Copying costs one
/// pointer and comparing symbols of one table compares identities, but
/// building a symbol from text hashes and searches the text (without a lock
/// when the text is known; a new text takes a process-wide lock and
/// allocates): do it once (a predefined kVVSym_… of VVGlobalsCache.h, or a
/// static const VVSymbol), never per message or per sample. Entries live as
/// long as the process, so a symbol never dangles. Any thread may use symbols.
#pragma once

#include "VVString.h"
#include "VVSymbolBase.h"

#include <cstddef>
#include <functional>
#include <string_view>

class VVSymbol {
public:
    /// The empty symbol, kVVSymEmpty.
    VVSymbol() noexcept;
    /// The symbol of the NUL-terminated text; null is the empty symbol.
    VVSymbol(const char* text);
    /// The symbol of the whole text.
    VVSymbol(const VVString& text);
    /// The symbol of the text (embedded NULs included).
    explicit VVSymbol(std::string_view text);
    /// The symbol of the decimal text of number ("%d").
    explicit VVSymbol(int number);
    /// A handle to an existing entry (of any table); it must not be null.
    constexpr explicit VVSymbol(VVSymbolBase* base) noexcept : mBase(base) {}

    /// The entry; never null.
    VVSymbolBase* base() const noexcept { return mBase; }
    /// The text as a C string; lives as long as the process.
    const char* c_str() const noexcept { return mBase->c_str(); }
    /// The text.
    const VVString& string() const noexcept { return mBase->getString(); }
    /// The text (embedded NULs included).
    std::string_view view() const noexcept { return mBase->getString().view(); }
    /// The order in which the entry was made in its table.
    int getSymbolId() const noexcept { return mBase->getSymbolId(); }
    /// The identity of the entry's table.
    std::intptr_t getTableId() const noexcept { return mBase->getTableId(); }

    /// Same table: same entry. Different tables: equal texts.
    friend bool operator==(const VVSymbol& a, const VVSymbol& b) noexcept {
        return a.mBase == b.mBase || *a.mBase == *b.mBase;
    }

private:
    VVSymbolBase* mBase;
};

/// The empty symbol (symbol id 0), defined with the other predefined symbols.
extern const VVSymbol kVVSymEmpty;

inline VVSymbol::VVSymbol() noexcept : mBase(kVVSymEmpty.base()) {}

/// Hashes the entry pointer: consistent with == for symbols of one table
/// (all symbols built from text are of gVVSymbolTable).
template <> struct std::hash<VVSymbol> {
    std::size_t operator()(const VVSymbol& symbol) const noexcept {
        return std::hash<const void*>{}(symbol.base());
    }
};
