#include "VVObjectBase.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <new>
#include <typeinfo>

#include "VVAttribute.h"
#include "VVClass.h"
#include "VVEnvironment.h"
#include "VVList.h"
#include "VVMessage.h"
#include "VVObject.h"
#include "VVObjectBaseTables.h"
#include "VVValue.h"

namespace {

std::uintptr_t keyOf(const VVSymbol& name) noexcept {
    return reinterpret_cast<std::uintptr_t>(name.base());
}

VVSymbol nameOf(std::uintptr_t key) noexcept {
    return VVSymbol(reinterpret_cast<VVSymbolBase*>(key));
}

/// An empty value shared by the calls that send no input. Never destroyed:
/// objects may still send messages while the library's statics go away.
const VVValue& emptyValue() {
    static const VVValue& sEmpty = *new VVValue;
    return sEmpty;
}

/// The call form that flags select: bit 1 first, then bit 4, else (input, output).
VVMessageFlags formOf(VVMessageFlags flags) noexcept {
    if (flags & kVVMessagePassNone)
        return kVVMessagePassNone;
    if (flags & kVVMessagePassNameAndValue)
        return kVVMessagePassNameAndValue;
    return kVVMessageDefaultFlags;
}

using LogFunction = void (*)(const char* format, ...);

/// Formats into 4000 bytes, prefixes the class name and passes the line on as
/// text (a percent sign in it stays a percent sign).
void writeLog(const VVObjectBase& object, LogFunction log, const char* format, va_list arguments) {
    char text[4000];
    std::vsnprintf(text, sizeof text, format, arguments);
    const char* name = object.getClass() ? object.getName().c_str() : "<class name not available>";
    char line[4096];
    std::snprintf(line, sizeof line, "%s : %s", name, text);
    log("%s", line);
}

} // namespace

//==============================================================================
VVObjectBase::VVObjectBase(const VVValue&) : mTable(VVRecordTable::empty()) {
    showTables();
}

VVObjectBase::VVObjectBase(const VVObjectBase& other, CopyRecordsTag) {
    // Published tables are shared as they are; tables of other's own are
    // copied (their records then shared until one side changes one).
    const VVRecordTable& source = *other.mTable;
    mTable = source.isPublished() ? other.mTable : VVRecordTable::privateCopyOf(source, nullptr);
    showTables();
}

VVObjectBase::~VVObjectBase() {
    // Anything that still reaches the tables finds them empty.
    mTable = VVRecordTable::empty();
    showTables();
    // Releasing the observers' handles may free them; they never reach back
    // into this object's tables, which are already gone.
    const std::unique_ptr<VVList> observers(mObservers.exchange(nullptr));
    if (observers)
        (void)observers->clear(); // clearing a list cannot fail
}

VVSymbol VVObjectBase::getName() const {
    return mClass ? mClass->getName() : VVSymbol();
}

//==============================================================================
// The tables.

void VVObjectBase::showTables() noexcept {
    mMessages.store(mTable->messages.get(), std::memory_order_release);
    mAttributes.store(mTable->attributes.get(), std::memory_order_release);
    mOverlay.store(mTable->overlay.empty() ? nullptr : &mTable->overlay,
                   std::memory_order_release);
}

void VVObjectBase::flushOverlay() {
    VVRecordOverlay& overlay = mTable->overlay;
    if (overlay.empty())
        return;
    // The records go into a map of our own, shown before the overlay empties,
    // so a reader finds them in one or the other all along.
    VVAttributeMap& map = VVRecordTable::ownMap(mTable->attributes);
    for (std::size_t i = 0; i < overlay.count.load(std::memory_order_relaxed); ++i)
        map.insert_or_assign(overlay.slots[i].key, overlay.slots[i].record);
    showTables();
    overlay.clear();
    showTables();
}

VVRecordTable& VVObjectBase::ownRecords() {
    if (!mTable->isPublished())
        return *mTable;
    // The copy keeps the published tables alive: a call that read them just
    // before the switch may still be using them.
    mTable = VVRecordTable::privateCopyOf(*mTable, mTable);
    return *mTable; // the same maps so far: nothing for the readers to see
}

bool VVRecordTable::followPublished(VVObjectBase& object, const VVRecordStep& step) noexcept {
    if (!object.mTable->isPublished())
        return false;
    std::shared_ptr<VVRecordTable> next = followFirst(*object.mTable, step);
    if (!next)
        return false;
    object.mTable = std::move(next);
    object.showTables();
    return true;
}

