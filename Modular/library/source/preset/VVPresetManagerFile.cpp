// The preset manager's list files: it writes and reads one "preset" element
// or one block of lines per preset and hands each preset the handler for
// its own lines.
#include <libxml/xmlreader.h>
#include <libxml/xmlwriter.h>

#include <string>

#include "VVGlobalsCache.h"
#include "VVParsedTextLine.h"
#include "VVPresetManager.h"
#include "VVScriptLine.h"
#include "VVTextHandler.h"
#include "VVXmlHandler.h"

namespace {

const VVSymbol& presetName() {
    static const VVSymbol sName("preset");
    return sName;
}

const xmlChar* xml(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

/// Sets the handler's "object" to [object] and sends it message (a nested
/// "Write" or "Read"); answers the handler's answer.
VVErr handOn(VVObjectBase& handler, const VVObject& object, VVSymbol message) {
    (void)handler.setAttributeValue(kVVSym_object, VVValue(object)); // always kVVErrNone
    VVValue output;
    return handler.sendMessage(message, VVValue(), output);
}

template <class Handler> Handler* handlerOf(const VVValue& input) {
    return input.empty() ? nullptr : dynamic_cast<Handler*>(input[0].object());
}

/// The name a "preset" flag line gives: its first value element, a number
/// by its text; the empty symbol for a flag without value.
VVSymbol flagPresetName(const VVDictionaryBase& line) {
    VVValue value;
    if (line.lookup(kVVSym_value, value) != kVVErrNone || value.empty())
        return kVVSymEmpty;
    return VVScriptFirstAsSymbol(value);
}

bool isPresetFlag(const VVDictionaryBase& line) {
    VVValue name;
    return line.getSchema() == kVVSym_flag && line.lookup(kVVSym_name, name) == kVVErrNone &&
           !name.empty() && name[0].type() == kVVDataTypeSymbol && name[0].symbol() == presetName();
}

} // namespace

void VVPresetManager::openReadPreset(VVSymbol name) {
    const bool taken = mList.contains(name);
    if (mList.openReadItem(name, name == kVVSymEmpty || taken ? VVObject() : makePreset(name)) ==
        kVVErrNone)
        return;
    if (name == kVVSymEmpty)
        VVLogWarning("PresetManager -- a preset without name is skipped with its lines\n");
    else
        VVLogWarning("PresetManager -- the preset name %s comes twice; the second one is skipped "
                     "with its lines\n",
                     name.c_str());
}

VVErr VVPresetManager::endReading() {
    mList.selectFirst();
    notifyNamesObservers();
    notifyValueObservers();
    return mList.endReading();
}

//==============================================================================
// XML.

VVErr VVPresetManager::WriteAsXml(const VVValue& input, VVValue&) {
    const VVSelfReference self(*this);
    auto* handler = handlerOf<VVXmlHandler>(input);
    if (handler == nullptr || handler->xmlWriter == nullptr)
        return kVVErrGeneric;
    for (const VVElement& element : mList.names()) {
        const VVObject preset = mList.find(element.symbol());
        if (!preset.valid())
            continue;
        // The name as plain text: no quotes, blanks kept (the reading takes
        // the whole attribute as one name).
        const std::string text = VVValueText(VVValue(element.symbol()), false);
        (void)xmlTextWriterStartElement(handler->xmlWriter, xml("preset"));
        (void)xmlTextWriterWriteAttribute(handler->xmlWriter, xml("name"), xml(text.c_str()));
        (void)handOn(*handler, preset, kVVSym_Write); // a nested write answers kVVErrNone
        (void)xmlTextWriterEndElement(handler->xmlWriter);
        // A writer failure is the handler's to report: it answers the
        // top-level write with it and keeps the old file.
    }
    return kVVErrNone;
}

VVErr VVPresetManager::ReadFromXml(const VVValue& input, VVValue&) {
    const VVSelfReference self(*this);
    auto* handler = handlerOf<VVXmlHandler>(input);
    if (handler == nullptr)
        return kVVErrGeneric;
    const VVSymbol node = handler->xmlNodeName;
    if (node == kVVSym_xmlHandlerReadingStarts) {
        (void)Clear(); // always kVVErrNone
        mList.beginReading();
        return kVVErrNone;
    }
    if (node == kVVSym_xmlHandlerReadingEnds)
        return endReading();
    if (node == presetName()) {
        if (!handler->xmlNodeStart)
            return kVVErrNone;
        VVValue name;
        const bool named = handler->getXmlAttribute(kVVSym_name, name, true, false) == kVVErrNone;
        if (named)
            (void)xmlTextReaderMoveToElement(handler->xmlReader); // back from the attribute
        openReadPreset(named && name.size() == 1 && name[0].type() == kVVDataTypeSymbol
                           ? name[0].symbol()
                           : kVVSymEmpty);
    }
    // Before the first preset, or inside a skipped one, a node belongs to no
    // preset and is passed over.
    const VVObject preset = mList.readItem();
    if (preset.valid())
        (void)handOn(*handler, preset, kVVSym_Read); // a nested read answers kVVErrNone
    return kVVErrNone;
}

//==============================================================================
// Text.

VVErr VVPresetManager::WriteAsText(const VVValue& input, VVValue&) {
    const VVSelfReference self(*this);
    auto* handler = handlerOf<VVTextHandler>(input);
    if (handler == nullptr)
        return kVVErrGeneric;
    for (const VVElement& element : mList.names())
        if (const VVObject preset = mList.find(element.symbol()); preset.valid())
            (void)handOn(*handler, preset, kVVSym_Write); // the preset's answer is its own
    return kVVErrNone;
}

VVErr VVPresetManager::ReadFromText(const VVValue& input, VVValue&) {
    const VVSelfReference self(*this);
    auto* handler = handlerOf<VVTextHandler>(input);
    if (handler == nullptr)
        return kVVErrGeneric;
    if (handler->firstLine) {
        (void)Clear(); // always kVVErrNone
        mList.beginReading();
    }
    VVParsedTextLine parsed(*handler);
    if (parsed.line() == nullptr)
        // An empty line; the last call ends the reading.
        return handler->lastLine ? endReading() : kVVErrNone;
    VVErr answer = kVVErrNone;
    if (isPresetFlag(*parsed.line())) {
        const VVSymbol name = flagPresetName(*parsed.line());
        openReadPreset(name);
        if (!mList.readItem().valid())
            answer = kVVErrGeneric;
    }
    // A line before the first preset or inside a skipped block belongs to
    // no preset: it is dropped (and freed with parsed).
    const VVObject preset = mList.readItem();
    if (!preset.valid())
        return answer;
    const VVErr read = handOn(*handler, preset, kVVSym_Read);
    if (read == kVVErrNone)
        parsed.taken();
    return read;
}
