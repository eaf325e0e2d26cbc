/// Dictionaries shared by name. A VVDictionary is a handle on the
/// VVDictionaryBase registered under its name in the process-wide table
/// gVVDictionaryTable: any number of handles made with one name share one
/// content, and the content leaves the table when the last handle goes.
/// Because a value element can carry a dictionary's name, dictionaries travel
/// inside values, messages and callbacks as a name and are resolved back to
/// the shared content on the other side; storing a handle into an element
/// keeps that dictionary registered, with its content, until the process ends.
///
/// Threads: creating, copying and destroying handles is safe from any thread
/// (the table has its own lock); the content itself is changed by one thread
/// at a time (see VVDictionaryBase).
#pragma once

#include <cstddef>
#include <mutex>
#include <unordered_map>

#include "VVBase.h"
#include "VVDictionaryBase.h"
#include "VVSymbol.h"

class VVObject;
class VVObjectBase;
class VVValue;

//==============================================================================
/// The process-wide table from dictionary name to shared base, with the
/// reference counts of its bases. Built on first use, never destroyed (a host
/// may still hold dictionaries while it unloads us). Every operation takes the
/// table's lock; none calls out to observers while holding it.
class VVDictionaryTable {
public:
    VVDictionaryTable();
    VVDictionaryTable(const VVDictionaryTable&) = delete;
    VVDictionaryTable& operator=(const VVDictionaryTable&) = delete;

    /// The base registered under name, counting one more reference; when none
    /// is, a new base with the schema "none" is registered first. Never null.
    VVDictionaryBase* acquire(VVSymbol name);
    /// Counts one reference more on a base already acquired.
    void reference(VVDictionaryBase* base);
    /// Counts one reference less; at 0 the name leaves the table and the base
    /// is deleted (its observers are not notified).
    void release(VVSymbol name, VVDictionaryBase* base);
    /// Counts one reference more on base when the table manages it (its count
    /// is not 0) and answers whether it did; a base made outside the table is
    /// left alone. Pair a true answer with releaseHeld.
    bool holdIfManaged(VVDictionaryBase* base);
    /// Counts one reference less on a base held by holdIfManaged; at 0 the
    /// base leaves the table and is deleted, as release does.
    void releaseHeld(VVDictionaryBase* base);
    /// Keeps base registered for the rest of the process (what storing a
    /// dictionary into an element does). Pinning again changes nothing.
    void pin(VVDictionaryBase* base);

    /// Whether a base is registered under name.
    bool contains(VVSymbol name) const;
    /// The number of registered dictionaries.
    std::size_t size() const;

private:
    friend class VVDictionaryBase; // reads its reference count under mMutex

    mutable std::mutex mMutex;
    std::unordered_map<VVSymbolBase*, VVDictionaryBase*> mBases;
};

/// The one dictionary table, built on first use. Code that may run during
/// static initialisation calls VVGetDictionaryTable() instead.
extern VVDictionaryTable& gVVDictionaryTable;
/// The one dictionary table, built on first use; never destroyed.
VVDictionaryTable& VVGetDictionaryTable();

//==============================================================================
/// A handle on the dictionary registered under its name. Copies share the
/// content; == compares identity (the same shared base), not contents.
class VVDictionary {
public:
    /// A dictionary with a generated name of the form "z<number>" and the
    /// schema "none". A generated name that happens to be taken shares that
    /// dictionary.
    VVDictionary();
    /// The dictionary registered under name, created with the schema "none"
    /// when there is none. The empty symbol generates a name as above.
    explicit VVDictionary(VVSymbol name);
    VVDictionary(const VVDictionary& other);
    VVDictionary(VVDictionary&& other) noexcept;
    VVDictionary& operator=(const VVDictionary& other);
    VVDictionary& operator=(VVDictionary&& other) noexcept;
    /// Releases the handle's reference; the last one unregisters and deletes
    /// the content.
    virtual ~VVDictionary();

    /// The name under which the content is shared.
    VVSymbol name() const noexcept { return mName; }
    /// The shared content (null only for a handle that was moved from).
    VVDictionaryBase* base() const noexcept { return mBase; }

    bool operator==(const VVDictionary& other) const noexcept { return mBase == other.mBase; }

    //==========================================================================
    // The operations of VVDictionaryBase, forwarded to the shared content.
    // A handle that was moved from answers kVVErrGeneric (or empty results).

    VVErr append(VVSymbol key, const VVValue& value);
    VVErr remove(VVSymbol key);
    VVErr clear();
    VVErr lookup(VVSymbol key, VVValue& value) const;
    VVErr getKeys(VVValue& keys) const;
    std::size_t getSize() const noexcept;
    bool isEmpty() const noexcept;
    VVErr setSchema(VVSymbol schema);
    VVSymbol getSchema() const;
    VVErr setValue(const VVValue& value);
    VVErr getValue(VVValue& value) const;
    VVErr sendNotification(VVSymbol message, const VVValue& value);
    VVErr registerObserverForNotifications(const VVObjectBase& observer);
    VVErr unregisterObserverForNotifications(const VVObjectBase& observer);
    /// The handle's instance is registered; an empty handle answers
    /// kVVErrGeneric.
    VVErr registerObserverForNotifications(const VVObject& observer);
    /// The handle's instance is unregistered; an empty handle answers
    /// kVVErrGeneric.
    VVErr unregisterObserverForNotifications(const VVObject& observer);

private:
    VVSymbol mName;
    VVDictionaryBase* mBase = nullptr;
};
