#include "VVScriptAlgorithms.h"

#include <cstdint>
#include <vector>

#include "VVDataCommand.h"
#include "VVDictionaryBase.h"
#include "VVGlobalsCache.h"
#include "VVNodeDirectory.h"
#include "VVScript.h"
#include "VVScriptApply.h"
#include "VVScriptKeys.h"
#include "VVScriptLine.h"
#include "VVScriptLineOwners.h"

namespace {

using Lines = std::vector<VVDictionaryBase*>;

/// Address (or target) entry -> the first line that has it: an open-addressing
/// table in one block, so that building it costs one allocation and a lookup
/// one probe or two, whatever the size of the script. Line is what stands for
/// a line (its dictionary, or a targeted line).
template <class Line> class BasicLineIndex {
public:
    BasicLineIndex() = default;
    explicit BasicLineIndex(std::size_t count) {
        std::size_t capacity = 16;
        while (capacity < count * 2)
            capacity *= 2;
        mSlots.assign(capacity, Slot{});
        mMask = capacity - 1;
    }
    /// Adds line under key unless key is there already.
    void emplace(const VVSymbolBase* key, Line line) {
        if (mSlots.empty())
            *this = BasicLineIndex(8);
        if (mCount * 2 >= mSlots.size())
            grow();
        Slot& slot = probe(key);
        if (slot.key == nullptr) {
            slot = Slot{key, line};
            ++mCount;
        }
    }
    /// The line under key, or null.
    Line find(const VVSymbolBase* key) const {
        if (mSlots.empty())
            return nullptr;
        const Slot& slot = const_cast<BasicLineIndex*>(this)->probe(key);
        return slot.key == nullptr ? nullptr : slot.line;
    }

private:
    struct Slot {
        const VVSymbolBase* key = nullptr;
        Line line = nullptr;
    };
    Slot& probe(const VVSymbolBase* key) {
        std::size_t i = VVScriptSlotOf(key, mMask);
        while (mSlots[i].key != nullptr && mSlots[i].key != key)
            i = (i + 1) & mMask;
        return mSlots[i];
    }
    void grow() {
        BasicLineIndex larger(mSlots.size());
        for (const Slot& slot : mSlots)
            if (slot.key != nullptr)
                larger.emplace(slot.key, slot.line);
        *this = std::move(larger);
    }
    std::vector<Slot> mSlots;
    std::size_t mMask = 0;
    std::size_t mCount = 0;
};

using LineIndex = BasicLineIndex<VVDictionaryBase*>;
using Targeted = std::vector<VVScriptTargetedLine>;

/// The standing lines of a flattened list with their kinds and targets.
Targeted targetedLinesOf(VVScript* script) {
    return script == nullptr ? Targeted{} : script->standingFlattenedTargets();
}

/// The lines interpolation pairs, a few pairs ahead of the one applied: the
/// lines of a large script, and the second script's in another order, lie
/// scattered over more memory than the caches hold.
constexpr std::size_t kPairsAhead = 4;
/// The cache lines asked for from the start of a line: the dictionary and
/// the entries its parse made right after it.
constexpr std::size_t kLineSpan = 8;

void fetchLine(const VVDictionaryBase* line) noexcept {
    const char* start = reinterpret_cast<const char*>(line);
    for (std::size_t i = 0; i < kLineSpan; ++i)
        __builtin_prefetch(start + i * 64);
}

/// The lines of list, in order, taken out first so that applying a value or
/// appending to another (or the same) script never disturbs the walk. Lines
/// no script owns (stale entries of a flattened list) are left out.
Lines linesOf(VVList& list) {
    Lines lines;
    lines.reserve(list.getSize());
    for (list.begin(); list.end(); list.next())
        lines.push_back(VVScriptLineOf(list.current()));
    VVScriptKeepOwnedLines(lines);
    return lines;
}

Lines linesOf(VVScript* script) {
    return script == nullptr ? Lines{} : linesOf(script->getLines());
}

/// The lines of a flattened list that the script itself put there and that
/// are not deleted since.
Lines flattenedLinesOf(VVScript* script) {
    return script == nullptr ? Lines{} : script->standingFlattenedLines();
}

/// Indexes the lines that have key, keeping the first line of each address.
LineIndex indexOf(const Lines& lines, VVSymbol key, bool commandsOnly) {
    const VVSymbol command = kVVSym_command;
    LineIndex index(lines.size());
    for (VVDictionaryBase* line : lines)
        if (!commandsOnly || line->getSchema() == command)
            index.emplace(VVScriptLineAddress(*line, key).base(), line);
    return index;
}

VVDictionaryBase* find(const LineIndex& index, const VVAddress& address) {
    return index.find(address.base());
}

VVValue valueOf(const VVDictionaryBase& line) {
    VVValue value;
    (void)line.getValue(value); // an absent entry leaves it empty
    return value;
}

/// A new "Script" with arguments, or an empty handle when none can be made.
VVObject newScript(const VVValue& arguments) {
    try {
        return VVObject(kVVSym_Script, arguments);
    } catch (const VVException&) {
        return VVObject();
    }
}

/// A new sub-script line at the address of line, or null.
VVDictionaryBase* newScriptLineLike(const VVDictionaryBase& line) {
    VVValue address;
    (void)line.lookup(kVVSym_address, address); // an absent entry leaves it empty
    try {
        return VVScriptParseScript(address);
    } catch (const VVException&) {
        return nullptr;
    }
}

/// Hands line to script; deletes it when the script refuses it.
void give(VVScript& script, VVDictionaryBase* line) {
    if (line == nullptr)
        return;
    VVValue output;
    if (script.takeLine(line, output, false) != kVVErrNone)
        VVCommandDictionaryPool::release(line);
}

VVErr copyLines(VVScript& source, VVScript& destination, unsigned int depth);

/// A deep copy of line, held at depth, whose sub-script (when it is one) is
/// copied with callback as the new sub-script's return-line callback. Null,
/// with kVVErrOutOfBounds in answer, for a sub-script line whose sub-script
/// would lie deeper than kVVScriptMaxDepth.
VVDictionaryBase* copyLineDeep(VVDictionaryBase& line, const VVObject& callback, unsigned int depth,
                               VVErr& answer) {
    if (line.getSchema() != kVVSym_script)
        return VVScriptCopyLine(&line);
    if (depth >= kVVScriptMaxDepth) {
        answer = kVVErrOutOfBounds;
        return nullptr;
    }
    VVDictionaryBase* copy = VVScriptCopyLine(&line);
    VVObject subScript = newScript(VVValue(callback));
    VVScript* target = VVScript::of(subScript);
    VVScript* source = VVScript::subScriptOf(line);
    if (target != nullptr && source != nullptr)
        if (const VVErr err = copyLines(*source, *target, depth + 1); err != kVVErrNone)
            answer = err;
    (void)copy->setValue(VVValue(subScript)); // a dictionary always takes an entry
    return copy;
}

VVErr copyLines(VVScript& source, VVScript& destination, unsigned int depth) {
    VVErr answer = kVVErrNone;
    for (VVDictionaryBase* line : linesOf(source.getLines()))
        give(destination, copyLineDeep(*line, source.getReturnLineCallback(), depth, answer));
    return answer;
}

/// The parameter at the target of a flattened command, and its type.
struct Parameter {
    VVObject object;
    VVSymbol type;
};

bool findParameter(const VVAddress& target, Parameter& parameter) {
    VVNodeDirectory* directory = VVScriptDirectoryOf(target);
    if (directory == nullptr)
        return false;
    parameter.object = VVScriptObjectAt(*directory, target);
    if (!parameter.object.valid())
        return false;
    VVValue type;
    if (parameter.object.instance()->getAttributeValue(kVVSym_type, type) != kVVErrNone ||
        type.empty())
        return false;
    parameter.type = type[0].symbol();
    return true;
}

/// The interpolated value, or false when there is none to set.
bool interpolated(VVSymbol type, const VVValue& a, const VVValue& b, double p, VVValue& result) {
    if (type == kVVSym_integer || type == kVVSym_decimal) {
        if (a.empty() || b.empty())
            return false;
        const double first = type == kVVSym_integer ? a[0].as<std::int32_t>() : a[0].as<double>();
        const double second = type == kVVSym_integer ? b[0].as<std::int32_t>() : b[0].as<double>();
        result = VVValue(second * p + first * (1.0 - p));
        return true;
    }
    if (type == kVVSym_array) {
        if (a.size() != b.size() || a.empty())
            return false;
        result.clear();
        for (std::size_t i = 0; i < a.size(); ++i)
            result.append(a[i].as<double>() * (1.0 - p) + b[i].as<double>() * p);
        return true;
    }
    result = p == 0.0 ? a : b;
    return true;
}

void interpolateLine(const VVAddress& target, VVDictionaryBase& first, VVDictionaryBase& second,
                     double position) {
    Parameter parameter;
    if (!findParameter(target, parameter))
        return;
    const VVSymbol& attribute = target.getAttribute();
    if (attribute != kVVSymEmpty && attribute != kVVSym_value)
        return;
    VVObjectBase& object = *parameter.object.instance();
    VVValue rampFunction;
    if (object.getAttributeValue(kVVSym_rampFunction, rampFunction) != kVVErrNone)
        return;
    const VVValue a = valueOf(first);
    const VVValue b = valueOf(second);
    if (rampFunction.empty() || rampFunction[0].symbol() != kVVSym_none) {
        VVValue output;
        (void)object.sendMessage(kVVSym_RampSet, a, output);
        (void)object.sendMessage(kVVSym_RampTarget, b, output);
        (void)object.sendMessage(kVVSym_RampSlide, VVValue(position), output);
        return;
    }
    VVValue result;
    if (interpolated(parameter.type, a, b, position, result))
        (void)object.setAttributeValue(kVVSym_value, result);
}

/// Whether value adds to mix: numbers need a first element, arrays as many
/// elements as the mix; any value takes part in the choice of other types.
bool contributes(VVSymbol type, const VVValue& value, const VVValue& mix) {
    if (type == kVVSym_integer || type == kVVSym_decimal)
        return !value.empty();
    if (type == kVVSym_array)
        return !value.empty() && value.size() == mix.size();
    return true;
}

/// The mix's final value of a target, or false when there is none to set.
bool mixResult(VVSymbol type, double total, VVValue& mix) {
    if (!(total > 0.0) || mix.empty())
        return false;
    if (type == kVVSym_integer || type == kVVSym_decimal)
        mix[0] = mix[0].as<double>() / total;
    else if (type == kVVSym_array)
        for (VVElement& element : mix)
            element = element.as<double>() / total;
    else
        mix.pop_back();
    return true;
}

VVErr mergeScripts(VVScript& source, VVScript& destination, unsigned int depth) {
    const Lines lines = linesOf(source.getLines());
    if (lines.empty())
        return kVVErrGeneric;
    LineIndex index = indexOf(linesOf(destination.getLines()), kVVSym_address, false);
    VVErr answer = kVVErrNone;
    for (VVDictionaryBase* line : lines) {
        const VVAddress address = VVScriptLineAddress(*line, kVVSym_address);
        if (address.isEmpty()) {
            give(destination, VVScriptCopyLine(line));
            continue;
        }
        VVDictionaryBase* match = find(index, address);
        const VVSymbol schema = line->getSchema();
        if (schema == kVVSym_command) {
            if (match == nullptr) {
                VVDictionaryBase* copy = VVScriptCopyLine(line);
                give(destination, copy);
                index.emplace(address.base(), copy);
            } else if (match->getSchema() == kVVSym_command) {
                const VVValue value = valueOf(*line);
                if (!(valueOf(*match) == value))
                    (void)match->setValue(value); // a dictionary always takes an entry
            }
        } else if (schema == kVVSym_script) {
            VVScript* subScript = VVScript::subScriptOf(*line);
            const bool made = match == nullptr;
            if (made)
                match = newScriptLineLike(*line);
            VVScript* into = match == nullptr ? nullptr : VVScript::subScriptOf(*match);
            bool merged = false;
            if (subScript != nullptr && into != nullptr) {
                if (depth >= kVVScriptMaxDepth) {
                    answer = kVVErrOutOfBounds;
                } else {
                    const VVErr err = mergeScripts(*subScript, *into, depth + 1);
                    if (err == kVVErrOutOfBounds)
                        answer = err;
                    merged = true;
                }
            }
            if (made && merged) {
                give(destination, match);
                index.emplace(address.base(), match);
            } else if (made) {
                VVCommandDictionaryPool::release(match);
            }
        }
    }
    return answer;
}

VVErr optimizeScripts(VVScript* script, VVScript* reference, VVScript& result, unsigned int depth) {
    const Lines lines = linesOf(script);
    const Lines references = linesOf(reference);
    if (lines.empty() || references.empty())
        return kVVErrGeneric;
    const LineIndex index = indexOf(references, kVVSym_address, false);
    VVErr answer = kVVErrGeneric;
    VVErr deepest = kVVErrNone;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        VVDictionaryBase& line = *lines[i];
        const VVAddress address = VVScriptLineAddress(line, kVVSym_address);
        VVDictionaryBase* match = i < references.size() ? references[i] : nullptr;
        if (address.isEmpty()) {
            give(result, VVScriptCopyLine(&line));
            continue;
        }
        if (match == nullptr || !(VVScriptLineAddress(*match, kVVSym_address) == address)) {
            match = find(index, address);
            if (match == nullptr) {
                give(result, copyLineDeep(line, result.getReturnLineCallback(), depth, deepest));
                continue;
            }
        }
        const VVSymbol schema = line.getSchema();
        if (schema == kVVSym_command && match->getSchema() == kVVSym_command) {
            if (!(valueOf(line) == valueOf(*match))) {
                give(result, VVScriptCopyLine(&line));
                answer = kVVErrNone;
            }
        } else if (schema == kVVSym_script && match->getSchema() == kVVSym_script) {
            VVScript* subScript = VVScript::subScriptOf(line);
            VVScript* referenceSub = VVScript::subScriptOf(*match);
            if (subScript == nullptr || referenceSub == nullptr)
                continue;
            if (depth >= kVVScriptMaxDepth) {
                deepest = kVVErrOutOfBounds;
                continue;
            }
            VVDictionaryBase* made = newScriptLineLike(line);
            VVScript* into = made == nullptr ? nullptr : VVScript::subScriptOf(*made);
            const VVErr err = into == nullptr
                                  ? kVVErrGeneric
                                  : optimizeScripts(subScript, referenceSub, *into, depth + 1);
            if (err == kVVErrOutOfBounds)
                deepest = err;
            if (err == kVVErrNone) {
                give(result, made);
                answer = kVVErrNone;
            } else {
                VVCommandDictionaryPool::release(made);
            }
        }
    }
    return deepest != kVVErrNone && answer == kVVErrGeneric ? deepest : answer;
}

} // namespace

