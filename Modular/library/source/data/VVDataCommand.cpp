#include "VVDataCommand.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "VVGlobalsCache.h"

namespace {

/// How many deleted dictionaries are kept for reuse.
constexpr std::size_t kKeptDictionaries = 16;

/// The command dictionaries that exist, each marked live or kept, and the
/// kept ones. An entry stays while its dictionary's memory does, so keeping
/// and reusing one only flips its mark. Never destroyed, so a dictionary
/// deleted while the process exits still finds it.
struct VVCommandDictionaryTable {
    VVCommandDictionaryTable() { kept.reserve(kKeptDictionaries); }
    std::mutex mutex;
    std::unordered_map<const void*, bool> live;
    std::vector<VVCommandDictionary*> kept;
};

VVCommandDictionaryTable& commandDictionaries() {
    static auto* sTable = new VVCommandDictionaryTable;
    return *sTable;
}

/// The keys a command dictionary may hold and still be kept.
bool isCommandKey(VVSymbol key) {
    return key == kVVSym_value || key == kVVSym_schema || key == kVVSym_unit || key == kVVSym_ramp;
}

/// Sets key to value when present is true, else removes it when held is
/// (the dictionary may hold it); in place on a reused dictionary that
/// already holds key.
void setOrRemove(VVDictionaryBase& dictionary, VVSymbol key, bool present, bool held,
                 const VVValue& value) {
    if (present)
        (void)dictionary.append(key, value); // the parser's own dictionary takes what it is given
    else if (held)
        (void)dictionary.remove(key); // the parser's own dictionary takes what it is given
}

/// The ramp time as one int32: every numeric kind, boolean and error code
/// through a 64-bit integer (floats truncated toward zero), low 32 bits kept;
/// every other kind reads as 0.
std::int32_t rampTimeOf(const VVElement& element) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(element.as<std::int64_t>()));
}

bool isSymbol(const VVElement& element) {
    return element.type() == kVVDataTypeSymbol;
}

/// What a command says: how many leading elements make its value, and the
/// indices of its unit and ramp time (none when absent).
struct VVCommandShape {
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t valueSize;
    std::size_t unit = kNone;
    std::size_t ramp = kNone;
};

VVCommandShape rampShapeOf(const VVValue& command) {
    const std::size_t n = command.size();
    if (command[n - 2].symbol() != kVVSym_ramp)
        return {n};
    if (n >= 4 && !isSymbol(command[0]) && isSymbol(command[n - 3]))
        return {n - 3, n - 3, n - 1};
    return {n - 2, VVCommandShape::kNone, n - 1};
}

VVCommandShape unitShapeOf(const VVValue& command) {
    const std::size_t n = command.size();
    if (n < 2 || !isSymbol(command[n - 1]))
        return {n};
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (isSymbol(command[i]))
            return {n};
    return {n - 1, n - 1};
}

VVCommandShape shapeOf(const VVValue& command) {
    const std::size_t n = command.size();
    if (n >= 3 && isSymbol(command[n - 2]))
        return rampShapeOf(command);
    return unitShapeOf(command);
}

} // namespace

VVCommandDictionary::VVCommandDictionary() {
    VVCommandDictionaryTable& table = commandDictionaries();
    const std::lock_guard lock(table.mutex);
    mLiveMark = &table.live.insert_or_assign(static_cast<const VVDictionaryBase*>(this), true)
                     .first->second;
}

VVCommandDictionary::~VVCommandDictionary() {
    VVCommandDictionaryTable& table = commandDictionaries();
    const std::lock_guard lock(table.mutex);
    table.live.erase(static_cast<const VVDictionaryBase*>(this));
}

bool VVCommandDictionary::canBeKept(const VVValue& keys) const {
    // A command dictionary is never one of the named dictionaries (their
    // table makes those itself), so no handle or element can still reach it.
    if (keys.size() > 4 || hasObservers())
        return false;
    for (const VVElement& key : keys)
        if (!isCommandKey(key.symbol()))
            return false;
    return true;
}

