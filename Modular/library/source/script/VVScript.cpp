#include "VVScript.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "VVDataCommand.h"
#include "VVDictionaryBase.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVScriptAlgorithms.h"
#include "VVScriptJoins.h"
#include "VVScriptKeys.h"
#include "VVScriptLine.h"
#include "VVScriptLineMemo.h"
#include "VVScriptLineOwners.h"

namespace {

/// The script's messages in registration order, with their hidden flag.
struct MessageRow {
    const char* name;
    bool hidden;
    VVMessageMethod method;
};

/// Whether line's "target" entry is [target] already.
bool hasTarget(const VVDictionaryBase& line, const VVAddress& target) {
    VVValue stored;
    return line.lookup(kVVSym_target, stored) == kVVErrNone && stored.size() == 1 &&
           stored[0].type() == kVVDataTypeSymbol && stored[0].symbol() == target;
}

bool isReadyLine(const VVValue& input) {
    return input.size() == 1 && input[0].type() == kVVDataTypePointer;
}

/// A height already found: exact, or only known to exceed the room it was
/// looked for with.
struct Height {
    unsigned int levels;
    bool exact;
};

/// The levels of sub-scripts below script, or room + 1 when there are more
/// than room. A script reached twice (two lines holding it) is walked once.
unsigned int heightBelow(const VVScript& script, unsigned int room,
                         std::unordered_map<const VVScript*, Height>& known) {
    if (const auto found = known.find(&script); found != known.end())
        if (found->second.exact || found->second.levels > room)
            return std::min(found->second.levels, room + 1);
    const VVSymbol scriptSchema = kVVSym_script;
    unsigned int levels = 0;
    // A copy of the entries: the list's cursor may be in use by a walk that
    // led here.
    VVValue entries;
    (void)const_cast<VVScript&>(script).getLines().assignToValue(entries);
    for (std::size_t i = 0; i < entries.size() && levels <= room; ++i) {
        if (entries[i].type() != kVVDataTypePointer)
            continue;
        const auto* line = static_cast<const VVDictionaryBase*>(entries[i].pointer());
        if (line == nullptr || line->getSchema() != scriptSchema)
            continue;
        const VVScript* subScript = VVScript::subScriptOf(*line);
        if (subScript == nullptr)
            continue;
        levels = std::max(levels, room == 0 ? 1 : 1 + heightBelow(*subScript, room - 1, known));
    }
    levels = std::min(levels, room + 1);
    known[&script] = Height{levels, levels <= room};
    return levels;
}

} // namespace

VVErr VVScript::registerClass() {
    return VVClassRegister(kVVSym_Script, "script", &VVScript::instantiate);
}

VVObjectBase* VVScript::instantiate(VVSymbol, VVValue arguments) {
    return new VVScript(arguments);
}

VVScript::VVScript(const VVValue& arguments)
    : VVObjectBase(arguments), mLines(std::make_unique<VVList>()),
      mFlattenedLines(std::make_unique<VVList>()),
      mFlattenedTags(std::make_unique<VVScriptLineTags>()),
      mJoins(std::make_unique<VVScriptJoins>()),
      mLineMemo(std::make_unique<VVScriptLineMemo>()) {
    if (arguments.size() == 1 && arguments[0].type() == kVVDataTypeObject)
        mReturnLineCallback = static_cast<VVObject>(arguments[0]);

    const VVSymbol flattened("flattened");
    const VVSymbol lines("lines");
    const VVSymbol flattenedLines("flattenedLines");
    const VVSymbol subScript("subScript");
    const VVSymbol parentScript("parentScript");
    // The names are fixed and distinct, and the types fit: registration
    // cannot fail, here or below.
    checkSetUp(registerAttribute(flattened, kVVDataTypeBoolean, &mFlattened, &VVScript::refuseSet));
    checkSetUp(registerAttribute(lines, kVVDataTypePointer, nullptr, &VVScript::getLinesAttribute,
                                 &VVScript::refuseSet));
    checkSetUp(registerAttribute(flattenedLines, kVVDataTypePointer, nullptr,
                                 &VVScript::getFlattenedLinesAttribute, &VVScript::refuseSet));
    checkSetUp(registerAttribute(subScript, kVVDataTypeObject, nullptr,
                                 &VVScript::getSubScriptAttribute,
                                 &VVScript::setSubScriptAttribute));
    checkSetUp(registerAttribute(parentScript, kVVDataTypeObject, nullptr,
                                 &VVScript::getParentScriptAttribute, &VVScript::refuseSet));
    for (const VVSymbol& name : {flattened, lines, flattenedLines, parentScript})
        checkSetUp(makeAttributeReadOnly(name));
    for (const VVSymbol& name : {subScript, parentScript})
        checkSetUp(hideAttribute(name));

    using S = VVScript;
    const MessageRow messages[] = {
        {"Clear", false, &S::Clear},
        {"Run", false, &S::Run},
        {"RunCommand", false, &S::RunCommand},
        {"RemoveCommand", false, &S::RemoveCommand},
        {"Dump", false, &S::Dump},
        {"DumpLine", false, &S::DumpLine},
        {"Flatten", true, &S::Flatten},
        {"Unflatten", true, &S::Unflatten},
        {"Append", false, &S::Append},
        {"AppendCommand", false, &S::AppendCommand},
        {"AppendComment", false, &S::AppendComment},
        {"AppendFlag", false, &S::AppendFlag},
        {"AppendScript", false, &S::AppendScript},
        {"WriteAsXml", true, &S::WriteAsXml},
        {"ReadFromXml", true, &S::ReadFromXml},
        {"WriteAsText", true, &S::WriteAsText},
        {"ReadFromText", true, &S::ReadFromText},
    };
    for (const MessageRow& row : messages) {
        const VVSymbol name(row.name);
        checkSetUp(registerMessage(name, row.method));
        if (row.hidden)
            checkSetUp(hideMessage(name));
    }
}

