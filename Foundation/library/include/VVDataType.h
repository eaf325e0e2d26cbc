/// The closed list of value kinds (VVDataType), the scalar type of each numeric
/// kind, and the exported table vvDataTypeInfo telling for each kind its name,
/// whether it is a number and its bit depth.
///
/// The table is constant data: it is valid from the moment the library is
/// loaded, before any start-up code runs, and never changes afterwards. Any
/// thread may read it.
#pragma once

#include <cstddef>
#include <cstdint>

class VVSymbol;

/// The kind of an element (VVElement). 32 bits wide; 17 is never produced.
enum VVDataType : std::uint32_t {
    kVVDataTypeNone = 0,        ///< an empty element
    kVVDataTypeFloat32 = 1,     ///< VVFloat32
    kVVDataTypeFloat64 = 2,     ///< VVFloat64
    kVVDataTypeInt8 = 3,        ///< VVInt8
    kVVDataTypeUInt8 = 4,       ///< VVUInt8
    kVVDataTypeInt16 = 5,       ///< VVInt16
    kVVDataTypeUInt16 = 6,      ///< VVUInt16
    kVVDataTypeInt32 = 7,       ///< VVInt32
    kVVDataTypeUInt32 = 8,      ///< VVUInt32
    kVVDataTypeInt64 = 9,       ///< VVInt64
    kVVDataTypeUInt64 = 10,     ///< VVUInt64
    kVVDataTypeBoolean = 11,    ///< one byte, 0 or 1
    kVVDataTypeSymbol = 12,     ///< an interned name (VVSymbol)
    kVVDataTypeObject = 13,     ///< an instance, holding one counted reference
    kVVDataTypePointer = 14,    ///< a raw pointer, not owned
    kVVDataTypeString = 15,     ///< a VVString shared by the element's copies
    kVVDataTypeValue = 16,      ///< not an element payload: an attribute holding a whole value
    kVVDataTypeDictionary = 18, ///< the name of a dictionary
    kVVDataTypeError = 19,      ///< a VVErr code
};

/// The number of VVDataType codes, 0 to 19.
inline constexpr std::size_t kVVDataTypeCount = 20;

// The scalar types of the ten numeric kinds.
using VVFloat32 = float;
using VVFloat64 = double;
using VVInt8 = std::int8_t;
using VVUInt8 = std::uint8_t;
using VVInt16 = std::int16_t;
using VVUInt16 = std::uint16_t;
using VVInt32 = std::int32_t;
using VVUInt32 = std::uint32_t;
using VVInt64 = std::int64_t;
using VVUInt64 = std::uint64_t;

/// One entry of vvDataTypeInfo.
struct VVDataInfo {
    /// The predefined symbol naming the kind ("none", "float32" … "string",
    /// "object", "value"); null for 17, dictionary and error.
    const VVSymbol* name;
    /// True for the ten numeric kinds, float32 to uint64.
    bool isNumerical;
    /// The kind's bit depth: 8 to 64 for numbers, 1 for boolean, 255 for
    /// symbol, object, string and value, 4 for pointer, 0 for the others.
    std::uint8_t bitdepth;

    /// Fills the entry of type from the built-in table (the entry is already
    /// filled when the library loads, so this only restores it). Types beyond
    /// 19 are ignored. Called by the foundation start-up for 0 to 19.
    static void addDataInfoForType(VVDataType type);

    /// The first type from 1 upward whose name is this very symbol entry;
    /// kVVDataTypeNone when none is (so "none" and unknown names answer 0).
    static VVDataType matchSymbolToDataType(const VVSymbol& name);
};

/// The table, indexed by VVDataType; every entry is valid (never null).
extern VVDataInfo* const vvDataTypeInfo[kVVDataTypeCount];
