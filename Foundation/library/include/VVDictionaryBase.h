/// The shared content of a dictionary: values stored under key symbols, with
/// observers that are told of every change. Usually reached through
/// VVDictionary handles that share one base by name (see VVDictionary.h); a
/// base made with new and never registered under a name is a plain record
/// owned by its creator.
///
/// By convention a dictionary has a "schema" entry (one symbol naming the
/// kind of record) and often a "value" entry holding its main value.
///
/// Every change (append, remove, clear) sends the message "change" with an
/// empty value to each valid observer; append sends it twice (once for the
/// removal of the old entry, once for the new one).
///
/// Threads: the map has no lock, so one dictionary is read and changed by one
/// thread at a time. The observer list has its own lock; notifications are
/// delivered under it, so an observer must not block on a thread that is
/// registering with the same dictionary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "VVBase.h"
#include "VVList.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVObjectBase;
class VVDictionaryTable;

class VVDictionaryBase {
public:
    /// An empty dictionary: no keys (not even "schema"), no observers,
    /// reference count 0.
    VVDictionaryBase();
    /// Destroys the values and drops the observers (their references are
    /// released) without notifying them.
    virtual ~VVDictionaryBase();

    VVDictionaryBase(const VVDictionaryBase&) = delete;
    VVDictionaryBase& operator=(const VVDictionaryBase&) = delete;

    /// Whether address is that of a VVDictionaryBase constructed and not yet
    /// destroyed (of any derived class), so that a pointer handed over in a
    /// value can be checked before it is read. Never reads *address: any
    /// pointer, dangling or null, may be asked about. Any thread; the answer
    /// holds while nobody destroys the dictionary meanwhile.
    static bool isLive(const void* address);

    //==========================================================================
    // Content

    /// Removes key (notifying), stores a copy of value under it, then notifies
    /// again. Always kVVErrNone. value may be a value read from this very
    /// dictionary.
    VVErr append(VVSymbol key, const VVValue& value);
    /// Erases key and its value when present; notifies in every case. Always
    /// kVVErrNone.
    VVErr remove(VVSymbol key);
    /// Erases every entry and notifies. Always kVVErrNone.
    VVErr clear();
    /// Copies the value stored under key into value and answers kVVErrNone;
    /// answers kVVErrValueNotFound and leaves value as it was when key is
    /// absent.
    VVErr lookup(VVSymbol key, VVValue& value) const;
    /// keys becomes the keys, as symbol elements, the most recently appended
    /// first ("schema" included); a removal keeps the others in their order.
    /// Always kVVErrNone.
    VVErr getKeys(VVValue& keys) const;
    /// The number of keys.
    std::size_t getSize() const noexcept { return mMap.size(); }
    /// Whether there is no key at all.
    bool isEmpty() const noexcept { return mMap.empty(); }

    /// append("schema", [schema]).
    VVErr setSchema(VVSymbol schema);
    /// The first element under "schema" when it is a symbol; the empty symbol
    /// when the key is absent or its first element is not a symbol.
    VVSymbol getSchema() const;
    /// append("value", value).
    VVErr setValue(const VVValue& value);
    /// lookup("value", value).
    VVErr getValue(VVValue& value) const;

    //==========================================================================
    // Observers

    /// Sends message with value to every valid observer, under the observer
    /// list's lock. Always kVVErrNone. An observer may drop the last handle of
    /// this dictionary during any notification (here or from append, remove,
    /// clear): the base is then deleted when the notifying call returns.
    VVErr sendNotification(VVSymbol message, const VVValue& value);
    /// Adds observer unless it is already registered. The registration holds a
    /// counted reference, so a registered observer stays alive until it is
    /// unregistered or the dictionary is destroyed. Always kVVErrNone.
    VVErr registerObserverForNotifications(const VVObjectBase& observer);
    /// Removes observer's registration (releasing its reference). Answers
    /// kVVErrValueNotFound, changing nothing, when it was not registered.
    VVErr unregisterObserverForNotifications(const VVObjectBase& observer);

    /// Whether any observer is registered. A snapshot: other threads may
    /// register meanwhile.
    bool hasObservers() const noexcept { return !mObservers.isEmpty(); }

    /// The number of handles and element stores that keep this base
    /// registered (0 for a base that was never registered). A snapshot: other
    /// threads may change it.
    std::uint32_t getReferenceCount() const noexcept;

private:
    friend class VVDictionaryTable;

    /// Notifies the observers that the content changed.
    void notifyChange();

    std::unordered_map<VVSymbolBase*, VVValue> mMap;
    /// The keys of mMap, oldest first: the map's own order follows where the
    /// key symbols lie in memory, so getKeys reads this one.
    std::vector<VVSymbolBase*> mOrder;
    VVList mObservers;
    // Guarded by the dictionary table's lock, never touched by the base itself.
    std::uint32_t mReferenceCount = 0;
    bool mPinned = false;
};
