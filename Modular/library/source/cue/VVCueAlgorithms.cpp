/*
 * Applies script operations to whole cues. Handles become cues through VVCue::of, and the cues'
 * scripts go to the matching script algorithm, whose code is the answer. Interpolating and mixing
 * first flatten scripts that are not flattened yet, while the other operations pass them on as
 * they stand.
 */
#include "VVCueAlgorithms.h"

#include "VVCue.h"
#include "VVScriptAlgorithms.h"

VVErr VVCueInterpolate(VVObject cue1, VVObject cue2, double position) {
    VVCue* first = VVCue::of(cue1);
    VVCue* second = VVCue::of(cue2);
    // VVCue::of gives null for an invalid handle as well as for an object that is not a cue.
    if (first == nullptr || second == nullptr)
        return kVVErrGeneric;
    // A sub-script that cannot be flattened is passed over; the rest blends.
    (void)first->flattenIfNeeded();
    (void)second->flattenIfNeeded();
    return VVScriptInterpolate(first->getScript(), second->getScript(), position);
}

VVErr VVCueMix(const VVValue& cues, const VVValue& factors) {
    VVValue scripts;
    for (const VVElement& element : cues) {
        // The type is checked first because the cast below needs an element that holds an object.
        if (element.type() != kVVDataTypeObject)
            continue;
        VVCue* cue = VVCue::of(static_cast<VVObject>(element));
        if (cue == nullptr)
            continue;
        (void)cue->flattenIfNeeded(); // as for VVCueInterpolate
        scripts.append(cue->getScript());
    }
    return VVScriptMix(scripts, factors);
}

VVErr VVCueMerge(VVObject cueToMerge, VVObject mergedCue) {
    VVCue* source = VVCue::of(cueToMerge);
    VVCue* destination = VVCue::of(mergedCue);
    if (source == nullptr || destination == nullptr)
        return kVVErrGeneric;
    return VVScriptMerge(source->getScript(), destination->getScript());
}

VVErr VVCueOptimize(VVObject cue1, VVObject cue2, VVObject optimizedCue) {
    VVCue* first = VVCue::of(cue1);
    VVCue* second = VVCue::of(cue2);
    VVCue* optimized = VVCue::of(optimizedCue);
    if (first == nullptr || second == nullptr || optimized == nullptr)
        return kVVErrGeneric;
    return VVScriptOptimize(first->getScript(), second->getScript(), optimized->getScript());
}

VVErr VVCueCopy(VVObject source, VVObject destination) {
    VVCue* from = VVCue::of(source);
    VVCue* to = VVCue::of(destination);
    if (from == nullptr || to == nullptr)
        return kVVErrGeneric;
    // Copies the members directly: the cue's setters would also edit, flatten or unflatten the
    // destination's script, which VVScriptCopy handles next.
    to->copyMembersFrom(*from);
    return VVScriptCopy(from->getScript(), to->getScript());
}