VVErr VVObjectBase::changeRecords(const VVRecordStep& step) {
    if (!mTable->isPublished()) {
        try {
            flushOverlay(); // the step then applies to the map alone
        } catch (const std::bad_alloc&) {
            return kVVErrAllocFailed;
        }
        const VVErr err = mTable->apply(step);
        showTables();
        return err;
    }
    try {
        std::shared_ptr<VVRecordTable> next = VVRecordTable::follow(mTable, step);
        if (!next && VVRecordTable::diverges(mTable, step)) {
            const VVErr err = ownRecords().apply(step); // from here on, tables of our own
            showTables();
            return err;
        }
        if (!next) {
            std::shared_ptr<VVRecordTable> made = VVRecordTable::copyOf(*mTable, mTable);
            const VVErr err = made->apply(step);
            if (err != kVVErrNone)
                return err; // nothing registered: the tables stay as they were
            next = VVRecordTable::publish(mTable, step, std::move(made));
        }
        mTable = std::move(next);
        showTables();
    } catch (const std::bad_alloc&) {
        return kVVErrAllocFailed;
    }
    return kVVErrNone;
}

//==============================================================================
// Messages.

VVErr VVObjectBase::registerMessage(VVSymbol name, VVMessageMethod method) {
    return registerMessage(name, method, method.form);
}

VVErr VVObjectBase::registerMessage(VVSymbol name, VVMessageMethod method, VVMessageFlags flags) {
    VVRecordStep step;
    step.registrant = &typeid(*this);
    step.kind = VVRecordStep::Kind::message;
    step.name = name;
    step.method = method;
    step.messageFlags = flags;
    const bool logging = vvEnvironment && vvEnvironment->isDebugMessaging();
    // Another instance of this class took the same step from these tables:
    // its checks passed for this very type, and the name was new.
    if (!logging && VVRecordTable::followPublished(*this, step))
        return kVVErrNone;
    if (!method.invoke || !method.accepts || !method.accepts(*this))
        return kVVErrInvalidType;
    if (formOf(flags) != method.form)
        return kVVErrInvalidType;
    const VVMessageMap& table = messages();
    if (logging)
        // Log calls always answer kVVErrNone.
        (void)logMessage(
            "Registering Message '%s' with flags = %ld, message count for this object is "
            "now %ld\n",
            name.c_str(), static_cast<long>(flags), static_cast<long>(table.size()));
    if (table.lookup(keyOf(name)))
        return kVVErrNone; // the first registration stays in force
    return changeRecords(step);
}

VVErr VVObjectBase::findMessage(VVSymbol name, VVMessage** message) const {
    if (!messages().lookup(keyOf(name)))
        return kVVErrAttributeNotFound;
    if (message) {
        // Handed out to be read, changed or observed: it must be ours alone.
        auto* self = const_cast<VVObjectBase*>(this);
        try {
            auto& messages = VVRecordTable::ownMap(self->ownRecords().messages);
            *message = &VVRecordTable::own(messages.find(keyOf(name))->second);
        } catch (const std::bad_alloc&) {
            self->showTables();
            return kVVErrAllocFailed;
        }
        self->showTables();
    }
    return kVVErrNone;
}

VVErr VVObjectBase::removeMessage(VVSymbol name) {
    if (!messages().lookup(keyOf(name)))
        return kVVErrAttributeNotFound;
    VVRecordStep step;
    step.registrant = &typeid(*this);
    step.kind = VVRecordStep::Kind::removeMessage;
    step.name = name;
    return changeRecords(step);
}

VVErr VVObjectBase::sendMessage(VVSymbol name, const VVValue& input, VVValue& output) {
    const VVMessage* message = messages().lookup(keyOf(name));
    if (!message)
        return kVVErrMessageNotFound;
    return message->call(*this, name, input, output);
}

VVErr VVObjectBase::sendMessage(VVSymbol name) {
    const VVMessage* found = messages().lookup(keyOf(name));
    if (!found)
        return kVVErrMessageNotFound;
    const VVMessage& message = *found;
    if (message.getMethod().form == kVVMessagePassNone) {
        // The method takes nothing: no output needs to be made.
        return message.call(*this, name, emptyValue(), const_cast<VVValue&>(emptyValue()));
    }
    VVValue output;
    return message.call(*this, name, emptyValue(), output);
}

