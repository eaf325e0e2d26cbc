// Running and dumping of VVScript.
#include "VVDictionaryBase.h"
#include "VVGlobalsCache.h"
#include "VVNodeDirectory.h"
#include "VVScript.h"
#include "VVScriptApply.h"
#include "VVScriptKeys.h"
#include "VVScriptLine.h"
#include "VVScriptLineMemo.h"
#include "VVScriptLineOwners.h"

namespace {

/// Whether target is scope or lies below it.
bool isWithin(const VVAddress& scope, const VVAddress& target) {
    std::int8_t depthDifference = 0;
    const VVAddressComparisonFlag c = scope.compare(target, depthDifference);
    return c == kVVAddressEqual || c == kVVAddressUpper;
}

VVAddress joined(const VVAddress& parent, const VVAddress& address) {
    return address.getType() == kVVAddressRelative ? parent.appendAddress(address) : address;
}

/// dumped followed by the elements of the line's value.
VVValue withValueOf(VVValue dumped, const VVDictionaryBase& line) {
    VVValue value;
    if (line.getValue(value) == kVVErrNone)
        for (const VVElement& element : value)
            dumped.push_back(element);
    return dumped;
}

void sendLine(const VVObject& callback, const VVValue& line) {
    VVValue output;
    (void)callback.send(kVVSym_notify, line, output);
}

/// The answer of a walk that met err from a sub-walk: a stop wins, then the
/// first other error.
VVErr keepWorst(VVErr answer, VVErr err) {
    if (answer == kVVErrGeneric || err == kVVErrNone)
        return answer;
    return answer == kVVErrNone || err == kVVErrGeneric ? err : answer;
}

/// The sub-script of a "script" line that a walk at depth may enter; null,
/// with the reason kept in answer, when it is missing or too deep.
VVScript* enterableSubScript(const VVDictionaryBase& line, unsigned int depth, VVErr& answer) {
    VVScript* subScript = VVScript::subScriptOf(line);
    if (subScript == nullptr) {
        answer = keepWorst(answer, kVVErrInvalidValue);
        return nullptr;
    }
    if (depth >= kVVScriptMaxDepth) {
        answer = keepWorst(answer, kVVErrOutOfBounds);
        return nullptr;
    }
    return subScript;
}

} // namespace

VVErr VVScript::Run(const VVValue& input, VVValue&) {
    if (mFlattened)
        return RunFlattened();
    VVAddress parent = kVVAdrsRoot;
    VVObject container;
    if (!input.empty() && input[0].type() == kVVDataTypeSymbol)
        parent = VVScriptAddressOf(input[0]);
    if (input.size() == 2 && input[1].type() == kVVDataTypeObject)
        container = static_cast<VVObject>(input[1]);
    return runLines(parent, container, 0);
}

VVErr VVScript::runLines(const VVAddress& parent, const VVObject& container, unsigned int depth) {
    // A line's object may answer its host, which may release this script; the
    // walk goes on through our lines.
    const VVSelfReference self(*this);
    const bool throughContainer = container.valid();
    VVErr answer = kVVErrNone;
    for (mLines->begin(); mLines->end(); mLines->next()) {
        VVDictionaryBase* line = VVScriptLineOf(mLines->current());
        if (line == nullptr)
            continue;
        const VVSymbol schema = line->getSchema();
        if (schema == kVVSym_command) {
            const VVAddress address = VVScriptLineAddress(*line, kVVSym_address);
            if (throughContainer) {
                if (address.getType() != kVVAddressRelative)
                    continue;
                VVValue command(static_cast<void*>(line));
                VVValue output;
                (void)container.send(kVVSym_Send, VVValue(address, static_cast<void*>(&command)),
                                     output);
                continue;
            }
            VVNodeDirectory* directory = VVScriptDirectoryOf(address);
            if (directory == nullptr)
                return kVVErrGeneric;
            VVScriptApplyLine(*directory, joined(parent, address), *line);
        } else if (schema == kVVSym_script) {
            VVScript* subScript = enterableSubScript(*line, depth, answer);
            if (subScript == nullptr)
                continue;
            const VVAddress address = VVScriptLineAddress(*line, kVVSym_address);
            VVNodeDirectory* directory = VVScriptDirectoryOf(address);
            if (directory == nullptr)
                return kVVErrGeneric;
            const VVAddress absolute = joined(parent, address);
            VVObject model = VVScriptObjectAt(*directory, absolute);
            if (model.valid() && model.name() != kVVSym_Container)
                model = VVObject();
            // As "Run" sent to it: a sub-script flattened on its own runs its
            // flattened list; the call carries the depth, which bounds the
            // nesting.
            const VVErr err = subScript->mFlattened
                                  ? subScript->RunFlattened()
                                  : subScript->runLines(absolute, model, depth + 1);
            answer = keepWorst(answer, err);
            if (answer == kVVErrGeneric)
                return answer;
        }
    }
    return answer;
}

VVErr VVScript::RunFlattened() {
    return runFlattenedBelow(kVVAdrsEmpty, true);
}