void VVCommandDictionaryPool::release(VVDictionaryBase* released) noexcept {
    auto* dictionary = dynamic_cast<VVCommandDictionary*>(released);
    if (dictionary == nullptr) {
        delete released;
        return;
    }
    VVValue keys;                    // at most four symbols when it is kept: held inline
    (void)dictionary->getKeys(keys); // keys read from a live dictionary
    if (dictionary->canBeKept(keys)) {
        // Empty the values now, as a destruction would: a kept dictionary
        // holds no object reference and no string.
        dictionary->mHeldUnit = dictionary->mHeldRamp = false;
        for (const VVElement& key : keys) {
            (void)dictionary->append(
                key.symbol(), VVValue()); // the parser's own dictionary takes what it is given
            dictionary->mHeldUnit |= key.symbol() == kVVSym_unit;
            dictionary->mHeldRamp |= key.symbol() == kVVSym_ramp;
        }
        VVCommandDictionaryTable& table = commandDictionaries();
        const std::lock_guard lock(table.mutex);
        if (table.kept.size() < kKeptDictionaries) {
            *dictionary->mLiveMark = false;
            table.kept.push_back(dictionary);
            return;
        }
    }
    delete dictionary;
}

namespace {

/// What the table of command dictionaries says of an address.
enum class VVCommandStanding { other, live, kept };

/// One look at the table: a live or kept VVCommandDictionary, or anything
/// else (another dictionary, or no dictionary at all). Never reads *address.
VVCommandStanding standingOf(const void* address) {
    VVCommandDictionaryTable& table = commandDictionaries();
    const std::lock_guard lock(table.mutex);
    const auto found = table.live.find(address);
    if (found == table.live.end())
        return VVCommandStanding::other;
    return found->second ? VVCommandStanding::live : VVCommandStanding::kept;
}

} // namespace

bool VVCommandDictionary::isLive(const void* address) {
    return standingOf(address) == VVCommandStanding::live;
}

bool VVCommandDictionary::isKept(const void* address) {
    return standingOf(address) == VVCommandStanding::kept;
}

VVCommandDictionary* VVCommandDictionaryPool::acquire() {
    {
        VVCommandDictionaryTable& table = commandDictionaries();
        const std::lock_guard lock(table.mutex);
        if (!table.kept.empty()) {
            VVCommandDictionary* dictionary = table.kept.back();
            table.kept.pop_back();
            *dictionary->mLiveMark = true;
            return dictionary;
        }
    }
    return new VVCommandDictionary;
}

void VVDataParseCommandParts(const VVValue& command, bool parseUnitAndRamp,
                             VVData::CommandParts& parts) {
    const VVCommandShape shape =
        parseUnitAndRamp ? shapeOf(command) : VVCommandShape{command.size()};
    parts.hasUnit = shape.unit != VVCommandShape::kNone;
    parts.hasRamp = shape.ramp != VVCommandShape::kNone;
    parts.unit = parts.hasUnit ? VVValue(command[shape.unit].symbol()) : VVValue();
    parts.ramp = parts.hasRamp ? VVValue(rampTimeOf(command[shape.ramp])) : VVValue();
    parts.value = command;
    if (shape.valueSize != command.size())
        parts.value.resize(shape.valueSize);
}

VVDictionaryBase* VVDataParseCommand(const VVValue& command, bool parseUnitAndRamp) {
    VVData::CommandParts parts;
    VVDataParseCommandParts(command, parseUnitAndRamp, parts);
    // Written in the order a new dictionary receives them (unit, ramp, value,
    // schema), so a reused one lists its keys in the same order. The parser's
    // own dictionary takes what it is given: the answers are not read.
    VVCommandDictionary* dictionary = VVCommandDictionaryPool::acquire();
    setOrRemove(*dictionary, kVVSym_unit, parts.hasUnit, dictionary->mHeldUnit, parts.unit);
    setOrRemove(*dictionary, kVVSym_ramp, parts.hasRamp, dictionary->mHeldRamp, parts.ramp);
    (void)dictionary->setValue(parts.value);
    (void)dictionary->setSchema(kVVSym_command);
    return dictionary;
}

VVErr VVDataCommandDictionaryOf(const VVValue& command, VVDictionaryBase*& dictionary) {
    dictionary = nullptr;
    if (command.empty() || command[0].type() != kVVDataTypePointer)
        return kVVErrValueNotFound;
    void* pointer = command[0].pointer();
    // Any live dictionary of the schema is one (a mapper builds its own); a
    // kept command dictionary is deleted as far as its owner knows. A listed
    // command dictionary is a live base as well (it is listed after its base
    // is made and struck off before its base goes), so the common case, the
    // parser's or a script's own line, takes one look.
    const VVCommandStanding standing = standingOf(pointer);
    if (standing == VVCommandStanding::kept ||
        (standing == VVCommandStanding::other && !VVDictionaryBase::isLive(pointer)))
        return kVVErrInvalidValue;
    auto* candidate = static_cast<VVDictionaryBase*>(pointer);
    if (candidate->getSchema() != kVVSym_command)
        return kVVErrInvalidValue;
    dictionary = candidate;
    return kVVErrNone;
}
