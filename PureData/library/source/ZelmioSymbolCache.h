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

template <class Key, class Symbol> struct Pair {
    const Key* key;
    Symbol* symbol;
};

/// One cache: key address -> the other kind of symbol. Its pairs are never
/// freed (at most kSlots of them).
template <class Key, class Symbol> class Cache {
public:
    /// The cached symbol for key, or null.
    Symbol* find(const Key* key) const noexcept {
        const Pair<Key, Symbol>* pair = mSlots[slotOf(key)].load(std::memory_order_acquire);
        return pair != nullptr && pair->key == key ? pair->symbol : nullptr;
    }
    /// Remembers key -> symbol when key's slot is still free.
    void remember(const Key* key, Symbol* symbol) {
        std::atomic<const Pair<Key, Symbol>*>& slot = mSlots[slotOf(key)];
        if (slot.load(std::memory_order_relaxed) != nullptr)
            return;
        const auto* pair = new Pair<Key, Symbol>{key, symbol};
        const Pair<Key, Symbol>* expected = nullptr;
        if (!slot.compare_exchange_strong(expected, pair, std::memory_order_release))
            delete pair;
    }

private:
    std::atomic<const Pair<Key, Symbol>*> mSlots[kSlots] = {};
};

inline Cache<t_symbol, VVSymbolBase> sFromPd;
inline Cache<VVSymbolBase, t_symbol> sToPd;

} // namespace zelmio_symbol_cache

/// The framework symbol of the Pd symbol's text.
inline VVSymbol zelmioFrameworkSymbol(t_symbol* symbol) {
    using namespace zelmio_symbol_cache;
    if (VVSymbolBase* cached = sFromPd.find(symbol))
        return VVSymbol(cached);
    const VVSymbol made(symbol->s_name);
    sFromPd.remember(symbol, made.base());
    return made;
}

/// The Pd symbol of the framework symbol's text (gensym on a miss: call it
/// where gensym may be called, on Pd's thread or under Pd's lock).
inline t_symbol* zelmioPdSymbol(const VVSymbol& symbol) {
    using namespace zelmio_symbol_cache;
    if (t_symbol* cached = sToPd.find(symbol.base()))
        return cached;
    t_symbol* made = gensym(symbol.c_str());
    sToPd.remember(symbol.base(), made);
    return made;
}
