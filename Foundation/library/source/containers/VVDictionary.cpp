/*
 * Shares named dictionaries: handles made with the same name reach the same VVDictionaryBase,
 * found or created in one process-wide table. The table's mutex guards the name map and the
 * reference counts, not the dictionaries' contents. Handles, notification holds and a single pin
 * add to a base's count, and the base is deleted when that count falls to zero. Elements store
 * just the name, so the pin keeps the content in place until the name is turned back into a
 * handle.
 */
#include "VVDictionary.h"

#include <cassert>
#include <memory>
#include <utility>

#include "VVElement.h"
#include "VVGlobalsCache.h"
#include "VVObject.h"
#include "VVString.h"
#include "VVValue.h"

namespace {

// The table's sizing: 10 requested buckets (11 in practice), load factor 1.
constexpr std::size_t kRequestedBucketCount = 10;

/// A name of the form "z<number>" from one 32-bit random draw.
VVSymbol generatedName() {
    VVSymbol name;
    while (name == VVSymbol()) {
        VVString text;
        text.random();
        name = VVSymbol(text);
    }
    return name;
}

} // namespace

//==============================================================================
// The table

VVDictionaryTable::VVDictionaryTable() : mBases(kRequestedBucketCount) {
    mBases.max_load_factor(1.0f);
}

VVDictionaryBase* VVDictionaryTable::acquire(VVSymbol name) {
    std::scoped_lock lock(mMutex);
    auto found = mBases.find(name.base());
    if (found == mBases.end()) {
        // A new base has no observers yet, so setting its schema under the
        // lock calls nobody.
        auto base = std::make_unique<VVDictionaryBase>();
        (void)base->setSchema(kVVSym_none); // a fresh base takes any schema
        found = mBases.emplace(name.base(), base.release()).first;
    }
    // Counted under the same lock as the search, so a release on another thread cannot delete the
    // base in between.
    ++found->second->mReferenceCount;
    return found->second;
}

// The caller must already own a count on base; otherwise it could be deleted before the lock is
// taken.
void VVDictionaryTable::reference(VVDictionaryBase* base) {
    std::scoped_lock lock(mMutex);
    ++base->mReferenceCount;
}

void VVDictionaryTable::release(VVSymbol name, VVDictionaryBase* base) {
    std::unique_ptr<VVDictionaryBase> freed;
    {
        std::scoped_lock lock(mMutex);
        assert(base->mReferenceCount > 0);
        // Zero is tested before the decrement, so the count cannot wrap where assert is compiled
        // out. With two handles, the first release goes from 2 to 1 and returns; the second
        // reaches 0 and goes on to free the base.
        if (base->mReferenceCount == 0 || --base->mReferenceCount != 0)
            return;
        const auto found = mBases.find(name.base());
        if (found != mBases.end() && found->second == base)
            mBases.erase(found);
        freed.reset(base);
    }
    // Deleted outside the lock: dropping the observers releases objects,
    // whose freeing may run arbitrary code, dictionaries included.
}

// A count of zero marks a base that no table handle owns. It gets no hold, and the caller must
// then not call releaseHeld.
bool VVDictionaryTable::holdIfManaged(VVDictionaryBase* base) {
    std::scoped_lock lock(mMutex);
    if (base->mReferenceCount == 0)
        return false;
    ++base->mReferenceCount;
    return true;
}

// Ends a hold from holdIfManaged. With one handle the hold makes the count 2; if an observer drops
// that handle it falls to 1, and this call takes it to 0 and deletes the base.
void VVDictionaryTable::releaseHeld(VVDictionaryBase* base) {
    std::unique_ptr<VVDictionaryBase> freed;
    {
        std::scoped_lock lock(mMutex);
        if (base->mReferenceCount == 0 || --base->mReferenceCount != 0)
            return;
        // Only reached when every handle went during a notification: rare
        // enough for a scan, and the base does not keep its own name.
        std::erase_if(mBases, [base](const auto& entry) { return entry.second == base; });
        freed.reset(base);
    }
}

// Adds one count per base however often it is stored in elements: a base with one handle goes to 2
// on the first pin and stays at 2 on the next. Releasing every handle then leaves 1, so the base
// survives.
void VVDictionaryTable::pin(VVDictionaryBase* base) {
    std::scoped_lock lock(mMutex);
    if (!base->mPinned) {
        base->mPinned = true;
        ++base->mReferenceCount;
    }
}

// Creates nothing, unlike constructing a VVDictionary with the name. Another thread may change the
// answer as soon as the lock is gone.
bool VVDictionaryTable::contains(VVSymbol name) const {
    std::scoped_lock lock(mMutex);
    return mBases.find(name.base()) != mBases.end();
}

std::size_t VVDictionaryTable::size() const {
    std::scoped_lock lock(mMutex);
    return mBases.size();
}

VVDictionaryTable& VVGetDictionaryTable() {
    // Never destroyed: a host may still hold dictionaries while it unloads us.
    static VVDictionaryTable& sTable = *new VVDictionaryTable;
    return sTable;
}

// Bound during static initialization, so code that may run earlier has to call
// VVGetDictionaryTable() instead, as the handles do.
VVDictionaryTable& gVVDictionaryTable = VVGetDictionaryTable();

// Counts the pin and running notification holds too, so the result can exceed the number of
// handles.
std::uint32_t VVDictionaryBase::getReferenceCount() const noexcept {
    std::scoped_lock lock(VVGetDictionaryTable().mMutex);
    return mReferenceCount;
}

