// The XML and text forms of VVScript.
#include <string>
#include <string_view>

#include "VVDataCommand.h"
#include "VVDictionaryBase.h"
#include "VVGlobalsCache.h"
#include "VVScript.h"
#include "VVScriptKeys.h"
#include "VVScriptLine.h"
#include "VVScriptLineOwners.h"
#include "VVString.h"
#include "VVTextHandler.h"
#include "VVXmlHandler.h"

namespace {

const xmlChar* xml(const std::string& text) {
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

/// The text of value, symbols quoted where they would not read back alone
/// (a blank, a quote, a number's text) when quote is set.
std::string textOf(VVValue value, bool quote) {
    value.toString(quote);
    return value.empty() ? std::string() : std::string(static_cast<VVString>(value[0]).view());
}

/// The text of a name (an address, a unit, a flag's name): as it is, or in
/// double quotes when it would not read back as that one symbol (a blank, a
/// quote, a number's text).
std::string nameText(const VVSymbol& name) {
    return textOf(VVValue(name), true);
}

std::string entryText(const VVDictionaryBase& line, VVSymbol key, bool quote, bool& present) {
    VVValue entry;
    present = line.lookup(key, entry) == kVVErrNone;
    return present ? textOf(entry, quote) : std::string();
}

/// A comment's text that an XML comment can hold: no "--" and no final '-'
/// (a blank goes after such a hyphen).
std::string commentText(std::string_view text) {
    std::string safe;
    safe.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        safe += text[i];
        if (text[i] == '-' && (i + 1 == text.size() || text[i + 1] == '-'))
            safe += ' ';
    }
    return safe;
}

/// A flag's value as text: symbols quoted where needed, and a value of one
/// symbol always between double quotes.
std::string flagValueText(const VVValue& value) {
    std::string text = textOf(value, true);
    if (value.size() == 1 && value[0].type() == kVVDataTypeSymbol &&
        (text.empty() || text.front() != '"'))
        text = '"' + text + '"';
    return text;
}

/// The text line of a command at address (no line feed).
std::string commandText(const VVDictionaryBase& line, const VVAddress& address) {
    std::string text = nameText(address);
    bool present = false;
    const std::string value = entryText(line, kVVSym_value, true, present);
    if (!present)
        return text;
    text += ' ';
    text += value;
    const std::string unit = entryText(line, kVVSym_unit, true, present);
    if (present)
        text += ' ' + unit;
    const std::string ramp = entryText(line, kVVSym_ramp, false, present);
    if (present)
        text += " ramp " + ramp;
    return text;
}

/// The text line of a comment, flag or wait, or false for another kind.
bool plainLineText(const VVDictionaryBase& line, std::string& text) {
    const VVSymbol schema = line.getSchema();
    VVValue value;
    (void)line.getValue(value); // an absent entry leaves it empty
    if (schema == kVVSym_comment) {
        text = "# " + textOf(value, true);
    } else if (schema == kVVSym_flag) {
        VVValue name;
        (void)line.lookup(kVVSym_name, name); // an absent entry leaves it empty
        text = "- " + textOf(name, true) + ' ' + flagValueText(value);
    } else if (schema == kVVSym_WAIT) {
        text = "WAIT " + textOf(value, false);
    } else {
        return false;
    }
    return true;
}

/// The first element of value as a ramp time (one int32), or false.
bool rampOf(const VVValue& value, VVValue& ramp) {
    if (value.size() != 1 || !value[0].isNumerical())
        return false;
    ramp = VVValue(value[0].as<std::int32_t>());
    return true;
}

} // namespace

//==============================================================================
// XML.

VVErr VVScript::WriteAsXml(const VVValue& input, VVValue&) {
    auto* handler = input.empty() ? nullptr : dynamic_cast<VVXmlHandler*>(input[0].object());
    if (handler == nullptr || handler->xmlWriter == nullptr)
        return kVVErrGeneric;
    return writeXmlLines(*handler, 0);
}

