// Storing a selection into a cue, its ramp time, Update and Select.
#include <memory>
#include <string>
#include <vector>

#include "VVAddressItem.h"
#include "VVBase.h"
#include "VVApplicationManager.h"
#include "VVCue.h"
#include "VVCueKeys.h"
#include "VVCueTargets.h"
#include "VVDictionaryBase.h"
#include "VVList.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVScript.h"
#include "VVScriptLine.h"
#include "VVStoredParameters.h"

namespace {

/// The options of an instance item, in list order.
std::vector<VVSymbol> optionsOf(VVAddressItem& item) {
    std::vector<VVSymbol> options;
    // The loop moves the list's own cursor, so the symbols are copied out and the caller can work
    // on them without depending on it. An empty option becomes the empty symbol, which
    // processStore reads as the value attribute.
    VVList& list = *item.getOptions();
    for (list.begin(); list.end(); list.next()) {
        const VVValue& option = list.current();
        options.push_back(option.empty() ? kVVSymEmpty : option[0].symbol());
    }
    return options;
}

/// The children of node named name with that instance; a whole "*" in
/// either matches any.
std::vector<VVNode*> childNodesOf(const VVNode& node, VVSymbol name, VVSymbol instance) {
    static const VVSymbol kAny("*");
    std::vector<VVNode*> found;
    // Without a wildcard at most one child can match, so it is looked up directly. Otherwise the
    // children are scanned: name voice with instance "*" finds both voice.1 and voice.2.
    if (name != kAny && instance != kAny) {
        if (VVNode* child = node.findChild(name, instance))
            found.push_back(child);
        return found;
    }
    for (VVNode* child : node.getChildNodes())
        if ((name == kAny || child->getName() == name) &&
            (instance == kAny || child->getInstance() == instance))
            found.push_back(child);
    return found;
}

/// "name" or "name.instance" of node.
std::string relativeTextOf(const VVNode& node) {
    std::string text(node.getName().c_str());
    if (node.getInstance() != kVVSymEmpty) {
        text += '.';
        text += node.getInstance().c_str();
    }
    return text;
}

/// The new sub-script line at address text (the caller owns it).
std::unique_ptr<VVDictionaryBase> newSubScriptLine(const std::string& text) {
    // The parsed line is wrapped at once so that it is freed on each path that does not hand it to
    // a script. It may be null, which processStore tests before use.
    return std::unique_ptr<VVDictionaryBase>(VVScriptParseScript(VVValue(VVSymbol(text.c_str()))));
}

/// The symbol a converter attribute is set to: the first element when it is
/// a symbol, else empty.
VVSymbol symbolAttribute(VVObjectBase& object, VVSymbol name) {
    VVValue value;
    if (object.getAttributeValue(name, value) != kVVErrNone || value.empty())
        return kVVSymEmpty;
    return value[0].symbol();
}

} // namespace

//==============================================================================
// Store.

VVErr VVCue::Store(const VVValue& input, VVValue&) {
    // Checked before anything is cleared: without a selection the cue keeps its old lines.
    VVAddressItem* selection = selectionOf(input);
    if (selection == nullptr)
        return kVVErrGeneric;
    const VVCueKeys& k = VVCueKey();
    VVScript& s = script();
    VVValue output;
    (void)s.Clear(); // always kVVErrNone
    // The header: appending a flag or a comment always succeeds.
    (void)s.AppendFlag(VVValue(k.cue, mName), output);
    (void)s.AppendFlag(VVValue(k.description, mDescription), output);
    (void)s.AppendComment(VVValue(k.ruler), output);

    // Stored addresses are relative to the cue's address, so the walk starts at the item standing
    // there. The node is taken from the same address, because processStore goes down both trees in
    // step.
    VVAddressItem* item = selection;
    if (mAddress != kVVAdrsRoot && selection->find(mAddress, &item) != kVVErrNone)
        return kVVErrGeneric;
    if (VVNode* node = VVCueNodeAt(mAddress))
        (void)processStore(s, item, node, 0); // a selection that yields nothing stores the frame

    (void)s.AppendComment(VVValue(), output);
    (void)s.AppendComment(VVValue(k.ruler), output);
    // The lines were just rebuilt, so a zero ramp needs no work. Flatten runs even if setting the
    // ramp failed, and the ramp's error is then the one answered.
    VVErr err = kVVErrNone;
    if (mRamp != 0)
        err = setRamp(VVValue(mRamp));
    const VVErr flattened = s.Flatten(VVValue(mAddress), output);
    return err != kVVErrNone ? err : flattened;
}

