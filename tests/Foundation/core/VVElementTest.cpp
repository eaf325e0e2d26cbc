/*
 * Pins down the behaviour of VVElement, a 16-byte tagged value, together with the data-type table
 * that describes its kinds. The first tests check the table; the next ones build elements from C++
 * types and follow them through conversion, equality, clipping and ordering, mostly by walking
 * tables of cases. Strings and objects are shared between copies, so later tests compare string
 * pointers and count object references after copies, moves, overwrites and destruction. The object
 * tests use a fixture that starts the foundation first, while the others run without that
 * start-up. Equality is false for two none elements and for dictionaries, so those kinds are
 * checked through type().
 */
#include "VVElement.h"
#include "VVDataType.h"
#include "VVFoundation.h"
#include "VVFoundationTestStart.h"
#include "VVGlobalsCache.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVString.h"
#include "VVSymbol.h"
#include "VVValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

// NaN compares unequal to itself, so the tests below check NaN results through a converted value,
// a boolean or the order.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Read while this test's statics are built: the table must not wait for the
// foundation start-up (which this suite never runs).
const bool sFloat32WasNumericalAtLoad = vvDataTypeInfo[kVVDataTypeFloat32]->isNumerical;

//==============================================================================
// The data-type table.

struct DataTypeRow {
    VVDataType type;
    const char* name; // null: no name
    bool isNumerical;
    int bitdepth;
};

// The last three rows have entries in the table but no name, so their name pointer must be null.
// Boolean, pointer, text and object rows have a bit depth although they are not numerical, so the
// two fields must be checked separately.
constexpr DataTypeRow kDataTypeRows[] = {
    {kVVDataTypeNone, "none", false, 0},        {kVVDataTypeFloat32, "float32", true, 32},
    {kVVDataTypeFloat64, "float64", true, 64},  {kVVDataTypeInt8, "int8", true, 8},
    {kVVDataTypeUInt8, "uint8", true, 8},       {kVVDataTypeInt16, "int16", true, 16},
    {kVVDataTypeUInt16, "uint16", true, 16},    {kVVDataTypeInt32, "int32", true, 32},
    {kVVDataTypeUInt32, "uint32", true, 32},    {kVVDataTypeInt64, "int64", true, 64},
    {kVVDataTypeUInt64, "uint64", true, 64},    {kVVDataTypeBoolean, "boolean", false, 1},
    {kVVDataTypeSymbol, "symbol", false, 255},  {kVVDataTypeObject, "object", false, 255},
    {kVVDataTypePointer, "pointer", false, 4},  {kVVDataTypeString, "string", false, 255},
    {kVVDataTypeValue, "value", false, 255},    {static_cast<VVDataType>(17), nullptr, false, 0},
    {kVVDataTypeDictionary, nullptr, false, 0}, {kVVDataTypeError, nullptr, false, 0},
};

TEST(VVDataTypeTest, TableIsCompleteBeforeStartUp) {
    EXPECT_TRUE(sFloat32WasNumericalAtLoad);
    for (const DataTypeRow& row : kDataTypeRows) {
        SCOPED_TRACE(row.type);
        const VVDataInfo* info = vvDataTypeInfo[row.type];
        // The entry itself must exist even for the unnamed types; the lines below dereference it.
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->isNumerical, row.isNumerical);
        EXPECT_EQ(info->bitdepth, row.bitdepth);
        if (row.name == nullptr) {
            EXPECT_EQ(info->name, nullptr);
        } else {
            ASSERT_NE(info->name, nullptr);
            // The very predefined entry, not merely the same text.
            EXPECT_EQ(info->name->base(), VVSymbol(row.name).base());
        }
    }
}

TEST(VVDataTypeTest, AddDataInfoForTypeRestoresAnEntry) {
    VVDataInfo* info = vvDataTypeInfo[kVVDataTypeUInt16];
    // This is a copy of the entry, not a pointer to it, so it keeps the good values while the live
    // entry is spoiled below.
    const VVDataInfo saved = *info;
    // The table is shared by the whole process. If addDataInfoForType failed to repair this entry,
    // later tests would read a uint16 type of 3 bits.
    info->bitdepth = 3;
    info->isNumerical = false;
    VVDataInfo::addDataInfoForType(kVVDataTypeUInt16);
    EXPECT_EQ(info->bitdepth, saved.bitdepth);
    EXPECT_TRUE(info->isNumerical);
    EXPECT_EQ(info->name, saved.name);
    VVDataInfo::addDataInfoForType(static_cast<VVDataType>(20)); // ignored, no write past the table
    // Filling in the entries again over a complete table must leave them usable, as the float64
    // check afterwards samples.
    for (std::uint32_t type = 0; type < kVVDataTypeCount; ++type)
        VVDataInfo::addDataInfoForType(static_cast<VVDataType>(type));
    EXPECT_EQ(vvDataTypeInfo[kVVDataTypeFloat64]->bitdepth, 64);
}