VVErr VVScript::writeXmlLines(VVXmlHandler& handler, unsigned int depth) {
    const VVScriptKeys& k = VVScriptKey();
    VVErr answer = kVVErrNone;
    xmlTextWriterPtr writer = handler.xmlWriter;
    bool present = false;
    for (mLines->begin(); mLines->end(); mLines->next()) {
        const VVDictionaryBase* line = VVScriptLineOf(mLines->current());
        if (line == nullptr)
            continue;
        const VVSymbol schema = line->getSchema();
        if (schema == kVVSym_flag) {
            VVValue name;
            (void)line->lookup(kVVSym_name, name); // an absent entry leaves it empty
            if (!name.empty() && (name[0].symbol() == k.preset || name[0].symbol() == k.cue))
                continue;
            xmlTextWriterStartElement(writer, xml("flag"));
            xmlTextWriterWriteAttribute(writer, xml("name"), xml(textOf(name, true)));
            xmlTextWriterWriteString(writer, xml(entryText(*line, kVVSym_value, true, present)));
            xmlTextWriterEndElement(writer);
        } else if (schema == kVVSym_comment) {
            xmlTextWriterWriteComment(writer,
                                      xml(commentText(entryText(*line, kVVSym_value, true, present))));
        } else if (schema == kVVSym_command) {
            xmlTextWriterStartElement(writer, xml("command"));
            xmlTextWriterWriteAttribute(writer, xml("address"),
                                        xml(nameText(VVScriptLineAddress(*line, kVVSym_address))));
            for (const VVSymbol& key : {kVVSym_unit, kVVSym_ramp}) {
                const std::string text = entryText(*line, key, true, present);
                if (present)
                    xmlTextWriterWriteAttribute(writer, xml(key.c_str()), xml(text));
            }
            const std::string value = entryText(*line, kVVSym_value, true, present);
            if (present && !value.empty())
                xmlTextWriterWriteString(writer, xml(value));
            xmlTextWriterEndElement(writer);
        } else if (schema == kVVSym_script) {
            VVScript* subScript = subScriptOf(*line);
            if (subScript == nullptr)
                continue;
            if (depth >= kVVScriptMaxDepth) {
                answer = kVVErrOutOfBounds;
                continue;
            }
            xmlTextWriterStartElement(writer, xml("script"));
            xmlTextWriterWriteAttribute(writer, xml("address"),
                                        xml(nameText(VVScriptLineAddress(*line, kVVSym_address))));
            if (subScript->writeXmlLines(handler, depth + 1) != kVVErrNone)
                answer = kVVErrOutOfBounds;
            xmlTextWriterEndElement(writer);
        }
    }
    return answer;
}

VVErr VVScript::ReadFromXml(const VVValue& input, VVValue& output) {
    auto* handler = input.empty() ? nullptr : dynamic_cast<VVXmlHandler*>(input[0].object());
    if (handler == nullptr || handler->xmlReader == nullptr)
        return kVVErrGeneric;
    // A new reading starts from an empty script, whatever sub-script an
    // earlier editing, reading or writing left open.
    if (handler->xmlNodeName == kVVSym_xmlHandlerReadingStarts) {
        (void)Clear(); // always kVVErrNone
        return kVVErrNone;
    }
    if (VVScript* open = of(mSubScript))
        return open->ReadFromXml(input, output);
    return readXmlNode(*handler, input, output);
}

VVErr VVScript::readXmlNode(VVXmlHandler& handler, const VVValue&, VVValue&) {
    const VVSymbol node = handler.xmlNodeName;
    VVValue output;
    if (node == kVVSym_xmlHandlerReadingEnds)
        return kVVErrNone;
    if (node == kVVSym_xmlHandlerReadingComment) {
        // The comment's words, as its text reads.
        VVValue words;
        if (!handler.xmlNodeValue.empty()) {
            words = VVValue(VVString(handler.xmlNodeValue[0].symbol().view()));
            words.fromString(false);
        }
        return takeLine(VVScriptParseComment(words), output, false);
    }
    const bool start = handler.xmlNodeStart;
    if (node == kVVSym_flag) {
        VVValue name;
        if (!start || handler.getXmlAttribute(kVVSym_name, name, false, false) != kVVErrNone ||
            name.size() != 1 || name[0].type() != kVVDataTypeSymbol)
            return kVVErrNone;
        VVValue words(name);
        for (const VVElement& element : handler.xmlNodeValue)
            words.push_back(element);
        VVDictionaryBase* line = VVScriptParseFlag(words);
        return line == nullptr ? kVVErrNone : takeLine(line, output, false);
    }
    if (node == kVVSym_command) {
        if (!start)
            return kVVErrNone;
        VVValue address;
        if (handler.getXmlAttribute(kVVSym_address, address, false, false) != kVVErrNone ||
            address.size() != 1)
            return kVVErrGeneric;
        auto* line = new VVCommandDictionary;
        (void)line->setValue(handler.xmlNodeValue); // a dictionary always takes an entry
        // a dictionary always takes an entry
        (void)line->append(kVVSym_address, VVValue(VVScriptFirstAsSymbol(address)));
        // The other attributes; those naming the line's own keys are not
        // taken, and units and ramps only in their own form.
        VVSymbol name;
        VVValue value;
        while (handler.getXmlNextAttribute(name, value, false, false) == kVVErrNone) {
            if (name == kVVSym_schema || name == kVVSym_value || name == kVVSym_target || name == kVVSym_address)
                continue;
            VVValue ramp;
            if (name == kVVSym_unit) {
                if (value.size() == 1 && value[0].type() == kVVDataTypeSymbol)
                    (void)line->append(name, value); // a dictionary always takes an entry
            } else if (name == kVVSym_ramp) {
                if (rampOf(value, ramp))
                    (void)line->append(name, ramp); // a dictionary always takes an entry
            } else {
                (void)line->append(name, value); // a dictionary always takes an entry
            }
        }
        (void)line->setSchema(kVVSym_command); // a dictionary always takes an entry
        return takeLine(line, output, false);
    }
    if (node == kVVSym_script) {
        if (!start) {
            if (mParentScript != nullptr)
                mParentScript->mSubScript = VVObject();
            return kVVErrNone;
        }
        VVValue address;
        if (handler.getXmlAttribute(kVVSym_address, address, false, false) != kVVErrNone ||
            address.size() != 1)
            return kVVErrNone;
        const VVErr err = AppendScript(address, output);
        if (err != kVVErrNone)
            return err;
        // An empty element has no end to close it.
        if (handler.xmlNodeIsEmpty)
            mSubScript = VVObject();
        return kVVErrNone;
    }
    return kVVErrGeneric;
}

