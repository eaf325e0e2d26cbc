/// The registered class "Preset": the values of every parameter below one
/// address of a namespace, kept in a "Script" (VVScript.h) that the preset
/// owns. Store writes a fixed header ("preset" and "description" flags, a
/// comment of 43 '#', an empty comment), one command per parameter with its
/// address relative to the preset's, and a fixed footer (an empty comment,
/// the '#' comment); Recall runs the script, Output dumps it to the script's
/// return-line callback, Update refreshes the stored values in place. The
/// file messages hand the XML and text handlers on to the script.
///
/// The script is flattened against the preset's address (each command gets
/// its absolute "target") by the first operation that needs targets, and
/// stays so until Store, Clear, a new address or WriteAsText; setting the
/// address always empties the script, so targets agree with the address.
///
/// Attributes: "name" and "description" (symbols), "address" (symbol; its
/// setter looks the application's directory up). Messages: "Clear", "Store",
/// "Update" (no arguments), "Recall" and "Output" ([address] or nothing),
/// and the hidden file messages "WriteAsXml", "ReadFromXml", "WriteAsText",
/// "ReadFromText" ([handler]).
///
/// Threads: no lock and nothing started; one thread at a time (the caller's).
#pragma once

#include "VVAddress.h"
#include "VVBase.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVNode;
class VVNodeDirectory;

class VVPreset : public VVObjectBase {
public:
    /// Registers "Preset" with the tag "preset".
    static VVErr registerClass();
    /// A new preset made with the arguments.
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    /// The arguments go to the script ("Script" made with them: one object
    /// element becomes its return-line callback). The name is empty, the
    /// description "something about this preset", the address empty, no
    /// directory. A script that cannot be made passes its VVException on.
    explicit VVPreset(const VVValue& arguments);
    ~VVPreset() override;

    /// The preset held by handle, or null when it holds no valid VVPreset.
    static VVPreset* of(const VVObject& handle) noexcept;

    //==========================================================================
    // Messages.

    /// Empties the script. The script's answer (kVVErrNone).
    VVErr Clear();
    /// Empties the script, then writes the header, one command per stored
    /// parameter below the address in store order (VVStoredParameters.h;
    /// parameters whose value is empty are left out) and the footer; the
    /// script is left unflattened. kVVErrGeneric, the script empty, without a
    /// directory; else kVVErrNone.
    VVErr Store();
    /// Refreshes the stored values from the namespace (VVUpdateStoredValues),
    /// flattening the script first when needed. kVVErrNone.
    VVErr Update();
    /// Runs the stored commands: all of them for no input, "/" or anything
    /// but one symbol; else those at or below the given address, a relative
    /// one taken below the preset's address. Answers the script's error (a
    /// run stopped at an application the manager does not hold answers
    /// kVVErrGeneric, the lines before it applied), also put into output as
    /// one error element; else kVVErrNone and output untouched.
    VVErr Recall(const VVValue& input, VVValue& output);
    /// As Recall, dumping the commands to the return-line callback instead
    /// (without one: kVVErrGeneric, nothing sent).
    VVErr Output(const VVValue& input, VVValue& output);
    /// [XML handler]: the script writes its lines into the open element (the
    /// "preset" flag is left out by the script's XML form). kVVErrGeneric
    /// when the first element holds no object; else kVVErrNone.
    VVErr WriteAsXml(const VVValue& input, VVValue& output);
    /// [XML handler]: a node other than "preset" goes to the script; the
    /// start of a "preset" element appends the flag ["preset", name].
    /// kVVErrGeneric when the first element holds no object; else kVVErrNone.
    VVErr ReadFromXml(const VVValue& input, VVValue& output);
    /// [text handler]: unflattens the script, then the script writes its
    /// lines with their relative addresses. kVVErrGeneric without a handler.
    VVErr WriteAsText(const VVValue& input, VVValue& output);
    /// [text handler]: the first line of a text empties the script; the
    /// current line is parsed once (the handler's line becomes the parsed
    /// line) and goes to the script; a "description" flag sets the
    /// description (its first value element when a symbol, else the empty
    /// symbol). kVVErrGeneric without a handler; else kVVErrNone.
    VVErr ReadFromText(const VVValue& input, VVValue& output);

    /// Setter of "address": empties the script, takes the address (a symbol's
    /// text, instance zeros removed; anything else the empty address) and
    /// looks its application's directory up. kVVErrGeneric when there is no
    /// such directory (the address stays set), else kVVErrNone.
    VVErr setAddress(const VVValue& value);

    //==========================================================================
    // State, for the free functions and the preset manager.

    VVSymbol getPresetName() const noexcept { return mName; }
    const VVAddress& getAddress() const noexcept { return mAddress; }
    VVNodeDirectory* getDirectory() const noexcept { return mDirectory; }
    const VVObject& getScript() const noexcept { return mScript; }
    /// Flattens the script against the address unless it is flattened.
    void flattenScript();
    /// Takes name, address and directory of source as they are (the script
    /// is not cleared).
    void takePlaceOf(const VVPreset& source);

private:
    /// The address to run or dump: root for all, else an absolute address.
    VVAddress scopeOf(const VVValue& input) const;
    /// Sends the script message (all or below scope) and answers its error.
    VVErr runScript(VVSymbol all, VVSymbol below, const VVValue& input, VVValue& output);

    VVSymbol mName;
    VVSymbol mDescription;
    VVAddress mAddress;
    /// The directory of the address's application; not owned.
    VVNodeDirectory* mDirectory = nullptr;
    VVObject mScript;
};

//==============================================================================
// Free functions on presets (handles to "Preset" objects). A handle that
// holds no valid preset counts as a preset without lines.

/// Flattens both scripts when needed (each against its own preset's address)
/// and answers VVScriptInterpolate of them at position.
VVErr VVPresetInterpolate(VVObject preset1, VVObject preset2, double position);
/// presets holds preset objects, factors one number per preset: flattens
/// each script when needed and answers VVScriptMix of them (kVVErrGeneric
/// when presets holds none).
VVErr VVPresetMix(const VVValue& presets, const VVValue& factors);
/// Gives destination the name, address and directory of source and appends
/// copies of source's lines to destination's script (VVScriptCopy's
/// answer); destination's description stays its own. kVVErrGeneric when
/// either is not a valid preset.
VVErr VVPresetCopy(VVObject source, VVObject destination);
/// The search test of Store: true when the node's object is a valid "Data"
/// of service "parameter" (not through mirrors). baton is ignored.
bool VVPresetTestObject(VVNode* node, void* baton);
