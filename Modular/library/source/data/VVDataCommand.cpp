#include "VVDataCommand.h"

#include <cstdint>
#include <mutex>
#include <unordered_set>

#include "VVGlobalsCache.h"

namespace {

/// The live command dictionaries. Never destroyed, so a dictionary deleted
/// while the process exits still finds it.
struct VVCommandDictionaryTable {
    std::mutex mutex;
    std::unordered_set<const void*> live;
};

VVCommandDictionaryTable& commandDictionaries() {
    static auto* sTable = new VVCommandDictionaryTable;
    return *sTable;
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

/// The first count elements of command.
VVValue headOf(const VVValue& command, std::size_t count) {
    VVValue head(command);
    head.resize(count);
    return head;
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
    table.live.insert(static_cast<const VVDictionaryBase*>(this));
}

VVCommandDictionary::~VVCommandDictionary() {
    VVCommandDictionaryTable& table = commandDictionaries();
    const std::lock_guard lock(table.mutex);
    table.live.erase(static_cast<const VVDictionaryBase*>(this));
}

bool VVCommandDictionary::isLive(const void* address) {
    VVCommandDictionaryTable& table = commandDictionaries();
    const std::lock_guard lock(table.mutex);
    return table.live.contains(address);
}

VVDictionaryBase* VVDataParseCommand(const VVValue& command, bool parseUnitAndRamp) {
    auto* dictionary = new VVCommandDictionary;
    if (!parseUnitAndRamp) {
        dictionary->setValue(command);
        dictionary->setSchema(kVVSym_command);
        return dictionary;
    }
    const VVCommandShape shape = shapeOf(command);
    if (shape.unit != VVCommandShape::kNone)
        dictionary->append(kVVSym_unit, VVValue(command[shape.unit].symbol()));
    if (shape.ramp != VVCommandShape::kNone)
        dictionary->append(kVVSym_ramp, VVValue(rampTimeOf(command[shape.ramp])));
    dictionary->setValue(shape.valueSize == command.size() ? command
                                                           : headOf(command, shape.valueSize));
    dictionary->setSchema(kVVSym_command);
    return dictionary;
}

VVErr VVDataCommandDictionaryOf(const VVValue& command, VVDictionaryBase*& dictionary) {
    dictionary = nullptr;
    if (command.empty() || command[0].type() != kVVDataTypePointer)
        return kVVErrValueNotFound;
    void* pointer = command[0].pointer();
    if (!VVCommandDictionary::isLive(pointer))
        return kVVErrInvalidValue;
    auto* candidate = static_cast<VVDictionaryBase*>(pointer);
    if (candidate->getSchema() != kVVSym_command)
        return kVVErrInvalidValue;
    dictionary = candidate;
    return kVVErrNone;
}