TEST(VVDataTypeTest, MatchSymbolToDataTypeMatchesEntryIdentity) {
    struct Case {
        VVSymbol name;
        VVDataType expected;
    };
    // kVVDataTypeNone is the answer for the name "none", for an unknown name and for the empty
    // symbol, so a caller cannot tell these apart from the result.
    const Case cases[] = {
        {VVSymbol("uint16"), kVVDataTypeUInt16},
        {VVSymbol("value"), kVVDataTypeValue},
        {VVSymbol("float32"), kVVDataTypeFloat32},
        {VVSymbol("string"), kVVDataTypeString},
        {VVSymbol("none"), kVVDataTypeNone},
        {VVSymbol("no such type"), kVVDataTypeNone},
        {VVSymbol(), kVVDataTypeNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.c_str());
        EXPECT_EQ(VVDataInfo::matchSymbolToDataType(c.name), c.expected);
    }
}

//==============================================================================
// Construction follows the argument's type.

TEST(VVElementTest, TypeFollowsTheArgument) {
    // Size and alignment are fixed at compile time; a larger payload or a lost alignment stops the
    // build here.
    static_assert(sizeof(VVElement) == 16 && alignof(VVElement) == 16);
    struct Case {
        const char* what;
        VVElement element;
        VVDataType expected;
    };
    int marker = 0;
    // The argument's static type picks the kind: 1 gives int32, 1u uint32 and 1.5f float32. Both
    // long and long long land on int64, and int* becomes a plain pointer element that does not
    // remember what it points to.
    const Case cases[] = {
        {"default", VVElement(), kVVDataTypeNone},
        {"float", VVElement(1.5f), kVVDataTypeFloat32},
        {"double", VVElement(1.5), kVVDataTypeFloat64},
        {"int8_t", VVElement(std::int8_t{-1}), kVVDataTypeInt8},
        {"uint8_t", VVElement(std::uint8_t{1}), kVVDataTypeUInt8},
        {"short", VVElement(short{1}), kVVDataTypeInt16},
        {"unsigned short", VVElement(static_cast<unsigned short>(1)), kVVDataTypeUInt16},
        {"int", VVElement(1), kVVDataTypeInt32},
        {"unsigned", VVElement(1u), kVVDataTypeUInt32},
        {"long", VVElement(1L), kVVDataTypeInt64},
        {"long long", VVElement(1LL), kVVDataTypeInt64},
        {"unsigned long long", VVElement(1ULL), kVVDataTypeUInt64},
        {"bool", VVElement(true), kVVDataTypeBoolean},
        {"VVErr", VVElement(kVVErrInvalidType), kVVDataTypeError},
        {"VVSymbol", VVElement(kVVSym_value), kVVDataTypeSymbol},
        {"void*", VVElement(static_cast<void*>(&marker)), kVVDataTypePointer},
        {"int*", VVElement(&marker), kVVDataTypePointer},
        {"VVString", VVElement(VVString("text")), kVVDataTypeString},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.element.type(), c.expected);
    }
}

TEST(VVElementTest, AssignmentReplacesTypeAndPayload) {
    // Starting from a string means the first assignment has to let go of a shared payload, not
    // just overwrite a number.
    VVElement element(VVString("first"));
    element = 3.25f;
    EXPECT_EQ(element.type(), kVVDataTypeFloat32);
    EXPECT_EQ(element.as<double>(), 3.25);
    element = kVVSym_value;
    EXPECT_EQ(element.symbol().base(), kVVSym_value.base());
    element = kVVErrOutOfBounds;
    EXPECT_EQ(element.error(), kVVErrOutOfBounds);
    // An error element converts to its code, here 12, as well as answering error().
    EXPECT_EQ(element.as<int>(), 12);
    element.chuck();
    EXPECT_EQ(element.type(), kVVDataTypeNone);
    // chuck() clears the payload bits besides the type, so no old pointer or number stays behind.
    EXPECT_EQ(element.payload().bits, 0u);
}

//==============================================================================
// Numeric conversions.

