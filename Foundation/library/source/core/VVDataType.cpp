#include "VVDataType.h"

#include "VVGlobalsCache.h"
#include "VVSymbol.h"

namespace {

// One row per VVDataType code. The names point at the predefined symbols:
// their addresses are constants, so the table is complete when the library
// loads, before the symbols themselves are interned or start-up runs.
constexpr VVDataInfo kRows[kVVDataTypeCount] = {
    {&kVVSym_none, false, 0},     // 0 none
    {&kVVSym_float32, true, 32},  // 1
    {&kVVSym_float64, true, 64},  // 2
    {&kVVSym_int8, true, 8},      // 3
    {&kVVSym_uint8, true, 8},     // 4
    {&kVVSym_int16, true, 16},    // 5
    {&kVVSym_uint16, true, 16},   // 6
    {&kVVSym_int32, true, 32},    // 7
    {&kVVSym_uint32, true, 32},   // 8
    {&kVVSym_int64, true, 64},    // 9
    {&kVVSym_uint64, true, 64},   // 10
    {&kVVSym_boolean, false, 1},  // 11
    {&kVVSym_symbol, false, 255}, // 12
    {&kVVSym_object, false, 255}, // 13
    {&kVVSym_pointer, false, 4},  // 14
    {&kVVSym_string, false, 255}, // 15
    {&kVVSym_value, false, 255},  // 16
    {nullptr, false, 0},          // 17, never produced
    {nullptr, false, 0},          // 18 dictionary
    {nullptr, false, 0},          // 19 error
};

// The entries themselves: constant-initialised copies of the rows, writable
// only so that addDataInfoForType can restore one.
constinit VVDataInfo sEntries[kVVDataTypeCount] = {
    kRows[0],  kRows[1],  kRows[2],  kRows[3],  kRows[4],  kRows[5],  kRows[6],
    kRows[7],  kRows[8],  kRows[9],  kRows[10], kRows[11], kRows[12], kRows[13],
    kRows[14], kRows[15], kRows[16], kRows[17], kRows[18], kRows[19],
};

bool isSameEntry(const VVDataInfo& a, const VVDataInfo& b) {
    return a.name == b.name && a.isNumerical == b.isNumerical && a.bitdepth == b.bitdepth;
}

} // namespace

VVDataInfo* const vvDataTypeInfo[kVVDataTypeCount] = {
    &sEntries[0],  &sEntries[1],  &sEntries[2],  &sEntries[3],  &sEntries[4],
    &sEntries[5],  &sEntries[6],  &sEntries[7],  &sEntries[8],  &sEntries[9],
    &sEntries[10], &sEntries[11], &sEntries[12], &sEntries[13], &sEntries[14],
    &sEntries[15], &sEntries[16], &sEntries[17], &sEntries[18], &sEntries[19],
};

void VVDataInfo::addDataInfoForType(VVDataType type) {
    if (type >= kVVDataTypeCount)
        return;
    // Only write when the entry differs, so that a start-up running while
    // other threads read the table (the normal case) writes nothing.
    if (!isSameEntry(sEntries[type], kRows[type]))
        sEntries[type] = kRows[type];
}

VVDataType VVDataInfo::matchSymbolToDataType(const VVSymbol& name) {
    for (std::size_t type = 1; type < kVVDataTypeCount; ++type) {
        const VVSymbol* typeName = vvDataTypeInfo[type]->name;
        if (typeName != nullptr && typeName->base() == name.base())
            return static_cast<VVDataType>(type);
    }
    return kVVDataTypeNone;
}