VVErr VVObjectBase::getMessageNames(VVValue& names) const {
    names.clear();
    for (const auto& [key, message] : messages())
        if (!message->isHidden())
            names.append(nameOf(key));
    return kVVErrNone;
}

//==============================================================================
// Attributes.

VVAttribute* VVObjectBase::lookupAttribute(VVSymbol name) const noexcept {
    const std::uintptr_t key = keyOf(name);
    if (const VVRecordOverlay* overlay = mOverlay.load(std::memory_order_acquire))
        if (VVAttribute* record = overlay->lookup(key))
            return record;
    return attributes().lookup(key);
}

namespace {

template <class Accessor> bool acceptable(const Accessor& accessor, const VVObjectBase& object) {
    return accessor.invoke && (!accessor.accepts || accessor.accepts(object));
}

/// The step that registers an attribute on object.
VVRecordStep attributeStep(const VVObjectBase& object, VVSymbol name, VVDataType type,
                           void* memberAddress, const VVAttributeGetter& getter,
                           const VVAttributeSetter& setter, VVAttributeFlags getterFlags,
                           VVAttributeFlags setterFlags) {
    VVRecordStep step;
    step.registrant = &typeid(object);
    step.kind = VVRecordStep::Kind::attribute;
    step.name = name;
    step.type = type;
    step.hasMember = memberAddress != nullptr;
    // Kept as the distance from this object, so that the instances of a
    // class, whose members lie at the same distance, share the record.
    if (memberAddress)
        step.memberOffset = reinterpret_cast<std::uintptr_t>(memberAddress) -
                            reinterpret_cast<std::uintptr_t>(&object);
    step.getter = getter;
    step.setter = setter;
    step.getterFlags = getterFlags;
    step.setterFlags = setterFlags;
    return step;
}

} // namespace

VVErr VVObjectBase::addAttributeStep(VVSymbol name, VVDataType type, void* memberAddress,
                                     VVAttributeGetter getter, VVAttributeSetter setter,
                                     VVAttributeFlags getterFlags, VVAttributeFlags setterFlags) {
    const VVRecordStep step = attributeStep(*this, name, type, memberAddress, getter, setter,
                                            getterFlags, setterFlags);
    if (VVRecordTable::followPublished(*this, step))
        return kVVErrNone; // the name was new for the object that took it
    if (lookupAttribute(name))
        return kVVErrNone; // the first registration stays in force
    return changeRecords(step);
}

VVErr VVObjectBase::addOwnAttribute(VVSymbol name, std::shared_ptr<VVAttribute> record) {
    try {
        // emplace keeps a first record.
        VVRecordTable& table = ownRecords();
        flushOverlay();
        VVRecordTable::ownMap(table.attributes).emplace(keyOf(name), std::move(record));
    } catch (const std::bad_alloc&) {
        showTables();
        return kVVErrAllocFailed;
    }
    showTables();
    return kVVErrNone;
}

// An accessor left empty (no trampoline) stands for the default accessor.
// When another instance of this class took the same step from the same
// tables, its accessors were accepted for this very type and the name was
// new: the step is followed without checking again.

VVErr VVObjectBase::registerAttribute(VVSymbol name, VVDataType type, void* memberAddress) {
    return addAttributeStep(name, type, memberAddress, VVAttributeGetter(), VVAttributeSetter(),
                            kVVAttributePassAttribute, kVVAttributePassAttribute);
}

VVErr VVObjectBase::registerAttribute(VVSymbol name, VVDataType type, void* memberAddress,
                                      VVAttributeGetter getter) {
    if (VVRecordTable::followPublished(*this,
                                       attributeStep(*this, name, type, memberAddress, getter,
                                                     VVAttributeSetter(), getter.form,
                                                     kVVAttributePassAttribute)))
        return kVVErrNone;
    if (!acceptable(getter, *this))
        return kVVErrInvalidType;
    return addAttributeStep(name, type, memberAddress, getter, VVAttributeSetter(), getter.form,
                            kVVAttributePassAttribute);
}

