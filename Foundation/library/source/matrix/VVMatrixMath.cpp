/*
 * Table of per-type operations with which matrix code stores, loads, adds and subtracts values
 * without knowing their type at compile time. VVMatrixTypeRowFor turns a type code into its row,
 * or null for codes outside the table.
 */
#include "VVMatrixMath.h"

#include <array>

namespace {

template <class T> void storeAs(void* destination, const VVElement& element) {
    // Copied with memcpy rather than through a typed pointer, so the destination need not be
    // aligned for T.
    const T number = element.as<T>();
    std::memcpy(destination, &number, sizeof(T));
}

template <class T> void loadAs(const void* source, VVElement& element) {
    T number;
    std::memcpy(&number, source, sizeof(T));
    element = number;
}

// Null add and subtract pointers mark a type without arithmetic, so callers must test them before
// use.
template <class T> constexpr VVMatrixTypeRow makeRow(bool arithmetic) {
    return {VVDataTypeOf<T>(),
            static_cast<std::uint8_t>(sizeof(T)),
            &storeAs<T>,
            &loadAs<T>,
            arithmetic ? &VVMatrixBaseIteratorAdd<T> : nullptr,
            arithmetic ? &VVMatrixBaseIteratorSubtract<T> : nullptr};
}

// Indexed by VVDataType - 1 (float32 first). Matrices add and subtract only
// uint8, int32, float32 and float64 values.
constexpr std::array<VVMatrixTypeRow, 10> kRows = {
    makeRow<VVFloat32>(true), makeRow<VVFloat64>(true), makeRow<VVInt8>(false),
    makeRow<VVUInt8>(true),   makeRow<VVInt16>(false),  makeRow<VVUInt16>(false),
    makeRow<VVInt32>(true),   makeRow<VVUInt32>(false), makeRow<VVInt64>(false),
    makeRow<VVUInt64>(false),
};

constexpr bool rowsFollowTypeCodes() {
    for (std::size_t i = 0; i < kRows.size(); ++i)
        if (kRows[i].type != static_cast<VVDataType>(i + 1))
            return false;
    return true;
}
static_assert(rowsFollowTypeCodes(), "row i must describe type code i + 1");

} // namespace

const VVMatrixTypeRow* VVMatrixTypeRowFor(VVDataType type) noexcept {
    if (type < kVVDataTypeFloat32 || type > kVVDataTypeUInt64)
        return nullptr;
    // The range test above keeps the index inside the table; int32, code 7, reads row 6.
    return &kRows[type - kVVDataTypeFloat32];
}
