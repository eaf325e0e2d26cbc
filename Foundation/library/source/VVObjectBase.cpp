/*
 * Gives an object its run-time tables of messages and attributes, reached by symbol, plus a list
 * of observers it can notify. Registration checks a method or accessor against the object, then
 * files a heap record that the table owns; sends, gets and sets look that record up and let it
 * make the call with this object as target. Attribute and message records are themselves objects
 * with such tables, which is how properties are attached to them. A name must be registered before
 * it is used, and registering it again succeeds without replacing the first record. Failures,
 * including exhausted memory during registration, come back as VVErr codes.
 */
#include "VVObjectBase.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "VVAttribute.h"
#include "VVClass.h"
#include "VVEnvironment.h"
#include "VVList.h"
#include "VVMessage.h"
#include "VVObject.h"
#include "VVValue.h"

namespace {

// The hint VVHash gives its map, so the tables list their keys in the same
// order a VVHash of the same keys would.
constexpr std::size_t kTableBuckets = 10;

// The key is the address of the symbol's base, not its text, so a lookup compares no characters
// and two symbols match only when they share the same base.
std::uintptr_t keyOf(const VVSymbol& name) noexcept {
    return reinterpret_cast<std::uintptr_t>(name.base());
}

// Inverse of keyOf, valid only for keys that keyOf produced, since the integer is turned straight
// back into a pointer.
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
    // The order of the tests decides mixed flags: with both bits set the answer is
    // kVVMessagePassNone. Other bits are ignored, so they can travel in the same flags without
    // changing the form.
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
    // vsnprintf cuts the text at 3999 characters plus the terminator, so an overlong message is
    // shortened rather than written past the buffer.
    char text[4000];
    std::vsnprintf(text, sizeof text, format, arguments);
    // An object without a class has no name to print, hence the placeholder.
    const char* name = object.getClass() ? object.getName().c_str() : "<class name not available>";
    // Room for the prefix: 4095 usable characters less 3999 of text and 3 for the separator leave
    // 93 for the class name before the end of the text is cut.
    char line[4096];
    std::snprintf(line, sizeof line, "%s : %s", name, text);
    log("%s", line);
}

} // namespace

//==============================================================================
VVObjectBase::VVObjectBase(const VVValue&)
    : mMessages(kTableBuckets), mAttributes(kTableBuckets), mObservers(std::make_unique<VVList>()) {
}

VVObjectBase::~VVObjectBase() {
    mMessages.clear();
    mAttributes.clear();
    // Releasing the observers' handles may free them; they never reach back
    // into this object's tables, which are already empty.
    mObservers->clear();
}

VVSymbol VVObjectBase::getName() const {
    return mClass ? mClass->getName() : VVSymbol();
}

//==============================================================================
// Messages.

VVErr VVObjectBase::registerMessage(VVSymbol name, VVMessageMethod method) {
    // Uses the method's own form as the flags, so no further bits are set and the form comparison
    // in the full overload is made against the same value.
    return registerMessage(name, method, method.form);
}

VVErr VVObjectBase::registerMessage(VVSymbol name, VVMessageMethod method, VVMessageFlags flags) {
    // Both function pointers are required here, whereas attribute accessors may leave accepts out.
    // The null tests must come first because accepts is called in the same condition.
    if (!method.invoke || !method.accepts || !method.accepts(*this))
        return kVVErrInvalidType;
    // The flags may carry extra bits, but the form they select has to be the one the method was
    // built for; otherwise the record would describe a call the method does not take.
    if (formOf(flags) != method.form)
        return kVVErrInvalidType;
    if (vvEnvironment && vvEnvironment->isDebugMessaging())
        logMessage("Registering Message '%s' with flags = %ld, message count for this object is "
                   "now %ld\n",
                   name.c_str(), static_cast<long>(flags), static_cast<long>(mMessages.size()));
    const std::uintptr_t key = keyOf(name);
    if (mMessages.contains(key))
        return kVVErrNone; // the first registration stays in force
    try {
        // Either the record or the table node may fail to allocate; in both cases the table is
        // left as it was and the caller gets an error code instead of an exception.
        mMessages.emplace(key, std::make_unique<VVMessage>(name, flags, method));
    } catch (const std::bad_alloc&) {
        return kVVErrAllocFailed;
    }
    return kVVErrNone;
}

