// The preset's file forms: it hands the XML and text handlers on to its
// script, which reads and writes the lines.
#include "VVPreset.h"

#include "VVDictionaryBase.h"
#include "VVGlobalsCache.h"
#include "VVParsedTextLine.h"
#include "VVScript.h"
#include "VVScriptLine.h"
#include "VVTextHandler.h"
#include "VVXmlHandler.h"

namespace {

VVObjectBase* handlerOf(const VVValue& input) {
    return input.empty() ? nullptr : input[0].object();
}

/// Sets the handler's "object" to [script] and sends it message (a nested
/// "Write" or "Read"); answers the handler's answer.
VVErr handOn(VVObjectBase& handler, const VVObject& script, VVSymbol message) {
    (void)handler.setAttributeValue(kVVSym_object, VVValue(script)); // always kVVErrNone
    VVValue output;
    return handler.sendMessage(message, VVValue(), output);
}

const VVSymbol& presetName() {
    static const VVSymbol sName("preset");
    return sName;
}

} // namespace

VVErr VVPreset::WriteAsXml(const VVValue& input, VVValue&) {
    VVObjectBase* handler = handlerOf(input);
    if (handler == nullptr)
        return kVVErrGeneric;
    // The script's answer is the script's: the element around it is the
    // caller's, and a nested write answers kVVErrNone whatever it did.
    (void)handOn(*handler, mScript, kVVSym_Write);
    return kVVErrNone;
}

VVErr VVPreset::ReadFromXml(const VVValue& input, VVValue&) {
    VVObjectBase* object = handlerOf(input);
    if (object == nullptr)
        return kVVErrGeneric;
    auto* handler = dynamic_cast<VVXmlHandler*>(object);
    if (handler == nullptr)
        return kVVErrGeneric;
    if (handler->xmlNodeName != presetName()) {
        (void)handOn(*handler, mScript, kVVSym_Read); // a nested read answers kVVErrNone
        return kVVErrNone;
    }
    if (handler->xmlNodeStart)
        if (VVScript* script = VVScript::of(mScript)) {
            VVValue output;
            (void)script->AppendFlag(VVValue(presetName(), mName), output); // never empty
        }
    return kVVErrNone;
}

VVErr VVPreset::WriteAsText(const VVValue& input, VVValue&) {
    VVObjectBase* handler = handlerOf(input);
    if (handler == nullptr)
        return kVVErrGeneric;
    // The text form carries the stored lines with their relative addresses.
    if (VVScript* script = VVScript::of(mScript); script != nullptr && script->isFlattened()) {
        VVValue output;
        (void)script->Unflatten(VVValue(), output); // always kVVErrNone
    }
    (void)handOn(*handler, mScript, kVVSym_Write);
    return kVVErrNone;
}

VVErr VVPreset::ReadFromText(const VVValue& input, VVValue&) {
    VVObjectBase* object = handlerOf(input);
    if (object == nullptr)
        return kVVErrGeneric;
    auto* handler = dynamic_cast<VVTextHandler*>(object);
    if (handler == nullptr)
        return kVVErrGeneric;
    if (handler->firstLine)
        (void)Clear(); // always kVVErrNone
    VVParsedTextLine parsed(*handler);
    if (const VVDictionaryBase* line = parsed.line(); line != nullptr && line->getSchema() == kVVSym_flag) {
        VVValue name;
        VVValue value;
        if (line->lookup(kVVSym_name, name) == kVVErrNone && !name.empty() &&
            name[0].type() == kVVDataTypeSymbol && name[0].symbol() == kVVSym_description &&
            line->lookup(kVVSym_value, value) == kVVErrNone)
            mDescription = !value.empty() && value[0].type() == kVVDataTypeSymbol
                               ? value[0].symbol()
                               : kVVSymEmpty;
    }
    // The script answers an error for a line it drops (an indented line with
    // no sub-script open); such a line is freed by whoever parsed it.
    const VVErr err = handOn(*handler, mScript, kVVSym_Read);
    if (err == kVVErrNone && parsed.line() != nullptr)
        parsed.taken();
    return err;
}