TEST(VVElementTest, ConvertsByTheLanguageRulesWithoutUndefinedReads) {
    const VVElement int16Element(std::int16_t{300});
    // 300 is 0x12C; its low byte 0x2C is 44.
    EXPECT_EQ(static_cast<signed char>(int16Element), 44); // low bits kept
    EXPECT_EQ(static_cast<unsigned short>(int16Element), 300);

    const VVElement negative(-1.5);
    // The fraction is cut toward zero, so -1.5 gives -1, not -2. The unsigned readings below start
    // from that -1, whose bits are all ones.
    EXPECT_EQ(static_cast<int>(negative), -1);
    EXPECT_EQ(static_cast<unsigned long long>(negative), ~0ULL);
    EXPECT_EQ(static_cast<unsigned int>(negative), 4294967295u); // through 64-bit
    EXPECT_EQ(static_cast<unsigned char>(negative), 255);        // through 32-bit

    const VVElement wide(300.7);
    // Two steps: 300.7 is cut to 300, then its low byte gives 44, the same as from the int16
    // element.
    EXPECT_EQ(static_cast<signed char>(wide), 44);
    EXPECT_EQ(static_cast<short>(VVElement(70000.0)), static_cast<short>(70000));

    // Out of range and NaN are undefined in the language: they saturate / give 0.
    EXPECT_EQ(static_cast<int>(VVElement(1e20)), std::numeric_limits<int>::max());
    EXPECT_EQ(static_cast<long long>(VVElement(-1e30)), std::numeric_limits<long long>::min());
    EXPECT_EQ(static_cast<unsigned long long>(VVElement(1e30)), ~0ULL);
    // NaN has no nearest integer to saturate to, so it reads as 0.
    EXPECT_EQ(static_cast<int>(VVElement(kNaN)), 0);
    EXPECT_EQ(static_cast<unsigned int>(VVElement(std::numeric_limits<float>::infinity())),
              0xFFFFFFFFu);

    EXPECT_EQ(static_cast<double>(VVElement(true)), 1.0);
    // 2^40 does not fit in 32 bits, so this fails if the conversion passes through a 32-bit
    // integer. A double holds it exactly.
    EXPECT_EQ(static_cast<double>(VVElement(std::uint64_t{1} << 40)), 1099511627776.0);
    EXPECT_EQ(static_cast<unsigned int>(VVElement(kVVErrValueNotFound)), 9u);
    EXPECT_EQ(static_cast<float>(VVElement(0.5)), 0.5f);
}

TEST(VVElementTest, KindsWithoutANumberConvertToZero) {
    int marker = 0;
    // The string holds digits on purpose: text is not parsed, so "12" still reads as 0.
    const VVElement others[] = {VVElement(), VVElement(kVVSym_value), VVElement(&marker),
                                VVElement(VVString("12"))};
    for (const VVElement& element : others) {
        SCOPED_TRACE(element.type());
        EXPECT_EQ(element.as<int>(), 0);
        EXPECT_EQ(element.as<double>(), 0.0);
        EXPECT_EQ(element.as<std::uint64_t>(), 0u);
        EXPECT_FALSE(static_cast<bool>(element));
    }
    // And the other way round: a number answers no symbol, pointer or text.
    const VVElement number(5);
    // Asking for the wrong kind is not an error: the reader gets the empty symbol, a null pointer,
    // an empty string or kVVErrNone. Callers that must tell a wrong kind from an empty value have
    // to look at type().
    EXPECT_EQ(number.symbol().base(), kVVSymEmpty.base());
    EXPECT_EQ(static_cast<void*>(number), nullptr);
    EXPECT_EQ(number.string(), nullptr);
    EXPECT_EQ(static_cast<VVString>(number), VVString());
    EXPECT_EQ(number.object(), nullptr);
    EXPECT_EQ(number.dictionaryName(), nullptr);
    EXPECT_EQ(number.error(), kVVErrNone);
}

