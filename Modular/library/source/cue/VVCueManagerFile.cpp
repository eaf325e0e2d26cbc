// The cue manager's list files: one "cue" element or one block of lines per
// cue, each cue writing and reading its own lines through the handler.
#include <libxml/xmlreader.h>
#include <libxml/xmlwriter.h>

#include <string>

#include "VVCueKeys.h"
#include "VVCueManager.h"
#include "VVDictionaryBase.h"
#include "VVGlobalsCache.h"
#include "VVParsedTextLine.h"
#include "VVString.h"
#include "VVTextHandler.h"
#include "VVXmlHandler.h"

namespace {

const xmlChar* xml(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

template <class Handler> Handler* handlerOf(const VVValue& input) {
    if (input.empty() || input[0].type() != kVVDataTypeObject)
        return nullptr;
    auto* handler = dynamic_cast<Handler*>(input[0].object());
    return handler != nullptr && handler->isValid() ? handler : nullptr;
}

/// Sets the handler's "object" to [object] and sends it message (a nested
/// "Write" or "Read"); answers the handler's answer.
VVErr handOn(VVObjectBase& handler, const VVObject& object, VVSymbol message) {
    VVErr err = handler.setAttributeValue(kVVSym_object, VVValue(object));
    VVValue output;
    if (err == kVVErrNone)
        err = handler.sendMessage(message, VVValue(), output);
    return err;
}

/// Whether line is a flag line "cue"; name becomes its value as text (its
/// elements joined by blanks), the empty symbol for none.
bool isCueFlag(const VVDictionaryBase& line, VVSymbol& name) {
    const VVCueKeys& k = VVCueKey();
    VVValue flag;
    if (line.getSchema() != k.flag || line.lookup(k.name, flag) != kVVErrNone || flag.empty() ||
        flag[0].symbol() != k.cue)
        return false;
    VVValue value;
    (void)line.getValue(value); // a flag without value reads empty
    name = value.empty() ? kVVSymEmpty : VVSymbol(VVValueText(value, false).c_str());
    return true;
}

} // namespace

//==============================================================================
// Reading, either form.

void VVCueManager::beginReading() {
    mRememberedName = mList.current();
    (void)Clear(); // always kVVErrNone
    mList.beginReading();
}

void VVCueManager::openReadCue(VVSymbol name) {
    const bool refused = name == kVVSymEmpty || mList.contains(name);
    if (mList.openReadItem(name, refused ? VVObject() : createCue(name)) == kVVErrNone)
        return;
    // The lines that follow belong to no cue: they are skipped rather than
    // merged into another cue.
    if (name == kVVSymEmpty)
        VVLogWarning("CueManager -- a cue without name is skipped with its lines\n");
    else
        VVLogWarning("CueManager -- the cue name %s comes twice; the second one is skipped with "
                     "its lines\n",
                     name.c_str());
}

VVErr VVCueManager::endReading(VVObjectBase* handler) {
    const VVErr answer = mList.endReading();
    mList.setCurrent(mRememberedName);
    if (!mList.contains(mRememberedName))
        mList.selectFirst();
    (void)mList.selectCurrent(); // none for an empty list
    if (const VVObject cue = mList.currentItem(); cue.valid() && handler != nullptr)
        (void)handOn(*handler, cue, VVCueKey().read); // the cue's part of the end
    (void)notifyNamesObservers();
    return answer;
}

//==============================================================================
// XML.

VVErr VVCueManager::WriteAsXml(const VVValue& input, VVValue&) {
    const VVSelfReference self(*this);
    auto* handler = handlerOf<VVXmlHandler>(input);
    if (handler == nullptr || handler->xmlWriter == nullptr)
        return kVVErrGeneric;
    const VVCueKeys& k = VVCueKey();
    const VVValue names = mList.names(); // a cue written may not change the list under us
    for (const VVElement& element : names) {
        const VVObject cue = mList.find(element.symbol());
        if (!cue.valid())
            continue;
        // The name as plain text: no quotes, blanks kept (reading takes the
        // whole attribute as one name).
        const std::string text = VVValueText(VVValue(element.symbol()), false);
        (void)xmlTextWriterStartElement(handler->xmlWriter, xml("cue"));
        (void)xmlTextWriterWriteAttribute(handler->xmlWriter, xml("name"), xml(text.c_str()));
        (void)handOn(*handler, cue, k.write); // a nested write answers kVVErrNone
        (void)xmlTextWriterEndElement(handler->xmlWriter);
        // A writer failure is the handler's to report: it answers the
        // top-level write with it and keeps the old file.
    }
    return kVVErrNone;
}

VVErr VVCueManager::ReadFromXml(const VVValue& input, VVValue&) {
    const VVSelfReference self(*this);
    auto* handler = handlerOf<VVXmlHandler>(input);
    if (handler == nullptr)
        return kVVErrGeneric;
    const VVCueKeys& k = VVCueKey();
    const VVSymbol node = handler->xmlNodeName;
    if (node == kVVSym_xmlHandlerReadingStarts) {
        beginReading();
        return kVVErrNone;
    }
    if (node == kVVSym_xmlHandlerReadingEnds)
        return endReading(handler);
    if (node == k.cue) {
        if (!handler->xmlNodeStart)
            return kVVErrNone;
        VVValue name;
        const bool named = handler->getXmlAttribute(k.name, name, true, false) == kVVErrNone;
        if (named)
            (void)xmlTextReaderMoveToElement(handler->xmlReader); // back from the attribute
        openReadCue(named && name.size() == 1 && name[0].type() == kVVDataTypeSymbol
                        ? name[0].symbol()
                        : kVVSymEmpty);
    }
    // Before the first cue, or inside a skipped one, a node belongs to no cue
    // and is passed over; the cue start itself gives the cue its flag line.
    if (const VVObject cue = mList.readItem(); cue.valid())
        (void)handOn(*handler, cue, k.read); // a nested read answers kVVErrNone
    return kVVErrNone;
}

//==============================================================================
// Text.

VVErr VVCueManager::WriteAsText(const VVValue& input, VVValue&) {
    const VVSelfReference self(*this);
    auto* handler = handlerOf<VVTextHandler>(input);
    if (handler == nullptr || handler->textWriter == nullptr)
        return kVVErrGeneric;
    const VVValue names = mList.names();
    for (const VVElement& element : names) {
        const VVObject cue = mList.find(element.symbol());
        if (!cue.valid())
            continue;
        (void)handOn(*handler, cue, VVCueKey().write); // the cue's answer is its own
        if (handler->textWriter != nullptr)
            handler->textWriter->append('\n');
    }
    return kVVErrNone;
}

VVErr VVCueManager::ReadFromText(const VVValue& input, VVValue&) {
    const VVSelfReference self(*this);
    auto* handler = handlerOf<VVTextHandler>(input);
    if (handler == nullptr)
        return kVVErrGeneric;
    const VVCueKeys& k = VVCueKey();
    if (handler->firstLine)
        beginReading();
    VVParsedTextLine parsed(*handler);
    if (parsed.line() == nullptr) {
        if (!handler->lastLine)
            return kVVErrNone; // an empty line between blocks
        // The end of the text: every cue hears of it, in list order.
        const VVValue names = mList.names();
        for (const VVElement& element : names)
            if (const VVObject cue = mList.find(element.symbol()); cue.valid()) {
                VVValue output;
                // The empty last line: a cue has nothing to take from it.
                (void)cue.send(k.readFromText, input, output);
            }
        return endReading(nullptr);
    }
    VVErr answer = kVVErrNone;
    VVSymbol name;
    if (isCueFlag(*parsed.line(), name)) {
        openReadCue(name);
        if (!mList.readItem().valid())
            answer = kVVErrGeneric;
    }
    // A line before the first cue or inside a skipped block belongs to no cue:
    // it is dropped (and freed with parsed).
    const VVObject cue = mList.readItem();
    if (!cue.valid())
        return answer;
    const VVErr read = handOn(*handler, cue, k.read);
    if (read == kVVErrNone)
        parsed.taken();
    return read;
}