VVErr VVObjectBase::registerAttribute(VVSymbol name, VVDataType type, void* memberAddress,
                                      VVAttributeSetter setter) {
    if (VVRecordTable::followPublished(*this,
                                       attributeStep(*this, name, type, memberAddress,
                                                     VVAttributeGetter(), setter,
                                                     kVVAttributePassAttribute, setter.form)))
        return kVVErrNone;
    if (!acceptable(setter, *this))
        return kVVErrInvalidType;
    return addAttributeStep(name, type, memberAddress, VVAttributeGetter(), setter,
                            kVVAttributePassAttribute, setter.form);
}

VVErr VVObjectBase::registerAttribute(VVSymbol name, VVDataType type, void* memberAddress,
                                      VVAttributeGetter getter, VVAttributeSetter setter) {
    if (VVRecordTable::followPublished(*this, attributeStep(*this, name, type, memberAddress,
                                                            getter, setter, getter.form,
                                                            setter.form)))
        return kVVErrNone;
    if (!acceptable(getter, *this) || !acceptable(setter, *this))
        return kVVErrInvalidType;
    return addAttributeStep(name, type, memberAddress, getter, setter, getter.form, setter.form);
}

VVErr VVObjectBase::registerAttribute(VVSymbol name, VVObjectBase* getterObject,
                                      VVObjectBase* setterObject) {
    if (lookupAttribute(name))
        return kVVErrNone;
    try {
        return addOwnAttribute(name,
                               std::make_shared<VVAttribute>(name, getterObject, setterObject));
    } catch (const std::bad_alloc&) {
        return kVVErrAllocFailed;
    }
}

VVErr VVObjectBase::extendAttribute(VVSymbol name, VVObjectBase* other, VVSymbol otherName) {
    VVAttribute* source = other ? other->lookupAttribute(otherName) : nullptr;
    if (!source)
        return kVVErrAttributeNotFound;
    if (lookupAttribute(name))
        return kVVErrNone;
    try {
        return addOwnAttribute(name, std::make_shared<VVAttribute>(*source, other));
    } catch (const std::bad_alloc&) {
        return kVVErrAllocFailed;
    }
}

VVErr VVObjectBase::registerAttributeProperty(VVSymbol attributeName, VVSymbol propertyName,
                                              const VVValue& initial, VVAttributeGetter getter,
                                              VVAttributeSetter setter) {
    VVRecordStep step;
    step.registrant = &typeid(*this);
    step.kind = VVRecordStep::Kind::attributeProperty;
    step.name = attributeName;
    step.property = propertyName;
    step.initial = initial;
    step.getter = getter;
    step.setter = setter;
    if (VVRecordTable::followPublished(*this, step))
        return kVVErrNone; // the record was there for the object that took it
    if (!lookupAttribute(attributeName))
        return kVVErrValueNotFound;
    return changeRecords(step);
}

VVErr VVObjectBase::registerMessageProperty(VVSymbol messageName, VVSymbol propertyName,
                                            const VVValue& initial, VVAttributeGetter getter,
                                            VVAttributeSetter setter) {
    VVRecordStep step;
    step.registrant = &typeid(*this);
    step.kind = VVRecordStep::Kind::messageProperty;
    step.name = messageName;
    step.property = propertyName;
    step.initial = initial;
    step.getter = getter;
    step.setter = setter;
    if (VVRecordTable::followPublished(*this, step))
        return kVVErrNone; // the record was there for the object that took it
    if (!messages().lookup(keyOf(messageName)))
        return kVVErrValueNotFound;
    return changeRecords(step);
}

namespace {

// The predefined symbols are a fixed set that lacks these two property names,
// so they are interned here, once, on first use.
const VVSymbol& hiddenName() {
    static const VVSymbol sName("hidden");
    return sName;
}

const VVSymbol& readOnlyName() {
    static const VVSymbol sName("readOnly");
    return sName;
}

} // namespace