VVErr VVScriptInterpolate(VVObject first, VVObject second, double position) {
    const Targeted firstLines = targetedLinesOf(VVScript::of(first));
    const Targeted secondLines = targetedLinesOf(VVScript::of(second));
    // Only lines of flattened scripts have targets, and only commands and
    // sub-script lines have them: the kind is looked at on a match only.
    BasicLineIndex<const VVScriptTargetedLine*> index(secondLines.size());
    for (const VVScriptTargetedLine& line : secondLines)
        index.emplace(line.target.base(), &line);
    // The pairs first (the index stands for the whole call), so that the
    // lines of the pairs to come can be fetched while one is applied.
    struct Pair {
        const VVScriptTargetedLine* first;
        const VVScriptTargetedLine* second;
    };
    std::vector<Pair> pairs;
    pairs.reserve(firstLines.size());
    for (std::size_t i = 0; i < firstLines.size(); ++i) {
        const VVScriptTargetedLine& line = firstLines[i];
        if (!line.command)
            continue;
        const VVScriptTargetedLine* match = index.find(line.target.base());
        if (match != nullptr && match->command)
            pairs.push_back(Pair{&line, match});
    }
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i + kPairsAhead < pairs.size()) {
            fetchLine(pairs[i + kPairsAhead].first->line);
            fetchLine(pairs[i + kPairsAhead].second->line);
            __builtin_prefetch(pairs[i + kPairsAhead].first->target.base());
        }
        interpolateLine(pairs[i].first->target, *pairs[i].first->line, *pairs[i].second->line,
                        position);
    }
    return kVVErrNone;
}

