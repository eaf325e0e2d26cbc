#include "VVObjectBaseTables.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// The hint VVHash gives its map, so the tables list their keys in the same
// order a VVHash of the same keys would. A copy keeps the bucket count and
// the order, so a table reached by steps lists its keys as one table that
// took the same registrations would.
constexpr std::size_t kTableBuckets = 10;

std::uintptr_t keyOf(const VVSymbol& name) noexcept {
    return reinterpret_cast<std::uintptr_t>(name.base());
}

// How many variants of one registration of a class (same kind and name, other
// details) may each publish tables of their own. A few may come from the
// arguments (an initial value per configuration); beyond that they come from
// the instances themselves (a member outside the object), and each instance
// keeps a table of its own instead.
constexpr std::ptrdiff_t kSharedVariants = 8;

/// Guards every table's transitions. Taken only while registering, never
/// while sending, getting or setting. Never destroyed: objects may still be
/// made while the library's statics go away.
std::mutex& transitionMutex() {
    static std::mutex& sMutex = *new std::mutex;
    return sMutex;
}

template <class Thunk> bool sameThunk(const Thunk& a, const Thunk& b) noexcept {
    // The member pointer's bytes as words: a fixed-size compare the compiler
    // inlines, where a call to memcmp would cost more than the rest.
    constexpr std::size_t kWords = sizeof a.storage / sizeof(std::uintptr_t);
    std::uintptr_t wordsA[kWords];
    std::uintptr_t wordsB[kWords];
    std::memcpy(wordsA, a.storage, sizeof wordsA);
    std::memcpy(wordsB, b.storage, sizeof wordsB);
    for (std::size_t i = 0; i < kWords; ++i)
        if (wordsA[i] != wordsB[i])
            return false;
    return a.invoke == b.invoke && a.accepts == b.accepts && a.form == b.form;
}

bool isPropertyStep(VVRecordStep::Kind kind) noexcept {
    return kind == VVRecordStep::Kind::attributeProperty ||
           kind == VVRecordStep::Kind::messageProperty;
}

} // namespace

//==============================================================================
bool VVRecordStep::operator==(const VVRecordStep& other) const {
    // The plain fields first: most steps that differ differ there. Only a
    // property step carries an initial value (the others' stay empty).
    return isAlike(other) && messageFlags == other.messageFlags && type == other.type &&
           hasMember == other.hasMember && memberOffset == other.memberOffset &&
           getterFlags == other.getterFlags && setterFlags == other.setterFlags &&
           sameThunk(method, other.method) && sameThunk(getter, other.getter) &&
           sameThunk(setter, other.setter) &&
           (!isPropertyStep(kind) || initial == other.initial);
}

//==============================================================================
VVRecordTable::VVRecordTable()
    : messages(std::make_shared<VVMessageMap>(kTableBuckets)),
      attributes(std::make_shared<VVAttributeMap>(kTableBuckets)) {}

VVRecordTable::VVRecordTable(const VVRecordTable& source, std::shared_ptr<VVRecordTable> from)
    : messages(source.messages), attributes(source.attributes), overlay(source.overlay),
      mFrom(std::move(from)) {}

VVRecordTable::~VVRecordTable() = default;

std::shared_ptr<VVRecordTable> VVRecordTable::copyOf(const VVRecordTable& source,
                                                     std::shared_ptr<VVRecordTable> from) {
    return std::shared_ptr<VVRecordTable>(new VVRecordTable(source, std::move(from)));
}

std::shared_ptr<VVRecordTable> VVRecordTable::privateCopyOf(const VVRecordTable& source,
                                                            std::shared_ptr<VVRecordTable> from) {
    return std::make_shared<VVRecordTable>(source, std::move(from));
}

const std::shared_ptr<VVRecordTable>& VVRecordTable::empty() {
    static const std::shared_ptr<VVRecordTable>& sEmpty = *new std::shared_ptr<VVRecordTable>([] {
        auto table = std::make_shared<VVRecordTable>();
        table->messages->index.build(*table->messages);
        table->attributes->index.build(*table->attributes);
        table->mPublished = true;
        return table;
    }());
    return sEmpty;
}