TEST(VVElementTest, BooleanReadingTestsTheSpecifiedBits) {
    struct Case {
        const char* what;
        VVElement element;
        bool expected;
    };
    // The reading goes through a truncated integer of 32 bits. 0.5 becomes 0 and is false; 5e9 is
    // too large and saturates, so it stays true; an int64 of 2^32 has a zero low half and is
    // false. booleanize() differs: it turns 0.5 and an integer of 2^40 into true.
    const Case cases[] = {
        {"float 0.5 truncates to 0", VVElement(0.5), false},
        {"float -1.5", VVElement(-1.5), true},
        {"float 5e9 saturates, not 0", VVElement(5e9), true},
        {"int64 high half only", VVElement(std::int64_t{1} << 32), false},
        {"uint64 low bit", VVElement(std::uint64_t{1}), true},
        {"int8 -1", VVElement(std::int8_t{-1}), true},
        {"uint16 0", VVElement(std::uint16_t{0}), false},
        {"boolean true", VVElement(true), true},
        {"boolean false", VVElement(false), false},
        {"error", VVElement(kVVErrGeneric), true},
        {"symbol", VVElement(kVVSym_value), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(static_cast<bool>(c.element), c.expected);
    }
}

//==============================================================================
// Equality.

TEST(VVElementTest, EqualityWithAnInt) {
    struct Case {
        const char* what;
        VVElement element;
        int number;
        bool expected;
    };
    // Wide integers are compared in full: 2^32+5 shares its low half with 5 but is not equal to
    // it. The int is taken in the element's signedness, so -1 matches a uint32 or uint64 of
    // 4294967295 but not an int64 of that value. Floats and booleans do not equal an int, even for
    // the same number.
    const Case cases[] = {
        {"uint64 2^32+5 vs 5", VVElement((std::uint64_t{1} << 32) + 5), 5, false},
        {"uint64 4294967295 vs -1", VVElement(std::uint64_t{4294967295u}), -1, true},
        {"int64 -1", VVElement(std::int64_t{-1}), -1, true},
        {"int64 2^32-1 vs -1", VVElement(std::int64_t{4294967295}), -1, false},
        {"uint32 max vs -1", VVElement(std::uint32_t{4294967295u}), -1, true},
        {"int32 7", VVElement(7), 7, true},
        {"uint8 255 vs -1 (by value)", VVElement(std::uint8_t{255}), -1, false},
        {"int8 -1", VVElement(std::int8_t{-1}), -1, true},
        {"uint16 300", VVElement(std::uint16_t{300}), 300, true},
        {"error 9", VVElement(kVVErrValueNotFound), 9, true},
        {"float32 3.0", VVElement(3.0f), 3, false},
        {"float64 0", VVElement(0.0), 0, false},
        {"boolean true vs 1", VVElement(true), 1, false},
        {"none vs 0", VVElement(), 0, false},
        {"symbol vs 0", VVElement(kVVSymEmpty), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.element == c.number, c.expected);
    }
}

TEST(VVElementTest, EqualityNeedsTheSameTypeAndContent) {
    int marker = 0;
    struct Case {
        const char* what;
        VVElement a, b;
        bool expected;
    };
    // Equality checks the type before the content, so int32 1 differs from float64 1. Strings are
    // compared by text, so two separately made strings "t" are equal. Two none elements are
    // unequal, which is why EXPECT_EQ cannot be used on them.
    const Case cases[] = {
        {"int32 1 vs float64 1", VVElement(1), VVElement(1.0), false},
        {"float64 NaN vs itself", VVElement(kNaN), VVElement(kNaN), false},
        {"float32 equal", VVElement(0.25f), VVElement(0.25f), true},
        {"none vs none", VVElement(), VVElement(), false},
        {"symbols", VVElement(VVSymbol("abc")), VVElement(VVSymbol("abc")), true},
        {"different symbols", VVElement(VVSymbol("abc")), VVElement(VVSymbol("abd")), false},
        {"strings, own copies", VVElement(VVString("t")), VVElement(VVString("t")), true},
        {"strings differ", VVElement(VVString("t")), VVElement(VVString("tt")), false},
        {"pointers", VVElement(&marker), VVElement(&marker), true},
        {"errors", VVElement(kVVErrGeneric), VVElement(kVVErrGeneric), true},
        {"boolean vs uint8", VVElement(true), VVElement(std::uint8_t{1}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a == c.b, c.expected);
    }
    VVElement dictionary;
    dictionary.setDictionaryName(VVSymbol("some dictionary").base());
    // A dictionary element is not equal even to itself, so a search by equality will not find one.
    EXPECT_FALSE(dictionary == dictionary);
}

//==============================================================================
// Clipping, truncation, booleanizing.

struct ClipCase {
    const char* what;
    VVElement element;
    // Chooses which clip method runs; with kLow or kHigh the other bound in the row is a filler 0
    // and is not passed on.
    enum { kBoth, kLow, kHigh } mode;
    double low, high;
    // The result includes the type, since element equality is false across types: an int32 clipped
    // to 1 must still be an int32.
    VVElement expected;
};

TEST(VVElementTest, ClipsInTheElementsOwnType) {
    int marker = 0;
    // Bounds arrive as doubles and are fitted to the element's type. Casting -1 to uint8 would
    // give 255 and raise 5 to 255, so a low bound beneath the type's range has no effect. A high
    // bound beneath the range gives the lowest value instead: uint32 7 with high -1 becomes 0. For
    // int32 the bound 2.9 is cut to 2. A NaN bound is skipped while the other still applies, so
    // 5.0 in [NaN, 1] becomes 1.0.
    const ClipCase cases[] = {
        {"int32 7 into [0,1]", VVElement(7), ClipCase::kBoth, 0, 1, VVElement(1)},
        {"float64 -0.25 into [0,1]", VVElement(-0.25), ClipCase::kBoth, 0, 1, VVElement(0.0)},
        {"inside stays", VVElement(0.5), ClipCase::kBoth, 0, 1, VVElement(0.5)},
        {"int32 bound truncates toward zero", VVElement(5), ClipCase::kBoth, 0, 2.9, VVElement(2)},
        {"float32 bound rounds to float", VVElement(1.0f), ClipCase::kBoth, 0, 0.1,
         VVElement(0.1f)},
        {"uint8 5 with low -1 stays 5 (no wrapped bound)", VVElement(std::uint8_t{5}),
         ClipCase::kLow, -1, 0, VVElement(std::uint8_t{5})},
        {"uint8 5 into [-10, 3]", VVElement(std::uint8_t{5}), ClipCase::kBoth, -10, 3,
         VVElement(std::uint8_t{3})},
        {"uint32 7 with high -1 becomes 0", VVElement(7u), ClipCase::kHigh, 0, -1, VVElement(0u)},
        {"uint64 with low -5 stays", VVElement(std::uint64_t{9}), ClipCase::kLow, -5, 0,
         VVElement(std::uint64_t{9})},
        {"uint8 200 with high 300 stays", VVElement(std::uint8_t{200}), ClipCase::kHigh, 0, 300,
         VVElement(std::uint8_t{200})},
        {"int8 -100 with low -200 stays", VVElement(std::int8_t{-100}), ClipCase::kLow, -200, 0,
         VVElement(std::int8_t{-100})},
        {"int64 huge bound", VVElement(std::int64_t{-7}), ClipCase::kLow, -1e30, 0,
         VVElement(std::int64_t{-7})},
        {"cliplow only raises", VVElement(1000), ClipCase::kLow, 10, 0, VVElement(1000)},
        {"cliplow raises", VVElement(3), ClipCase::kLow, 10, 0, VVElement(10)},
        {"cliphigh only lowers", VVElement(3), ClipCase::kHigh, 0, 10, VVElement(3)},
        {"cliphigh lowers", VVElement(30), ClipCase::kHigh, 0, 10, VVElement(10)},
        {"NaN bound is not applied", VVElement(5.0), ClipCase::kBoth, kNaN, 1, VVElement(1.0)},
        {"NaN integer bound", VVElement(5), ClipCase::kBoth, 0, kNaN, VVElement(5)},
        {"boolean unchanged", VVElement(true), ClipCase::kBoth, 5, 6, VVElement(true)},
        {"error unchanged", VVElement(kVVErrGeneric), ClipCase::kBoth, 5, 6,
         VVElement(kVVErrGeneric)},
        {"symbol unchanged", VVElement(kVVSym_value), ClipCase::kBoth, 5, 6,
         VVElement(kVVSym_value)},
        {"pointer unchanged", VVElement(&marker), ClipCase::kBoth, 5, 6, VVElement(&marker)},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The clip methods change the element in place, so they work on a copy and leave the const
        // table as it is.
        VVElement element = c.element;
        if (c.mode == ClipCase::kBoth)
            element.clip(c.low, c.high);
        else if (c.mode == ClipCase::kLow)
            element.cliplow(c.low);
        else
            element.cliphigh(c.high);
        EXPECT_EQ(element, c.expected);
    }
}

TEST(VVElementTest, TruncateAndBooleanize) {
    struct Case {
        const char* what;
        VVElement element;
        VVElement truncated;
        VVElement booleanized;
    };
    // truncate() turns floats into int32, saturating at its limits, and keeps integers in their
    // own type, so a uint64 of 2^40 survives whole. booleanize() turns numbers into booleans by
    // testing the full value: 0.5 and 2^40 give true. Errors and symbols pass through both
    // unchanged.
    const Case cases[] = {
        {"float64 -2.7", VVElement(-2.7), VVElement(-2), VVElement(true)},
        {"float32 0.5", VVElement(0.5f), VVElement(0), VVElement(true)},
        {"float64 0", VVElement(0.0), VVElement(0), VVElement(false)},
        {"float64 1e20 saturates", VVElement(1e20), VVElement(std::numeric_limits<int>::max()),
         VVElement(true)},
        {"uint64 high half only", VVElement(std::uint64_t{1} << 40),
         VVElement(std::uint64_t{1} << 40), VVElement(true)},
        {"int8 0", VVElement(std::int8_t{0}), VVElement(std::int8_t{0}), VVElement(false)},
        {"boolean unchanged", VVElement(false), VVElement(false), VVElement(false)},
        {"error unchanged", VVElement(kVVErrGeneric), VVElement(kVVErrGeneric),
         VVElement(kVVErrGeneric)},
        {"symbol unchanged", VVElement(kVVSym_value), VVElement(kVVSym_value),
         VVElement(kVVSym_value)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VVElement truncated = c.element;
        truncated.truncate();
        EXPECT_EQ(truncated, c.truncated);
        VVElement booleanized = c.element;
        booleanized.booleanize();
        EXPECT_EQ(booleanized, c.booleanized);
    }
    // NaN goes two ways: booleanize() makes it true because it is not zero, while truncate() makes
    // it 0. Truncating first therefore changes the truth value.
    VVElement nan(kNaN);
    nan.booleanize();
    EXPECT_EQ(nan, VVElement(true));
    VVElement nanTruncated(kNaN);
    nanTruncated.truncate();
    EXPECT_EQ(nanTruncated, VVElement(0));
}

//==============================================================================
// Ordering.

TEST(VVElementTest, OrdersLikeKindsByContent) {
    // The two markers share one array because the language defines the order of addresses inside
    // an array, but not between separate variables.
    int markers[2] = {0, 0};
    struct Case {
        const char* what;
        VVElement a, b;
        bool aLess, bLess;
    };
    // Numbers of different types are compared by exact value. Turning the int64 2^53+1 into a
    // double would round it to 2^53 and make the pair look equal; turning int64 -1 into a uint64
    // would make it equal to the maximum. NaN is placed after the numbers and is equivalent to
    // itself, which gives it a fixed place when sorting.
    const Case cases[] = {
        {"symbols byte-wise", VVElement(VVSymbol("abc")), VVElement(VVSymbol("abd")), true, false},
        {"strings byte-wise", VVElement(VVString("b")), VVElement(VVString("ab")), false, true},
        {"symbol and string by text", VVElement(VVSymbol("a")), VVElement(VVString("b")), true,
         false},
        {"int32", VVElement(-3), VVElement(2), true, false},
        {"uint32 by unsigned value", VVElement(4294967295u), VVElement(1u), false, true},
        {"floats", VVElement(0.25), VVElement(0.5), true, false},
        {"equal ints", VVElement(4), VVElement(4), false, false},
        {"booleans", VVElement(false), VVElement(true), true, false},
        {"pointers by address", VVElement(&markers[0]), VVElement(&markers[1]), true, false},
        {"int32 vs float64 by value", VVElement(1), VVElement(0.5), false, true},
        {"int64 2^53+1 vs float64 2^53", VVElement((std::int64_t{1} << 53) + 1),
         VVElement(9007199254740992.0), false, true},
        {"uint64 max vs int64 -1", VVElement(~std::uint64_t{0}), VVElement(std::int64_t{-1}), false,
         true},
        {"int8 5 vs int32 300", VVElement(std::int8_t{5}), VVElement(300), true, false},
        {"NaN after numbers", VVElement(1e300), VVElement(kNaN), true, false},
        {"NaN vs NaN", VVElement(kNaN), VVElement(kNaN), false, false},
        {"two none never", VVElement(), VVElement(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both directions are tested because equivalence is visible only as false in both, as for
        // two equal ints.
        EXPECT_EQ(c.a < c.b, c.aLess);
        EXPECT_EQ(c.b < c.a, c.bLess);
    }
    VVElement first, second;
    first.setDictionaryName(VVSymbol("dictionary a").base());
    second.setDictionaryName(VVSymbol("dictionary b").base());
    // Dictionary names do not take part in the order: two differently named ones are equivalent,
    // so their relative position after a sort is not determined.
    EXPECT_FALSE(first < second);
    EXPECT_FALSE(second < first);
}

TEST(VVElementTest, OrderingOfMixedKindsIsAStrictWeakOrdering) {
    int marker = 0;
    VVElement dictionary;
    dictionary.setDictionaryName(VVSymbol("ordered dictionary").base());
    // The mix covers the risky neighbours: 3 next to 3.0f, NaN, uint64 2^63 beside int64 -1, and
    // the same text held as a symbol and as a string.
    const std::vector<VVElement> elements = {
        VVElement(),
        VVElement(3),
        VVElement(-2.5),
        VVElement(kNaN),
        VVElement(3.0f),
        VVElement(std::uint8_t{200}),
        VVElement(true),
        VVElement(kVVErrGeneric),
        VVElement(kVVSym_value),
        VVElement(VVSymbol("abc")),
        VVElement(VVString("value")),
        VVElement(&marker),
        VVElement(nullptr),
        dictionary,
        VVElement(std::uint64_t{1} << 63),
        VVElement(std::int64_t{-1}),
    };
    // Equivalence comes from the order, not from ==, which is false for cases such as NaN against
    // NaN.
    const auto equivalent = [](const VVElement& a, const VVElement& b) {
        return !(a < b) && !(b < a);
    };
    // Tries each triple of the 16 elements, 4096 in total, including those that repeat an element.
    for (const VVElement& a : elements) {
        EXPECT_FALSE(a < a);
        for (const VVElement& b : elements) {
            if (a < b) {
                EXPECT_FALSE(b < a);
            }
            for (const VVElement& c : elements) {
                if (a < b && b < c) {
                    EXPECT_TRUE(a < c);
                }
                // Equivalence must carry over too. If NaN were unordered against numbers, 3 and
                // -2.5 would both be equivalent to it but not to each other, and this check would
                // fail.
                if (equivalent(a, b) && equivalent(b, c)) {
                    EXPECT_TRUE(equivalent(a, c));
                }
            }
        }
    }
    std::vector<VVElement> sorted = elements;
    // std::sort has undefined behaviour when the order is not a strict weak ordering, so the loops
    // above test the rule it depends on.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
    // Families: none, numbers, texts, addresses, dictionary.
    EXPECT_EQ(sorted.front().type(), kVVDataTypeNone);
    EXPECT_EQ(sorted.back().type(), kVVDataTypeDictionary);
    // The empty symbol is the smallest text, yet it still follows a huge number: the family
    // decides before the content does.
    EXPECT_TRUE(VVElement(1e300) < VVElement(VVSymbol("")));
    EXPECT_FALSE(VVElement(VVSymbol("")) < VVElement(1e300));
}

//==============================================================================
// Shared strings.

TEST(VVElementTest, CopiesShareOneString) {
    VVElement original(VVString("shared"));
    VVElement copy = original;
    VVElement assigned;
    assigned = copy;
    ASSERT_NE(original.string(), nullptr);
    // These compare pointers, not text: the three elements must refer to the same string object.
    EXPECT_EQ(copy.string(), original.string());
    EXPECT_EQ(assigned.string(), original.string());
    *copy.string() += " text";
    // The text was appended through the copy, so the change shows in the original and in the
    // assigned element as well. Code that needs a private string has to make its own VVString.
    EXPECT_EQ(*original.string(), VVString("shared text"));
    EXPECT_EQ(static_cast<VVString>(assigned), VVString("shared text"));

    // The string outlives the element that made it while a copy refers to it.
    {
        // When this scope ends, the element that made the string is destroyed and assigned holds
        // the remaining reference.
        VVElement temporary(VVString("outlives"));
        assigned = temporary;
    }
    EXPECT_EQ(*assigned.string(), VVString("outlives"));

    // Self-assignment and assigning an element its own text.
    assigned = assigned;
    EXPECT_EQ(*assigned.string(), VVString("outlives"));
    // The source text lives in the string this element refers to. An assignment that let go of the
    // old string before copying the text would read freed memory.
    assigned = *assigned.string();
    EXPECT_EQ(*assigned.string(), VVString("outlives"));

    VVElement moved(std::move(original));
    // A moved-from element becomes none, so its destructor has no string left to release, while
    // the new owner keeps the same string as the copy.
    EXPECT_EQ(original.type(), kVVDataTypeNone);
    EXPECT_EQ(moved.string(), copy.string());
}

TEST(VVElementTest, AnElementOnItsOwnIsSixteenByteAligned) {
    std::vector<VVElement*> elements;
    // Several separate allocations are kept alive together, since one block could be aligned by
    // luck.
    for (int i = 0; i < 8; ++i)
        elements.push_back(new VVElement(i));
    for (VVElement* element : elements) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(element) % 16, 0u);
        delete element;
    }
    // Array new takes its own path and may store the element count in front of the array, so the
    // alignment of the first element is checked separately.
    VVElement* array = new VVElement[3];
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array) % 16, 0u);
    delete[] array;
}

//==============================================================================
// Object elements hold one counted reference each.

class VVElementObjectTest : public ::testing::Test {
protected:
    // Runs once before the tests of this suite; SetUp then creates an object by its class name and
    // needs the foundation to be running.
    static void SetUpTestSuite() { VVStartFoundationForTests(); }
    void SetUp() override {
        mHandle = VVObject(VVSymbol("callback"));
        // A failure here skips the test body, which would otherwise read the count through an
        // invalid handle.
        ASSERT_TRUE(mHandle.valid());
    }
    // Read from the instance itself, so the count includes the one reference held by mHandle. The
    // tests expect 1 at the start and again once their own elements are gone.
    std::uint32_t references() const { return mHandle.instance()->getReferenceCount(); }
    VVObject mHandle;
};

TEST_F(VVElementObjectTest, CopiesAndReleasesCountReferences) {
    ASSERT_EQ(references(), 1u);
    {
        VVElement element(mHandle);
        EXPECT_EQ(element.type(), kVVDataTypeObject);
        EXPECT_EQ(element.object(), mHandle.instance());
        // One reference for mHandle and one for the element.
        EXPECT_EQ(references(), 2u);
        VVElement copy = element;
        EXPECT_EQ(references(), 3u);
        // The target already holds this instance. Taking the new reference and dropping the old
        // one has to balance, here and in the self-assignment that follows.
        copy = element; // same instance: still one reference per element
        copy = copy;
        EXPECT_EQ(references(), 3u);
        {
            // Converting an element to a handle takes a further reference, returned when the
            // handle leaves its scope.
            const VVObject handle = copy;
            EXPECT_EQ(handle, mHandle);
            EXPECT_EQ(references(), 4u);
        }
        EXPECT_EQ(references(), 3u);
        // Clearing an element gives its reference back at once, without waiting for the
        // destructor: the count goes from 3 to 2.
        copy.chuck();
        EXPECT_EQ(copy.type(), kVVDataTypeNone);
        EXPECT_EQ(references(), 2u);
        copy = *mHandle.instance(); // from the instance itself
        EXPECT_EQ(references(), 3u);
        EXPECT_EQ(copy, element);
        copy = 5; // overwriting releases
        EXPECT_EQ(references(), 2u);
        // A move hands the reference over, so the count stays at 2: mHandle and moved. The emptied
        // source must not release anything when it is destroyed.
        VVElement moved(std::move(element));
        EXPECT_EQ(references(), 2u);
    }
    // The elements left the inner scope, so a count above 1 means a leak and a count below 1 a
    // double release.
    EXPECT_EQ(references(), 1u);
}

TEST_F(VVElementObjectTest, ValuesCopyObjectReferences) {
    {
        VVValue value(mHandle, 1.5, VVSymbol("x"));
        // The value has three elements, but only the first holds an object, so it adds a single
        // reference.
        EXPECT_EQ(references(), 2u);
        VVValue copy = value;
        EXPECT_EQ(references(), 3u);
        EXPECT_EQ(copy, value);
        copy = 2; // the object element is released
        EXPECT_EQ(references(), 2u);
        // Starts with five numbers so that the object elements are then added at both ends of a
        // longer value.
        VVValue big(1, 2, 3, 4, 5);
        big.append(mHandle);
        big.prepend(value);
        // Four holders: mHandle, value, the element appended to big, and the one that came with
        // the prepended copy of value.
        EXPECT_EQ(references(), 4u);
        // The prepended object element is first in big, so erasing it drops the count to 3 while
        // the appended one remains.
        big.erase(big.begin());
        EXPECT_EQ(references(), 3u);
        // toString() replaces the contents of value with a single string element, which releases
        // its object. That leaves mHandle and the last element of big.
        value.toString();
        char expected[64];
        // The expected text is built at run time because it contains the address of the instance.
        // The elements are joined by spaces and the float is printed with six decimals.
        std::snprintf(expected, sizeof expected, "<object %p> 1.500000 x",
                      static_cast<void*>(mHandle.instance()));
        EXPECT_STREQ(value[0].string()->c_str(), expected);
        EXPECT_EQ(references(), 2u);
    }
    EXPECT_EQ(references(), 1u);
}

// A one-element value is copied and destroyed by a shortcut while it is
// inline; the same value held on the heap (it once had more elements) takes
// the general path. Both must count the reference once per copy.
TEST_F(VVElementObjectTest, OneElementValuesCountTheirReferenceInlineAndOnTheHeap) {
    VVValue inlineValue(mHandle);
    VVValue heapValue(1, 2, 3, 4, 5);
    heapValue = mHandle; // one element left, storage still on the heap
    ASSERT_EQ(heapValue.size(), 1u);
    // Without this check the test could pass while both values were inline, and the general path
    // would go untested.
    ASSERT_GT(heapValue.capacity(), VVValue::kInlineCapacity);
    // mHandle, inlineValue and heapValue hold one reference each; the five numbers that heapValue
    // began with hold none.
    EXPECT_EQ(references(), 3u);
    for (const VVValue* source : {&inlineValue, &heapValue}) {
        SCOPED_TRACE(source == &inlineValue ? "inline" : "heap");
        {
            const VVValue copy(*source);
            ASSERT_EQ(copy.size(), 1u);
            EXPECT_EQ(copy[0].object(), mHandle.instance());
            EXPECT_EQ(copy, *source);
            EXPECT_EQ(references(), 4u);
            // A copy is copied again because its storage may differ from the source it came from;
            // the count has to rise by one here too.
            const VVValue copyOfCopy(copy);
            EXPECT_EQ(references(), 5u);
        }
        // Both copies are gone. The count must return to 3 before the next source is tried, or the
        // second round would start from a wrong base.
        EXPECT_EQ(references(), 3u);
    }
    {
        const VVValue string(VVString("shared"));
        const VVValue copy(string);
        // The one-element copy shares its string as plain elements do, so both values lead to the
        // same string object.
        EXPECT_EQ(copy[0].string(), string[0].string());
    } // the last copy frees the string (checked by the leak sanitizer)
}

TEST_F(VVElementObjectTest, AnEmptyHandleGivesAnObjectElementHoldingNothing) {
    const VVElement empty{VVObject()};
    // The kind says object although no instance is held, so code that finds kVVDataTypeObject
    // still has to check object() for null.
    EXPECT_EQ(empty.type(), kVVDataTypeObject);
    EXPECT_EQ(empty.object(), nullptr);
    const VVElement copy = empty;
    // Two empty object elements are equal, unlike two none elements.
    EXPECT_EQ(copy, empty);
    const VVObject handle = copy;
    EXPECT_EQ(handle.instance(), nullptr);
    // Null sorts before a real instance. The temporary element made from mHandle releases its
    // reference at the end of the statement.
    EXPECT_TRUE(VVElement(VVObject()) < VVElement(mHandle));
    // Every other kind converts to an empty handle.
    EXPECT_EQ(static_cast<VVObject>(VVElement(3)).instance(), nullptr);
}

} // namespace