//==============================================================================
// Text.

VVErr VVScript::WriteAsText(const VVValue& input, VVValue&) {
    auto* handler = input.empty() ? nullptr : dynamic_cast<VVTextHandler*>(input[0].object());
    if (handler == nullptr || handler->textWriter == nullptr)
        return kVVErrGeneric;
    VVString& text = *handler->textWriter;
    if (mFlattened) {
        std::string line;
        for (mFlattenedLines->begin(); mFlattenedLines->end(); mFlattenedLines->next()) {
            const VVDictionaryBase* entry = flattenedLineOf(mFlattenedLines->current());
            if (entry == nullptr)
                continue;
            if (entry->getSchema() == kVVSym_command) {
                const VVAddress target = VVScriptLineAddress(*entry, kVVSym_target);
                if (target.isEmpty())
                    continue;
                line = commandText(*entry, target);
            } else if (!plainLineText(*entry, line)) {
                continue;
            }
            line += '\n';
            text += line.c_str();
        }
        return kVVErrNone;
    }
    if (handler->tabCount == 0)
        text += "\n";
    return writeTextLines(*handler, 0);
}

VVErr VVScript::writeTextLines(VVTextHandler& handler, unsigned int depth) {
    VVErr answer = kVVErrNone;
    VVString& text = *handler.textWriter;
    std::string line;
    for (mLines->begin(); mLines->end(); mLines->next()) {
        const VVDictionaryBase* entry = VVScriptLineOf(mLines->current());
        if (entry == nullptr)
            continue;
        const VVSymbol schema = entry->getSchema();
        VVScript* subScript = nullptr;
        if (schema == kVVSym_command) {
            line = commandText(*entry, VVScriptLineAddress(*entry, kVVSym_address));
        } else if (schema == kVVSym_script) {
            subScript = subScriptOf(*entry);
            if (subScript == nullptr)
                continue;
            if (depth >= kVVScriptMaxDepth) {
                answer = kVVErrOutOfBounds;
                continue;
            }
            line = nameText(VVScriptLineAddress(*entry, kVVSym_address));
        } else if (!plainLineText(*entry, line)) {
            continue;
        }
        line.insert(0, handler.tabCount, '\t');
        line += '\n';
        text += line.c_str();
        if (subScript != nullptr) {
            ++handler.tabCount;
            if (subScript->writeTextLines(handler, depth + 1) != kVVErrNone)
                answer = kVVErrOutOfBounds;
            --handler.tabCount;
        }
    }
    return answer;
}

VVErr VVScript::ReadFromText(const VVValue& input, VVValue& output) {
    auto* handler = input.empty() ? nullptr : dynamic_cast<VVTextHandler*>(input[0].object());
    if (handler == nullptr || handler->textLine == nullptr)
        return kVVErrGeneric;
    // A reading starts with no sub-script open, whatever was left before.
    if (handler->firstLine)
        mSubScript = VVObject();
    if (handler->tabCount != 0) {
        VVScript* open = of(mSubScript);
        if (open == nullptr || handler->tabCount > kVVScriptMaxDepth)
            return kVVErrGeneric;
        --handler->tabCount;
        const VVErr err = open->ReadFromText(input, output);
        return err == kVVErrGeneric ? err : kVVErrNone;
    }
    VVValue appended;
    const VVErr err = Append(*handler->textLine, appended);
    if (err == kVVErrOutOfBounds)
        return err;
    if (err != kVVErrNone)
        return kVVErrNone;
    const VVDictionaryBase* line = VVScriptLineOf(appended);
    if (line != nullptr && line->getSchema() == kVVSym_script)
        if (VVScript* subScript = subScriptOf(*line))
            mSubScript = VVObject(subScript);
    return kVVErrNone;
}
