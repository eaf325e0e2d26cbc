/// The registered class "Cue" (tag "cue"): the state of a selection of the
/// namespace kept as one owned "Script" (VVScript.h). Store fills the script
/// from an address-item selection (VVAddressItem.h) walked beside the
/// namespace: a header (flag "cue" [name], flag "description"
/// [description], a ruler of 43 '#'), one command per selected attribute of
/// each selected parameter, one sub-script per node and application branch
/// below which something was stored, then an empty comment and the ruler
/// again. Recall sends the stored state back, Output passes the stored lines
/// to the return-line callback, Update reads the current values back, Select
/// marks the stored addresses in a selection, and "ramp" sets a ramp time on
/// the commands of parameters that can ramp. The cue manager
/// (VVCueManager.h) creates cues by class name; VVCueAlgorithms.h combines
/// them.
///
/// Every line of the script is relative to the cue's "address" ("/" at
/// first); operations that need absolute targets flatten the script at that
/// address first when it is not flattened. Setting "address" to another
/// address unflattens the script, so that the next operation flattens it at
/// the new one.
///
/// Attributes: "name" and "description" (symbols, kept equal to the flag
/// lines "cue" and "description"), "ramp" (uint32), "address" (symbol).
/// Messages: "Clear" (no arguments), "Store", "Update", "Append", "Recall",
/// "Output", "Select", and the hidden file messages "WriteAsXml",
/// "ReadFromXml", "WriteAsText" and "ReadFromText".
///
/// Walks of the selection, of the namespace and of sub-scripts stop at
/// kVVScriptMaxDepth levels, so a crafted selection or file cannot exhaust
/// the stack.
///
/// Threads: no lock of its own; one thread at a time, the caller's.
#pragma once

#include <cstdint>

#include "VVAddress.h"
#include "VVBase.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVAddressItem;
class VVNode;
class VVScript;

class VVCue : public VVObjectBase {
public:
    /// Registers "Cue" with the tag "cue".
    static VVErr registerClass();
    /// A new cue made with the arguments.
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    /// The arguments go to VVObjectBase and, copied, to the "Script" the cue
    /// creates: one object element becomes the script's return-line
    /// callback, which receives the lines of Output. Throws VVException when
    /// "Script" cannot be made.
    explicit VVCue(const VVValue& arguments);
    ~VVCue() override;

    /// The cue held by handle, or null when it holds no valid VVCue.
    static VVCue* of(const VVObject& handle) noexcept;

    //==========================================================================
    // Attributes.

    /// The value of the flag line "cue", whose first symbol (else empty)
    /// becomes the name member. Without that line the value stays as given
    /// and the member, the name the next Store writes, is kept. kVVErrNone.
    VVErr getName(VVValue& value);
    /// Replaces the value of the flag line "cue" when there is one; the name
    /// member becomes the first element when it is a symbol, else empty.
    /// kVVErrNone.
    VVErr setName(const VVValue& value);
    /// The value of the flag line "description" (the value stays as given
    /// without that line); a non-empty answer sets the description member.
    /// kVVErrNone.
    VVErr getDescription(VVValue& value);
    /// Replaces the value of the flag line "description" when there is one
    /// and sets the description member from it; without that line the
    /// member alone takes the value, for the next Store. kVVErrNone.
    VVErr setDescription(const VVValue& value);
    /// [ramp] as one uint32: the ramp of the stored commands (searchRamp), or
    /// the last ramp set when none carries one. kVVErrNone.
    VVErr getRamp(VVValue& value);
    /// The ramp member becomes the first element as uint32 (0 for an empty
    /// value); the script is flattened when needed and the ramp applied to
    /// the commands of parameters that can ramp (processRamp). kVVErrNone.
    VVErr setRamp(const VVValue& value);
    /// One symbol: the address (instance zeros removed); a different address
    /// unflattens the script. kVVErrGeneric, address kept, for anything else.
    VVErr setAddress(const VVValue& value);

    //==========================================================================
    // Messages.

