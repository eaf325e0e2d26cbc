#include "VVCue.h"

#include <utility>

#include "VVAddressItem.h"
#include "VVApplicationManager.h"
#include "VVCueKeys.h"
#include "VVCueTargets.h"
#include "VVDictionaryBase.h"
#include "VVEnvironment.h"
#include "VVList.h"
#include "VVModularSelections.h"
#include "VVParsedTextLine.h"
#include "VVScript.h"
#include "VVScriptLine.h"
#include "VVTextHandler.h"
#include "VVXmlHandler.h"

namespace {

/// The cue's messages in registration order, with their hidden flag.
struct MessageRow {
    const char* name;
    bool hidden;
    VVMessageMethod method;
};

/// The first top-level flag line of script named flagName, or null.
VVDictionaryBase* findFlagLine(VVScript& script, VVSymbol flagName) {
    const VVCueKeys& k = VVCueKey();
    VVList& lines = script.getLines();
    for (lines.begin(); lines.end(); lines.next()) {
        VVDictionaryBase* line = VVScriptLineOf(lines.current());
        if (line == nullptr || line->getSchema() != k.flag)
            continue;
        VVValue name;
        if (line->lookup(k.name, name) == kVVErrNone && !name.empty() && name[0].symbol() == flagName)
            return line;
    }
    return nullptr;
}

/// The first element of value when it is a symbol, else the empty symbol.
VVSymbol firstSymbol(const VVValue& value) {
    return value.empty() ? kVVSymEmpty : value[0].symbol();
}

} // namespace

VVErr VVCue::registerClass() {
    return VVClassRegister(kVVSym_Cue, "cue", &VVCue::instantiate);
}

VVObjectBase* VVCue::instantiate(VVSymbol, VVValue arguments) {
    try {
        return new VVCue(arguments);
    } catch (const VVException&) {
        return nullptr; // no "Script" class: the environment reports the failure
    }
}

VVCue::VVCue(const VVValue& arguments)
    : VVObjectBase(arguments), mDescription("something about this cue"), mAddress(kVVAdrsRoot),
      mScript(kVVSym_Script, arguments) {
    const VVCueKeys& k = VVCueKey();
    // Registration answers an error only for a method of another class or a
    // name taken twice, neither of which can happen in this fixed table.
    checkSetUp(
        registerAttribute(k.name, kVVDataTypeSymbol, &mName, &VVCue::getName, &VVCue::setName));
    checkSetUp(registerAttribute(k.description, kVVDataTypeSymbol, &mDescription,
                                 &VVCue::getDescription, &VVCue::setDescription));
    checkSetUp(
        registerAttribute(k.ramp, kVVDataTypeUInt32, &mRamp, &VVCue::getRamp, &VVCue::setRamp));
    checkSetUp(registerAttribute(k.address, kVVDataTypeSymbol, &mAddress, &VVCue::setAddress));

    using C = VVCue;
    const MessageRow messages[] = {
        {"Clear", false, static_cast<VVErr (C::*)()>(&C::Clear)},
        {"Store", false, &C::Store},
        {"Update", false, &C::Update},
        {"Append", false, &C::Append},
        {"Recall", false, &C::Recall},
        {"Output", false, &C::Output},
        {"Select", false, &C::Select},
        {"WriteAsXml", true, &C::WriteAsXml},
        {"ReadFromXml", true, &C::ReadFromXml},
        {"WriteAsText", true, &C::WriteAsText},
        {"ReadFromText", true, &C::ReadFromText},
    };
    for (const MessageRow& row : messages) {
        const VVSymbol name(row.name);
        checkSetUp(registerMessage(name, row.method));
        if (row.hidden)
            checkSetUp(hideMessage(name)); // the record was registered just above
    }
}

VVCue::~VVCue() = default;

VVCue* VVCue::of(const VVObject& handle) noexcept {
    return handle.valid() ? dynamic_cast<VVCue*>(handle.instance()) : nullptr;
}

VVScript& VVCue::script() const {
    return *static_cast<VVScript*>(mScript.instance());
}

//==============================================================================
// Attributes.

