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

#include <array>
#include <atomic>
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
        attributeType,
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
        // The same type_info object first: comparing two of them may compare
        // their names.
        return kind == other.kind && name == other.name && property == other.property &&
               (registrant == other.registrant || *registrant == *other.registrant);
    }
};

//==============================================================================
/// Keys are symbol entry addresses, hashed as themselves.
struct VVRecordKeyHash {
    std::size_t operator()(std::uintptr_t key) const noexcept { return key; }
};

/// A flat index of a map that never changes again (one of a published
/// table): open addressing over a power of two of slots, so that a lookup
/// costs a multiplication and a probe or two instead of the map's division
/// and node walk. Built once, before the map is shared; read by any thread.
template <class Record> class VVRecordIndex {
public:
    /// Indexes every record of map, once: a second call does nothing. May
    /// throw std::bad_alloc (then nothing is indexed, and lookups use the map).
    template <class Map> void build(const Map& map) {
        if (mSealed)
            return;
        mSealed = true;
        std::size_t bits = 1;
        while ((std::size_t{1} << bits) < 2 * map.size())
            ++bits;
        std::vector<Slot> slots(std::size_t{1} << bits);
        for (const auto& [key, record] : map) {
            std::size_t i = slotOf(key, bits);
            while (slots[i].key != 0)
                i = (i + 1) & (slots.size() - 1);
            slots[i] = {key, record.get()};
        }
        mSlots = std::move(slots);
        mBits = bits;
    }
    bool built() const noexcept { return !mSlots.empty(); }
    /// Whether build was called: the map is (about to be) shared as it is.
    bool sealed() const noexcept { return mSealed; }
    /// The record under key; null when the map has none. Only once built.
    Record* find(std::uintptr_t key) const noexcept {
        for (std::size_t i = slotOf(key, mBits);; i = (i + 1) & (mSlots.size() - 1)) {
            const Slot& slot = mSlots[i];
            if (slot.key == key)
                return slot.record;
            if (slot.key == 0)
                return nullptr;
        }
    }

private:
    struct Slot {
        std::uintptr_t key = 0; ///< no symbol entry lies at address 0
        Record* record = nullptr;
    };
    static std::size_t slotOf(std::uintptr_t key, std::size_t bits) noexcept {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
    }

    std::vector<Slot> mSlots; ///< at least twice the records: never full
    std::size_t mBits = 1;
    bool mSealed = false;
};

/// A map of records with its index: a copy is the map alone, unindexed, as
/// it is made to be changed.
template <class Record>
struct VVRecordMap : std::unordered_map<std::uintptr_t, std::shared_ptr<Record>, VVRecordKeyHash> {
    using Base = std::unordered_map<std::uintptr_t, std::shared_ptr<Record>, VVRecordKeyHash>;
    using Base::Base;
    VVRecordMap(const VVRecordMap& other) : Base(other) {}
    VVRecordMap& operator=(const VVRecordMap&) = delete;

    /// The record under key, or null.
    Record* lookup(std::uintptr_t key) const noexcept {
        if (index.built())
            return index.find(key);
        const auto found = this->find(key);
        return found == this->end() ? nullptr : found->second.get();
    }

    /// Built when the map's table is published; a sealed map is never
    /// changed in place again (VVRecordTable::ownMap copies it).
    VVRecordIndex<Record> index;
};

/// Message name to record.
struct VVMessageMap : VVRecordMap<VVMessage> {
    using VVRecordMap::VVRecordMap;
};

/// Attribute name to record.
struct VVAttributeMap : VVRecordMap<VVAttribute> {
    using VVRecordMap::VVRecordMap;
};

//==============================================================================
/// The few records an object made its own (findAttribute) while its maps
/// stay shared: a copy of the record here instead of a copy of the whole
/// map. Read before the map by the lookups; filled only where registering is
/// allowed, a slot published by the count after it is written.
struct VVRecordOverlay {
    static constexpr std::size_t kSlots = 4;
    struct Slot {
        std::uintptr_t key = 0;
        std::shared_ptr<VVAttribute> record;
    };
    VVRecordOverlay() = default;
    /// The same records (shared until one side makes one its own).
    VVRecordOverlay(const VVRecordOverlay& other)
        : slots(other.slots), count(other.count.load(std::memory_order_acquire)) {}
    VVRecordOverlay& operator=(const VVRecordOverlay&) = delete;

