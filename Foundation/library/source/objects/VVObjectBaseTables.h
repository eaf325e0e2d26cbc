/// The message and attribute tables of an object, shared between the objects
/// that registered the same records in the same order (in practice, the
/// instances of one class), and the registration steps that lead from one
/// table to the next.
///
/// A published table is never changed again: any number of objects read it
/// at once. An object that changes its records while it holds a published
/// table follows the cached step to the next published table, or builds that
/// table (a copy of the current one plus the step) and publishes it for the
/// next object doing the same. An object whose records must become its own
/// (one handed out by findAttribute or findMessage, a registration that names
/// other objects) takes a private copy of its table; the records inside stay
/// shared until one of them is changed, which then gets its own copy too.
#pragma once

#include <cstdint>
#include <memory>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VVAttribute.h"
#include "VVMessage.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

//==============================================================================
/// One change of a table, as registered: the cache key of a transition and
/// everything needed to apply it.
struct VVRecordStep {
    enum class Kind : std::uint8_t {
        message,
        attribute,
        attributeProperty,
        messageProperty,
        removeMessage,
        removeAttribute,
    };

    Kind kind = Kind::message;
    /// The class whose constructor (or whose object) registers: a base's
    /// registrations are shared by every class deriving from it, and two
    /// classes never count as variants of one another.
    const std::type_info* registrant = nullptr;
    VVSymbol name;     ///< the record's name (the property's record for properties)
    VVSymbol property; ///< the property's name
    VVMessageMethod method;
    VVMessageFlags messageFlags = kVVMessageDefaultFlags;
    VVDataType type = kVVDataTypeNone;
    bool hasMember = false;
    /// The member's address minus the registering object's address (wrapping):
    /// equal for the members of two instances of one class.
    std::uintptr_t memberOffset = 0;
    VVAttributeGetter getter;
    VVAttributeSetter setter;
    VVAttributeFlags getterFlags = kVVAttributeDefaultFlags;
    VVAttributeFlags setterFlags = kVVAttributeDefaultFlags;
    VVValue initial; ///< a property's initial value

    bool operator==(const VVRecordStep& other) const;
    /// Same kind, name and property (the details may differ).
    bool isAlike(const VVRecordStep& other) const noexcept {
        return kind == other.kind && *registrant == *other.registrant && name == other.name &&
               property == other.property;
    }
};

//==============================================================================
/// Keys are symbol entry addresses, hashed as themselves.
struct VVRecordKeyHash {
    std::size_t operator()(std::uintptr_t key) const noexcept { return key; }
};

/// Message name to record.
struct VVMessageMap
    : std::unordered_map<std::uintptr_t, std::shared_ptr<VVMessage>, VVRecordKeyHash> {
    using unordered_map::unordered_map;
};

/// Attribute name to record.
struct VVAttributeMap
    : std::unordered_map<std::uintptr_t, std::shared_ptr<VVAttribute>, VVRecordKeyHash> {
    using unordered_map::unordered_map;
};

//==============================================================================
/// The two tables of one object, or of all the objects that share it. Each
/// map is shared with the table it was copied from until one of the two
/// changes it, so a step copies only the map it changes.
struct VVRecordTable {
    /// Two empty tables.
    VVRecordTable();
    /// A copy of source (the same maps until one is changed, so the same
    /// records in the same key order); the copy is not published. from, when
    /// given, is kept alive with the copy.
    VVRecordTable(const VVRecordTable& source, std::shared_ptr<VVRecordTable> from);
    VVRecordTable(const VVRecordTable&) = delete;
    VVRecordTable& operator=(const VVRecordTable&) = delete;
    ~VVRecordTable();

    /// A new unpublished copy of source (see the constructor). Not made by
    /// make_shared: a transition's weak reference would then keep the whole
    /// table's memory until the transition is dropped.
    static std::shared_ptr<VVRecordTable> copyOf(const VVRecordTable& source,
                                                 std::shared_ptr<VVRecordTable> from);
    /// The shared empty table every object starts with. Never destroyed.
    static const std::shared_ptr<VVRecordTable>& empty();

    /// The table that step leads to from table, when one was published and is
    /// still in use; null otherwise. Any thread.
    static std::shared_ptr<VVRecordTable> follow(const std::shared_ptr<VVRecordTable>& table,
                                                 const VVRecordStep& step);
    /// True when other objects took several steps of the same kind on the same
    /// name from table, each with other details (a member at another
    /// distance, other accessors or initial value): the instances of a class
    /// differ, and publishing tables per instance would cost more than a copy
    /// of their own. Any thread.
    static bool diverges(const std::shared_ptr<VVRecordTable>& table, const VVRecordStep& step);
    /// Publishes next as the table step leads to from table, and answers it;
    /// when another thread published one first, answers that one instead.
    static std::shared_ptr<VVRecordTable> publish(const std::shared_ptr<VVRecordTable>& table,
                                                  const VVRecordStep& step,
                                                  std::shared_ptr<VVRecordTable> next);

    /// Applies step to this (unpublished) table. The answer of the
    /// registration: kVVErrNone, kVVErrValueNotFound for a property of a
    /// missing record, kVVErrAttributeNotFound for a removal of a missing one,
    /// kVVErrAllocFailed.
    VVErr apply(const VVRecordStep& step);

    /// Gives the record in slot a copy of its own unless this table is its only
    /// holder, and answers it. Only on an unpublished table.
    template <class Record> static Record& own(std::shared_ptr<Record>& slot);
    /// The same for a map of an unpublished table.
    template <class Map> static Map& ownMap(std::shared_ptr<Map>& map);

    bool isPublished() const noexcept { return mPublished; }

    std::shared_ptr<VVMessageMap> messages;
    std::shared_ptr<VVAttributeMap> attributes;

private:
    struct Transition {
        VVRecordStep step;
        std::weak_ptr<VVRecordTable> next;
    };

    bool mPublished = false;
    /// The table this one was made from: kept alive while this one is, so the
    /// chain of a class stays alive while any of its objects holds one of them,
    /// and an object that took its own copy keeps the table its readers may
    /// still be using.
    std::shared_ptr<VVRecordTable> mFrom;
    /// The published tables made from this one, by step. Guarded by the
    /// process-wide transition lock; expired entries are dropped on insertion.
    std::vector<Transition> mTransitions;
};