TEST(VVElementTest, WholeFloatsReadAsInt32) {
    struct Case {
        const char* name;
        VVElement element;
        bool accepted;
        VVInt32 number;
    };
    // VVElementAsWholeInt32 accepts float32 as well as float64, provided the value is whole and
    // fits: -3.0f gives -3, while 2147483648.0 lies one past the maximum. Other integer types are
    // refused even for small values, so int64 1 and uint32 2 fail.
    const Case cases[] = {
        {"int32", VVElement(VVInt32{-7}), true, -7},
        {"float64 1.0", VVElement(1.0), true, 1},
        {"float32 -3", VVElement(-3.0f), true, -3},
        {"float64 max", VVElement(2147483647.0), true, 2147483647},
        {"float64 min", VVElement(-2147483648.0), true, std::numeric_limits<VVInt32>::min()},
        {"fraction", VVElement(2.7), false, 0},
        {"beyond int32", VVElement(2147483648.0), false, 0},
        {"nan", VVElement(std::nan("")), false, 0},
        {"infinity", VVElement(std::numeric_limits<double>::infinity()), false, 0},
        {"uint32", VVElement(std::uint32_t{2}), false, 0},
        {"none", VVElement(), false, 0},
        {"int64", VVElement(VVInt64{1}), false, 0},
        {"boolean", VVElement(true), false, 0},
        {"symbol", VVElement(VVSymbol("1")), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No row expects 99, so finding it after a refusal shows that the output was not written.
        VVInt32 number = 99;
        EXPECT_EQ(VVElementAsWholeInt32(c.element, number), c.accepted);
        EXPECT_EQ(number, c.accepted ? c.number : 99);
    }
}
