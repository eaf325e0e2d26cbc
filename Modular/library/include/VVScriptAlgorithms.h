/// The free functions that combine scripts (VVScript.h): interpolation and
/// mix of flattened scripts applied to the namespace, merge and optimisation
/// of line lists by address, deep copies, and the two match functions for
/// VVList::find.
///
/// Scripts are passed as handles; a handle that holds no valid "Script"
/// counts as a script without lines. Targets are found as a run finds them
/// (VVScript.h); a target whose application, node or object is missing, or
/// whose "type" or "rampFunction" cannot be read, is passed over. Values are
/// applied through the parameter's attribute "value" and, for a ramping
/// parameter, its messages "RampSet", "RampTarget" and "RampSlide".
///
/// Lines made here are owned by the script that takes them; nothing is
/// shared with a source script but through a plain VVScriptCopyLine.
///
/// Threads: the caller's; the functions move the cursors of the scripts'
/// lists, so no other walk of the same scripts may run meanwhile.
#pragma once

#include "VVBase.h"
#include "VVObject.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVDictionaryBase;

/// Applies the position between the flattened scripts first (0) and second
/// (1), not clamped, to the parameter of every command target they share:
/// "integer" and "decimal" parameters get one float64 between the first
/// elements of the two values, "array" parameters as many float64 as the two
/// values have elements (nothing when the counts differ), other types the
/// first value at 0 and the second elsewhere. A parameter whose ramp function
/// is not "none" receives "RampSet" [first], "RampTarget" [second] and
/// "RampSlide" [position] instead; a target with an attribute other than
/// "value" gets nothing. Lines with an empty value set nothing. The second
/// script's lines are paired by target, in any order. kVVErrNone.
VVErr VVScriptInterpolate(VVObject first, VVObject second, double position);

/// Applies the weighted mix of the flattened scripts (object elements) with
/// one factor per script (numbers; a missing factor counts as 0): for each
/// command target of the first script, the sum of factor × value over the
/// scripts that have the target, divided by the sum of their factors, for
/// "integer", "decimal" and "array" parameters (arrays of another count than
/// the first script's add nothing); for other types the value of the largest
/// factor, ties to the later script. Nothing is set for a target whose total
/// factor is not above 0 or whose first value is empty. kVVErrGeneric for no
/// scripts, else kVVErrNone.
VVErr VVScriptMix(const VVValue& scripts, const VVValue& factors);

/// Adds the value of line × factor into mix (starting a new mix first when
/// start is set), by type as VVScriptMix does; for other types mix becomes
/// [value..., factor] when factor is at least the one it holds. A line whose
/// value is empty, or an array of another count, leaves mix as it was (a new
/// mix then stays empty). count is not used. Answers factor.
double VVScriptMixLine(VVDictionaryBase* line, VVSymbol type, unsigned int count, double factor,
                       VVValue& mix, bool start);

/// Merges source's lines into destination by address: comments, flags and
/// waits are copied to the end; a command replaces the value of the first
/// destination line at its address when they differ (unit and ramp kept), or
/// is copied; a sub-script line is merged into the destination's sub-script
/// at its address (a new one is made when there is none). kVVErrGeneric when
/// source has no lines; kVVErrOutOfBounds when a sub-script is nested deeper
/// than kVVScriptMaxDepth (it is passed over); else kVVErrNone.
VVErr VVScriptMerge(VVObject source, VVObject destination);

/// Appends to result what script changes against reference, walking both
/// line lists together: comments, flags and waits are copied; a command
/// whose value differs from the reference line at its address is copied; a
/// sub-script line is optimised against the reference's into a new
/// sub-script line, kept when it differs; a line whose address the
/// reference lacks is copied (a sub-script line with its own copy of the
/// sub-script). kVVErrGeneric when script or reference has no lines or
/// nothing differs; kVVErrNone when something differs.
VVErr VVScriptOptimize(VVObject script, VVObject reference, VVObject result);

/// Appends deep copies of source's lines to destination's lines (each
/// sub-script copied into a new "Script" with source's return-line
/// callback); destination's flattened list and state are left alone.
/// kVVErrNone; kVVErrOutOfBounds when a sub-script is nested deeper than
/// kVVScriptMaxDepth (the line holding it is left out).
VVErr VVScriptCopy(VVObject source, VVObject destination);

/// A new line (the caller owns it) with copies of the keys "schema",
/// "value", "name", "address", "unit" and "ramp" of line; "target" is not
/// copied. A copied "script" line refers to the same sub-script. A command
/// copy is a command dictionary.
VVDictionaryBase* VVScriptCopyLine(VVDictionaryBase* line);

/// A new line as VVScriptCopyLine, but a "script" line gets its own deep
/// copy of the sub-script, copied as if the line stood at the top: lines
/// whose sub-scripts would lie deeper than kVVScriptMaxDepth below it are
/// left out. Null for a null line.
VVDictionaryBase* VVScriptCopyLineDeep(VVDictionaryBase* line);

/// For VVList::find: found becomes whether entry's line has the "address"
/// equal to *static_cast<VVAddress*>(address) (a missing key gives the
/// empty address).
void VVScriptFindAddress(const VVValue& entry, void* address, bool& found);
/// The same with the line's "target".
void VVScriptFindTarget(const VVValue& entry, void* address, bool& found);