// Walks the selection items and the nodes together and writes commands for parameters and
// sub-scripts for what lies below them. kVVErrNone means that at least one line was stored or that
// the item has no children; the caller uses the answer to decide whether a sub-script is worth
// keeping.
VVErr VVCue::processStore(VVScript& script, VVAddressItem* item, VVNode* node, unsigned int depth) {
    if (item->getSize() == 0)
        return kVVErrNone;
    // Deeper than a script may nest: nothing stored below, so a crafted
    // selection cannot exhaust the stack.
    if (depth >= kVVScriptMaxDepth)
        return kVVErrOutOfBounds;
    const VVCueKeys& k = VVCueKey();
    VVAddress nodeAddress;
    (void)node->getAddress(nodeAddress); // always kVVErrNone
    // Starts as a failure and is cleared by the first line the script takes.
    VVErr answer = kVVErrGeneric;
    VVValue output;
    for (VVAddressItem* nameItem : VVCueChildItems(*item)) {
        const VVSymbol name = nameItem->getSymbol();
        // Only children of the root can be application branches, and only if the name has a single
        // instance item and matches a known application. Any other name goes through the ordinary
        // loop below.
        if (nodeAddress == kVVAdrsRoot && nameItem->getSize() == 1 &&
            VVModularApplicationManager != nullptr) {
            if (VVNodeDirectory* directory =
                    VVModularApplicationManager->findApplicationDirectory(name)) {
                // An application branch: its namespace below the name's only
                // instance item, stored in a sub-script at "name:/".
                std::unique_ptr<VVDictionaryBase> line =
                    newSubScriptLine(std::string(name.c_str()) + ":/");
                VVScript* subScript = line ? VVScript::subScriptOf(*line) : nullptr;
                // Puts the cursor on the only instance item, so that current() answers it in the
                // call below.
                nameItem->begin();
                if (subScript != nullptr &&
                    processStore(*subScript, nameItem->current(), directory->getRoot(), depth + 1) ==
                        kVVErrNone) {
                    (void)script.AppendComment(VVValue(), output);
                    (void)script.AppendComment(VVValue(), output);
                    // The sub-script is filled before its line is handed over. Ownership is
                    // released only once the script has taken the line; a refused line is freed by
                    // the unique_ptr.
                    if (script.takeLine(line.get(), output, false) == kVVErrNone) {
                        (void)line.release(); // the script owns it now
                        answer = kVVErrNone;
                    }
                }
                continue;
            }
        }
        for (VVAddressItem* instanceItem : VVCueChildItems(*nameItem)) {
            // Skips everything below the instance as well: a selected item under an unselected one
            // is not stored.
            if (!instanceItem->getSelection())
                continue;
            // One item can stand for several nodes. If voice with instance "*" is selected and has
            // volume below it, the nodes voice.1 and voice.2 each get a sub-script with their own
            // volume.
            for (VVNode* child : childNodesOf(*node, name, instanceItem->getSymbol())) {
                const std::string relative = relativeTextOf(*child);
                const VVObject& object = child->getObject();
                if (VVIsStoredParameter(object, true)) {
                    const VVAddress base{std::string_view(relative)};
                    // One command per option, so an item with the options empty and priority
                    // stores the value and the priority separately. An item without options stores
                    // no command of its own.
                    for (const VVSymbol option : optionsOf(*instanceItem)) {
                        const VVSymbol attribute = option != kVVSymEmpty ? option : k.value;
                        VVValue words;
                        // An attribute that cannot be read or has no value is left out, and the
                        // other options are still tried.
                        if (object.instance()->getAttributeValue(attribute, words) != kVVErrNone ||
                            words.empty())
                            continue;
                        const VVAddress address =
                            attribute != k.value ? base.appendAttribute(attribute) : base;
                        // The address becomes the first word: the value 0.5 of volume is appended
                        // as (volume, 0.5).
                        words.insert(words.begin(), VVElement(static_cast<const VVSymbol&>(address)));
                        if (script.AppendCommand(words, output) == kVVErrNone)
                            answer = kVVErrNone;
                    }
                }
                // A parameter may also have children, so its commands above and a sub-script here
                // can both be written for the same node.
                if (instanceItem->getSize() == 0)
                    continue;
                std::unique_ptr<VVDictionaryBase> line = newSubScriptLine(relative);
                VVScript* subScript = line ? VVScript::subScriptOf(*line) : nullptr;
                if (subScript == nullptr ||
                    processStore(*subScript, instanceItem, child, depth + 1) != kVVErrNone) {
                    // Store changes the caller's selection here: an instance whose sub-script
                    // could not be filled is unselected, and the line is dropped.
                    instanceItem->setSelection(false, false);
                    continue;
                }
                // An empty comment sets the block of a container apart from the lines before it.
                // It is added only when the sub-script has content.
                if (object.valid() && VVStoredClassName(object, true) == kVVSym_Container)
                    (void)script.AppendComment(VVValue(), output);
                if (script.takeLine(line.get(), output, false) == kVVErrNone) {
                    (void)line.release();
                    answer = kVVErrNone;
                }
            }
        }
    }
    return answer;
}

//==============================================================================
// Ramp.