// Pass a null message pointer to test only whether the name exists. The pointer handed out is
// borrowed: the table keeps ownership, and it dangles once the message is removed or this object
// is destroyed. On a miss the caller's pointer is left untouched.
VVErr VVObjectBase::findMessage(VVSymbol name, VVMessage** message) const {
    const auto found = mMessages.find(keyOf(name));
    if (found == mMessages.end())
        return kVVErrAttributeNotFound;
    if (message)
        *message = found->second.get();
    return kVVErrNone;
}

// Erasing destroys the record along with any properties registered on it, and frees the name so
// that a different method can be registered under it.
VVErr VVObjectBase::removeMessage(VVSymbol name) {
    const auto found = mMessages.find(keyOf(name));
    if (found == mMessages.end())
        return kVVErrAttributeNotFound;
    mMessages.erase(found);
    return kVVErrNone;
}

VVErr VVObjectBase::sendMessage(VVSymbol name, const VVValue& input, VVValue& output) {
    const auto found = mMessages.find(keyOf(name));
    if (found == mMessages.end())
        return kVVErrMessageNotFound;
    return found->second->call(*this, name, input, output);
}

VVErr VVObjectBase::sendMessage(VVSymbol name) {
    const auto found = mMessages.find(keyOf(name));
    if (found == mMessages.end())
        return kVVErrMessageNotFound;
    const VVMessage& message = *found->second;
    // The shared empty value stands in for the output as well. The cast is well defined because
    // that value was created non-const, but it relies on a method of this form writing nothing: a
    // write would show up in every later call that uses the shared value.
    if (message.getMethod().form == kVVMessagePassNone) {
        // The method takes nothing: no output needs to be made.
        return message.call(*this, name, emptyValue(), const_cast<VVValue&>(emptyValue()));
    }
    // The other forms need a real output to write to; it is local to this call and dropped on
    // return.
    VVValue output;
    return message.call(*this, name, emptyValue(), output);
}

// Replaces whatever names held. Hidden messages are left out of the list but can still be found
// and sent by name.
VVErr VVObjectBase::getMessageNames(VVValue& names) const {
    names.clear();
    for (const auto& [key, message] : mMessages)
        if (!message->isHidden())
            names.append(nameOf(key));
    return kVVErrNone;
}

//==============================================================================
// Attributes.

VVAttribute* VVObjectBase::lookupAttribute(VVSymbol name) const noexcept {
    // Answers null on a miss, which lets the registration methods use it as their duplicate test.
    // The record is mutable even though the method is const, because constness does not pass
    // through the owning pointer.
    const auto found = mAttributes.find(keyOf(name));
    return found == mAttributes.end() ? nullptr : found->second.get();
}

// Takes ownership of the record in every case: if the name is already present or the node cannot
// be allocated, the new record is destroyed on return.
VVErr VVObjectBase::addAttribute(VVSymbol name, std::unique_ptr<VVAttribute> record) {
    try {
        mAttributes.emplace(keyOf(name), std::move(record)); // keeps a first record
    } catch (const std::bad_alloc&) {
        return kVVErrAllocFailed;
    }
    return kVVErrNone;
}

namespace {

// An accessor needs a function to invoke, but its object test is optional; without one it is
// accepted for any object.
template <class Accessor> bool acceptable(const Accessor& accessor, const VVObjectBase& object) {
    return accessor.invoke && (!accessor.accepts || accessor.accepts(object));
}

} // namespace

VVErr VVObjectBase::registerAttribute(VVSymbol name, VVDataType type, void* memberAddress) {
    // Checked before allocating, so a repeated registration costs only a lookup.
    if (lookupAttribute(name))
        return kVVErrNone;
    try {
        auto record = std::make_unique<VVAttribute>(name, type, memberAddress);
        // With no accessors supplied there is no form to copy, so both directions get
        // kVVAttributePassAttribute.
        record->setGetterFlags(kVVAttributePassAttribute);
        record->setSetterFlags(kVVAttributePassAttribute);
        return addAttribute(name, std::move(record));
    } catch (const std::bad_alloc&) {
        return kVVErrAllocFailed;
    }
}

