/// Helpers shared by the remote classes (sender, receiver, viewer): reading
/// addresses and flags from values, the local application's name tables, the
/// callback objects they make, and the check that a directory they
/// registered with still exists. Private to the library.
#pragma once

#include <cstdint>

#include "VVAddress.h"
#include "VVBase.h"
#include "VVCallback.h"
#include "VVObject.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVApplication;
class VVNodeDirectory;

/// An address from the first element when it is a symbol (".0" instances
/// removed), else the empty address.
VVAddress VVRemoteAddressOf(const VVValue& value);

/// Element index of value converted to int8 (floats truncated, so 1.0 reads
/// 1); 0 when the element is missing or not a number.
std::int8_t VVRemoteFlagOf(const VVValue& value, std::size_t index);

/// The first element read as a boolean: numbers true when not 0 after
/// truncation, a boolean itself, anything else and an empty value false.
bool VVRemoteBooleanOf(const VVValue& value);

/// The local application's name for a framework name, and the other way;
/// a name absent from the table comes back unchanged, a stored value that
/// is not a symbol gives the empty symbol. Host thread.
VVSymbol VVRemoteToFrameworkName(VVSymbol applicationName);
VVSymbol VVRemoteToApplicationName(VVSymbol frameworkName);

/// The published manager's local application, or null.
VVApplication* VVRemoteLocalApplication();
/// VVRemoteToFrameworkName with local as the local application (null: the
/// name unchanged); saves the lookup of the local application.
VVSymbol VVRemoteToFrameworkName(VVSymbol applicationName, VVApplication* local);
/// The directory of the address through the published manager, or null.
VVNodeDirectory* VVRemoteDirectoryOf(VVAddress address);
/// directory when it is still the directory of an application the
/// published manager holds (under any name), else null; never reads
/// through the pointer it is given.
VVNodeDirectory* VVRemoteLiveDirectory(VVNodeDirectory* directory, std::uint64_t serial);

/// A new "callback" object calling function with baton; an empty handle
/// when the class cannot be made.
VVObject VVRemoteMakeCallback(VVCallbackFunction function, const VVValue& baton);
/// Empties a callback's baton, so a call still on its way finds no owner.
void VVRemoteDetachCallback(const VVObject& callback);

/// The owner pointer held as element 0 of a baton, or null once detached.
template <class T> T* VVRemoteOwnerOf(const VVValue& baton) {
    return baton.empty() ? nullptr : static_cast<T*>(baton[0].pointer());
}