double VVScriptMixLine(VVDictionaryBase* line, VVSymbol type, unsigned int, double factor,
                       VVValue& mix, bool start) {
    const VVValue value = line == nullptr ? VVValue() : valueOf(*line);
    const bool isNumber = type == kVVSym_integer || type == kVVSym_decimal;
    if (type == kVVSym_array) {
        if (start) {
            mix.clear();
            for (std::size_t i = 0; i < value.size(); ++i)
                mix.append(std::int32_t{0});
        }
        if (!mix.empty() && mix.size() == value.size())
            for (std::size_t i = 0; i < mix.size(); ++i)
                mix[i] = mix[i].as<double>() + value[i].as<double>() * factor;
    } else if (isNumber) {
        if (start) {
            mix.clear();
            if (!value.empty())
                mix.append(std::int32_t{0});
        }
        if (!mix.empty() && !value.empty()) {
            const double element =
                type == kVVSym_integer ? value[0].as<std::int32_t>() : value[0].as<double>();
            mix[0] = mix[0].as<double>() + element * factor;
        }
    } else {
        if (start) {
            mix.clear();
            mix.append(0.0);
        }
        if (!mix.empty() && mix.back().as<double>() <= factor) {
            mix = value;
            mix.append(factor);
        }
    }
    return factor;
}