VVErr VVObjectBase::registerAttribute(VVSymbol name, VVDataType type, void* memberAddress,
                                      VVAttributeGetter getter) {
    // Tested ahead of the duplicate check, so an unacceptable getter is reported as
    // kVVErrInvalidType even when the name is already registered.
    if (!acceptable(getter, *this))
        return kVVErrInvalidType;
    if (lookupAttribute(name))
        return kVVErrNone;
    try {
        auto record = std::make_unique<VVAttribute>(name, type, memberAddress, getter);
        // The getter's form becomes the getter flags, while the setter side, which has no custom
        // accessor, keeps kVVAttributePassAttribute.
        record->setGetterFlags(getter.form);
        record->setSetterFlags(kVVAttributePassAttribute);
        return addAttribute(name, std::move(record));
    } catch (const std::bad_alloc&) {
        return kVVErrAllocFailed;
    }
}

VVErr VVObjectBase::registerAttribute(VVSymbol name, VVDataType type, void* memberAddress,
                                      VVAttributeSetter setter) {
    if (!acceptable(setter, *this))
        return kVVErrInvalidType;
    if (lookupAttribute(name))
        return kVVErrNone;
    try {
        auto record = std::make_unique<VVAttribute>(name, type, memberAddress, setter);
        // Mirror image of the getter overload: only the setter side takes its flags from the
        // supplied accessor.
        record->setGetterFlags(kVVAttributePassAttribute);
        record->setSetterFlags(setter.form);
        return addAttribute(name, std::move(record));
    } catch (const std::bad_alloc&) {
        return kVVErrAllocFailed;
    }
}

VVErr VVObjectBase::registerAttribute(VVSymbol name, VVDataType type, void* memberAddress,
                                      VVAttributeGetter getter, VVAttributeSetter setter) {
    // Both accessors must pass; a default accessor without an invoke function is refused, so an
    // attribute with just one custom accessor goes through the overload for that side.
    if (!acceptable(getter, *this) || !acceptable(setter, *this))
        return kVVErrInvalidType;
    if (lookupAttribute(name))
        return kVVErrNone;
    try {
        auto record = std::make_unique<VVAttribute>(name, type, memberAddress, getter, setter);
        record->setGetterFlags(getter.form);
        record->setSetterFlags(setter.form);
        return addAttribute(name, std::move(record));
    } catch (const std::bad_alloc&) {
        return kVVErrAllocFailed;
    }
}

VVErr VVObjectBase::registerAttribute(VVSymbol name, VVObjectBase* getterObject,
                                      VVObjectBase* setterObject) {
    // No accessor is checked here, because this record is built from two objects rather than from
    // functions.
    if (lookupAttribute(name))
        return kVVErrNone;
    try {
        return addAttribute(name, std::make_unique<VVAttribute>(name, getterObject, setterObject));
    } catch (const std::bad_alloc&) {
        return kVVErrAllocFailed;
    }
}

// The source is looked up in the other object under otherName, but the new record is filed here
// under name, so the two names may differ. A null other object is treated like a missing source.
VVErr VVObjectBase::extendAttribute(VVSymbol name, VVObjectBase* other, VVSymbol otherName) {
    VVAttribute* source = other ? other->lookupAttribute(otherName) : nullptr;
    if (!source)
        return kVVErrAttributeNotFound;
    // A missing source is reported before this test, so success for a taken name means the source
    // exists, not that the existing record forwards to it.
    if (lookupAttribute(name))
        return kVVErrNone;
    try {
        return addAttribute(name, std::make_unique<VVAttribute>(*source, other));
    } catch (const std::bad_alloc&) {
        return kVVErrAllocFailed;
    }
}