VVErr VVCue::getName(VVValue& value) {
    // Without the flag line the member is the name the next Store writes: a
    // read leaves it as it is.
    if (VVDictionaryBase* line = findFlagLine(script(), VVCueKey().cue)) {
        value.clear();
        (void)line->getValue(value); // a flag without value reads empty
        mName = firstSymbol(value);
    }
    return kVVErrNone;
}

VVErr VVCue::setName(const VVValue& value) {
    if (VVDictionaryBase* line = findFlagLine(script(), VVCueKey().cue))
        (void)line->setValue(value); // always kVVErrNone
    mName = firstSymbol(value);
    return kVVErrNone;
}

VVErr VVCue::getDescription(VVValue& value) {
    if (VVDictionaryBase* line = findFlagLine(script(), VVCueKey().description)) {
        value.clear();
        (void)line->getValue(value);
    }
    if (!value.empty())
        mDescription = value[0].symbol();
    return kVVErrNone;
}

VVErr VVCue::setDescription(const VVValue& value) {
    // Without the flag line the member still takes the description, so that
    // the next Store writes it (as the name setter does for the name).
    if (VVDictionaryBase* line = findFlagLine(script(), VVCueKey().description))
        (void)line->setValue(value);
    mDescription = firstSymbol(value);
    return kVVErrNone;
}

VVErr VVCue::getRamp(VVValue& value) {
    searchRamp(script(), mRamp, 0);
    value = VVValue(mRamp);
    return kVVErrNone;
}

VVErr VVCue::setRamp(const VVValue& value) {
    mRamp = value.empty() ? 0u : value[0].as<std::uint32_t>();
    VVErr err = flattenIfNeeded();
    const VVErr applied = processRamp(script(), mRamp);
    return err != kVVErrNone ? err : applied;
}

VVErr VVCue::setAddress(const VVValue& value) {
    if (value.size() != 1 || value[0].type() != kVVDataTypeSymbol)
        return kVVErrGeneric;
    const VVAddress address(value[0].symbol().c_str());
    if (address == mAddress)
        return kVVErrNone;
    mAddress = address;
    // The targets were joined to the old address: the next operation that
    // needs them flattens again, at the new one.
    VVValue output;
    return script().Unflatten(VVValue(), output);
}

//==============================================================================
// Messages.

VVErr VVCue::flattenIfNeeded() {
    VVScript& s = script();
    if (s.isFlattened())
        return kVVErrNone;
    VVValue output;
    return s.Flatten(VVValue(mAddress), output);
}

VVErr VVCue::Clear() {
    return script().Clear();
}

VVErr VVCue::Append(const VVValue& input, VVValue& output) {
    if (input.empty())
        return kVVErrGeneric;
    return script().Append(input, output);
}

VVAddress VVCue::resolveAddress(const VVValue& input) const {
    if (input.size() != 1 || input[0].type() != kVVDataTypeSymbol)
        return kVVAdrsRoot;
    const VVAddress address = VVScriptAddressOf(input[0]);
    if (address.isEmpty())
        return kVVAdrsRoot;
    return address.getType() == kVVAddressRelative ? mAddress.appendAddress(address) : address;
}

VVErr VVCue::Recall(const VVValue& input, VVValue&) {
    const VVAddress address = resolveAddress(input);
    const VVErr flattened = flattenIfNeeded();
    VVScript& s = script();
    const VVObject keep(mScript); // a recalled parameter's observer may release this cue
    VVValue output;
    VVErr err = address != kVVAdrsRoot ? s.RunCommand(VVValue(address), output) : s.RunFlattened();
    if (err == kVVErrNone && !output.empty() && output[0].type() == kVVDataTypeError)
        err = output[0].error();
    if (err == kVVErrNone && VVCueHasMissingTarget(s, address))
        err = kVVErrValueNotFound;
    return err != kVVErrNone ? err : flattened;
}

VVErr VVCue::Output(const VVValue& input, VVValue&) {
    const VVAddress address = resolveAddress(input);
    const VVErr flattened = flattenIfNeeded();
    const VVObject keep(mScript); // the callback may release this cue
    VVValue output;
    VVErr err = address != kVVAdrsRoot ? script().DumpLine(VVValue(address), output)
                                       : script().DumpFlattened();
    if (err == kVVErrNone && !output.empty() && output[0].type() == kVVDataTypeError)
        err = output[0].error();
    return err != kVVErrNone ? err : flattened;
}