//==============================================================================
// The handle

VVDictionary::VVDictionary() : VVDictionary(VVSymbol()) {}

// Acquires under mName, not name, so that a generated name is the one registered. This needs mName
// to be declared before mBase in the class.
VVDictionary::VVDictionary(VVSymbol name)
    : mName(name == VVSymbol() ? generatedName() : name),
      mBase(VVGetDictionaryTable().acquire(mName)) {}

VVDictionary::VVDictionary(const VVDictionary& other) : mName(other.mName), mBase(other.mBase) {
    if (mBase != nullptr)
        VVGetDictionaryTable().reference(mBase);
}

// The count moves along with the pointer, so the table is not touched. The source keeps its name
// but has no base: its edits and lookups then answer kVVErrGeneric and its size is 0.
VVDictionary::VVDictionary(VVDictionary&& other) noexcept
    : mName(other.mName), mBase(std::exchange(other.mBase, nullptr)) {}

VVDictionary& VVDictionary::operator=(const VVDictionary& other) {
    VVDictionary copy(other);
    *this = std::move(copy);
    return *this;
}

// Swapping hands the old base to other, which releases it only when it is itself destroyed or
// passes it on.
VVDictionary& VVDictionary::operator=(VVDictionary&& other) noexcept {
    if (this != &other) {
        std::swap(mName, other.mName);
        std::swap(mBase, other.mBase);
    }
    return *this;
}

VVDictionary::~VVDictionary() {
    if (mBase != nullptr)
        VVGetDictionaryTable().release(mName, mBase);
}

VVErr VVDictionary::append(VVSymbol key, const VVValue& value) {
    return mBase != nullptr ? mBase->append(key, value) : kVVErrGeneric;
}

VVErr VVDictionary::remove(VVSymbol key) {
    return mBase != nullptr ? mBase->remove(key) : kVVErrGeneric;
}

VVErr VVDictionary::clear() {
    return mBase != nullptr ? mBase->clear() : kVVErrGeneric;
}

VVErr VVDictionary::lookup(VVSymbol key, VVValue& value) const {
    return mBase != nullptr ? mBase->lookup(key, value) : kVVErrGeneric;
}

// Keys come newest first and include the schema entry made by acquire: after appending a and then
// b to a new dictionary, the result is b, a, schema.
VVErr VVDictionary::getKeys(VVValue& keys) const {
    if (mBase == nullptr) {
        keys.clear();
        return kVVErrGeneric;
    }
    return mBase->getKeys(keys);
}

std::size_t VVDictionary::getSize() const noexcept {
    return mBase != nullptr ? mBase->getSize() : 0;
}

bool VVDictionary::isEmpty() const noexcept {
    return mBase == nullptr || mBase->isEmpty();
}

// Stored as an ordinary entry under kVVSym_schema, so observers hear of it like any other append.
VVErr VVDictionary::setSchema(VVSymbol schema) {
    return mBase != nullptr ? mBase->setSchema(schema) : kVVErrGeneric;
}

VVSymbol VVDictionary::getSchema() const {
    return mBase != nullptr ? mBase->getSchema() : VVSymbol();
}

VVErr VVDictionary::setValue(const VVValue& value) {
    return mBase != nullptr ? mBase->setValue(value) : kVVErrGeneric;
}

VVErr VVDictionary::getValue(VVValue& value) const {
    return mBase != nullptr ? mBase->getValue(value) : kVVErrGeneric;
}

VVErr VVDictionary::sendNotification(VVSymbol message, const VVValue& value) {
    return mBase != nullptr ? mBase->sendNotification(message, value) : kVVErrGeneric;
}

VVErr VVDictionary::registerObserverForNotifications(const VVObjectBase& observer) {
    return mBase != nullptr ? mBase->registerObserverForNotifications(observer) : kVVErrGeneric;
}

VVErr VVDictionary::unregisterObserverForNotifications(const VVObjectBase& observer) {
    return mBase != nullptr ? mBase->unregisterObserverForNotifications(observer) : kVVErrGeneric;
}

VVErr VVDictionary::registerObserverForNotifications(const VVObject& observer) {
    if (observer.instance() == nullptr)
        return kVVErrGeneric;
    return registerObserverForNotifications(*observer.instance());
}

VVErr VVDictionary::unregisterObserverForNotifications(const VVObject& observer) {
    if (observer.instance() == nullptr)
        return kVVErrGeneric;
    return unregisterObserverForNotifications(*observer.instance());
}

//==============================================================================
// Dictionaries in elements and values (declared with VVElement and VVValue)

VVElement& VVElement::operator=(const VVDictionary& dictionary) {
    // Pinned before the name is stored, so that the name always resolves to
    // the content it was stored with.
    if (VVDictionaryBase* base = dictionary.base())
        VVGetDictionaryTable().pin(base);
    setDictionaryName(dictionary.name().base());
    return *this;
}

// The name is looked up again on each conversion. An element without one yields a new dictionary
// under a generated name, not a handle without a base.
VVElement::operator VVDictionary() const {
    if (VVSymbolBase* name = dictionaryName())
        return VVDictionary(VVSymbol(name));
    return VVDictionary();
}

VVValue::VVValue(const VVDictionary& dictionary) {
    append(dictionary);
}

void VVValue::append(const VVDictionary& dictionary) {
    appendElement(VVElement(dictionary));
}