VVErr VVScriptMix(const VVValue& scripts, const VVValue& factors) {
    const std::size_t n = scripts.size();
    if (n == 0)
        return kVVErrGeneric;
    std::vector<LineIndex> indexes(n);
    std::vector<double> weights(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0)
            indexes[i] = indexOf(flattenedLinesOf(VVScript::of(static_cast<VVObject>(scripts[i]))),
                                 kVVSym_target, true);
        // A missing factor counts as 0.
        if (i < factors.size())
            weights[i] = factors[i].as<double>();
    }
    for (VVDictionaryBase* line :
         flattenedLinesOf(VVScript::of(static_cast<VVObject>(scripts[0])))) {
        if (line->getSchema() != kVVSym_command || valueOf(*line).empty())
            continue;
        const VVAddress target = VVScriptLineAddress(*line, kVVSym_target);
        Parameter parameter;
        if (!findParameter(target, parameter))
            continue;
        VVValue mix;
        double total = VVScriptMixLine(line, parameter.type, static_cast<unsigned int>(n),
                                       weights[0], mix, true);
        for (std::size_t i = 1; i < n; ++i) {
            VVDictionaryBase* match = find(indexes[i], target);
            // A value that adds nothing adds no factor either.
            if (match != nullptr && contributes(parameter.type, valueOf(*match), mix))
                total += VVScriptMixLine(match, parameter.type, static_cast<unsigned int>(n),
                                         weights[i], mix, false);
        }
        if (mixResult(parameter.type, total, mix))
            (void)parameter.object.instance()->setAttributeValue(kVVSym_value, mix);
    }
    return kVVErrNone;
}