std::shared_ptr<VVRecordTable> VVRecordTable::followFirst(const VVRecordTable& table,
                                                          const VVRecordStep& step) noexcept {
    const Transitions* transitions = table.mTransitions.pointer.load(std::memory_order_acquire);
    if (!transitions || !(transitions->first.step == step))
        return nullptr;
    return transitions->first.next.lock(); // null once its last object went
}

std::shared_ptr<VVRecordTable> VVRecordTable::follow(const std::shared_ptr<VVRecordTable>& table,
                                                     const VVRecordStep& step) {
    if (auto next = followFirst(*table, step))
        return next;
    std::scoped_lock lock(transitionMutex());
    const Transitions* transitions = table->mTransitions.pointer.load(std::memory_order_relaxed);
    if (!transitions)
        return nullptr;
    for (const Transition& transition : transitions->others)
        if (transition.step == step)
            return transition.next.lock(); // null once its last object went
    return nullptr;
}

bool VVRecordTable::diverges(const std::shared_ptr<VVRecordTable>& table,
                             const VVRecordStep& step) {
    const auto variant = [&](const Transition& t) {
        return t.step.isAlike(step) && !(t.step == step);
    };
    std::scoped_lock lock(transitionMutex());
    const Transitions* transitions = table->mTransitions.pointer.load(std::memory_order_relaxed);
    if (!transitions)
        return false;
    const std::ptrdiff_t variants =
        (variant(transitions->first) ? 1 : 0) + std::ranges::count_if(transitions->others, variant);
    return variants >= kSharedVariants;
}

namespace {

/// Indexes the maps of a table about to be published. Its maps are either
/// new (this thread's alone) or shared with a table published before, and
/// indexed then. Without memory for an index, lookups use the map.
void indexMaps(VVRecordTable& table) noexcept {
    try {
        table.messages->index.build(*table.messages);
    } catch (const std::bad_alloc&) {
    }
    try {
        table.attributes->index.build(*table.attributes);
    } catch (const std::bad_alloc&) {
    }
}

} // namespace

std::shared_ptr<VVRecordTable> VVRecordTable::publish(const std::shared_ptr<VVRecordTable>& table,
                                                      const VVRecordStep& step,
                                                      std::shared_ptr<VVRecordTable> next) {
    std::scoped_lock lock(transitionMutex());
    Transitions* transitions = table->mTransitions.pointer.load(std::memory_order_relaxed);
    if (!transitions) {
        // Read without the lock from here on: complete before it is shown.
        auto made = std::make_unique<Transitions>(Transitions{{step, next}, {}});
        indexMaps(*next);
        next->mPublished = true;
        table->mTransitions.pointer.store(made.release(), std::memory_order_release);
        return next;
    }
    if (transitions->first.step == step)
        if (auto existing = transitions->first.next.lock())
            return existing; // another object took the same step meanwhile
    auto& others = transitions->others;
    for (Transition& transition : others) {
        if (!(transition.step == step))
            continue;
        if (auto existing = transition.next.lock())
            return existing; // another object took the same step meanwhile
        indexMaps(*next);
        next->mPublished = true;
        transition.next = next;
        return next;
    }
    std::erase_if(others, [](const Transition& t) { return t.next.expired(); });
    others.push_back({step, next});
    indexMaps(*next);
    next->mPublished = true;
    return next;
}

VVAttribute* VVRecordTable::ownOverlaid(std::uintptr_t key) {
    if (std::shared_ptr<VVAttribute>* slot = overlay.slotOf(key))
        return &own(*slot);
    // A map of our own already: its record becomes ours in place.
    if (attributes.use_count() == 1 && !attributes->index.sealed())
        return &own(attributes->find(key)->second);
    if (overlay.full())
        return nullptr;
    std::shared_ptr<VVAttribute> record = attributes->find(key)->second;
    own(record); // shared with the map: a copy
    VVAttribute* made = record.get();
    overlay.add(key, std::move(record));
    return made;
}