VVScript::~VVScript() {
    for (mLines->begin(); mLines->end(); mLines->next())
        if (VVDictionaryBase* line = VVScriptLineOf(mLines->current()))
            deleteLine(line);
}

VVScript* VVScript::of(const VVObject& handle) noexcept {
    return handle.valid() ? dynamic_cast<VVScript*>(handle.instance()) : nullptr;
}

VVScript* VVScript::subScriptOf(const VVDictionaryBase& line) {
    VVValue value;
    if (line.getValue(value) != kVVErrNone || value.empty())
        return nullptr;
    VVObjectBase* object = value[0].object();
    if (object == nullptr || !object->isValid())
        return nullptr;
    return dynamic_cast<VVScript*>(object);
}

//==============================================================================
// Attributes.

VVErr VVScript::getLinesAttribute(VVValue& value) {
    value = VVValue(static_cast<void*>(mLines.get()));
    return kVVErrNone;
}

VVErr VVScript::getFlattenedLinesAttribute(VVValue& value) {
    value = VVValue(static_cast<void*>(mFlattenedLines.get()));
    return kVVErrNone;
}

VVErr VVScript::refuseSet(const VVValue&) {
    return kVVErrReadOnly;
}

VVErr VVScript::getSubScriptAttribute(VVValue& value) {
    value = VVValue(mSubScript);
    return kVVErrNone;
}

VVErr VVScript::setSubScriptAttribute(const VVValue& value) {
    mSubScript = value.empty() ? VVObject() : static_cast<VVObject>(value[0]);
    return kVVErrNone;
}

VVErr VVScript::getParentScriptAttribute(VVValue& value) {
    value = VVValue(VVObject(mParentScript));
    return kVVErrNone;
}

//==============================================================================
// Lines.

unsigned int VVScript::depth() const noexcept {
    unsigned int count = 0;
    for (const VVScript* p = mParentScript; p != nullptr && count <= kVVScriptMaxDepth;
         p = p->mParentScript)
        ++count;
    return count;
}

VVScript* VVScript::adoptSubScriptOf(const VVDictionaryBase& line) {
    VVScript* subScript = subScriptOf(line);
    if (subScript != nullptr && subScript != this)
        subScript->mParentScript = this;
    return subScript;
}

void VVScript::deleteLine(VVDictionaryBase* line) {
    if (line->getSchema() == kVVSym_script) {
        VVScript* subScript = subScriptOf(*line);
        if (subScript != nullptr && subScript->mParentScript == this)
            subScript->mParentScript = nullptr;
    }
    VVScriptForgetLine(line);
    VVCommandDictionaryPool::release(line); // a command line is kept for the next parse
}

