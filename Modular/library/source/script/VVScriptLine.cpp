/*
 * Turns the words of one script line into a dictionary whose schema tells its kind, and answers
 * whether an address is such a line. The general parser looks at the first word, the word count
 * and the second word's type, then hands over to the parser for that kind. Lines other than
 * commands are VVScriptLineDictionary instances, which enter themselves in a mutex-guarded set
 * while they live, so an address can be checked before it is dereferenced.
 */
#include "VVScriptLine.h"

#include <mutex>
#include <unordered_set>

#include "VVDataCommand.h"
#include "VVGlobalsCache.h"
#include "VVObject.h"
#include "VVScriptKeys.h"
#include "VVString.h"

namespace {

/// The live VVScriptLineDictionary instances.
struct LiveLines {
    std::mutex mutex;
    std::unordered_set<const void*> lines;
};

LiveLines& liveLines() {
    static LiveLines* sLive = new LiveLines; // never freed: lines may die at exit
    return *sLive;
}

/// A new line of kind schema with value.
VVDictionaryBase* makeLine(VVSymbol schema, const VVValue& value) {
    auto* line = new VVScriptLineDictionary;
    (void)line->setValue(value);   // a dictionary always takes an entry
    (void)line->setSchema(schema); // a dictionary always takes an entry
    return line;
}

/// words without its first element.
VVValue tailOf(const VVValue& words) {
    VVValue tail;
    // The test also keeps size() - 1 from wrapping round on an empty value.
    if (words.size() > 1) {
        tail.reserve(words.size() - 1);
        for (std::size_t i = 1; i < words.size(); ++i)
            tail.push_back(words[i]);
    }
    return tail;
}

VVDictionaryBase* parseWait(const VVValue& time) {
    return makeLine(kVVSym_WAIT, time);
}

} // namespace

VVScriptLineDictionary::VVScriptLineDictionary() {
    LiveLines& live = liveLines();
    std::scoped_lock lock(live.mutex);
    live.lines.insert(this);
}

VVScriptLineDictionary::~VVScriptLineDictionary() {
    LiveLines& live = liveLines();
    std::scoped_lock lock(live.mutex);
    live.lines.erase(this);
}

bool VVScriptLineDictionary::isLive(const void* address) {
    LiveLines& live = liveLines();
    std::scoped_lock lock(live.mutex);
    return live.lines.count(address) != 0;
}

// The registries are asked before the cast, so an address in neither of them is not dereferenced.
// A live dictionary still fails when its schema is not one of the line kinds.
bool VVScriptIsLine(const void* address) {
    if (address == nullptr)
        return false;
    if (VVCommandDictionary::isLive(address))
        return static_cast<const VVDictionaryBase*>(address)->getSchema() == kVVSym_command;
    if (!VVScriptLineDictionary::isLive(address))
        return false;
    const VVSymbol schema = static_cast<const VVDictionaryBase*>(address)->getSchema();
    return schema == kVVSym_comment || schema == kVVSym_flag || schema == kVVSym_WAIT ||
           schema == kVVSym_script;
}

// Only the element's type is checked here; whether the pointer still leads to a line is for
// VVScriptIsLine to tell.
VVDictionaryBase* VVScriptLineOf(const VVValue& entry) noexcept {
    if (entry.empty() || entry[0].type() != kVVDataTypePointer)
        return nullptr;
    return static_cast<VVDictionaryBase*>(entry[0].pointer());
}

VVAddress VVScriptAddressOf(const VVElement& element) {
    if (element.type() != kVVDataTypeSymbol)
        return kVVAdrsEmpty;
    const VVSymbol symbol = element.symbol();
    // An address entry has had its instance zeros removed already.
    if (symbol.getTableId() == kVVAdrsEmpty.getTableId())
        return VVAddress(symbol);
    return VVAddress(symbol.view());
}

VVAddress VVScriptLineAddress(const VVDictionaryBase& line, VVSymbol key) {
    VVValue stored;
    if (line.lookup(key, stored) != kVVErrNone || stored.empty())
        return kVVAdrsEmpty;
    return VVScriptAddressOf(stored[0]);
}

// words must not be empty. A number is turned into text on a copy, so the caller's value stays as
// it is.
VVSymbol VVScriptFirstAsSymbol(const VVValue& words) {
    if (words[0].type() == kVVDataTypeSymbol)
        return words[0].symbol();
    VVValue text(words[0]);
    text.toString(false);
    return text.empty() ? kVVSymEmpty : VVSymbol(static_cast<VVString>(text[0]));
}

VVDictionaryBase* VVScriptParseLine(const VVValue& words) {
    const std::size_t n = words.size();
    if (n == 0)
        return nullptr;
    const VVSymbol first = VVScriptFirstAsSymbol(words);
    const bool secondIsSymbol = n > 1 && words[1].type() == kVVDataTypeSymbol;
    if (first == kVVSym_dash) {
        if (n == 1)
            return VVScriptParseScript(words);
        // A dash followed by a symbol is a flag; followed by the number 5 it is a command
        // addressed to the dash itself.
        return secondIsSymbol ? VVScriptParseFlag(tailOf(words)) : VVScriptParseCommand(words);
    }
    if (first == kVVSym_sharp) {
        if (n == 1)
            return VVScriptParseComment(VVValue());
        return secondIsSymbol ? VVScriptParseComment(tailOf(words)) : VVScriptParseCommand(words);
    }
    // WAIT 500 makes a wait line when 500 is an Int32. WAIT 0.5 becomes a command, as does WAIT
    // with three or more words in all, and WAIT alone falls through to a script line.
    if (first == kVVSym_WAIT && n == 2) {
        if (words[1].type() == kVVDataTypeInt32)
            return parseWait(VVValue(words[1]));
        return VVScriptParseCommand(words);
    }
    return n >= 2 ? VVScriptParseCommand(words) : VVScriptParseScript(words);
}

VVDictionaryBase* VVScriptParseComment(const VVValue& words) {
    return makeLine(kVVSym_comment, words);
}

VVDictionaryBase* VVScriptParseFlag(const VVValue& words) {
    if (words.empty())
        return nullptr;
    // For the words loop 1 2, the name is loop and the line's value is 1 2.
    const VVSymbol name = VVScriptFirstAsSymbol(words);
    VVDictionaryBase* line = makeLine(kVVSym_flag, tailOf(words));
    (void)line->append(kVVSym_name, VVValue(name)); // a dictionary always takes an entry
    return line;
}

VVDictionaryBase* VVScriptParseCommand(const VVValue& words) {
    if (words.empty())
        return nullptr;
    const VVSymbol address = VVScriptFirstAsSymbol(words);
    VVDictionaryBase* line = VVDataParseCommand(tailOf(words), true);
    // a dictionary always takes an entry
    (void)line->append(kVVSym_address, VVValue(address));
    return line;
}

VVDictionaryBase* VVScriptParseScript(const VVValue& words) {
    if (words.empty())
        return nullptr;
    const VVSymbol address = VVScriptFirstAsSymbol(words);
    // Made before the line, so that a throw leaves no allocated line behind.
    VVObject subScript(kVVSym_Script); // throws VVException when it cannot be made
    VVDictionaryBase* line = makeLine(kVVSym_script, VVValue(subScript));
    (void)line->append(kVVSym_address, VVValue(address)); // a dictionary always takes an entry
    return line;
}