void VVCue::searchRamp(VVScript& script, std::uint32_t& ramp, unsigned int depth) {
    // Past the depth limit ramp is left as it was. It is also untouched when no command has a ramp
    // entry, so the caller must give it a starting value.
    if (depth > kVVScriptMaxDepth)
        return;
    const VVCueKeys& k = VVCueKey();
    VVValue entries;
    (void)script.getLines().assignToValue(entries); // a snapshot: the cursor may be in use
    // The snapshot holds pointers, not copies of the lines, so nothing done in this loop may
    // remove or free a line of the script.
    for (const VVElement& entry : entries) {
        auto* line = static_cast<VVDictionaryBase*>(entry.pointer());
        if (line == nullptr)
            continue;
        const VVSymbol schema = line->getSchema();
        if (schema == k.command) {
            VVValue value;
            if (line->lookup(k.ramp, value) == kVVErrNone) {
                // A ramp entry without a value counts as 0.
                ramp = value.empty() ? 0u : value[0].as<std::uint32_t>();
                return;
            }
        } else if (schema == k.script) {
            if (VVScript* subScript = VVScript::subScriptOf(*line))
                searchRamp(*subScript, ramp, depth + 1);
        }
    }
}

VVErr VVCue::processRamp(VVScript& script, std::uint32_t ramp) {
    const VVCueKeys& k = VVCueKey();
    // Works on the flattened lines, each of which names its full target, so no walk through
    // sub-scripts is needed. A line without a target, or whose node does not exist now, is passed
    // over.
    for (VVDictionaryBase* line : script.standingFlattenedLines()) {
        VVValue target;
        if (line->lookup(k.target, target) != kVVErrNone || target.empty())
            continue;
        VVNode* node = VVCueNodeAt(VVScriptAddressOf(target[0]));
        if (node == nullptr)
            continue;
        const VVObject& object = node->getObject();
        // Only Data objects can carry a ramp; lines for other classes stay unchanged.
        if (!object.valid() || VVStoredClassName(object, true) != kVVSym_Data)
            continue;
        // A line whose object has its ramp drive set to none is skipped altogether, including any
        // ramp entry it already has.
        if (symbolAttribute(*object.instance(), k.rampDrive) == k.none)
            continue;
        // A ramp of 2000 is written as the integer 2000, while 0 takes the entry away instead of
        // storing a zero.
        if (ramp != 0)
            (void)line->append(k.ramp, VVValue(static_cast<std::int32_t>(ramp))); // always kVVErrNone
        else
            (void)line->remove(k.ramp);
    }
    return kVVErrNone;
}

//==============================================================================
// Update.

VVErr VVCue::Update(const VVValue&, VVValue&) {
    // A flattening error does not stop the update. It is answered only if the update itself
    // reports nothing.
    const VVErr flattened = flattenIfNeeded();
    const VVErr updated = processUpdate(script());
    return updated != kVVErrNone ? updated : flattened;
}

VVErr VVCue::processUpdate(VVScript& script) {
    (void)VVUpdateStoredValues(script, true); // always kVVErrNone
    // A target with nothing there keeps its stored value; the caller hears
    // of it rather than take the update for complete.
    return VVCueHasMissingTarget(script, kVVAdrsRoot) ? kVVErrValueNotFound : kVVErrNone;
}

//==============================================================================
// Select.

VVErr VVCue::Select(const VVValue& input, VVValue&) {
    // Answers kVVErrNone even without a selection, which NamespaceGrab relies on when it drops the
    // answer.
    VVAddressItem* selection = selectionOf(input);
    if (selection == nullptr)
        return kVVErrNone;
    // The whole tree is unselected first, so that afterwards only what the cue holds is selected.
    // If the cue's address is not in the selection, the tree stays unselected.
    selection->setSelection(false, true);
    // The stored addresses are relative to the cue's address, as Store wrote
    // them: look them up below that address's item.
    VVAddressItem* item = selection;
    if (mAddress != kVVAdrsRoot && selection->find(mAddress, &item) != kVVErrNone)
        return kVVErrNone;
    processSelect(script(), item, 0);
    return kVVErrNone;
}

// The counterpart of processStore: each sub-script line moves one item further down. A sub-script
// at voice.1 holding the command (volume, 0.5) selects voice.1 and then looks for volume below
// that item.
void VVCue::processSelect(VVScript& script, VVAddressItem* item, unsigned int depth) {
    if (depth > kVVScriptMaxDepth)
        return;
    const VVCueKeys& k = VVCueKey();
    VVValue entries;
    (void)script.getLines().assignToValue(entries); // a snapshot, as searchRamp
    for (const VVElement& entry : entries) {
        auto* line = static_cast<VVDictionaryBase*>(entry.pointer());
        if (line == nullptr)
            continue;
        const VVSymbol schema = line->getSchema();
        // Flags and comments address nothing in the namespace, so only commands and sub-scripts
        // count.
        if (schema != k.command && schema != k.script)
            continue;
        VVAddressItem* found = nullptr;
        // An address the selection does not have is skipped together with its sub-script, and the
        // lines after it are still handled.
        if (item->find(VVScriptLineAddress(*line, k.address), &found) != kVVErrNone)
            continue;
        // Selects this item alone and not what lies below it, since items the cue does not hold
        // must stay unselected. Sub-script items need the flag too, because processStore does not
        // go below an unselected instance.
        found->setSelection(true, false);
        if (schema == k.script)
            if (VVScript* subScript = VVScript::subScriptOf(*line))
                processSelect(*subScript, found, depth + 1);
    }
}