VVAddressItem* VVCue::selectionOf(const VVValue& input) {
    if (input.size() != 1)
        return nullptr;
    if (input[0].type() == kVVDataTypePointer)
        return static_cast<VVAddressItem*>(input[0].pointer());
    if (input[0].type() == kVVDataTypeSymbol)
        return VVModularSelectionLookup(input[0].symbol());
    return nullptr;
}

//==============================================================================
// File forms: the script writes and reads its own lines; the cue adds the
// flag line of its name and keeps its description member in step.

VVObjectBase* VVCue::handlerOf(const VVValue& input) {
    if (input.empty() || input[0].type() != kVVDataTypeObject)
        return nullptr;
    VVObjectBase* handler = input[0].object();
    return handler != nullptr && handler->isValid() ? handler : nullptr;
}

namespace {

/// Hands the handler's current operation to script: "object" becomes
/// [script], then message ("Write" or "Read") without arguments.
VVErr forwardToScript(VVObjectBase& handler, const VVObject& script, VVSymbol message) {
    const VVCueKeys& k = VVCueKey();
    VVErr err = handler.setAttributeValue(k.object, VVValue(script));
    VVValue output;
    if (err == kVVErrNone)
        err = handler.sendMessage(message, VVValue(), output);
    return err;
}

} // namespace

VVErr VVCue::WriteAsXml(const VVValue& input, VVValue&) {
    VVObjectBase* handler = handlerOf(input);
    if (handler == nullptr)
        return kVVErrGeneric;
    return forwardToScript(*handler, mScript, VVCueKey().write);
}

VVErr VVCue::ReadFromXml(const VVValue& input, VVValue&) {
    auto* handler = dynamic_cast<VVXmlHandler*>(handlerOf(input));
    if (handler == nullptr)
        return kVVErrGeneric;
    const VVCueKeys& k = VVCueKey();
    if (handler->xmlNodeName == k.cue) {
        if (!handler->xmlNodeStart)
            return kVVErrNone;
        VVValue output;
        return script().AppendFlag(VVValue(k.cue, mName), output);
    }
    return forwardToScript(*handler, mScript, k.read);
}

VVErr VVCue::WriteAsText(const VVValue& input, VVValue&) {
    VVObjectBase* handler = handlerOf(input);
    if (handler == nullptr)
        return kVVErrGeneric;
    VVValue output;
    VVErr err = script().Flatten(VVValue(mAddress), output);
    const VVErr written = forwardToScript(*handler, mScript, VVCueKey().write);
    return err != kVVErrNone ? err : written;
}

VVErr VVCue::ReadFromText(const VVValue& input, VVValue&) {
    auto* handler = dynamic_cast<VVTextHandler*>(handlerOf(input));
    if (handler == nullptr)
        return kVVErrGeneric;
    const VVCueKeys& k = VVCueKey();
    if (handler->firstLine)
        (void)script().Clear(); // always kVVErrNone
    if (handler->textLine == nullptr || handler->textLine->empty())
        return kVVErrGeneric;
    // Parsed once: the script appends this very line.
    VVParsedTextLine parsed(*handler);
    if (const VVDictionaryBase* line = parsed.line(); line != nullptr && line->getSchema() == k.flag) {
        VVValue name;
        VVValue value;
        if (line->lookup(k.name, name) == kVVErrNone && firstSymbol(name) == k.description &&
            line->getValue(value) == kVVErrNone && !value.empty())
            mDescription = value[0].symbol();
    }
    // The script answers an error for a line it drops (an indented line
    // without an open sub-script); that line stays the parser's to free.
    VVErr err = forwardToScript(*handler, mScript, k.read);
    if (err == kVVErrNone && parsed.line() != nullptr)
        parsed.taken();
    if (handler->lastLine) {
        VVValue output;
        const VVErr flattened = script().Flatten(VVValue(mAddress), output);
        if (err == kVVErrNone)
            err = flattened;
    }
    return err;
}

//==============================================================================
// State.

void VVCue::copyMembersFrom(const VVCue& source) noexcept {
    mName = source.mName;
    mDescription = source.mDescription;
    mRamp = source.mRamp;
    mAddress = source.mAddress;
}

void VVCue::swapScriptWith(VVCue& other) noexcept {
    std::swap(mScript, other.mScript);
}