    /// Empties the script (it is then not flattened). The script's answer.
    VVErr Clear();
    /// [pointer to a VVAddressItem] or [selection name]: rebuilds the script
    /// from that selection below the cue's address, then flattens it there.
    /// kVVErrGeneric, script untouched, without a selection; kVVErrGeneric
    /// with the header alone when the cue's address is not in the selection.
    VVErr Store(const VVValue& input, VVValue& output);
    /// Replaces the value of every stored command of a parameter by its
    /// current value, converted into the command's unit when it has one (a
    /// conversion that cannot be made leaves the line as it was, with a log
    /// line). kVVErrValueNotFound when some target had no parameter to read
    /// (the others are updated); else kVVErrNone.
    VVErr Update(const VVValue& input, VVValue& output);
    /// One line for the script (words, or one pointer to a ready line);
    /// output [pointer to the line]. The script's answer; kVVErrGeneric for
    /// an empty input.
    VVErr Append(const VVValue& input, VVValue& output);
    /// Nothing, or [address]: runs the stored commands at or below that
    /// address (a relative one joined below the cue's address; "/" or
    /// anything else: all of them). kVVErrGeneric when the run stopped at an
    /// unknown application, kVVErrValueNotFound when some target had no
    /// object (every other command is still applied), else kVVErrNone.
    VVErr Recall(const VVValue& input, VVValue& output);
    /// As Recall, but the lines go to the return-line callback; the script's
    /// answer (kVVErrGeneric without a valid callback).
    VVErr Output(const VVValue& input, VVValue& output);
    /// [pointer to a VVAddressItem] or [selection name]: deselects the whole
    /// selection, then selects the addresses that the script stores, looked
    /// up below the item of the cue's address. kVVErrNone (nothing done
    /// without a selection, or when the cue's address is not in it).
    VVErr Select(const VVValue& input, VVValue& output);

    /// [XML handler]: the script's lines through the handler. kVVErrGeneric
    /// without a handler.
    VVErr WriteAsXml(const VVValue& input, VVValue& output);
    /// [XML handler]: the start of a "cue" element appends the flag line
    /// "cue" [name]; any other node goes to the script. kVVErrGeneric
    /// without a handler.
    VVErr ReadFromXml(const VVValue& input, VVValue& output);
    /// [text handler]: flattens the script and writes its flattened lines.
    /// kVVErrGeneric without a handler.
    VVErr WriteAsText(const VVValue& input, VVValue& output);
    /// [text handler]: one line for the script (the first line empties it
    /// first, the last line flattens it). kVVErrGeneric without a handler
    /// or for an empty line.
    VVErr ReadFromText(const VVValue& input, VVValue& output);

    //==========================================================================
    // State, for the manager and the algorithms (one thread at a time).

    const VVObject& getScript() const noexcept { return mScript; }
    VVSymbol getNameMember() const noexcept { return mName; }
    VVSymbol getDescriptionMember() const noexcept { return mDescription; }
    std::uint32_t getRampMember() const noexcept { return mRamp; }
    const VVAddress& getAddress() const noexcept { return mAddress; }
    /// Copies the name, description, ramp and address members of source
    /// (no setter runs, nothing is notified).
    void copyMembersFrom(const VVCue& source) noexcept;
    /// Exchanges the scripts of the two cues; the members stay. This is how a
    /// cue takes another's content while every holder of it keeps the same
    /// object.
    void swapScriptWith(VVCue& other) noexcept;
    /// Flattens the script at the cue's address unless it is flattened.
    VVErr flattenIfNeeded();

private:
    /// The script object (never null once constructed).
    VVScript& script() const;
    /// The selection of an input of one pointer or symbol element, or null.
    static VVAddressItem* selectionOf(const VVValue& input);
    /// The address Recall and Output work on: "/" unless the input is one
    /// symbol (a relative one joined below the cue's address).
    VVAddress resolveAddress(const VVValue& input) const;
    /// The handler of a file message's input, or null.
    static VVObjectBase* handlerOf(const VVValue& input);

    // The walks (VVCueStore.cpp); each takes the depth it is called at.
    VVErr processStore(VVScript& script, VVAddressItem* item, VVNode* node, unsigned int depth);
    static void searchRamp(VVScript& script, std::uint32_t& ramp, unsigned int depth);
    static VVErr processRamp(VVScript& script, std::uint32_t ramp);
    static VVErr processUpdate(VVScript& script);
    static void processSelect(VVScript& script, VVAddressItem* item, unsigned int depth);

    VVSymbol mName;
    VVSymbol mDescription;
    std::uint32_t mRamp = 0;
    VVAddress mAddress;
    VVObject mScript;
};
