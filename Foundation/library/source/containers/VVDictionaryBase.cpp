#include "VVDictionaryBase.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

#include "VVDictionary.h"
#include "VVGlobalsCache.h"
#include "VVObject.h"
#include "VVObjectBase.h"

namespace {

// The table's sizing: 10 requested buckets (11 in practice), load factor 1.
constexpr std::size_t kRequestedBucketCount = 10;

/// The observer-list item that stands for observer: one object element
/// holding a handle (and so a counted reference) on it.
VVValue observerItem(const VVObjectBase& observer) {
    return VVValue(VVObject(const_cast<VVObjectBase*>(&observer)));
}

/// The bases that are constructed and not yet destroyed. Never destroyed
/// itself: a dictionary may still be destroyed while the process exits.
struct VVLiveDictionaries {
    std::mutex mutex;
    std::unordered_set<const void*> bases;
};

VVLiveDictionaries& liveDictionaries() {
    static auto* sLive = new VVLiveDictionaries;
    return *sLive;
}

} // namespace

VVDictionaryBase::VVDictionaryBase() : mMap(kRequestedBucketCount) {
    mMap.max_load_factor(1.0f);
    VVLiveDictionaries& live = liveDictionaries();
    const std::scoped_lock lock(live.mutex);
    live.bases.insert(this);
}

VVDictionaryBase::~VVDictionaryBase() {
    VVLiveDictionaries& live = liveDictionaries();
    const std::scoped_lock lock(live.mutex);
    live.bases.erase(this);
}

bool VVDictionaryBase::isLive(const void* address) {
    VVLiveDictionaries& live = liveDictionaries();
    const std::scoped_lock lock(live.mutex);
    return live.bases.count(address) != 0;
}

namespace {
/// Holds a dictionary for the length of an operation that notifies: an
/// observer may drop the last handle of the very dictionary that is telling it
/// of a change, and the base must outlive the rest of the operation (append
/// notifies twice, between its removal and its insertion). The base is
/// deleted, if at all, when the holder goes; operations do nothing after it.
/// Without observers nothing is held, so plain edits take no lock.
class VVNotificationHold {
public:
    VVNotificationHold(VVDictionaryBase* base, bool hasObservers)
        : mBase(hasObservers && VVGetDictionaryTable().holdIfManaged(base) ? base : nullptr) {}
    VVNotificationHold(const VVNotificationHold&) = delete;
    VVNotificationHold& operator=(const VVNotificationHold&) = delete;
    ~VVNotificationHold() {
        if (mBase != nullptr)
            VVGetDictionaryTable().releaseHeld(mBase);
    }

private:
    VVDictionaryBase* mBase;
};
} // namespace

VVErr VVDictionaryBase::append(VVSymbol key, const VVValue& value) {
    if (mObservers.isEmpty()) {
        // Nobody hears the removal and the insertion in between, so a key
        // set again keeps its entry: the value is assigned in place and the
        // key moves to the newest place in the order, with no allocation.
        const auto found = mMap.find(key.base());
        if (found != mMap.end()) {
            found->second = value; // a no-op when value is that very entry
            const auto place = std::find(mOrder.begin(), mOrder.end(), key.base());
            std::rotate(place, place + 1, mOrder.end());
            return kVVErrNone;
        }
    }
    const VVNotificationHold hold(this, !mObservers.isEmpty());
    // Copy first: value may be the very value stored under key, which the
    // removal below destroys.
    VVValue stored(value);
    (void)remove(key); // always kVVErrNone; an absent key is fine
    mMap.insert_or_assign(key.base(), std::move(stored));
    mOrder.push_back(key.base());
    notifyChange();
    return kVVErrNone;
}

VVErr VVDictionaryBase::remove(VVSymbol key) {
    const VVNotificationHold hold(this, !mObservers.isEmpty());
    if (mMap.erase(key.base()) != 0)
        std::erase(mOrder, key.base());
    notifyChange();
    return kVVErrNone;
}

VVErr VVDictionaryBase::clear() {
    const VVNotificationHold hold(this, !mObservers.isEmpty());
    mMap.clear();
    mOrder.clear();
    notifyChange();
    return kVVErrNone;
}

VVErr VVDictionaryBase::lookup(VVSymbol key, VVValue& value) const {
    const auto found = mMap.find(key.base());
    if (found == mMap.end())
        return kVVErrValueNotFound;
    value = found->second;
    return kVVErrNone;
}

VVErr VVDictionaryBase::getKeys(VVValue& keys) const {
    keys.clear();
    for (auto key = mOrder.rbegin(); key != mOrder.rend(); ++key)
        keys.append(VVSymbol(*key));
    return kVVErrNone;
}

VVErr VVDictionaryBase::setSchema(VVSymbol schema) {
    return append(kVVSym_schema, VVValue(schema));
}

VVSymbol VVDictionaryBase::getSchema() const {
    const auto found = mMap.find(kVVSym_schema.base());
    if (found == mMap.end() || found->second.size() == 0 ||
        found->second[0].type() != kVVDataTypeSymbol)
        return VVSymbol();
    return static_cast<VVSymbol>(found->second[0]);
}

VVErr VVDictionaryBase::setValue(const VVValue& value) {
    return append(kVVSym_value, value);
}

VVErr VVDictionaryBase::getValue(VVValue& value) const {
    return lookup(kVVSym_value, value);
}

VVErr VVDictionaryBase::sendNotification(VVSymbol message, const VVValue& value) {
    if (mObservers.isEmpty())
        return kVVErrNone;
    VVValue delivered(value);
    const VVNotificationHold hold(this, true);
    // Observers' answers are not the sender's concern.
    (void)mObservers.iterateObjectsSendingMessage(message, delivered);
    return kVVErrNone;
}

VVErr VVDictionaryBase::registerObserverForNotifications(const VVObjectBase& observer) {
    if (const VVErr err = mObservers.appendUnique(observerItem(observer)); err != kVVErrNone)
        return err;
    return kVVErrNone;
}

VVErr VVDictionaryBase::unregisterObserverForNotifications(const VVObjectBase& observer) {
    const VVValue item = observerItem(observer);
    VVValue found;
    const VVErr err = mObservers.findEquals(item, found);
    if (err != kVVErrNone)
        return err;
    (void)mObservers.remove(item); // always kVVErrNone: the item was found above
    return kVVErrNone;
}

void VVDictionaryBase::notifyChange() {
    static const VVSymbol sChange("change"); // interned once, not per change
    if (mObservers.isEmpty())
        return;
    VVValue empty;
    // Observers' answers are not the sender's concern.
    (void)mObservers.iterateObjectsSendingMessage(sChange, empty);
}