VVErr VVScript::RunCommand(const VVValue& input, VVValue&) {
    if (input.size() != 1)
        return kVVErrGeneric;
    return runFlattenedBelow(VVScriptAddressOf(input[0]), false);
}

VVErr VVScript::runFlattenedBelow(const VVAddress& scope, bool all) {
    const VVSelfReference self(*this); // as runLines
    std::size_t position = 0;
    for (mFlattenedLines->begin(); mFlattenedLines->end(); mFlattenedLines->next(), ++position) {
        mLineMemo->fetchAhead(position);
        const VVValue& entry = mFlattenedLines->current();
        VVDictionaryBase* line = VVScriptLineOf(entry);
        // What the last flattening recorded while it holds (the line then
        // stands), else read from the line.
        const VVScriptLineMemo::Entry* known = mLineMemo->standing(position, line);
        VVAddress target;
        if (known != nullptr) {
            if (!known->command)
                continue;
            target = VVAddress(const_cast<VVAddressBase*>(known->target));
        } else {
            line = standingLineOf(entry);
            if (line == nullptr || line->getSchema() != kVVSym_command)
                continue;
            target = VVScriptLineAddress(*line, kVVSym_target);
        }
        if (!all && !isWithin(scope, target))
            continue;
        VVNodeDirectory* directory = VVScriptDirectoryOf(target);
        if (directory == nullptr)
            return kVVErrGeneric;
        VVScriptApplyLine(*directory, target, *line);
    }
    return kVVErrNone;
}

VVErr VVScript::Dump(const VVValue& input, VVValue&) {
    if (mFlattened)
        return DumpFlattened();
    if (!mReturnLineCallback.valid())
        return kVVErrGeneric;
    VVAddress parent = kVVAdrsRoot;
    if (input.size() == 1 && input[0].type() == kVVDataTypeSymbol)
        parent = VVScriptAddressOf(input[0]);
    return dumpLines(mReturnLineCallback, parent, 0);
}

VVErr VVScript::dumpLines(const VVObject& callback, const VVAddress& parent, unsigned int depth) {
    // The host receiving a line may release this script (whose callback
    // callback may be); the walk goes on through our lines.
    const VVSelfReference self(*this);
    VVErr answer = kVVErrNone;
    for (mLines->begin(); mLines->end(); mLines->next()) {
        VVDictionaryBase* line = VVScriptLineOf(mLines->current());
        if (line == nullptr)
            continue;
        const VVSymbol schema = line->getSchema();
        if (schema == kVVSym_flag) {
            VVValue name;
            (void)line->lookup(kVVSym_name, name); // an absent entry leaves it empty
            const VVSymbol nameSymbol = name.empty() ? kVVSymEmpty : name[0].symbol();
            sendLine(callback, withValueOf(VVValue(kVVSym_dash, nameSymbol), *line));
        } else if (schema == kVVSym_comment) {
            sendLine(callback, withValueOf(VVValue(kVVSym_sharp), *line));
        } else if (schema == kVVSym_command) {
            sendLine(callback, VVScriptDumpCommand(
                                   joined(parent, VVScriptLineAddress(*line, kVVSym_address)), *line));
        } else if (schema == kVVSym_script) {
            VVScript* subScript = enterableSubScript(*line, depth, answer);
            if (subScript == nullptr)
                continue;
            // As "Dump" sent to it (a sub-script flattened on its own dumps
            // its flattened list), but its lines go to this script's
            // callback and its own callback is left as it is.
            const VVAddress address = joined(parent, VVScriptLineAddress(*line, kVVSym_address));
            const VVErr err =
                subScript->mFlattened
                    ? subScript->dumpFlattenedBelow(callback, kVVAdrsEmpty, true, true)
                    : subScript->dumpLines(callback, address, depth + 1);
            answer = keepWorst(answer, err);
        }
    }
    return answer;
}

VVErr VVScript::DumpFlattened() {
    return dumpFlattenedBelow(mReturnLineCallback, kVVAdrsEmpty, true, true);
}

VVErr VVScript::DumpLine(const VVValue& input, VVValue&) {
    if (input.size() != 1)
        return kVVErrGeneric;
    return dumpFlattenedBelow(mReturnLineCallback, VVScriptAddressOf(input[0]), false, false);
}

VVErr VVScript::dumpFlattenedBelow(const VVObject& callback, const VVAddress& scope, bool all,
                                   bool withWaits) {
    const VVSelfReference self(*this); // as dumpLines
    if (!callback.valid())
        return kVVErrGeneric;
    for (mFlattenedLines->begin(); mFlattenedLines->end(); mFlattenedLines->next()) {
        VVDictionaryBase* line = flattenedLineOf(mFlattenedLines->current());
        if (line == nullptr)
            continue;
        const VVSymbol schema = line->getSchema();
        if (schema == kVVSym_command) {
            const VVAddress target = VVScriptLineAddress(*line, kVVSym_target);
            if (all || isWithin(scope, target))
                sendLine(callback, VVScriptDumpCommand(target, *line));
        } else if (withWaits && schema == kVVSym_WAIT) {
            sendLine(callback, withValueOf(VVValue(kVVSym_WAIT), *line));
        }
    }
    return kVVErrNone;
}