template <class Record> Record& VVRecordTable::own(std::shared_ptr<Record>& slot) {
    // Only this table holds it: ours to change. Otherwise other tables still
    // read it, and it stays as it is for them.
    if (slot.use_count() != 1)
        slot = std::shared_ptr<Record>(new Record(*slot));
    return *slot;
}

template VVAttribute& VVRecordTable::own(std::shared_ptr<VVAttribute>& slot);
template VVMessage& VVRecordTable::own(std::shared_ptr<VVMessage>& slot);

template <class Map> Map& VVRecordTable::ownMap(std::shared_ptr<Map>& map) {
    // A copy keeps the bucket count and the key order. An indexed map was
    // published: readers may still be using its index, so it is copied too.
    if (map.use_count() != 1 || map->index.sealed())
        map = std::make_shared<Map>(*map);
    return *map;
}

template VVMessageMap& VVRecordTable::ownMap(std::shared_ptr<VVMessageMap>& map);
template VVAttributeMap& VVRecordTable::ownMap(std::shared_ptr<VVAttributeMap>& map);

namespace {

/// Registers the property on record and sets it to initial.
VVErr addProperty(VVObjectBase& record, const VVRecordStep& step) {
    const VVErr err = record.registerAttribute(step.property, kVVDataTypeValue, nullptr,
                                               step.getter, step.setter);
    if (err == kVVErrNone)
        (void)record.setAttributeValue(step.property, step.initial); // its answer is not reported
    return err;
}

} // namespace

VVErr VVRecordTable::apply(const VVRecordStep& step) {
    const std::uintptr_t key = keyOf(step.name);
    try {
        switch (step.kind) {
        case VVRecordStep::Kind::message:
            ownMap(messages).emplace(
                key, std::make_shared<VVMessage>(step.name, step.messageFlags, step.method));
            return kVVErrNone;
        case VVRecordStep::Kind::attribute: {
            // An accessor without a trampoline stands for the default one.
            std::shared_ptr<VVAttribute> record;
            if (step.getter.invoke && step.setter.invoke)
                record = std::make_shared<VVAttribute>(step.name, step.type, nullptr, step.getter,
                                                       step.setter);
            else if (step.getter.invoke)
                record = std::make_shared<VVAttribute>(step.name, step.type, nullptr, step.getter);
            else if (step.setter.invoke)
                record = std::make_shared<VVAttribute>(step.name, step.type, nullptr, step.setter);
            else
                record = std::make_shared<VVAttribute>(step.name, step.type, nullptr);
            record->mMember = step.memberOffset;
            record->mMemberRelative = step.hasMember;
            record->setGetterFlags(step.getterFlags);
            record->setSetterFlags(step.setterFlags);
            ownMap(attributes).emplace(key, std::move(record));
            return kVVErrNone;
        }
        case VVRecordStep::Kind::attributeProperty: {
            if (!attributes->contains(key))
                return kVVErrValueNotFound;
            return addProperty(own(ownMap(attributes).find(key)->second), step);
        }
        case VVRecordStep::Kind::messageProperty: {
            if (!messages->contains(key))
                return kVVErrValueNotFound;
            return addProperty(own(ownMap(messages).find(key)->second), step);
        }
        case VVRecordStep::Kind::attributeType: {
            if (!attributes->contains(key))
                return kVVErrAttributeNotFound;
            own(ownMap(attributes).find(key)->second).setType(step.type);
            return kVVErrNone;
        }
        case VVRecordStep::Kind::removeMessage:
            if (!messages->contains(key))
                return kVVErrAttributeNotFound;
            ownMap(messages).erase(key);
            return kVVErrNone;
        case VVRecordStep::Kind::removeAttribute:
            if (!attributes->contains(key))
                return kVVErrAttributeNotFound;
            ownMap(attributes).erase(key);
            return kVVErrNone;
        }
    } catch (const std::bad_alloc&) {
        return kVVErrAllocFailed;
    }
    return kVVErrGeneric;
}