VVErr VVScript::takeLine(VVDictionaryBase* line, VVValue& output, bool intoFlattened) {
    const VVSymbol schema = line->getSchema();
    const bool isScript = schema == kVVSym_script;
    if (isScript) {
        // The line's sub-script may bring levels of its own (a ready line).
        const unsigned int above = depth();
        if (above >= kVVScriptMaxDepth)
            return kVVErrOutOfBounds;
        if (const VVScript* subScript = subScriptOf(*line)) {
            std::unordered_map<const VVScript*, Height> known;
            const unsigned int room = kVVScriptMaxDepth - above - 1;
            if (heightBelow(*subScript, room, known) > room)
                return kVVErrOutOfBounds;
        }
    }
    const VVValue entry(static_cast<void*>(line));
    if (const VVErr err = mLines->append(entry); err != kVVErrNone)
        return err; // out of memory: the caller still owns line
    VVScriptHoldLine(line, this);
    if (isScript)
        adoptSubScriptOf(*line);
    if (intoFlattened && mFlattened && (isScript || schema == kVVSym_command)) {
        const VVAddress address = VVScriptLineAddress(*line, kVVSym_address);
        if (address.getType() == kVVAddressAbsolute) {
            (void)line->append(kVVSym_target, VVValue(address)); // a dictionary always takes it
            ++mTargetWrites;
            VVScriptNoteTargetWrite();
            appendFlattened(entry, line);
        }
    }
    output = entry;
    return kVVErrNone;
}

void VVScript::appendFlattened(const VVValue& entry, const VVDictionaryBase* line) {
    if (mRefilling) {
        // The entries of the last flattening are overwritten in place (an
        // entry that holds the line already is left as it is), so a script
        // flattened again allocates nothing per line; the tags follow in one
        // pass at the end (VVScriptTagLines).
        mListedLines.push_back(line);
        if (mFlattenedLines->end()) {
            VVValue& here = mFlattenedLines->current();
            if (here.size() != 1 || VVScriptLineOf(here) != line)
                here = entry;
            mFlattenedLines->next();
        } else {
            // Out of memory, the line is left out of the flattened form.
            (void)mFlattenedLines->append(entry);
        }
        return;
    }
    mLineMemo->invalidate();
    const std::uint64_t serial = VVScriptSerialOf(line);
    const std::uint64_t before = mFlattenedTags->set(line, serial);
    if (before != 0 && before != serial) {
        // A deleted line had this address: its entries go, so that the
        // tag of the new line cannot make them count.
        (void)mFlattenedLines->remove(entry); // only frees
    }
    // Out of memory, the line is left out of the flattened form.
    (void)mFlattenedLines->append(entry);
}

void VVScript::clearFlattened() {
    (void)mFlattenedLines->clear(); // only frees
    mFlattenedTags->clear();
    mLineMemo->invalidate();
}

VVDictionaryBase* VVScript::flattenedLineOf(const VVValue& entry) const {
    VVDictionaryBase* line = VVScriptLineOf(entry);
    if (line == nullptr)
        return nullptr;
    const std::uint64_t tag = mFlattenedTags->find(line);
    if (tag == 0 || tag != VVScriptSerialOf(line))
        return nullptr;
    return line;
}

VVDictionaryBase* VVScript::standingLineOf(const VVValue& entry) const {
    // While no line has been deleted since the list was built, a line tagged
    // then still stands: the owners' record (one lock, a probe anywhere in a
    // table of every line) is asked only after a deletion. An object run may
    // delete lines, so this is asked per entry.
    if (VVScriptForgottenCount() != mForgottenAtFlatten)
        return flattenedLineOf(entry);
    VVDictionaryBase* line = VVScriptLineOf(entry);
    return line != nullptr && mFlattenedTags->find(line) != 0 ? line : nullptr;
}

void VVScript::keepFlattenedLines(std::vector<VVDictionaryBase*>& lines) const {
    VVScriptKeepOwnedLines(lines, mFlattenedTags.get());
}

//==============================================================================
// Editing messages.

VVErr VVScript::Clear() {
    for (mLines->begin(); mLines->end(); mLines->next())
        if (VVDictionaryBase* line = VVScriptLineOf(mLines->current()))
            deleteLine(line);
    (void)mLines->clear(); // only frees
    clearFlattened();
    mFlattened = false;
    mSubScript = VVObject();
    return kVVErrNone;
}

