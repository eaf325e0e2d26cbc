/// Applying one command line to the namespace, shared by running and the
/// algorithms.
#pragma once

#include "VVAddress.h"
#include "VVBase.h"
#include "VVObject.h"

class VVDictionaryBase;
class VVNodeDirectory;

/// The directory of the application that address names (the local one for an
/// address without one); null when there is no manager or it does not know
/// the application.
VVNodeDirectory* VVScriptDirectoryOf(const VVAddress& address);

/// The valid object of the node at target in directory, or an empty handle.
VVObject VVScriptObjectAt(VVNodeDirectory& directory, const VVAddress& target);

/// Applies line at target: a "Data" object receives "Command" [pointer to
/// line] for the attribute "value"; any other object, or attribute, has the
/// attribute (default "value") set to the line's value. No node or object:
/// nothing. The object's answer is not looked at.
void VVScriptApplyLine(VVNodeDirectory& directory, const VVAddress& target, VVDictionaryBase& line);

/// The dumped form of a command: address, the value's elements, the unit
/// (the empty symbol when not a symbol) when the line has one, "ramp" and the
/// ramp as a uint32 when it has one.
VVValue VVScriptDumpCommand(const VVAddress& address, const VVDictionaryBase& line);
