#include "VVPreset.h"

#include <vector>

#include "VVApplicationManager.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVScript.h"
#include "VVScriptAlgorithms.h"
#include "VVScriptLine.h"
#include "VVStoredParameters.h"

namespace {

/// The preset's symbols, interned once.
struct PresetNames {
    VVSymbol preset{"preset"};
    VVSymbol defaultDescription{"something about this preset"};
    VVSymbol rule{"###########################################"}; // 43 '#'
    VVSymbol clear{"Clear"};
    VVSymbol store{"Store"};
    VVSymbol update{"Update"};
    VVSymbol recall{"Recall"};
    VVSymbol output{"Output"};
    VVSymbol runCommand{"RunCommand"};
    VVSymbol dumpLine{"DumpLine"};
    VVSymbol appendFlag{"AppendFlag"};
    VVSymbol appendComment{"AppendComment"};
    VVSymbol appendCommand{"AppendCommand"};
    VVSymbol unflatten{"Unflatten"};
};

const PresetNames& names() {
    static const PresetNames sNames;
    return sNames;
}

/// The preset's messages in registration order, with their hidden flag.
struct MessageRow {
    VVSymbol name;
    bool hidden;
    VVMessageMethod method;
};

/// The error a reply carries in its first element, else kVVErrNone.
VVErr replyError(const VVValue& reply) {
    return !reply.empty() && reply[0].type() == kVVDataTypeError ? reply[0].error() : kVVErrNone;
}

} // namespace

VVErr VVPreset::registerClass() {
    return VVClassRegister(kVVSym_Preset, "preset", &VVPreset::instantiate);
}

VVObjectBase* VVPreset::instantiate(VVSymbol, VVValue arguments) {
    return new VVPreset(arguments);
}

VVPreset::VVPreset(const VVValue& arguments)
    : VVObjectBase(arguments), mName(kVVSymEmpty), mDescription(names().defaultDescription),
      mAddress(kVVAdrsEmpty) {
    // A fresh object: the registrations succeed.
    checkSetUp(registerAttribute(kVVSym_name, kVVDataTypeSymbol, &mName));
    checkSetUp(registerAttribute(kVVSym_description, kVVDataTypeSymbol, &mDescription));
    checkSetUp(registerAttribute(kVVSym_address, kVVDataTypeSymbol, &mAddress,
                                 VVAttributeSetter(&VVPreset::setAddress)));

    const PresetNames& n = names();
    using P = VVPreset;
    const MessageRow messages[] = {
        {n.clear, false, &P::Clear},
        {n.store, false, &P::Store},
        {n.update, false, &P::Update},
        {n.recall, false, &P::Recall},
        {n.output, false, &P::Output},
        {VVSymbol("WriteAsXml"), true, &P::WriteAsXml},
        {VVSymbol("ReadFromXml"), true, &P::ReadFromXml},
        {VVSymbol("WriteAsText"), true, &P::WriteAsText},
        {VVSymbol("ReadFromText"), true, &P::ReadFromText},
    };
    for (const MessageRow& row : messages) {
        checkSetUp(registerMessage(row.name, row.method));
        if (row.hidden)
            checkSetUp(hideMessage(row.name));
    }
    mScript = VVObject(kVVSym_Script, arguments);
}

VVPreset::~VVPreset() = default;

VVPreset* VVPreset::of(const VVObject& handle) noexcept {
    return handle.valid() ? dynamic_cast<VVPreset*>(handle.instance()) : nullptr;
}

//==============================================================================
// Address and script state.

VVErr VVPreset::setAddress(const VVValue& value) {
    (void)mScript.send(names().clear); // always kVVErrNone
    mAddress = value.empty() ? kVVAdrsEmpty : VVScriptAddressOf(value[0]);
    mDirectory = VVModularApplicationManager == nullptr
                     ? nullptr
                     : VVModularApplicationManager->findApplicationDirectoryFrom(mAddress);
    return mDirectory == nullptr ? kVVErrGeneric : kVVErrNone;
}

void VVPreset::flattenScript() {
    VVScript* script = VVScript::of(mScript);
    if (script == nullptr || script->isFlattened())
        return;
    VVValue output;
    // A sub-script cannot be in a preset's script but through a file; one
    // that cannot be flattened is passed over and the rest is flattened.
    (void)script->Flatten(VVValue(mAddress), output);
}

void VVPreset::takePlaceOf(const VVPreset& source) {
    mName = source.mName;
    mAddress = source.mAddress;
    mDirectory = source.mDirectory;
}

//==============================================================================
// Store, Update, Recall, Output.

VVErr VVPreset::Clear() {
    return mScript.send(names().clear);
}

