/// The framework's map from a pointer-sized key to a VVValue. Keys are almost
/// always symbols or addresses (the address of their interned entry, so a
/// lookup by symbol is an integer lookup with no text comparison), sometimes
/// other pointers. The table inserts only: appending under a key that is
/// already present keeps the first value.
///
/// A hash is unprotected at construction; an owner that shares it between
/// threads switches protection on, and then every operation except getSize
/// and isEmpty serialises on the hash's own plain (non-recursive) mutex.
/// The hash owns copies of the values stored in it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "VVBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVSymbolBase;

/// One entry as VVHash::iterate hands it out: the key and a copy of its value.
using VVKeyValuePair = std::pair<std::uintptr_t, VVValue>;

class VVHash {
public:
    /// Called once per entry by iterate, with the baton given to iterate.
    using Iterator = void (*)(void* baton, const VVKeyValuePair& entry);
    /// Orders two items for getKeysSorted: true when a comes before b.
    using Comparison = bool (*)(VVValue& a, VVValue& b);

    /// Empty, protection off.
    VVHash();
    /// Same keys and copied values; protection off whatever other's switch.
    /// other is locked while it is copied when its protection is on.
    VVHash(const VVHash& other);
    VVHash& operator=(const VVHash&) = delete;
    virtual ~VVHash();

    /// Switches protection on or off. Call it before the hash is shared or
    /// while no other thread uses it.
    void setThreadProtection(bool isOn) noexcept;
    /// True while protection is on.
    bool getThreadProtection() const noexcept;

    //==========================================================================
    // Keys come in two kinds: a symbol (a VVSymbol, or a VVSymbolBase* entry
    // such as an address entry) or any other pointer. The kind travels with
    // the entry, so getKeys answers symbol keys as symbol elements and other
    // keys as pointer elements, never reading a plain pointer as a symbol.

    /// Inserts a copy of value under key when key is absent; when it is
    /// present nothing changes (the old value stays). kVVErrNone, or
    /// kVVErrAllocFailed when memory ran out (the hash is then unchanged).
    VVErr append(VVSymbol key, const VVValue& value);
    VVErr append(const VVSymbolBase* key, const VVValue& value);
    VVErr append(void* key, const VVValue& value);

    /// Copies the value stored under key into value: kVVErrNone, or
    /// kVVErrValueNotFound when key is absent (value then unchanged).
    VVErr lookup(VVSymbol key, VVValue& value) const;
    VVErr lookup(const VVSymbolBase* key, VVValue& value) const;
    VVErr lookup(void* key, VVValue& value) const;

    /// Erases the entry of key and its value; an absent key is ignored.
    /// Always kVVErrNone.
    VVErr remove(VVSymbol key);
    VVErr remove(const VVSymbolBase* key);
    VVErr remove(void* key);

    /// Erases every entry. Always kVVErrNone.
    VVErr clear();

    /// keys becomes one element per entry in the map's iteration order: a
    /// symbol for a symbol key, a pointer for any other key. kVVErrNone, or
    /// kVVErrAllocFailed.
    VVErr getKeys(VVValue& keys) const;

    /// keys becomes the keys in sorted order. Without a comparison the order
    /// is the value ordering (symbol keys by the byte-wise order of their
    /// texts). With one, the comparison receives two-element items: the key
    /// and a pointer element holding the first element of the stored value
    /// when that element is a pointer, else a null pointer. The comparison
    /// runs without the hash's lock, so it may read this hash. kVVErrNone, or
    /// kVVErrAllocFailed.
    VVErr getKeysSorted(VVValue& keys, Comparison comparison = nullptr) const;

    /// The number of entries. Takes no lock.
    unsigned int getSize() const noexcept { return mSize.load(std::memory_order_acquire); }
    /// True when the hash has no entry. Takes no lock.
    bool isEmpty() const noexcept { return getSize() == 0; }

    /// Calls callback once per entry, in the map's iteration order, with a
    /// copy of the entry's key and value. The copies are taken under the lock
    /// and the callbacks run after it is released, so a callback may read or
    /// change this hash; changes show from the next call. kVVErrNone, or
    /// kVVErrAllocFailed (then no callback was made).
    VVErr iterate(void* baton, Iterator callback) const;

protected:
    struct Entry {
        VVValue value;
        bool isSymbolKey; ///< the key is a VVSymbolBase entry
    };
    /// The key is its own hash: the bucket is the key modulo the bucket count.
    struct IdentityHash {
        std::size_t operator()(std::uintptr_t key) const noexcept { return key; }
    };
    using Map = std::unordered_map<std::uintptr_t, Entry, IdentityHash>;

    VVErr appendKey(std::uintptr_t key, bool isSymbolKey, const VVValue& value);
    VVErr lookupKey(std::uintptr_t key, VVValue& value) const;
    VVErr removeKey(std::uintptr_t key);
    /// A lock on the mutex while protection is on, else an empty lock.
    std::unique_lock<std::mutex> guard() const;

    Map mMap;
    std::atomic<unsigned int> mSize{0}; ///< mirrors mMap.size() for unlocked reads
    std::atomic<bool> mIsProtected{false};
    mutable std::mutex mMutex;
};
