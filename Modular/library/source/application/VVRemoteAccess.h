/// What a name taken from a distant application's request may reach of a
/// local object: the checks shared by the remote request service and the
/// listeners. Private to the modular library.
#pragma once

#include <algorithm>
#include <iterator>

#include "VVApplication.h"
#include "VVDataType.h"
#include "VVGlobalsCache.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVValue.h"

namespace VVRemoteAccess {

/// The longest part of a peer's text a log line shows.
inline constexpr int kLoggedTextLimit = 128;

inline bool contains(const VVValue& list, VVSymbol name) {
    return std::any_of(list.begin(), list.end(),
                       [&](const VVElement& element) { return element.symbol() == name; });
}

/// True when a request may reach this attribute of object: it is visible and
/// holds neither a pointer nor an object (hidden attributes hold internal
/// state, and a pointer's text would give an address of memory away). An
/// attribute the object lacks is reachable: the object answers
/// kVVErrAttributeNotFound itself.
inline bool isReachableAttribute(VVObjectBase& object, VVSymbol attribute) {
    if (object.findAttribute(attribute, nullptr) != kVVErrNone)
        return true;
    static const VVSymbol sPointer = *vvDataTypeInfo[kVVDataTypePointer]->name;
    static const VVSymbol sObject = *vvDataTypeInfo[kVVDataTypeObject]->name;
    const VVSymbol type = object.getAttributeType(attribute);
    if (type == sPointer || type == sObject)
        return false;
    VVValue visible;
    // Fails only when memory runs out; a name not listed counts as unreachable.
    (void)object.getAttributeNames(visible);
    return contains(visible, attribute);
}

/// True when object has this message and it is not hidden.
inline bool isReachableMessage(VVObjectBase& object, VVSymbol message) {
    VVValue visible;
    // Fails only when memory runs out; a name not listed counts as unreachable.
    (void)object.getMessageNames(visible);
    return contains(visible, message);
}

/// True when object is an application (the object of a directory's root).
/// A request never sets an application's attributes nor sends it messages:
/// they are its host's (its type, name, directory, clearing and building).
inline bool isApplication(VVObjectBase& object) {
    return dynamic_cast<VVApplication*>(&object) != nullptr;
}

/// True when a request may read this attribute of object: of an application
/// only what names and describes it, of any other object what
/// isReachableAttribute allows.
inline bool isReadableAttribute(VVObjectBase& object, VVSymbol attribute) {
    if (!isApplication(object))
        return isReachableAttribute(object, attribute);
    static const VVSymbol sReadable[] = {kVVSym_name, VVSymbol("version"), VVSymbol("author"),
                                         kVVSym_type};
    return std::find(std::begin(sReadable), std::end(sReadable), attribute) != std::end(sReadable);
}

/// True when a request may set this attribute of object: never one of an
/// application, else what isReachableAttribute allows.
inline bool isWritableAttribute(VVObjectBase& object, VVSymbol attribute) {
    return !isApplication(object) && isReachableAttribute(object, attribute);
}

} // namespace VVRemoteAccess