VVErr VVPreset::Store() {
    const PresetNames& n = names();
    (void)mScript.send(n.clear); // always kVVErrNone
    VVScript* script = VVScript::of(mScript);
    if (mDirectory == nullptr || script == nullptr)
        return kVVErrGeneric;
    VVValue output;
    // The script's own append messages, called directly: the answers of the
    // header and footer lines cannot fail, and a refused command is left out.
    (void)script->AppendFlag(VVValue(n.preset, mName), output);
    (void)script->AppendFlag(VVValue(kVVSym_description, mDescription), output);
    (void)script->AppendComment(VVValue(n.rule), output);
    (void)script->AppendComment(VVValue(), output);

    std::vector<VVNode*> nodes;
    (void)VVFindStoredParameters(*mDirectory, mAddress, false, nodes); // always kVVErrNone
    VVValue value;
    VVValue command;
    for (VVNode* node : nodes) {
        const VVObject& object = node->getObject();
        if (!object.valid() || object.name() != kVVSym_Data)
            continue;
        value.clear();
        (void)object.instance()->getAttributeValue(kVVSym_value, value); // empty when unread
        if (value.empty())
            continue;
        VVAddress relative;
        if (node->getAddress(relative, mAddress) != kVVErrNone)
            continue;
        command.clear();
        command.append(static_cast<const VVSymbol&>(relative));
        for (const VVElement& element : value)
            command.push_back(element);
        (void)script->AppendCommand(command, output); // a refused line is left out
    }

    (void)script->AppendComment(VVValue(), output);
    (void)script->AppendComment(VVValue(n.rule), output);
    return kVVErrNone;
}

VVErr VVPreset::Update() {
    flattenScript();
    VVScript* script = VVScript::of(mScript);
    return script == nullptr ? kVVErrNone : VVUpdateStoredValues(*script, false);
}

VVAddress VVPreset::scopeOf(const VVValue& input) const {
    if (input.size() != 1 || input[0].type() != kVVDataTypeSymbol)
        return kVVAdrsRoot;
    const VVAddress address = VVScriptAddressOf(input[0]);
    if (address == kVVAdrsEmpty)
        return kVVAdrsRoot;
    // A relative address names a place below the preset, as a cue's does.
    if (address->getType() == kVVAddressRelative)
        return mAddress.appendAddress(address);
    return address;
}

VVErr VVPreset::runScript(VVSymbol all, VVSymbol below, const VVValue& input, VVValue& output) {
    flattenScript();
    const VVAddress scope = scopeOf(input);
    VVValue reply;
    const VVErr code = scope == kVVAdrsRoot
                           ? mScript.send(all, VVValue(mAddress), reply)
                           : mScript.send(below, VVValue(static_cast<const VVSymbol&>(scope)), reply);
    // The reply's error first; a script that answers an error without one
    // (a run stopped at a missing application) is not a success either.
    VVErr err = replyError(reply);
    if (err == kVVErrNone)
        err = code;
    if (err != kVVErrNone)
        output = VVValue(VVElement(err));
    return err;
}

VVErr VVPreset::Recall(const VVValue& input, VVValue& output) {
    return runScript(kVVSym_Run, names().runCommand, input, output);
}

VVErr VVPreset::Output(const VVValue& input, VVValue& output) {
    return runScript(kVVSym_Dump, names().dumpLine, input, output);
}

//==============================================================================
// Free functions.

namespace {

VVObject flattenedScriptOf(const VVObject& preset) {
    VVPreset* object = VVPreset::of(preset);
    if (object == nullptr)
        return VVObject();
    object->flattenScript();
    return object->getScript();
}

} // namespace

VVErr VVPresetInterpolate(VVObject preset1, VVObject preset2, double position) {
    const VVObject first = flattenedScriptOf(preset1);
    const VVObject second = flattenedScriptOf(preset2);
    return VVScriptInterpolate(first, second, position);
}

VVErr VVPresetMix(const VVValue& presets, const VVValue& factors) {
    VVValue scripts;
    // One script per element, in step with the factors; an element that holds
    // no preset gives an empty handle, a script without lines.
    for (const VVElement& element : presets)
        scripts.append(element.type() == kVVDataTypeObject
                           ? flattenedScriptOf(static_cast<VVObject>(element))
                           : VVObject());
    return VVScriptMix(scripts, factors);
}

VVErr VVPresetCopy(VVObject source, VVObject destination) {
    VVPreset* from = VVPreset::of(source);
    VVPreset* to = VVPreset::of(destination);
    if (from == nullptr || to == nullptr)
        return kVVErrGeneric;
    to->takePlaceOf(*from);
    return VVScriptCopy(from->getScript(), to->getScript());
}

bool VVPresetTestObject(VVNode* node, void*) {
    return node != nullptr && VVIsStoredParameter(node->getObject(), false);
}