VVErr VVScriptMerge(VVObject source, VVObject destination) {
    VVScript* from = VVScript::of(source);
    VVScript* into = VVScript::of(destination);
    if (from == nullptr || from->getLines().isEmpty())
        return kVVErrGeneric;
    if (into == nullptr)
        return kVVErrInvalidValue;
    return mergeScripts(*from, *into, 0);
}

VVErr VVScriptOptimize(VVObject script, VVObject reference, VVObject result) {
    VVScript* into = VVScript::of(result);
    if (into == nullptr)
        return kVVErrGeneric;
    return optimizeScripts(VVScript::of(script), VVScript::of(reference), *into, 0);
}

VVErr VVScriptCopy(VVObject source, VVObject destination) {
    VVScript* from = VVScript::of(source);
    VVScript* into = VVScript::of(destination);
    if (from == nullptr || into == nullptr)
        return kVVErrNone;
    return copyLines(*from, *into, 0);
}

VVDictionaryBase* VVScriptCopyLine(VVDictionaryBase* line) {
    if (line == nullptr)
        return nullptr;
    const VVSymbol schema = line->getSchema();
    VVDictionaryBase* copy = schema == kVVSym_command
                                 ? static_cast<VVDictionaryBase*>(new VVCommandDictionary)
                                 : static_cast<VVDictionaryBase*>(new VVScriptLineDictionary);
    VVValue entry;
    for (const VVSymbol& key : {kVVSym_value, kVVSym_name, kVVSym_address, kVVSym_unit, kVVSym_ramp}) {
        entry.clear();
        if (line->lookup(key, entry) == kVVErrNone)
            (void)copy->append(key, entry); // a dictionary always takes an entry
    }
    entry.clear();
    if (line->lookup(kVVSym_schema, entry) == kVVErrNone)
        (void)copy->append(kVVSym_schema, entry); // a dictionary always takes an entry
    return copy;
}

VVDictionaryBase* VVScriptCopyLineDeep(VVDictionaryBase* line) {
    if (line == nullptr)
        return nullptr;
    VVErr answer = kVVErrNone;
    VVScript* subScript = VVScript::subScriptOf(*line);
    const VVObject callback =
        subScript == nullptr ? VVObject() : subScript->getReturnLineCallback();
    // Copied as if held at the top: the script that takes the copy checks
    // the levels against its own depth.
    return copyLineDeep(*line, callback, 0, answer);
}

void VVScriptFindAddress(const VVValue& entry, void* address, bool& found) {
    const VVDictionaryBase* line = VVScriptLineOf(entry);
    found = line != nullptr && address != nullptr &&
            VVScriptLineAddress(*line, kVVSym_address) == *static_cast<VVAddress*>(address);
}

void VVScriptFindTarget(const VVValue& entry, void* address, bool& found) {
    const VVDictionaryBase* line = VVScriptLineOf(entry);
    found = line != nullptr && address != nullptr &&
            VVScriptLineAddress(*line, kVVSym_target) == *static_cast<VVAddress*>(address);
}