    /// The record under key, or null.
    VVAttribute* lookup(std::uintptr_t key) const noexcept {
        const std::size_t n = count.load(std::memory_order_acquire);
        for (std::size_t i = 0; i < n; ++i)
            if (slots[i].key == key)
                return slots[i].record.get();
        return nullptr;
    }
    /// The slot of key, or null.
    std::shared_ptr<VVAttribute>* slotOf(std::uintptr_t key) noexcept {
        const std::size_t n = count.load(std::memory_order_relaxed);
        for (std::size_t i = 0; i < n; ++i)
            if (slots[i].key == key)
                return &slots[i].record;
        return nullptr;
    }
    bool full() const noexcept { return count.load(std::memory_order_relaxed) == kSlots; }
    bool empty() const noexcept { return count.load(std::memory_order_relaxed) == 0; }
    /// Appends record under key; not full.
    void add(std::uintptr_t key, std::shared_ptr<VVAttribute> record) noexcept {
        const std::size_t n = count.load(std::memory_order_relaxed);
        slots[n] = {key, std::move(record)};
        count.store(n + 1, std::memory_order_release);
    }
    /// Empties it (the records are in the map by then).
    void clear() noexcept {
        const std::size_t n = count.exchange(0, std::memory_order_acq_rel);
        for (std::size_t i = 0; i < n; ++i)
            slots[i] = Slot{};
    }

    std::array<Slot, kSlots> slots;
    std::atomic<std::size_t> count{0};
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
    /// The same for a copy that is never published (an object's tables of
    /// its own): no transition ever refers to it, so it is made in one block
    /// with its count.
    static std::shared_ptr<VVRecordTable> privateCopyOf(const VVRecordTable& source,
                                                        std::shared_ptr<VVRecordTable> from);
    /// The shared empty table every object starts with. Never destroyed.
    static const std::shared_ptr<VVRecordTable>& empty();

    /// The table that step leads to from table, when one was published and is
    /// still in use; null otherwise. Any thread.
    static std::shared_ptr<VVRecordTable> follow(const std::shared_ptr<VVRecordTable>& table,
                                                 const VVRecordStep& step);
    /// The same for the first step ever published from table alone, without
    /// the transition lock: the step the instances of a class take. Null when
    /// that is another step or its table is gone (follow then tells). Any
    /// thread.
    static std::shared_ptr<VVRecordTable> followFirst(const VVRecordTable& table,
                                                      const VVRecordStep& step) noexcept;
    /// Moves object to the table followFirst finds from the one it holds
    /// (published), and answers true; false, with nothing changed, otherwise.
    /// Registering only.
    static bool followPublished(VVObjectBase& object, const VVRecordStep& step) noexcept;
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

    /// The record under key made this (unpublished) table's own: in place
    /// when the attribute map is this table's alone, else as a copy in the
    /// overlay; null when the overlay is full (make the map its own then).
    /// key must be held.
    VVAttribute* ownOverlaid(std::uintptr_t key);
    /// The attribute record under key as the readers find it, or null.
    VVAttribute* lookupAttribute(std::uintptr_t key) const noexcept {
        if (VVAttribute* record = overlay.lookup(key))
            return record;
        return attributes->lookup(key);
    }

    std::shared_ptr<VVMessageMap> messages;
    std::shared_ptr<VVAttributeMap> attributes;
    /// Records of this table's own in front of a shared attribute map; empty
    /// on a published table.
    VVRecordOverlay overlay;

private:
    struct Transition {
        VVRecordStep step;
        std::weak_ptr<VVRecordTable> next;
    };

    /// The published tables made from this one, by step: the first one ever
    /// published (the step the instances of a class take), read without the
    /// lock and never changed (its table may expire), then the others.
    struct Transitions {
        const Transition first;
        /// Guarded by the process-wide transition lock; expired entries are
        /// dropped on insertion (a first whose table went is published again
        /// here).
        std::vector<Transition> others;
    };
    /// Owns the transitions, which are made once, by the first publication
    /// from this table (the tables of an object's own never have any).
    struct TransitionsHolder {
        TransitionsHolder() = default;
        TransitionsHolder(const TransitionsHolder&) = delete;
        TransitionsHolder& operator=(const TransitionsHolder&) = delete;
        ~TransitionsHolder() { delete pointer.load(std::memory_order_relaxed); }
        /// Read without the lock; set once, under it.
        std::atomic<Transitions*> pointer{nullptr};
    };

    bool mPublished = false;
    /// The table this one was made from: kept alive while this one is, so the
    /// chain of a class stays alive while any of its objects holds one of them,
    /// and an object that took its own copy keeps the table its readers may
    /// still be using.
    std::shared_ptr<VVRecordTable> mFrom;
    TransitionsHolder mTransitions;
};
