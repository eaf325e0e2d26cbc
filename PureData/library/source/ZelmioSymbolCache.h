/// Pd symbols and framework symbols for one another without hashing their
/// texts each time: a cache keyed by the symbol's address. Both kinds of
/// symbol live for the whole process (neither Pd nor the framework frees an
/// interned symbol), so a cached pair never goes stale.
///
/// Each cache is an open-addressing table of buckets, one cache line each
/// (four key and symbol pairs side by side, probed bucket after bucket), that
/// grows as symbols come (at three quarters full), so a patch keeps every symbol it uses cached however
/// many there are, up to kMaximumSlots slots; past that, a symbol not cached
/// yet is looked up by text each time. A find reads one line and compares its
/// four keys at once, so with many symbols it costs one memory access and no
/// branch on where in the bucket the key sits. Readers take no lock and never
/// wait: a slot's symbol is published before its key, and a grown table is
/// published whole before readers may see it. Tables a reader may still be
/// walking are kept as long as the cache (they add up to less than the table
/// in use), and the binding's caches, like the symbols themselves, are never
/// destroyed. Writers (the misses) take the cache's lock only to add an
/// entry, and give up remembering rather than wait while another one holds
/// it, so Pd's thread never waits on a cache.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "VVSymbol.h"
#include "m_pd.h"

namespace zelmio_symbol_cache {

/// The pairs of one bucket: a 64-byte line of 16-byte pairs.
inline constexpr std::size_t kBucketSlots = 4; // find reads the four by name
inline constexpr std::size_t kFirstSlots = 1024;
inline constexpr std::size_t kMaximumSlots = std::size_t{1} << 18;

/// The first bucket of key in a table of mask + 1 buckets: the high bits of a
/// multiplicative hash, which every bit of the address moves (symbols are
/// aligned and often allocated in a row).
inline std::size_t bucketOf(const void* key, std::size_t mask) noexcept {
    const std::uint64_t h =
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key)) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h >> 32) & mask;
}

/// One cache: key address -> the other kind of symbol, both held in the slot
/// itself so a hit costs the table pointer and one line read. Keys and
/// symbols are never null.
template <class Key, class Symbol> class Cache {
public:
    constexpr Cache() noexcept = default;
    /// Frees the grown tables: only once no thread reads the cache (the
    /// binding's own caches are never destroyed).
    ~Cache() {
        for (const Table* table = mTable.load(std::memory_order_relaxed); table != &mFirst;) {
            const Table* previous = table->previous;
            delete[] table->buckets;
            delete table;
            table = previous;
        }
    }
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    /// The cached symbol for key, or null. Any thread, lock-free.
    Symbol* find(const Key* key) const noexcept {
        const Table* table = mTable.load(std::memory_order_acquire);
        for (std::size_t b = bucketOf(key, table->mask);; b = (b + 1) & table->mask) {
            const Slot* slots = table->buckets[b].slots;
            // The key is published after the symbol: seeing it shows the symbol.
            const Key* k0 = slots[0].key.load(std::memory_order_acquire);
            const Key* k1 = slots[1].key.load(std::memory_order_acquire);
            const Key* k2 = slots[2].key.load(std::memory_order_acquire);
            const Key* k3 = slots[3].key.load(std::memory_order_acquire);
            // The symbol of the slot that holds key, picked without a branch
            // per slot: the line is read whole anyway.
            Symbol* const s0 = slots[0].symbol.load(std::memory_order_relaxed);
            Symbol* const s1 = slots[1].symbol.load(std::memory_order_relaxed);
            Symbol* const s2 = slots[2].symbol.load(std::memory_order_relaxed);
            Symbol* const s3 = slots[3].symbol.load(std::memory_order_relaxed);
            Symbol* found = k3 == key ? s3 : nullptr;
            found = k2 == key ? s2 : found;
            found = k1 == key ? s1 : found;
            found = k0 == key ? s0 : found;
            if (found != nullptr) [[likely]]
                return found;
            // Slots fill in order and are never emptied: a bucket whose last
            // slot is free ends the search (a table at most three quarters
            // full has one).
            if (k3 == nullptr)
                return nullptr;
        }
    }

    /// Starts loading the bucket where key's search begins, for a find soon
    /// after (the way back of a conversion). Any thread, lock-free.
    void prefetch(const Key* key) const noexcept {
        const Table* table = mTable.load(std::memory_order_acquire);
        __builtin_prefetch(&table->buckets[bucketOf(key, table->mask)]);
    }

    /// Remembers key -> symbol, growing the table when it fills; does nothing
    /// when key is cached already, when another thread is adding an entry,
    /// or when the table is at kMaximumSlots and full. Any thread; may
    /// allocate (a miss hashes a text anyway).
    void remember(const Key* key, Symbol* symbol) noexcept {
        const std::unique_lock lock(mWriting, std::try_to_lock);
        if (!lock.owns_lock())
            return;
        const Table* table = mTable.load(std::memory_order_relaxed);
        if ((mCount + 1) * 4 > slotsOf(*table) * 3) {
            table = grown(*table);
            if (table == nullptr)
                return;
        }
        if (insert(*table, key, symbol))
            ++mCount;
    }

    /// The number of symbols cached, for tests. Any thread.
    std::size_t size() const noexcept {
        const std::scoped_lock lock(mWriting);
        return mCount;
    }

private:
    struct Slot {
        std::atomic<const Key*> key{nullptr};
        std::atomic<Symbol*> symbol{nullptr};
    };
    struct alignas(64) Bucket {
        Slot slots[kBucketSlots];
    };
    static_assert(sizeof(Bucket) == 64, "a bucket is one cache line");
    /// Each table keeps the one it replaced, which readers may still walk.
    struct Table {
        std::size_t mask; ///< buckets - 1
        Bucket* buckets;
        const Table* previous;
    };
    static std::size_t slotsOf(const Table& table) noexcept {
        return (table.mask + 1) * kBucketSlots;
    }

    /// Adds key unless it is there, in the first free slot of its buckets;
    /// under mWriting. The table has a free slot (at most 3/4 full).
    static bool insert(const Table& table, const Key* key, Symbol* symbol) noexcept {
        for (std::size_t b = bucketOf(key, table.mask);; b = (b + 1) & table.mask) {
            for (Slot& slot : table.buckets[b].slots) {
                const Key* held = slot.key.load(std::memory_order_relaxed);
                if (held == key)
                    return false;
                if (held == nullptr) {
                    slot.symbol.store(symbol, std::memory_order_relaxed);
                    slot.key.store(key, std::memory_order_release);
                    return true;
                }
            }
        }
    }

    /// A table of twice the slots with every entry of from, published; null
    /// when from is as large as a table gets or memory runs out. Under
    /// mWriting.
    [[gnu::cold, gnu::noinline]] const Table* grown(const Table& from) noexcept {
        const std::size_t buckets = (from.mask + 1) * 2;
        if (buckets * kBucketSlots > kMaximumSlots)
            return nullptr;
        // Kept till the cache goes: readers may be walking any table
        // published before (the chain of tables keeps them all).
        std::unique_ptr<Bucket[]> block(new (std::nothrow) Bucket[buckets]);
        std::unique_ptr<Table> table(new (std::nothrow) Table{buckets - 1, block.get(), &from});
        if (block == nullptr || table == nullptr)
            return nullptr;
        for (std::size_t b = 0; b <= from.mask; ++b) {
            for (const Slot& slot : from.buckets[b].slots) {
                const Key* key = slot.key.load(std::memory_order_relaxed);
                if (key != nullptr)
                    (void)insert(*table, key, slot.symbol.load(std::memory_order_relaxed));
            }
        }
        block.release();
        mTable.store(table.get(), std::memory_order_release);
        return table.release();
    }

    Bucket mFirstBuckets[kFirstSlots / kBucketSlots];
    Table mFirst{kFirstSlots / kBucketSlots - 1, mFirstBuckets, nullptr};
    std::atomic<const Table*> mTable{&mFirst};
    mutable std::mutex mWriting;
    std::size_t mCount = 0; ///< under mWriting
};

