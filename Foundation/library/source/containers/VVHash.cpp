/*
 * Maps symbols or raw pointers to values, keyed by address, behind a mutex that can be switched
 * off. The public overloads turn their key into an integer and pass it to appendKey, lookupKey or
 * removeKey, which take guard() and touch the map. Changes to the map also refresh the atomic
 * mSize. In the methods that answer a VVErr, copying runs inside VVAnswerOf, so running out of
 * memory becomes an error code. The calls that run a caller's function, iterate and getKeysSorted,
 * first copy what they need and release the lock.
 */
#include "VVHash.h"

#include <new>
#include <vector>

#include "VVAnswerOf.h"
#include "VVList.h"
#include "VVSymbolBase.h"

namespace {
// Asked for 10 buckets; the prime rehash policy makes it 11.
constexpr std::size_t kInitialBucketCount = 10;

// Only the address counts: a symbol and a raw pointer with the same address name the same entry.
std::uintptr_t keyOf(const void* key) noexcept {
    return reinterpret_cast<std::uintptr_t>(key);
}

/// The key as an element: a symbol for a symbol entry, else a pointer.
void appendKey(VVValue& value, std::uintptr_t key, bool isSymbolKey) {
    if (isSymbolKey)
        value.append(VVSymbol(reinterpret_cast<VVSymbolBase*>(key)));
    else
        value.append(reinterpret_cast<void*>(key));
}

} // namespace

VVHash::VVHash() : mMap(kInitialBucketCount) {}

VVHash::VVHash(const VVHash& other) : mMap(kInitialBucketCount) {
    // Locks the source alone, since no other thread can know the new hash yet.
    auto lock = other.guard();
    mMap = other.mMap;
    mSize.store(static_cast<unsigned int>(mMap.size()), std::memory_order_release);
}

VVHash::~VVHash() = default;

// Affects later guard() calls only; an operation already running without the lock stays unlocked,
// so switch protection on before sharing the hash.
void VVHash::setThreadProtection(bool isOn) noexcept {
    mIsProtected.store(isOn, std::memory_order_release);
}

bool VVHash::getThreadProtection() const noexcept {
    return mIsProtected.load(std::memory_order_acquire);
}

// With protection off the returned lock owns no mutex. The mutex is not recursive, so a method
// holding the guard must not call another guarded method of the same hash.
std::unique_lock<std::mutex> VVHash::guard() const {
    if (mIsProtected.load(std::memory_order_acquire))
        return std::unique_lock<std::mutex>(mMutex);
    return std::unique_lock<std::mutex>();
}

//==============================================================================

VVErr VVHash::appendKey(std::uintptr_t key, bool isSymbolKey, const VVValue& value) {
    // An existing key keeps its old value and the answer is still kVVErrNone: after appending 1
    // and then 2 under one key, lookup gives 1.
    auto lock = guard();
    return VVAnswerOf([&] {
        // try_emplace copies the value only when the key is new: insert only.
        mMap.try_emplace(key, Entry{value, isSymbolKey});
        mSize.store(static_cast<unsigned int>(mMap.size()), std::memory_order_release);
    });
}

VVErr VVHash::lookupKey(std::uintptr_t key, VVValue& value) const {
    auto lock = guard();
    const auto found = mMap.find(key);
    if (found == mMap.end())
        return kVVErrValueNotFound;
    return VVAnswerOf([&] { value = found->second.value; });
}

// Removing an absent key also succeeds.
VVErr VVHash::removeKey(std::uintptr_t key) {
    auto lock = guard();
    mMap.erase(key);
    mSize.store(static_cast<unsigned int>(mMap.size()), std::memory_order_release);
    return kVVErrNone;
}

VVErr VVHash::append(VVSymbol key, const VVValue& value) {
    return appendKey(keyOf(key.base()), true, value);
}
// The hash keeps just the address, and getKeys builds a VVSymbol from it, so the symbol base must
// outlive its entry.
VVErr VVHash::append(const VVSymbolBase* key, const VVValue& value) {
    return appendKey(keyOf(key), true, value);
}
VVErr VVHash::append(void* key, const VVValue& value) {
    return appendKey(keyOf(key), false, value);
}

VVErr VVHash::lookup(VVSymbol key, VVValue& value) const {
    return lookupKey(keyOf(key.base()), value);
}
VVErr VVHash::lookup(const VVSymbolBase* key, VVValue& value) const {
    return lookupKey(keyOf(key), value);
}
VVErr VVHash::lookup(void* key, VVValue& value) const {
    return lookupKey(keyOf(key), value);
}

VVErr VVHash::remove(VVSymbol key) {
    return removeKey(keyOf(key.base()));
}
VVErr VVHash::remove(const VVSymbolBase* key) {
    return removeKey(keyOf(key));
}
VVErr VVHash::remove(void* key) {
    return removeKey(keyOf(key));
}

VVErr VVHash::clear() {
    auto lock = guard();
    mMap.clear();
    mSize.store(0, std::memory_order_release);
    return kVVErrNone;
}

//==============================================================================

VVErr VVHash::getKeys(VVValue& keys) const {
    auto lock = guard();
    return VVAnswerOf([&] {
        // Built apart from keys, so running out of memory while collecting leaves the caller's
        // value as it was. The order is that of the map, not of insertion.
        VVValue result;
        for (const auto& [key, entry] : mMap)
            ::appendKey(result, key, entry.isSymbolKey);
        keys = result;
    });
}

VVErr VVHash::getKeysSorted(VVValue& keys, Comparison comparison) const {
    return VVAnswerOf([&] {
        VVList items;
        items.setThreadProtection(false); // local to this call
        {
            auto lock = guard();
            for (const auto& [key, entry] : mMap) {
                // Holds the key alone, or key and target when there is a comparison; the target is
                // dropped again when the result is built.
                VVValue item;
                ::appendKey(item, key, entry.isSymbolKey);
                if (comparison) {
                    // The pointer the entry holds, so the comparison can order
                    // by the object an entry points to.
                    void* target = nullptr;
                    if (entry.value.size() > 0 && entry.value[0].type() == kVVDataTypePointer)
                        target = entry.value[0].pointer();
                    item.append(target);
                }
                if (items.append(item) != kVVErrNone)
                    throw std::bad_alloc();
            }
        }
        // Sorted without the lock: the comparison may read this hash.
        if (items.sort(comparison) != kVVErrNone)
            throw std::bad_alloc();
        VVValue result;
        // In VVList, end() is true while there is a current item, so it serves as the condition to
        // go on.
        for (items.begin(); items.end(); items.next()) {
            const VVValue& item = items.current();
            if (comparison)
                result.append(item[0]);
            else
                for (const auto& element : item)
                    result.append(element);
        }
        keys = result;
    });
}

VVErr VVHash::iterate(void* baton, Iterator callback) const {
    if (callback == nullptr)
        return kVVErrNone;
    // A snapshot: entries that a callback removes are still visited, and those it adds are not.
    std::vector<VVKeyValuePair> entries;
    const VVErr err = VVAnswerOf([&] {
        auto lock = guard();
        entries.reserve(mMap.size());
        for (const auto& [key, entry] : mMap)
            entries.emplace_back(key, entry.value);
    });
    if (err != kVVErrNone)
        return err;
    // The lock is released: a callback may use this hash.
    for (const auto& entry : entries)
        callback(baton, entry);
    return kVVErrNone;
}