VVErr VVScript::Append(const VVValue& input, VVValue& output) {
    if (isReadyLine(input)) {
        auto* line = static_cast<VVDictionaryBase*>(input[0].pointer());
        if (!VVScriptIsLine(line))
            return kVVErrInvalidValue;
        // A line another script (or this one) owns is never owned twice.
        const bool copied = VVScriptOwnerOf(line) != nullptr;
        if (copied)
            line = VVScriptCopyLineDeep(line);
        const VVErr err = takeLine(line, output, false);
        if (err != kVVErrNone && copied)
            VVCommandDictionaryPool::release(line);
        return err;
    }
    VVDictionaryBase* line = VVScriptParseLine(input);
    if (line == nullptr)
        return kVVErrGeneric;
    const VVErr err = takeLine(line, output, true);
    if (err != kVVErrNone)
        VVCommandDictionaryPool::release(line);
    return err;
}

VVErr VVScript::AppendCommand(const VVValue& input, VVValue& output) {
    VVDictionaryBase* line = VVScriptParseCommand(input);
    if (line == nullptr)
        return kVVErrGeneric;
    return takeLine(line, output, true);
}

VVErr VVScript::AppendComment(const VVValue& input, VVValue& output) {
    return takeLine(VVScriptParseComment(input), output, false);
}

VVErr VVScript::AppendFlag(const VVValue& input, VVValue& output) {
    VVDictionaryBase* line = VVScriptParseFlag(input);
    if (line == nullptr)
        return kVVErrGeneric;
    return takeLine(line, output, false);
}

VVErr VVScript::AppendScript(const VVValue& input, VVValue& output) {
    if (input.empty())
        return kVVErrGeneric;
    if (depth() >= kVVScriptMaxDepth)
        return kVVErrOutOfBounds;
    VVDictionaryBase* line = VVScriptParseScript(input);
    if (line == nullptr)
        return kVVErrGeneric;
    VVValue lineValue;
    (void)line->getValue(lineValue); // a new sub-script line holds its sub-script
    if (const VVErr err = takeLine(line, output, false); err != kVVErrNone) {
        VVCommandDictionaryPool::release(line);
        return err;
    }
    mSubScript = static_cast<VVObject>(lineValue[0]);
    appendFlattened(output, line);
    return kVVErrNone;
}

VVErr VVScript::RemoveCommand(const VVValue& input, VVValue&) {
    if (input.size() != 1)
        return kVVErrGeneric;
    const VVAddress scope = VVScriptAddressOf(input[0]);
    std::vector<VVDictionaryBase*> doomed;
    for (mFlattenedLines->begin(); mFlattenedLines->end(); mFlattenedLines->next()) {
        VVDictionaryBase* line = flattenedLineOf(mFlattenedLines->current());
        if (line == nullptr || line->getSchema() != kVVSym_command)
            continue;
        std::int8_t depthDifference = 0;
        const VVAddressComparisonFlag c =
            scope.compare(VVScriptLineAddress(*line, kVVSym_target), depthDifference);
        if (c == kVVAddressEqual || c == kVVAddressUpper)
            doomed.push_back(line);
    }
    for (VVDictionaryBase* line : doomed) {
        // A line listed twice is gone by its second turn.
        VVScript* owner = VVScriptOwnerOf(line);
        if (owner == nullptr)
            continue;
        // Removals only free memory: they cannot fail.
        const VVValue entry(static_cast<void*>(line));
        (void)mLines->remove(entry);
        (void)mFlattenedLines->remove(entry);
        if (owner != this) {
            (void)owner->mLines->remove(entry);
            (void)owner->mFlattenedLines->remove(entry);
            owner->mFlattenedTags->erase(line);
            owner->mLineMemo->invalidate();
        }
        mFlattenedTags->erase(line);
        mLineMemo->invalidate();
        owner->deleteLine(line);
    }
    return kVVErrNone;
}

VVErr VVScript::Flatten(const VVValue& input, VVValue&) {
    VVAddress parent = kVVAdrsRoot;
    if (!input.empty() && input[0].type() == kVVDataTypeSymbol)
        parent = VVScriptAddressOf(input[0]);
    if (input.size() == 2 && input[1].type() == kVVDataTypeObject) {
        VVScript* walked = dynamic_cast<VVScript*>(input[1].object());
        if (walked == nullptr || !walked->isValid())
            return kVVErrInvalidValue;
        return flattenLines(*walked, parent, 1);
    }
    mForgottenAtFlatten = VVScriptForgottenCount();
    mFlattened = false;
    mListedLines.clear();
    mRefilling = true;
    mLineMemo->start();
    mFlattenedLines->begin();
    const VVErr err = flattenLines(*this, parent, 0);
    mRefilling = false;
    if (mFlattenedLines->end()) {
        // Fewer lines than the last time: the list has no cut at its cursor,
        // so it is built again from the start.
        clearFlattened();
        // Out of memory, a line is left out of the flattened form.
        for (const VVDictionaryBase* line : mListedLines)
            (void)mFlattenedLines->append(VVValue(const_cast<VVDictionaryBase*>(line)));
    }
    // The same lines as the last time, none forgotten since: their tags
    // stand as they are.
    bool allTagged = true;
    if (!mLineMemo->listedAsBefore(mListedLines.size())) {
        mFlattenedTags->clear();
        allTagged = VVScriptTagLines(mListedLines, *mFlattenedTags) == mListedLines.size();
    }
    mLineMemo->finish(mListedLines.size(), allTagged);
    mFlattened = true;
    return err;
}