/// Holds a cache that is never destroyed: a host may still convert symbols
/// on another thread while the process ends.
template <class C> union NeverDestroyed {
    constexpr NeverDestroyed() : cache() {}
    ~NeverDestroyed() {}
    C cache;
};

/// Pd symbols whose text does not open a quoted group (see
/// zelmio_vvvalue_from_Atom): a hit is a plain word.
[[gnu::visibility("hidden")]] constinit inline NeverDestroyed<Cache<t_symbol, VVSymbolBase>>
    sFromPd;
/// Framework symbols -> the Pd symbol a symbol atom carries.
[[gnu::visibility("hidden")]] constinit inline NeverDestroyed<Cache<VVSymbolBase, t_symbol>> sToPd;

} // namespace zelmio_symbol_cache

/// The framework symbol of a Pd symbol already seen, whose text does not
/// begin with a double quote; null for any other symbol (not null itself).
inline VVSymbolBase* zelmioCachedFrameworkSymbol(const t_symbol* symbol) noexcept {
    return zelmio_symbol_cache::sFromPd.cache.find(symbol);
}

/// The misses of the two lookups below, out of line: they hash texts.
[[gnu::cold, gnu::noinline]] inline VVSymbolBase*
zelmioFrameworkSymbolMiss(const t_symbol* symbol) {
    const VVSymbol made(symbol->s_name);
    if (symbol->s_name[0] != '"')
        zelmio_symbol_cache::sFromPd.cache.remember(symbol, made.base());
    return made.base();
}
[[gnu::cold, gnu::noinline]] inline t_symbol* zelmioPdAtomSymbolMiss(VVSymbolBase* base) {
    const VVSymbol symbol(base);
    t_symbol* made = symbol.view().empty() ? &s_bang : gensym(symbol.c_str());
    zelmio_symbol_cache::sToPd.cache.remember(base, made);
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
    t_symbol* cached = zelmio_symbol_cache::sToPd.cache.find(symbol.base());
    return cached != nullptr ? cached : zelmioPdAtomSymbolMiss(symbol.base());
}