namespace {

/// Registers the property on record and sets it to initial.
VVErr addProperty(VVObjectBase& record, VVSymbol propertyName, const VVValue& initial,
                  VVAttributeGetter getter, VVAttributeSetter setter) {
    // The property has no member address, so its value is reached through the two accessors, and
    // both must be acceptable for the record, not for the object that owns it.
    const VVErr err =
        record.registerAttribute(propertyName, kVVDataTypeValue, nullptr, getter, setter);
    // A repeated registration also answers kVVErrNone, so registering a property again keeps the
    // first accessors but sets the value back to initial through them.
    if (err == kVVErrNone)
        record.setAttributeValue(propertyName, initial); // its answer is not reported
    return err;
}

} // namespace

VVErr VVObjectBase::registerAttributeProperty(VVSymbol attributeName, VVSymbol propertyName,
                                              const VVValue& initial, VVAttributeGetter getter,
                                              VVAttributeSetter setter) {
    VVAttribute* record = lookupAttribute(attributeName);
    // kVVErrValueNotFound means the attribute itself is missing; any other error comes from
    // registering the property on it.
    if (!record)
        return kVVErrValueNotFound;
    return addProperty(*record, propertyName, initial, getter, setter);
}

VVErr VVObjectBase::registerMessageProperty(VVSymbol messageName, VVSymbol propertyName,
                                            const VVValue& initial, VVAttributeGetter getter,
                                            VVAttributeSetter setter) {
    const auto found = mMessages.find(keyOf(messageName));
    if (found == mMessages.end())
        return kVVErrValueNotFound;
    // The message record serves as the object that holds the property, just as an attribute record
    // does.
    return addProperty(*found->second, propertyName, initial, getter, setter);
}

// Same contract as findMessage: the pointer is optional and borrowed, valid until the attribute is
// removed or this object is destroyed.
VVErr VVObjectBase::findAttribute(VVSymbol name, VVAttribute** attribute) const {
    VVAttribute* record = lookupAttribute(name);
    if (!record)
        return kVVErrAttributeNotFound;
    if (attribute)
        *attribute = record;
    return kVVErrNone;
}

VVErr VVObjectBase::removeAttribute(VVSymbol name) {
    const auto found = mAttributes.find(keyOf(name));
    if (found == mAttributes.end())
        return kVVErrAttributeNotFound;
    mAttributes.erase(found);
    return kVVErrNone;
}

VVErr VVObjectBase::getAttributeValue(VVSymbol name, VVValue& value) {
    const auto found = mAttributes.find(keyOf(name));
    if (found == mAttributes.end())
        return kVVErrAttributeNotFound;
    return found->second->get(*this, value);
}

VVErr VVObjectBase::getAttributeValue(VVSymbol name, bool& flag) {
    VVValue value;
    const VVErr err = getAttributeValue(name, value);
    // flag is written even on failure: for an unregistered name value stays empty, so flag becomes
    // false and only the returned error tells this from a stored false. Only the first element
    // counts.
    flag = !value.empty() && static_cast<bool>(value[0]);
    return err;
}

// The value is passed on as non-const, so callers should expect that it may be altered; the const
// overload copies first for that reason.
VVErr VVObjectBase::setAttributeValue(VVSymbol name, VVValue& value) {
    const auto found = mAttributes.find(keyOf(name));
    if (found == mAttributes.end())
        return kVVErrAttributeNotFound;
    return found->second->set(*this, value);
}

VVErr VVObjectBase::setAttributeValue(VVSymbol name, const VVValue& value) {
    VVValue copy(value);
    // The copy is a non-const lvalue, so this picks the overload above and does not call itself.
    return setAttributeValue(name, copy);
}

VVErr VVObjectBase::setAttributeValue(VVSymbol name, const char* text) {
    // The text is stored as a symbol, and the named non-const value again selects the overload
    // that does the work.
    VVValue value{VVSymbol(text)};
    return setAttributeValue(name, value);
}

VVErr VVObjectBase::setAttributeValue(VVSymbol name, int number) {
    VVValue value(static_cast<std::int32_t>(number));
    return setAttributeValue(name, value);
}

VVSymbol VVObjectBase::getAttributeType(VVSymbol name) const {
    const VVAttribute* record = lookupAttribute(name);
    // The type is used as an index into vvDataTypeInfo, so it must be below kVVDataTypeCount. An
    // empty symbol therefore covers a missing attribute, an out-of-range type and a type without a
    // name.
    if (!record || record->getType() >= kVVDataTypeCount)
        return VVSymbol();
    const VVSymbol* typeName = vvDataTypeInfo[record->getType()]->name;
    return typeName ? *typeName : VVSymbol();
}