VVErr VVScript::flattenLines(VVScript& walked, const VVAddress& parent, unsigned int depth) {
    VVErr answer = kVVErrNone;
    VVList& lines = *walked.mLines;
    for (lines.begin(); lines.end(); lines.next()) {
        const VVValue& entry = lines.current();
        VVDictionaryBase* line = VVScriptLineOf(entry);
        if (line == nullptr)
            continue;
        if (listAsBefore(walked, entry, *line, parent))
            continue;
        const VVSymbol schema = line->getSchema();
        if (schema == kVVSym_command) {
            VVAddress target = VVScriptLineAddress(*line, kVVSym_address);
            if (target.getType() == kVVAddressRelative)
                target = mJoins->join(parent, target);
            // append replaces the target an earlier flattening left; the
            // same target is left as it stands.
            if (!hasTarget(*line, target)) {
                (void)line->append(kVVSym_target, VVValue(target)); // always taken
                ++walked.mTargetWrites;
                VVScriptNoteTargetWrite();
            }
            listLine(walked, entry, *line,
                     VVScriptLineMemo::Entry{line, true, parent.base(), target.base()});
        } else if (schema == kVVSym_script) {
            VVScript* subScript = subScriptOf(*line);
            if (subScript == nullptr) {
                answer = kVVErrInvalidValue;
                continue;
            }
            if (depth >= kVVScriptMaxDepth) {
                answer = kVVErrOutOfBounds;
                continue;
            }
            VVAddress address = VVScriptLineAddress(*line, kVVSym_address);
            if (address.getType() == kVVAddressRelative)
                address = mJoins->join(parent, address);
            const VVErr err = flattenLines(*subScript, address, depth + 1);
            if (err != kVVErrNone)
                answer = err;
        } else {
            listLine(walked, entry, *line, VVScriptLineMemo::Entry{line});
        }
    }
    return answer;
}

bool VVScript::listAsBefore(const VVScript& walked, const VVValue& entry,
                            const VVDictionaryBase& line, const VVAddress& parent) {
    if (!mRefilling)
        return false;
    const VVScriptLineMemo::Entry* known =
        mLineMemo->reusable(mListedLines.size(), &line, parent.base());
    if (known == nullptr)
        return false;
    // The line's schema and its target are as recorded (a command's target
    // is in its "target" entry already); a copy, as recording writes there.
    listLine(walked, entry, line, VVScriptLineMemo::Entry(*known));
    return true;
}

void VVScript::listLine(const VVScript& walked, const VVValue& entry,
                        const VVDictionaryBase& line, const VVScriptLineMemo::Entry& found) {
    const std::size_t position = mListedLines.size();
    appendFlattened(entry, &line);
    if (mRefilling)
        mLineMemo->record(position, found, &walked.mTargetWrites);
}

VVErr VVScript::Unflatten(const VVValue&, VVValue&) {
    clearFlattened();
    mFlattened = false;
    return kVVErrNone;
}

std::vector<VVDictionaryBase*> VVScript::standingFlattenedLines() {
    VVList& list = getFlattenedLines();
    std::vector<VVDictionaryBase*> lines;
    lines.reserve(list.getSize());
    for (list.begin(); list.end(); list.next())
        lines.push_back(VVScriptLineOf(list.current()));
    keepFlattenedLines(lines);
    return lines;
}

std::vector<VVScriptTargetedLine> VVScript::standingFlattenedTargets() {
    std::vector<VVScriptTargetedLine> lines;
    if (mLineMemo->standingLines(getFlattenedLines(), lines))
        return lines;
    lines.clear();
    for (VVDictionaryBase* line : standingFlattenedLines())
        lines.push_back(VVScriptTargetedLine{line, line->getSchema() == kVVSym_command,
                                             VVScriptLineAddress(*line, kVVSym_target)});
    return lines;
}
