/// Helpers shared by the model classes (subscriber, container, inputs and
/// outputs): the local directory and the callback objects they make. Private to the library.
#pragma once

#include "VVAddress.h"
#include "VVBase.h"
#include "VVCallback.h"
#include "VVObject.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVApplication;
class VVAttribute;
class VVNode;
class VVNodeDirectory;
class VVObjectBase;

/// The local application of the published manager, or null.
VVApplication* VVModelLocalApplication();
/// The local application's directory, or null.
VVNodeDirectory* VVModelLocalDirectory();

/// A new "callback" object calling function with baton. Throws VVException
/// when "callback" cannot be instantiated.
VVObject VVModelMakeCallback(VVCallbackFunction function, const VVValue& baton);

/// Sends "notify" with value to the observers of the record (nothing when
/// record is null).
void VVModelNotify(VVAttribute* record, const VVValue& value);

/// The node of directory that holds object: the node at hint when it does,
/// else the first one found walking the tree (depth first). Null when none
/// holds it or object is empty.
VVNode* VVModelFindNodeOf(VVNodeDirectory& directory, const VVObject& object, VVAddress hint);

/// An address from the first element when it is a symbol (".0" instances
/// removed), else the empty address.
VVAddress VVModelAddressOf(const VVValue& value);

/// The object of the node registered at address in the local directory when
/// its class is one of the two names, else null.
VVObjectBase* VVModelObjectAt(VVAddress address, VVSymbol className, VVSymbol otherClassName);
/// The object of the node of a directory notification [address, node,
/// flag, observer] when its class is one of the two names, else null; flag
/// becomes the notification's flag.
VVObjectBase* VVModelNotifiedObject(const VVValue& data, VVSymbol className,
                                    VVSymbol otherClassName, int& flag);
/// Moves the address observer from the address from (when not empty) to to,
/// at exactly that address (depth 0), making it on first use with function
/// and the baton [pointer to owner].
void VVModelFollowAddress(VVObject& observer, VVCallbackFunction function, void* owner,
                          VVAddress from, VVAddress to);
/// Removes the observer from the local directory's observers of address.
void VVModelStopFollowing(const VVObject& observer, VVAddress address);
/// Empties the baton of a callback object, so a call that is still on its
/// way finds no owner.
void VVModelDetachCallback(const VVObject& callback);
/// The first element as a boolean: numbers truncated toward zero first (0.5
/// is false), symbols and an empty value false.
bool VVModelFlagOf(const VVValue& value);

/// A new mono "audiosignal" ([int32 1]); an empty handle when the class is
/// not registered (the audio library was not started).
VVObject VVModelMakeSignal();
