/// Pd symbols and framework symbols for one another without hashing their
/// texts each time: a small direct-mapped cache keyed by the symbol's
/// address. Both kinds of symbol live for the whole process (neither Pd nor
/// the framework frees an interned symbol), so a cached pair never goes
/// stale. A slot is filled once, by the first symbol that misses on it, and
/// then only read: any thread may read it without a lock. A symbol whose slot
/// is taken by another one is looked up by text each time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "VVSymbol.h"
#include "m_pd.h"

namespace zelmio_symbol_cache {

inline constexpr std::size_t kSlots = 1024;

inline std::size_t slotOf(const void* key) noexcept {
    const auto bits = reinterpret_cast<std::uintptr_t>(key);
    return (bits >> 4 ^ bits >> 14) & (kSlots - 1);
}

/// One cache: key address -> the other kind of symbol, both held in the slot
/// itself so a hit costs one slot read. Keys and symbols are never null.
template <class Key, class Symbol> class Cache {
public:
    /// The cached symbol for key, or null.
    Symbol* find(const Key* key) const noexcept {
        const Slot& slot = mSlots[slotOf(key)];
        // The key is published after the symbol: seeing it shows the symbol.
        if (slot.key.load(std::memory_order_acquire) != key)
            return nullptr;
        return slot.symbol.load(std::memory_order_relaxed);
    }
    /// Remembers key -> symbol when key's slot is still free.
    void remember(const Key* key, Symbol* symbol) noexcept {
        Slot& slot = mSlots[slotOf(key)];
        if (slot.symbol.load(std::memory_order_relaxed) != nullptr)
            return;
        // Whoever sets the symbol first owns the slot and then publishes the key.
        Symbol* expected = nullptr;
        if (slot.symbol.compare_exchange_strong(expected, symbol, std::memory_order_relaxed))
            slot.key.store(key, std::memory_order_release);
    }

private:
    struct alignas(16) Slot {
        std::atomic<const Key*> key{nullptr};
        std::atomic<Symbol*> symbol{nullptr};
    };
    Slot mSlots[kSlots];
};

/// Pd symbols whose text does not open a quoted group (see
/// zelmio_vvvalue_from_Atom): a hit is a plain word.
[[gnu::visibility("hidden")]] inline Cache<t_symbol, VVSymbolBase> sFromPd;
/// Framework symbols -> the Pd symbol a symbol atom carries.
[[gnu::visibility("hidden")]] inline Cache<VVSymbolBase, t_symbol> sToPd;

} // namespace zelmio_symbol_cache

/// The framework symbol of a Pd symbol already seen, whose text does not
/// begin with a double quote; null for any other symbol (not null itself).
inline VVSymbolBase* zelmioCachedFrameworkSymbol(const t_symbol* symbol) noexcept {
    return zelmio_symbol_cache::sFromPd.find(symbol);
}

/// The misses of the two lookups below, out of line: they hash texts.
[[gnu::cold, gnu::noinline]] inline VVSymbolBase*
zelmioFrameworkSymbolMiss(const t_symbol* symbol) {
    const VVSymbol made(symbol->s_name);
    if (symbol->s_name[0] != '"')
        zelmio_symbol_cache::sFromPd.remember(symbol, made.base());
    return made.base();
}
[[gnu::cold, gnu::noinline]] inline t_symbol* zelmioPdAtomSymbolMiss(VVSymbolBase* base) {
    const VVSymbol symbol(base);
    t_symbol* made = symbol.view().empty() ? &s_bang : gensym(symbol.c_str());
    zelmio_symbol_cache::sToPd.remember(base, made);
    return made;
}

/// The framework symbol of the Pd symbol's text. Texts that begin with a
/// double quote are never cached, so that a cache hit is a plain word.
inline VVSymbol zelmioFrameworkSymbol(const t_symbol* symbol) {
    VVSymbolBase* cached = zelmioCachedFrameworkSymbol(symbol);
    return VVSymbol(cached != nullptr ? cached : zelmioFrameworkSymbolMiss(symbol));
}

/// The Pd symbol a symbol atom of the framework symbol carries: that of its
/// text, or bang for the empty symbol (gensym on a miss: call it where gensym
/// may be called, on Pd's thread or under Pd's lock).
inline t_symbol* zelmioPdAtomSymbol(const VVSymbol& symbol) {
    t_symbol* cached = zelmio_symbol_cache::sToPd.find(symbol.base());
    return cached != nullptr ? cached : zelmioPdAtomSymbolMiss(symbol.base());
}