VVErr VVObjectBase::getAttributeGetterFlags(VVSymbol name, VVAttributeFlags& flags) const {
    const VVAttribute* record = lookupAttribute(name);
    if (!record)
        return kVVErrAttributeNotFound;
    // Assigned only when the attribute exists; after an error the caller's flags keep their old
    // value.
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
    VVAttribute* record = lookupAttribute(name);
    if (!record)
        return kVVErrAttributeNotFound;
    // Registration took these flags from the getter's form where one was given. The new value is
    // not compared with that form here, so the caller has to keep the two in step.
    record->setGetterFlags(flags);
    return kVVErrNone;
}

VVErr VVObjectBase::setAttributeSetterFlags(VVSymbol name, VVAttributeFlags flags) {
    VVAttribute* record = lookupAttribute(name);
    if (!record)
        return kVVErrAttributeNotFound;
    record->setSetterFlags(flags);
    return kVVErrNone;
}

VVErr VVObjectBase::getAttributeNames(VVValue& names) const {
    names.clear();
    // The table's key: a forwarding record keeps its source's name.
    for (const auto& [key, attribute] : mAttributes)
        if (!attribute->isHidden())
            names.append(nameOf(key));
    return kVVErrNone;
}

//==============================================================================
// Observers.

VVErr VVObjectBase::registerObserverForNotifications(const VVObject& observer) {
    // The list holds the observer's handle wrapped in a value, and gives it up when the observer
    // is unregistered or this object is destroyed.
    return mObservers->appendUnique(VVValue(observer));
}

VVErr VVObjectBase::unregisterObserverForNotifications(const VVObject& observer) {
    const VVValue item(observer);
    VVValue found;
    // Looks first so that an observer not in the list yields the search's own error and remove is
    // not attempted. The found value is needed only for the call.
    const VVErr err = mObservers->findEquals(item, found);
    if (err != kVVErrNone)
        return err;
    return mObservers->remove(item);
}

VVErr VVObjectBase::sendNotification(VVSymbol name, VVValue& value) {
    // Must precede the iteration, so a final release made while observers run sees a notification
    // in progress. Calls may nest: with two active and a delete pending, the inner one reads
    // kDeletePending | 2 and leaves the object alone, and the outer one reads kDeletePending | 1
    // and destroys it. The acquire-release order makes the work of calls on other threads visible
    // to the one that deletes.
    mNotifyState.fetch_add(1, std::memory_order_acq_rel);
    const VVErr err = mObservers->iterateObjectsSendingMessage(name, value);
    // The last call to end deletes the object when a final release arrived
    // meanwhile (see VVEnvironment::release). Nothing here touches the object
    // after the decrement unless this call is the one that deletes it.
    if (mNotifyState.fetch_sub(1, std::memory_order_acq_rel) == (kDeletePending | 1))
        VVEnvironment::destroy(this);
    // err is a local, so returning it is valid even when the object has just been destroyed.
    // Callers that hold no reference of their own must not use the object afterwards.
    return err;
}

VVErr VVObjectBase::sendNotification(VVSymbol name, const VVValue& value) {
    // Observers receive one modifiable copy, so changes they make to it do not reach the caller's
    // value.
    VVValue copy(value);
    return sendNotification(name, copy);
}

//==============================================================================
// Logs.

VVErr VVObjectBase::logMessage(const char* format, ...) const {
    va_list arguments;
    va_start(arguments, format);
    // va_start and va_end must bracket this call in the variadic function itself, which is why the
    // shared formatting takes a va_list. The answer is kVVErrNone whatever happens to the line.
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
    // Tested before any formatting, so a debug line costs little when basic debugging is off or no
    // environment exists. Skipping the line still counts as success.
    if (!vvEnvironment || !vvEnvironment->isDebugBasic())
        return kVVErrNone;
    va_list arguments;
    va_start(arguments, format);
    writeLog(*this, VVLogDebug, format, arguments);
    va_end(arguments);
    return kVVErrNone;
}
