/// The registered class "PresetManager": an ordered list of named presets
/// (VVPreset.h) that all cover one namespace address. It creates and stores
/// presets by name, recalls, outputs and updates them by name or position,
/// interpolates and mixes them into the namespace, edits the list (move,
/// delete, order, rename, copy) and writes and reads the whole list as XML
/// and text through the file handlers.
///
/// The list is a VVNamedList (exact positions, each name once): a message's
/// first element names a preset by its name, or by its position from 1 (an
/// int32, or a float64 holding a whole number); a position outside the
/// list is refused with kVVErrGeneric and changes nothing. The current
/// preset is the one addressed last.
///
/// Attributes: "value" ([currentPosition, current]; setting it recalls),
/// "address" (setting it drops every preset), and read-only "names",
/// "current", "currentPosition" and the hidden "presets" (a pointer to the
/// table). The observers of "names" hear of every change of the list, those
/// of "value" after a recall, an output and the list edits that change the
/// current preset (not after "Update", "Order", "Interpolate", "Mix" or a
/// "New" on an existing name).
///
/// Threads: no lock and nothing started; one thread at a time (the caller's).
/// Observers are told synchronously, under their list's lock.
#pragma once

#include "VVAddress.h"
#include "VVBase.h"
#include "VVNamedList.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVAttribute;

class VVPresetManager : public VVObjectBase {
public:
    /// Registers "PresetManager" with the tags "preset, manager".
    static VVErr registerClass();
    /// A new manager made with the arguments.
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    /// Arguments of exactly one element: that element (an object) is the
    /// return-line callback handed to every preset made ("Output" reaches
    /// it). The list starts empty, the address empty.
    explicit VVPresetManager(const VVValue& arguments);
    ~VVPresetManager() override;

    /// The list of presets, for reading.
    const VVNamedList& getList() const noexcept { return mList; }

    //==========================================================================
    // List and recall (VVPresetManager.cpp). "reference" is the first
    // element, resolved by the list's rule.

    /// Drops every preset; notifies "names" and "value". kVVErrNone.
    VVErr Clear();
    /// [name], [position, name] or nothing (the current name): stores the
    /// preset of that name, made first (and listed, current, "names" and
    /// "value" notified) when it is new, else cleared first. With a position
    /// the preset is then moved there and Move's answer is given. A new
    /// preset whose Store fails leaves the list again (notified) and the
    /// failure is answered. kVVErrGeneric for the empty name.
    VVErr New(const VVValue& input, VVValue& output);
    /// [reference] or nothing: the preset's "Update". kVVErrGeneric when no
    /// preset is found. Nothing is notified.
    VVErr Update(const VVValue& input, VVValue& output);
    /// [reference, relative address] or less: recalls the preset at the
    /// manager's address (joined with the relative address) and notifies
    /// "value". The preset's error, else kVVErrNone; kVVErrGeneric when no
    /// preset is found (nothing notified).
    VVErr Recall(const VVValue& input, VVValue& output);
    /// As Recall, with the preset's "Output".
    VVErr Output(const VVValue& input, VVValue& output);

    //==========================================================================
    // Editing and combination (VVPresetManagerEditing.cpp). Each answers
    // kVVErrGeneric, with the list unchanged, for a refused reference or a
    // name without preset.

    /// [reference, destination position]: moves the preset there; the
    /// destination is not clipped. Notifies "names" and "value".
    VVErr Move(const VVValue& input, VVValue& output);
    /// [reference] or anything else (the current preset): deletes it; the
    /// current preset becomes none. Notifies "names" and "value".
    VVErr Delete(const VVValue& input, VVValue& output);
    /// [name...]: the new order of every name (unknown names are dropped; a
    /// repeated or missing name refuses the order). Notifies "names".
    VVErr Order(const VVValue& input, VVValue& output);
    /// [reference, new name]: renames the preset (its "name" too); refused
    /// for a missing, empty or taken new name. Notifies "names" and "value".
    VVErr Rename(const VVValue& input, VVValue& output);
    /// [reference], [reference, copy name] or [reference, copy name,
    /// position] (nothing: the current preset): appends a copy named copy
    /// name (the source's name followed by " - copy" when absent), makes it
    /// current and, with a position, moves it there (Move's answer; refused:
    /// the copy stays last and kVVErrGeneric is answered). A copy name that
    /// is not a symbol, or is taken, is refused with nothing made. Notifies
    /// "names" and "value".
    VVErr Copy(const VVValue& input, VVValue& output);
    /// [name, name, ratio] or [position, position, ratio] (ratio a float64,
    /// rounded to single precision): VVPresetInterpolate's answer.
    /// kVVErrGeneric for another shape or a missing preset.
    VVErr Interpolate(const VVValue& input, VVValue& output);
    /// [preset, factor, ...] (each preset a name or position, each factor a
    /// float64): VVPresetMix of the presets found. kVVErrGeneric, nothing
    /// mixed, for an odd count or a position outside the list.
    VVErr Mix(const VVValue& input, VVValue& output);

    //==========================================================================
    // List files (VVPresetManagerFile.cpp); the input is [handler]. Hidden.

    /// One "preset" element per listed preset, in list order, with its name
    /// as the attribute "name" and the preset's lines as content.
    VVErr WriteAsXml(const VVValue& input, VVValue& output);
    /// Rebuilds the list from the file: cleared at its start, one preset per
    /// "preset" element, the first preset current at its end ("names" and
    /// "value" notified at both). Nodes before the first element are
    /// skipped; an element without name, or with a name read already, is
    /// skipped with its content and a log line, and the end answers
    /// kVVErrGeneric; else kVVErrNone.
    VVErr ReadFromXml(const VVValue& input, VVValue& output);
    /// The block of lines of every listed preset, in list order.
    VVErr WriteAsText(const VVValue& input, VVValue& output);
    /// Rebuilds the list from the text as ReadFromXml does, one preset per
    /// "preset" flag line (its first value element as the name, a number by
    /// its text); a refused flag line answers kVVErrGeneric and its block is
    /// skipped.
    VVErr ReadFromText(const VVValue& input, VVValue& output);

    //==========================================================================
    // Attribute accessors.

    VVErr getValue(VVValue& value);
    /// Recalls, as "Recall" with value as input.
    VVErr setValue(const VVValue& value);
    /// Drops every preset (as Clear), then takes the address (a symbol's
    /// text, instance zeros removed; anything else the empty address).
    VVErr setAddress(const VVValue& value);
    VVErr getNames(VVValue& value);
    VVErr getCurrent(VVValue& value);
    VVErr getCurrentPosition(VVValue& value);
    VVErr getPresets(VVValue& value);

private:
    VVErr refuseSet(const VVValue& value);
    void notifyNamesObservers();
    void notifyValueObservers();
    /// A new preset for name at the manager's address (not listed).
    VVObject makePreset(VVSymbol name);
    /// Recall and Output: message sent to the preset.
    VVErr recallOrOutput(VVSymbol message, const VVValue& input);
    /// Resolves element 0 of input (when there is one) with or without the
    /// search, then selects the current preset. kVVErrGeneric when either
    /// fails.
    VVErr resolveAndSelect(const VVValue& input, bool search);
    /// Adds the preset read from a file under name.
    void openReadPreset(VVSymbol name);
    /// The end of a file: the first preset current, notified; the answer.
    VVErr endReading();

    VVAddress mAddress;
    VVNamedList mList{VVNamedList::Positions::exact};
    VVObject mReturnLineCallback;
    VVAttribute* mNamesRecord = nullptr;
    VVAttribute* mValueRecord = nullptr;
};
