/// The free functions that combine cues (VVCue.h) through their scripts
/// (VVScriptAlgorithms.h): interpolation and mix applied to the namespace,
/// merge, optimisation and copy of their lines. A handle that holds no valid
/// "Cue" counts as a cue without lines.
///
/// Threads: the caller's; no other walk of the same cues may run meanwhile.
#pragma once

#include "VVBase.h"
#include "VVObject.h"
#include "VVValue.h"

/// Flattens both cues' scripts at their addresses when needed, then applies
/// the state at position between them (0 the first, 1 the second) to the
/// namespace (VVScriptInterpolate). kVVErrGeneric when either handle holds
/// no cue; else kVVErrNone.
VVErr VVCueInterpolate(VVObject cue1, VVObject cue2, double position);

/// Flattens the scripts of cues (object elements; others are skipped) when
/// needed, then applies their mix weighted by factors (one number per cue, in
/// order) to the namespace (VVScriptMix). kVVErrGeneric when no cue is given.
VVErr VVCueMix(const VVValue& cues, const VVValue& factors);

/// Merges the lines of cueToMerge into mergedCue by address (VVScriptMerge);
/// nothing is flattened. kVVErrGeneric when the first has no lines or either
/// handle holds no cue.
VVErr VVCueMerge(VVObject cueToMerge, VVObject mergedCue);

/// Appends to optimizedCue the lines of cue1 that cue2 does not hold alike
/// (VVScriptOptimize). kVVErrNone only when a command or sub-script held by
/// both differed; else kVVErrGeneric.
VVErr VVCueOptimize(VVObject cue1, VVObject cue2, VVObject optimizedCue);

/// Copies the name, description, ramp and address of source into
/// destination (members only), then appends deep copies of source's lines
/// after destination's (VVScriptCopy); destination is neither cleared nor
/// flattened. kVVErrGeneric when either handle holds no cue; else the copy's
/// answer.
VVErr VVCueCopy(VVObject source, VVObject destination);
