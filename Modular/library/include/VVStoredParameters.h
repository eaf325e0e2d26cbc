/// What presets and cues share when they store and refresh parameter values:
/// which namespace objects hold a stored value, the walk that finds them
/// below an address in store order (objects' "priority", then name, then
/// instance; a node before its subtree), and the refresh of the values of a
/// flattened script's commands from the namespace, in the stored units.
///
/// Threads: the caller's; the namespace is read through the directories and
/// the objects' attributes without a lock of its own.
#pragma once

#include <vector>

#include "VVAddress.h"
#include "VVBase.h"
#include "VVObject.h"
#include "VVSymbol.h"

class VVNode;
class VVNodeDirectory;
class VVScript;

/// The class name that decides what object is stored: the registered class
/// name; with throughMirrors, a "Mirror" answers the class of the distant
/// object it stands for. The empty symbol for an object that is not valid.
VVSymbol VVStoredClassName(const VVObject& object, bool throughMirrors);

/// Whether object holds a stored value: a valid "Data" (through mirrors as
/// above) whose "service" is the symbol "parameter" (a service that is not
/// a symbol counts as the empty symbol).
bool VVIsStoredParameter(const VVObject& object, bool throughMirrors);

/// The search test of the walk: baton points to a bool, throughMirrors
/// (null: false). Accepts the nodes whose object VVIsStoredParameter takes.
bool VVStoredParameterTest(VVNode* node, void* baton);

/// Appends to nodes the parameters below the nodes matching address ("*"
/// allowed) in directory, in store order: below each matching node in turn,
/// siblings sorted by priority, name and instance, each node before its
/// subtree. The matching nodes themselves are not tested, so a parameter
/// exactly at address is not found. Nothing is appended when nothing
/// matches. kVVErrNone.
VVErr VVFindStoredParameters(const VVNodeDirectory& directory, const VVAddress& address,
                             bool throughMirrors, std::vector<VVNode*>& nodes);

/// Replaces the value of every flattened command of script whose target
/// names a stored parameter (as VVIsStoredParameter) by the parameter's
/// current value; a command with a "unit" gets the value converted from the
/// parameter's unit into that unit by a unit converter "dataspace" made for
/// the line. The keys "target", "address", "unit" and "ramp" stay. Lines
/// without target, without application, node or parameter, or whose value
/// cannot be read are passed over; when "dataspace" cannot be made, a line
/// with a unit is passed over with a log line (its value stays). A script
/// that is not flattened has nothing to refresh. kVVErrNone.
VVErr VVUpdateStoredValues(VVScript& script, bool throughMirrors);