void VVObjectBase::checkSetUp(VVErr err) const {
    if (err == kVVErrNone)
        return;
    // The class record is not set while a constructor runs; the dynamic type
    // is then the class whose constructor registers.
    int status = 0;
    const char* mangled = typeid(*this).name();
    std::unique_ptr<char, void (*)(void*)> readable(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    VVLogError("%s : a set-up step failed (error %d)\n",
               status == 0 && readable ? readable.get() : mangled, static_cast<int>(err));
}

VVErr VVObjectBase::hideAttribute(VVSymbol name) {
    return registerAttributeProperty(name, hiddenName(), VVValue(std::int32_t{1}),
                                     &VVAttribute::getHidden, &VVAttribute::setHidden);
}

VVErr VVObjectBase::makeAttributeReadOnly(VVSymbol name) {
    return registerAttributeProperty(name, readOnlyName(), VVValue(std::int32_t{1}),
                                     &VVAttribute::getReadOnly, &VVAttribute::setReadOnly);
}

VVErr VVObjectBase::setAttributeType(VVSymbol name, VVDataType type) {
    const VVAttribute* record = lookupAttribute(name);
    if (!record)
        return kVVErrAttributeNotFound;
    if (record->getType() == type)
        return kVVErrNone;
    VVRecordStep step;
    step.registrant = &typeid(*this);
    step.kind = VVRecordStep::Kind::attributeType;
    step.name = name;
    step.type = type;
    return changeRecords(step);
}

VVErr VVObjectBase::hideMessage(VVSymbol name) {
    return registerMessageProperty(name, hiddenName(), VVValue(std::int32_t{1}),
                                   &VVMessage::gethidden, &VVMessage::sethidden);
}

namespace {

/// The record under key in table, made the table's own.
VVAttribute& ownAttribute(VVRecordTable& table, std::uintptr_t key) {
    return VVRecordTable::own(VVRecordTable::ownMap(table.attributes).find(key)->second);
}

} // namespace

VVErr VVObjectBase::findAttribute(VVSymbol name, VVAttribute** attribute) const {
    if (!lookupAttribute(name))
        return kVVErrAttributeNotFound;
    if (attribute) {
        // Handed out to be read, changed or observed: it must be ours alone.
        auto* self = const_cast<VVObjectBase*>(this);
        try {
            VVRecordTable& table = self->ownRecords();
            VVAttribute* record = table.ownOverlaid(keyOf(name));
            if (!record) { // the overlay is full: the map becomes ours
                self->flushOverlay();
                record = &ownAttribute(table, keyOf(name));
            }
            record->mOwner = this;
            *attribute = record;
        } catch (const std::bad_alloc&) {
            self->showTables();
            return kVVErrAllocFailed;
        }
        self->showTables();
    }
    return kVVErrNone;
}

VVErr VVObjectBase::removeAttribute(VVSymbol name) {
    if (!lookupAttribute(name))
        return kVVErrAttributeNotFound;
    VVRecordStep step;
    step.registrant = &typeid(*this);
    step.kind = VVRecordStep::Kind::removeAttribute;
    step.name = name;
    return changeRecords(step);
}

VVErr VVObjectBase::getAttributeValue(VVSymbol name, VVValue& value) {
    VVAttribute* record = lookupAttribute(name);
    if (!record)
        return kVVErrAttributeNotFound;
    return record->get(*this, value);
}

VVErr VVObjectBase::getAttributeValue(VVSymbol name, bool& flag) {
    VVValue value;
    const VVErr err = getAttributeValue(name, value);
    flag = !value.empty() && static_cast<bool>(value[0]);
    return err;
}

VVErr VVObjectBase::setAttributeValue(VVSymbol name, VVValue& value) {
    VVAttribute* record = lookupAttribute(name);
    if (!record)
        return kVVErrAttributeNotFound;
    return record->set(*this, value);
}

VVErr VVObjectBase::setAttributeValue(VVSymbol name, const VVValue& value) {
    VVValue copy(value);
    return setAttributeValue(name, copy);
}

VVErr VVObjectBase::setAttributeValue(VVSymbol name, const char* text) {
    VVValue value{VVSymbol(text)};
    return setAttributeValue(name, value);
}

VVErr VVObjectBase::setAttributeValue(VVSymbol name, int number) {
    VVValue value(static_cast<std::int32_t>(number));
    return setAttributeValue(name, value);
}

VVSymbol VVObjectBase::getAttributeType(VVSymbol name) const {
    const VVAttribute* record = lookupAttribute(name);
    if (!record || record->getType() >= kVVDataTypeCount)
        return VVSymbol();
    const VVSymbol* typeName = vvDataTypeInfo[record->getType()]->name;
    return typeName ? *typeName : VVSymbol();
}

VVErr VVObjectBase::getAttributeGetterFlags(VVSymbol name, VVAttributeFlags& flags) const {
    const VVAttribute* record = lookupAttribute(name);
    if (!record)
        return kVVErrAttributeNotFound;
    flags = record->getGetterFlags();
    return kVVErrNone;
}

VVErr VVObjectBase::getAttributeSetterFlags(VVSymbol name, VVAttributeFlags& flags) const {
    const VVAttribute* record = lookupAttribute(name);
    if (!record)
        return kVVErrAttributeNotFound;
    flags = record->getSetterFlags();
    return kVVErrNone;
}

VVErr VVObjectBase::setAttributeGetterFlags(VVSymbol name, VVAttributeFlags flags) {
    VVAttribute* record = nullptr;
    const VVErr err = findAttribute(name, &record);
    if (err == kVVErrNone)
        record->setGetterFlags(flags);
    return err;
}

VVErr VVObjectBase::setAttributeSetterFlags(VVSymbol name, VVAttributeFlags flags) {
    VVAttribute* record = nullptr;
    const VVErr err = findAttribute(name, &record);
    if (err == kVVErrNone)
        record->setSetterFlags(flags);
    return err;
}

VVErr VVObjectBase::getAttributeNames(VVValue& names) const {
    names.clear();
    // The table's key: a forwarding record keeps its source's name.
    const VVRecordOverlay* overlay = mOverlay.load(std::memory_order_acquire);
    for (const auto& [key, attribute] : attributes()) {
        const VVAttribute* record = overlay ? overlay->lookup(key) : nullptr;
        if (!(record ? record : attribute.get())->isHidden())
            names.append(nameOf(key));
    }
    return kVVErrNone;
}

//==============================================================================
// Observers.

VVList& VVObjectBase::observerList() {
    if (VVList* observers = existingObservers())
        return *observers;
    // Two threads may both make one: the first to store it wins.
    auto made = std::make_unique<VVList>();
    VVList* expected = nullptr;
    if (mObservers.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
        return *made.release();
    return *expected;
}

VVErr VVObjectBase::registerObserverForNotifications(const VVObject& observer) {
    return observerList().appendUnique(VVValue(observer));
}

VVErr VVObjectBase::unregisterObserverForNotifications(const VVObject& observer) {
    VVList* observers = existingObservers();
    if (!observers)
        return kVVErrValueNotFound; // nothing ever registered
    const VVValue item(observer);
    VVValue found;
    const VVErr err = observers->findEquals(item, found);
    if (err != kVVErrNone)
        return err;
    return observers->remove(item);
}

VVErr VVObjectBase::sendNotification(VVSymbol name, VVValue& value) {
    mNotifyState.fetch_add(1, std::memory_order_acq_rel);
    VVList* observers = existingObservers();
    const VVErr err = observers ? observers->iterateObjectsSendingMessage(name, value) : kVVErrNone;
    // The last call to end deletes the object when a final release arrived
    // meanwhile (see VVEnvironment::release). Nothing here touches the object
    // after the decrement unless this call is the one that deletes it.
    if (mNotifyState.fetch_sub(1, std::memory_order_acq_rel) == (kDeletePending | 1))
        VVEnvironment::destroy(this);
    return err;
}

VVErr VVObjectBase::sendNotification(VVSymbol name, const VVValue& value) {
    VVValue copy(value);
    return sendNotification(name, copy);
}

//==============================================================================
// Logs.

VVErr VVObjectBase::logMessage(const char* format, ...) const {
    va_list arguments;
    va_start(arguments, format);
    writeLog(*this, VVLogMessage, format, arguments);
    va_end(arguments);
    return kVVErrNone;
}

VVErr VVObjectBase::logWarning(const char* format, ...) const {
    va_list arguments;
    va_start(arguments, format);
    writeLog(*this, VVLogWarning, format, arguments);
    va_end(arguments);
    return kVVErrNone;
}

VVErr VVObjectBase::logError(const char* format, ...) const {
    va_list arguments;
    va_start(arguments, format);
    writeLog(*this, VVLogError, format, arguments);
    va_end(arguments);
    return kVVErrNone;
}

VVErr VVObjectBase::logDebug(const char* format, ...) const {
    if (!vvEnvironment || !vvEnvironment->isDebugBasic())
        return kVVErrNone;
    va_list arguments;
    va_start(arguments, format);
    writeLog(*this, VVLogDebug, format, arguments);
    va_end(arguments);
    return kVVErrNone;
}
