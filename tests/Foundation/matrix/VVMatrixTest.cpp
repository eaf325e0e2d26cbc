// Tests of the class "matrix": shape and type attributes, storage sizes, the
// data messages, element-wise arithmetic, external data, the out-of-bounds
// operations, the handles and the matrix self-test.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "VVDictionary.h"
#include "VVGlobalsCache.h"
#include "VVMatrix.h"
#include "VVMatrixBase.h"
#include "VVMatrixMath.h"
#include "VVMatrixObject.h"
#include "VVMatrixTestSupport.h"
#include "VVObject.h"
#include "VVValue.h"

namespace {

// Each test gets its own freshly built matrix, and the value none serves as the output of messages
// whose reply is not looked at.
class VVMatrixTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VVMatrixTestStartFoundation(); }

    /// Shapes m as rows × columns × elements of the named type; every step must succeed.
    static void shape(VVMatrixBase& m, std::int32_t rows, std::int32_t columns,
                      std::int32_t elements, const char* type) {
        // Each setter lays the block out anew at once, so the intermediate shapes have to fit as
        // well as the last one. A failing ASSERT returns from this helper only; the calling test
        // carries on with whatever shape was reached.
        ASSERT_EQ(m.setDimensions(VVValue(rows, columns)), kVVErrNone);
        ASSERT_EQ(m.setType(VVValue(VVSymbol(type))), kVVErrNone);
        ASSERT_EQ(m.setElementCount(VVValue(elements)), kVVErrNone);
    }

    VVMatrixBase matrix{VVValue()};
    VVValue none;
};

// Copies the block, so a snapshot taken before an operation can be compared with the bytes after
// it. The length comes from getDataSize, which follows the laid-out block and not fields that were
// set without a resize.
std::vector<std::uint8_t> bytesOf(const VVMatrixBase& m) {
    const auto* data = static_cast<const std::uint8_t*>(m.getData());
    return {data, data + m.getDataSize()};
}

TEST_F(VVMatrixTest, NewMatrixIsOneUint8WithAnEmptyTypeName) {
    EXPECT_EQ(matrix.getDataType(), kVVDataTypeUInt8);
    EXPECT_EQ(matrix.getElementCount(), 1);
    EXPECT_EQ(matrix.getComponentStride(), 1u);
    EXPECT_EQ(matrix.getDataSize(), 1);
    EXPECT_TRUE(matrix.isDataOwned());
    EXPECT_NE(matrix.getData(), nullptr);

    VVValue dimensions;
    ASSERT_EQ(matrix.getAttributeValue(kVVSym_dimensions, dimensions), kVVErrNone);
    ASSERT_EQ(dimensions.size(), 2u);
    // The getter reports the counts as uint32, although the setters are given int32 values
    // throughout these tests.
    EXPECT_EQ(dimensions[0].type(), kVVDataTypeUInt32);
    EXPECT_EQ(dimensions[0].as<int>(), 1);
    EXPECT_EQ(dimensions[1].as<int>(), 1);

    VVValue type(1.5, 2.5); // the getter replaces the whole value
    ASSERT_EQ(matrix.getAttributeValue(kVVSym_type, type), kVVErrNone);
    ASSERT_EQ(type.size(), 1u);
    EXPECT_EQ(type[0].type(), kVVDataTypeSymbol);
    // The data type is already uint8 here, yet its name stays the empty symbol as long as no type
    // has been set.
    EXPECT_EQ(type[0].symbol(), kVVSymEmpty);
}

TEST_F(VVMatrixTest, AttributeTypeAcceptsTheTenNumericNames) {
    struct Case {
        const char* name;
        VVDataType type;
        std::uint8_t size;
    };
    constexpr Case kCases[] = {
        {"float32", kVVDataTypeFloat32, 4}, {"float64", kVVDataTypeFloat64, 8},
        {"int8", kVVDataTypeInt8, 1},       {"uint8", kVVDataTypeUInt8, 1},
        {"int16", kVVDataTypeInt16, 2},     {"uint16", kVVDataTypeUInt16, 2},
        {"int32", kVVDataTypeInt32, 4},     {"uint32", kVVDataTypeUInt32, 4},
        {"int64", kVVDataTypeInt64, 8},     {"uint64", kVVDataTypeUInt64, 8},
    };
    ASSERT_EQ(matrix.setDimensions(VVValue(std::int32_t{3}, std::int32_t{5})), kVVErrNone);
    ASSERT_EQ(matrix.setElementCount(VVValue(std::int32_t{2})), kVVErrNone);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(matrix.setAttributeValue(kVVSym_type, c.name), kVVErrNone);
        EXPECT_EQ(matrix.getDataType(), c.type);
        EXPECT_EQ(matrix.getTypeSize(), c.size);
        EXPECT_EQ(matrix.getComponentStride(), 2u * c.size);
        // The 3 × 5 shape and 2 elements survive each change of type, so only the type size
        // varies: float64 gives a stride of 2 × 8 = 16 and 15 × 16 = 240 bytes.
        EXPECT_EQ(matrix.getDataSize(), 15 * 2 * c.size);
        VVValue name;
        EXPECT_EQ(kVVErrNone, matrix.getAttributeValue(kVVSym_type, name));
        EXPECT_EQ(name[0].symbol(), VVSymbol(c.name));
    }
}

TEST_F(VVMatrixTest, AttributeTypeRefusesOtherNamesAndKeepsTheType) {
    // Starting from int16 makes a silent fall back to the default visible: uint8 would give a data
    // size of 1 instead of 2.
    ASSERT_EQ(matrix.setAttributeValue(kVVSym_type, "int16"), kVVErrNone);
    // Known type names are not enough: boolean and symbol are refused like an unknown name, and so
    // are a number and an empty value.
    const VVValue kRefused[] = {VVValue(VVSymbol("boolean")), VVValue(VVSymbol("symbol")),
                                VVValue(VVSymbol("none")),    VVValue(VVSymbol("complex")),
                                VVValue(std::int32_t{2}),     VVValue()};
    for (const VVValue& value : kRefused) {
        SCOPED_TRACE(::testing::PrintToString(value.size()));
        EXPECT_EQ(matrix.setType(value), kVVErrInvalidValue);
        EXPECT_EQ(matrix.getDataType(), kVVDataTypeInt16);
        EXPECT_EQ(matrix.getTypeName(), VVSymbol("int16"));
        EXPECT_EQ(matrix.getDataSize(), 2);
    }
}

TEST_F(VVMatrixTest, ImageShapeGivesItsStorageSize) {
    ASSERT_EQ(
        matrix.setAttributeValue(kVVSym_dimensions, VVValue(std::int32_t{160}, std::int32_t{120})),
        kVVErrNone);
    ASSERT_EQ(matrix.setAttributeValue(kVVSym_type, "uint8"), kVVErrNone);
    ASSERT_EQ(matrix.setAttributeValue(kVVSym_elementCount, 4), kVVErrNone);
    EXPECT_EQ(matrix.getDataSize(), 76800);
    EXPECT_EQ(matrix.getComponentStride(), 4u);
    EXPECT_EQ(matrix.getComponentCount(), 160 * 120);
}

TEST_F(VVMatrixTest, DimensionsAcceptPositiveCountsAndRefuseTheRest) {
    struct Case {
        const char* label;
        VVValue value;
        VVErr expected;
        std::int32_t rows;
        std::int32_t columns;
    };
    // Each case starts from 7 × 9.
    const Case kCases[] = {
        {"one count: rows", VVValue(std::int32_t{16}), kVVErrNone, 16, 1},
        {"empty: 1 x 1", VVValue(), kVVErrNone, 1, 1},
        {"two counts", VVValue(std::int32_t{3}, std::int32_t{4}), kVVErrNone, 3, 4},
        {"extra ignored", VVValue(std::int32_t{2}, std::int32_t{5}, VVSymbol("x")), kVVErrNone, 2,
         5},
        {"floats truncate", VVValue(2.9, 3.1), kVVErrNone, 2, 3},
        {"boolean counts 1", VVValue(true), kVVErrNone, 1, 1},
        {"zero columns", VVValue(std::int32_t{3}, std::int32_t{0}), kVVErrInvalidValue, 7, 9},
        {"negative rows", VVValue(std::int32_t{-1}), kVVErrInvalidValue, 7, 9},
        {"half truncates to 0", VVValue(0.5), kVVErrInvalidValue, 7, 9},
        {"symbol", VVValue(VVSymbol("16")), kVVErrInvalidValue, 7, 9},
        {"symbol columns", VVValue(std::int32_t{3}, VVSymbol("4")), kVVErrInvalidValue, 7, 9},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(matrix.setDimensions(VVValue(std::int32_t{7}, std::int32_t{9})), kVVErrNone);
        // A refusal must change neither count. With 3 and 0 the row count alone would be
        // acceptable, yet the rows stay at 7, so both values have to be checked before either is
        // stored.
        EXPECT_EQ(matrix.setDimensions(c.value), c.expected);
        EXPECT_EQ(matrix.getRowCount(), c.rows);
        EXPECT_EQ(matrix.getColumnCount(), c.columns);
        EXPECT_EQ(matrix.getDataSize(), c.rows * c.columns);
    }
}

TEST_F(VVMatrixTest, CountAttributesRefuseNonPositiveAndNonNumbers) {
    const VVSymbol rowCount("rowCount");
    const VVSymbol columnCount("columnCount");
    ASSERT_EQ(matrix.setAttributeValue(rowCount, 4), kVVErrNone);
    ASSERT_EQ(matrix.setAttributeValue(columnCount, 3), kVVErrNone);
    EXPECT_EQ(matrix.getDataSize(), 12);

    EXPECT_EQ(matrix.setAttributeValue(rowCount, -1), kVVErrInvalidValue);
    // 0.5 truncates to 0 and is refused for that reason, just as the plain 0 given to elementCount
    // below is.
    EXPECT_EQ(matrix.setAttributeValue(rowCount, VVValue(0.5)), kVVErrInvalidValue);
    EXPECT_EQ(matrix.setAttributeValue(columnCount, "three"), kVVErrInvalidValue);
    // An empty value stands for the default, int32 0, which no count accepts.
    EXPECT_EQ(matrix.setAttributeValue(columnCount, VVValue()), kVVErrInvalidValue);
    EXPECT_EQ(matrix.setAttributeValue(kVVSym_elementCount, 0), kVVErrInvalidValue);
    EXPECT_EQ(matrix.getRowCount(), 4);
    EXPECT_EQ(matrix.getColumnCount(), 3);
    EXPECT_EQ(matrix.getElementCount(), 1);

    VVValue read;
    ASSERT_EQ(matrix.getAttributeValue(rowCount, read), kVVErrNone);
    EXPECT_EQ(read[0].as<int>(), 4);
    // elementCount is an int16: the low 16 bits of 65538 are 2.
    ASSERT_EQ(matrix.setAttributeValue(kVVSym_elementCount, 65538), kVVErrNone);
    EXPECT_EQ(matrix.getElementCount(), 2);
}

TEST_F(VVMatrixTest, SizesThatOverflowAreRefusedAndTheShapeKept) {
    // The starting block is 4 × 4 components of 2 float64 elements, 256 bytes; each case must
    // leave its columns and elements as they are.
    shape(matrix, 4, 4, 2, "float64");
    struct Case {
        const char* label;
        // A pointer to member lets one loop drive the three different setters.
        VVErr (VVMatrixBase::*setter)(const VVValue&);
        VVValue value;
    };
    const Case kCases[] = {
        // 2^32 components: wraps to 0 in 32 bits.
        {"components overflow", &VVMatrixBase::setDimensions,
         VVValue(std::int32_t{65536}, std::int32_t{65536})},
        // 46341^2 bytes just exceeds 2^31 - 1.
        {"bytes just above 2^31 - 1", &VVMatrixBase::setDimensions,
         VVValue(std::int32_t{46341}, std::int32_t{46341})},
        {"elements times type", &VVMatrixBase::setElementCount, VVValue(std::int32_t{32767})},
        {"rows", &VVMatrixBase::setRowCount, VVValue(std::numeric_limits<std::int32_t>::max())},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        // On 4 × 4 components, 32767 elements would need only 16 × 32767 × 8 = 4194176 bytes and
        // be accepted. With 10000 × 4 components the same count needs about 10.5 billion bytes and
        // must fail.
        if (std::string(c.label) == "elements times type") {
            ASSERT_EQ(matrix.setDimensions(VVValue(std::int32_t{10000}, std::int32_t{4})),
                      kVVErrNone);
        }
        // Rows and size are read anew for each case because the previous step may have changed the
        // rows to 10000, which then stay for the last case too.
        const std::int32_t rows = matrix.getRowCount();
        const std::int32_t size = matrix.getDataSize();
        EXPECT_EQ((matrix.*c.setter)(c.value), kVVErrAllocFailed);
        EXPECT_EQ(matrix.getRowCount(), rows);
        EXPECT_EQ(matrix.getColumnCount(), 4);
        EXPECT_EQ(matrix.getElementCount(), 2);
        EXPECT_EQ(matrix.getDataSize(), size);
        EXPECT_EQ(matrix.clear(), kVVErrNone); // the kept block is still fully writable
    }
}

TEST_F(VVMatrixTest, SetAndGetOnComplexSignal) {
    // Sixteen components of two float64 values: a component takes 16 bytes and the block 256.
    shape(matrix, 16, 1, 2, "float64");
    const VVSymbol set("set");
    const VVSymbol get("get");
    EXPECT_EQ(kVVErrNone, matrix.clear());

    // The message takes a row, a column and then exactly one value per element, so four values
    // here. Both two and five are refused rather than padded or cut, unlike what fill does.
    EXPECT_EQ(matrix.sendMessage(set, VVValue(std::int32_t{0}, std::int32_t{1}), none),
              kVVErrWrongNumValues);
    EXPECT_EQ(
        matrix.sendMessage(set, VVValue(std::int32_t{0}, std::int32_t{0}, 1.0, 2.0, 3.0), none),
        kVVErrWrongNumValues);
    // Row 15 is the last component and starts at byte 15 × 16 = 240, its second element at 248.
    // The int32 -2 is converted to float64 as it is stored.
    ASSERT_EQ(matrix.sendMessage(
                  set, VVValue(std::int32_t{15}, std::int32_t{0}, 3.14, std::int32_t{-2}), none),
              kVVErrNone);
    EXPECT_EQ(VVMatrixTestReadAt<double>(matrix, 15 * 16), 3.14);
    EXPECT_EQ(VVMatrixTestReadAt<double>(matrix, 15 * 16 + 8), -2.0);

    VVValue out(VVSymbol("stale"));
    ASSERT_EQ(matrix.sendMessage(get, VVValue(std::int32_t{15}, std::int32_t{0}), out), kVVErrNone);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].type(), kVVDataTypeFloat64);
    EXPECT_EQ(out[0].as<double>(), 3.14);
    EXPECT_EQ(out[1].as<double>(), -2.0);

    const VVValue kOutside[] = {VVValue(std::int32_t{16}, std::int32_t{0}),
                                VVValue(std::int32_t{-1}, std::int32_t{0}),
                                VVValue(std::int32_t{0}, std::int32_t{1})};
    for (const VVValue& index : kOutside) {
        SCOPED_TRACE(index[0].as<int>());
        // An index outside the shape must be noticed before the output is touched, so the single
        // value put in here is still the only one afterwards.
        VVValue untouched(std::int32_t{7});
        EXPECT_EQ(matrix.get(index, untouched), kVVErrOutOfBounds);
        EXPECT_EQ(untouched.size(), 1u);
        // Two values are appended so that the count check passes and the refusal can only come
        // from the index; with the bare index the result would be kVVErrWrongNumValues.
        VVValue full = index;
        full.append(1.0);
        full.append(1.0);
        const auto before = bytesOf(matrix);
        EXPECT_EQ(matrix.set(full, none), kVVErrOutOfBounds);
        EXPECT_EQ(bytesOf(matrix), before);
    }
    EXPECT_EQ(matrix.get(VVValue(std::int32_t{1}), out), kVVErrWrongNumValues);
}

TEST_F(VVMatrixTest, SetAndGetConvertForEveryNumericType) {
    struct Case {
        const char* type;
        VVElement stored; // what "set" is given
        double expected;  // what "get" gives back, read as float64
    };
    const Case kCases[] = {
        {"float32", VVElement(0.5), 0.5},
        {"float64", VVElement(std::int32_t{-2}), -2.0},
        {"int8", VVElement(std::int32_t{300}), 44.0},  // low 8 bits, signed
        {"uint8", VVElement(std::int32_t{-1}), 255.0}, // low 8 bits
        {"int16", VVElement(-7.9), -7.0},              // truncated toward zero
        {"uint16", VVElement(std::int32_t{-1}), 65535.0},
        {"int32", VVElement(true), 1.0},
        {"uint32", VVElement(std::int64_t{0x100000005}), 5.0}, // low 32 bits
        {"int64", VVElement(std::int64_t{-5000000000}), -5000000000.0},
        {"uint64", VVElement(std::uint32_t{4000000000u}), 4000000000.0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.type);
        shape(matrix, 2, 3, 1, c.type);
        EXPECT_EQ(kVVErrNone, matrix.clear());
        VVValue in(std::int32_t{1}, std::int32_t{2});
        // The element is appended with its own type, so the conversion under test happens inside
        // set. For int8, 300 is 256 + 44, which leaves 44; for int16, -7.9 loses its fraction and
        // becomes -7.
        in.push_back(c.stored);
        ASSERT_EQ(matrix.set(in, none), kVVErrNone);
        VVValue out;
        ASSERT_EQ(matrix.get(VVValue(std::int32_t{1}, std::int32_t{2}), out), kVVErrNone);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].type(), matrix.getDataType());
        EXPECT_EQ(out[0].as<double>(), c.expected);
        // The last component, and only it, changed.
        const auto bytes = bytesOf(matrix);
        // Row 1, column 2 of a 2 × 3 matrix is component 1 × 3 + 2 = 5, the last one. Everything
        // before its bytes must still be 0 from clear; adding the type size to i avoids
        // subtracting from an unsigned size.
        for (std::size_t i = 0; i + matrix.getTypeSize() < bytes.size(); ++i)
            EXPECT_EQ(bytes[i], 0) << "byte " << i;
    }
}

// Symbols given as row and column are read as 0 without an error, so the 42 lands in the first
// component. Only the index is lenient in this way; setDimensions refuses a symbol.
TEST_F(VVMatrixTest, NonNumericIndexCountsAsZero) {
    shape(matrix, 2, 2, 1, "int32");
    EXPECT_EQ(kVVErrNone, matrix.clear());
    ASSERT_EQ(matrix.set(VVValue(VVSymbol("row"), VVSymbol("column"), std::int32_t{42}), none),
              kVVErrNone);
    EXPECT_EQ(VVMatrixTestReadAt<std::int32_t>(matrix, 0), 42);
}

TEST_F(VVMatrixTest, FillReplicatesOneComponent) {
    shape(matrix, 16, 1, 2, "float64");
    ASSERT_EQ(matrix.sendMessage(VVSymbol("fill"), VVValue(6.26, 19.99), none), kVVErrNone);
    // Steps through all 16 components of 16 bytes each; the second float64 of a component lies 8
    // bytes after the first.
    for (std::size_t offset = 0; offset < 256; offset += 16) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(VVMatrixTestReadAt<double>(matrix, offset), 6.26);
        EXPECT_EQ(VVMatrixTestReadAt<double>(matrix, offset + 8), 19.99);
    }

    struct Case {
        const char* label;
        VVValue in;
        std::array<std::int32_t, 3> expected;
    };
    const Case kCases[] = {
        {"fewer values: the rest 0", VVValue(std::int32_t{5}), {5, 0, 0}},
        {"more values: extra ignored",
         VVValue(1.9, 2.1, std::int32_t{3}, std::int32_t{4}),
         {1, 2, 3}},
        {"non-numbers count 0", VVValue(VVSymbol("a"), std::int32_t{8}), {0, 8, 0}},
        {"empty: zeroes", VVValue(), {0, 0, 0}},
    };
    shape(matrix, 5, 3, 3, "int32");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        // Every element is set to 9 first, so an element the next fill fails to write shows up as
        // 9 and cannot pass for an expected 0 left over from earlier.
        EXPECT_EQ(kVVErrNone,
                  matrix.fill(VVValue(std::int32_t{9}, std::int32_t{9}, std::int32_t{9}), none));
        ASSERT_EQ(matrix.fill(c.in, none), kVVErrNone);
        // Three int32 elements make a component of 12 bytes, so element e of a component lies at
        // component × 12 + e × 4. All 15 components have to hold the same three numbers.
        for (std::size_t component = 0; component < 15; ++component)
            for (std::size_t e = 0; e < 3; ++e)
                ASSERT_EQ(VVMatrixTestReadAt<std::int32_t>(matrix, component * 12 + e * 4),
                          c.expected[e]);
    }
}

TEST_F(VVMatrixTest, ClearZeroesEveryByte) {
    shape(matrix, 7, 5, 3, "uint16");
    // One value for three elements sets the first of each component to 0xABCD and the others to 0,
    // which leaves clear something to erase in every component.
    EXPECT_EQ(kVVErrNone, matrix.fill(VVValue(std::int32_t{0xABCD}), none));
    ASSERT_EQ(matrix.sendMessage(kVVSym_clear), kVVErrNone);
    EXPECT_EQ(bytesOf(matrix), std::vector<std::uint8_t>(7 * 5 * 3 * 2, 0));
}

TEST_F(VVMatrixTest, AllAttributesMatchComparesTypeElementsRowsAndColumns) {
    VVMatrixBase other{VVValue()};
    struct Case {
        const char* label;
        std::int32_t rows, columns, elements;
        const char* type;
        bool match;
    };
    // Two of the rows have the same byte count as the reference and must still differ: uint32
    // against int32, and 4 × 3 against 3 × 4. A comparison of sizes alone would let them through.
    constexpr Case kCases[] = {
        {"same", 3, 4, 2, "int32", true},      {"type", 3, 4, 2, "uint32", false},
        {"elements", 3, 4, 1, "int32", false}, {"rows", 4, 4, 2, "int32", false},
        {"columns", 3, 3, 2, "int32", false},  {"transposed", 4, 3, 2, "int32", false},
    };
    shape(matrix, 3, 4, 2, "int32");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        shape(other, c.rows, c.columns, c.elements, c.type);
        // The comparison is made both ways round, since the result must not depend on which matrix
        // is asked.
        EXPECT_EQ(matrix.allAttributesMatch(other), c.match);
        EXPECT_EQ(other.allAttributesMatch(matrix), c.match);
    }
}

TEST_F(VVMatrixTest, AdditionAndSubtractionOfIntMatrices) {
    VVMatrixBase a{VVValue()};
    VVMatrixBase b{VVValue()};
    shape(a, 3, 4, 1, "int32");
    shape(b, 3, 4, 1, "int32");
    for (std::int32_t r = 0; r < 3; ++r)
        for (std::int32_t c = 0; c < 4; ++c) {
            // Rows follow one another in the block, so row r, column c lies at (r × 4 + c) × 4
            // bytes. At row 2, column 3 that is byte 44, where a holds 304 and b holds 34: the sum
            // is 338 and the difference 270.
            VVMatrixTestWriteAt<std::int32_t>(a, (r * 4 + c) * 4, 100 * (r + 1) + c + 1);
            VVMatrixTestWriteAt<std::int32_t>(b, (r * 4 + c) * 4, 10 * (r + 1) + c + 1);
        }
    // Both operators return a newly allocated matrix that the caller has to delete, so the results
    // go straight into unique_ptr.
    const std::unique_ptr<VVMatrixBase> sum(a + b);
    const std::unique_ptr<VVMatrixBase> difference(a - b);
    ASSERT_TRUE(sum && difference);
    ASSERT_TRUE(sum->allAttributesMatch(a));
    ASSERT_TRUE(difference->allAttributesMatch(a));
    EXPECT_EQ(sum->getTypeName(), VVSymbol("int32"));
    for (std::int32_t r = 0; r < 3; ++r)
        for (std::int32_t c = 0; c < 4; ++c) {
            SCOPED_TRACE(r * 4 + c);
            EXPECT_EQ(VVMatrixTestReadAt<std::int32_t>(*sum, (r * 4 + c) * 4),
                      110 * (r + 1) + 2 * (c + 1));
            EXPECT_EQ(VVMatrixTestReadAt<std::int32_t>(*difference, (r * 4 + c) * 4), 90 * (r + 1));
        }
}

TEST_F(VVMatrixTest, ArithmeticWrapsIntegersAndKeepsFloats) {
    struct Case {
        const char* type;
        double a, b, sum, difference;
    };
    // Integer results keep only the bits of their type: 200 + 100 = 300 leaves 44 in a uint8, and
    // the largest int32 plus 1 becomes the smallest. The chosen floats have sums and differences
    // that need no rounding.
    constexpr Case kCases[] = {
        {"uint8", 200, 100, 44, 100},
        {"int32", 2147483647.0, 1, -2147483648.0, 2147483646.0},
        {"float32", 0.5, 0.25, 0.75, 0.25},
        {"float64", 1e300, -1e300, 0, 2e300},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.type);
        VVMatrixBase a{VVValue()};
        VVMatrixBase b{VVValue()};
        shape(a, 2, 2, 2, c.type);
        shape(b, 2, 2, 2, c.type);
        EXPECT_EQ(kVVErrNone, a.fill(VVValue(c.a, c.a), none));
        EXPECT_EQ(kVVErrNone, b.fill(VVValue(c.b, c.b), none));
        const std::unique_ptr<VVMatrixBase> sum(a + b);
        const std::unique_ptr<VVMatrixBase> difference(a - b);
        VVValue out;
        // The last component is read, and its second element checked, so the calculation has to
        // reach the very end of the 2 × 2 × 2 block.
        ASSERT_EQ(sum->get(VVValue(std::int32_t{1}, std::int32_t{1}), out), kVVErrNone);
        EXPECT_EQ(out[1].as<double>(), c.sum);
        ASSERT_EQ(difference->get(VVValue(std::int32_t{1}, std::int32_t{1}), out), kVVErrNone);
        EXPECT_EQ(out[1].as<double>(), c.difference);
    }
}

// The operators have no error code to return. A failure shows only as a 1 × 1 uint8 matrix with
// one element, so callers must compare the shape of the result with that of an operand.
TEST_F(VVMatrixTest, ArithmeticOnMismatchOrUnsupportedTypeGivesADefaultMatrix) {
    struct Case {
        const char* label;
        std::int32_t rowsB;
        const char* type;
    };
    // In the int16 and uint64 rows both operands have the same shape and type, so the type alone
    // causes the refusal.
    constexpr Case kCases[] = {
        {"different dimensions", 4, "int32"},
        {"int16 is not added", 3, "int16"},
        {"uint64 is not added", 3, "uint64"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        VVMatrixBase a{VVValue()};
        VVMatrixBase b{VVValue()};
        shape(a, 3, 4, 1, c.type);
        shape(b, c.rowsB, 4, 1, c.type);
        // Even a failed operation returns an allocated matrix and never null here, and each one
        // has to be deleted.
        for (VVMatrixBase* result : {a + b, a - b}) {
            ASSERT_NE(result, nullptr);
            EXPECT_EQ(result->getRowCount(), 1);
            EXPECT_EQ(result->getColumnCount(), 1);
            EXPECT_EQ(result->getElementCount(), 1);
            EXPECT_EQ(result->getDataType(), kVVDataTypeUInt8);
            delete result;
        }
    }
}

TEST_F(VVMatrixTest, IterateRefusesAnOperandSmallerThanTheFirst) {
    VVMatrixBase a{VVValue()};
    VVMatrixBase small{VVValue()};
    VVMatrixBase result{VVValue()};
    shape(a, 8, 8, 1, "float64");
    shape(small, 2, 2, 1, "float64");
    // The walk follows the extent of the first operand: 64 components of a against the 4 that
    // small holds. Without the refusal it would read past the end of the smaller block.
    EXPECT_EQ(VVMatrixBase::iterate(&result, &a, &small, &VVMatrixBaseIteratorAdd<double>),
              kVVErrGeneric);
    EXPECT_EQ(VVMatrixBase::iterateWhenAllAttributesMatch(&result, &a, &small,
                                                          &VVMatrixBaseIteratorAdd<double>),
              kVVErrGeneric);
    EXPECT_EQ(VVMatrixBase::iterate(&result, &a, nullptr, &VVMatrixBaseIteratorAdd<double>),
              kVVErrGeneric);
    // A larger second operand is fine: only a's extent is walked.
    EXPECT_EQ(kVVErrNone, a.fill(VVValue(1.0), none));
    EXPECT_EQ(kVVErrNone, small.fill(VVValue(2.0), none));
    ASSERT_EQ(VVMatrixBase::iterate(&result, &small, &a, &VVMatrixBaseIteratorSubtract<double>),
              kVVErrNone);
    // The result began as 1 × 1 uint8; iterate gives it the shape and type of the first operand
    // before writing.
    EXPECT_TRUE(result.allAttributesMatch(small));
    // Byte 24 holds the fourth and last float64 of the 2 × 2 result, 2.0 - 1.0 = 1.0.
    EXPECT_EQ(VVMatrixTestReadAt<double>(result, 24), 1.0);
}

TEST_F(VVMatrixTest, CopyAdaptsTheDestinationAndItsTypeName) {
    VVMatrixBase source{VVValue()};
    shape(source, 3, 2, 2, "uint16");
    // 513 does not fit in a byte, so a copy that kept the uint8 type of the destination would lose
    // part of it and fail the byte comparison.
    EXPECT_EQ(kVVErrNone, source.fill(VVValue(std::int32_t{513}, std::int32_t{7}), none));
    ASSERT_EQ(VVMatrixBase::copy(source, matrix), kVVErrNone);
    EXPECT_TRUE(matrix.allAttributesMatch(source));
    EXPECT_EQ(matrix.getTypeName(), VVSymbol("uint16"));
    EXPECT_EQ(bytesOf(matrix), bytesOf(source));
}

TEST_F(VVMatrixTest, ExternalBlockIsNeverOutgrown) {
    shape(matrix, 4, 4, 1, "int32");
    // A canary after the 64 bytes the matrix may use.
    std::vector<std::int32_t> block(16 + 4, 0x5A5A5A5A);
    // No capacity is stated, so the current data size of 4 × 4 × 4 = 64 bytes becomes the limit
    // for later shapes. The matrix has to be shaped before the block is handed over, and the
    // caller goes on owning the memory.
    matrix.referenceExternalData(block.data());
    EXPECT_FALSE(matrix.isDataOwned());
    EXPECT_EQ(matrix.getData(), block.data());
    EXPECT_EQ(matrix.getDataSize(), 64);

    ASSERT_EQ(matrix.set(VVValue(std::int32_t{3}, std::int32_t{3}, std::int32_t{99}), none),
              kVVErrNone);
    EXPECT_EQ(block[15], 99);

    // Five rows need 5 × 4 × 4 = 80 bytes. A block that belongs to the caller cannot be
    // reallocated, so the change is refused and the old row count stays.
    EXPECT_EQ(matrix.setRowCount(VVValue(std::int32_t{5})), kVVErrAllocFailed);
    EXPECT_EQ(matrix.getRowCount(), 4);
    // Smaller and equal shapes fit the block.
    EXPECT_EQ(matrix.setRowCount(VVValue(std::int32_t{2})), kVVErrNone);
    // Now 2 × 4 float64 values need 64 bytes, exactly the limit, and the data must still lie in
    // the caller's block.
    EXPECT_EQ(matrix.setType(VVValue(VVSymbol("float64"))), kVVErrNone);
    EXPECT_EQ(matrix.getData(), block.data());

    VVMatrixBase bigger{VVValue()};
    shape(bigger, 5, 4, 1, "int32");
    EXPECT_EQ(kVVErrNone, bigger.fill(VVValue(std::int32_t{1}), none));
    // copy adapts the destination first, and that needs 80 bytes of a 64-byte block, so it has to
    // fail before a single element is written past the end.
    EXPECT_EQ(VVMatrixBase::copy(bigger, matrix), kVVErrAllocFailed);
    for (std::size_t i = 16; i < block.size(); ++i)
        EXPECT_EQ(block[i], 0x5A5A5A5A) << "canary " << i;

    // Stating a larger capacity lets the shape grow into it.
    std::vector<std::int32_t> large(40, 0);
    // A stated capacity must hold the current shape: 8 bytes are too few for the 64 in use, so the
    // new block is turned down.
    EXPECT_EQ(matrix.referenceExternalData(large.data(), 8), kVVErrAllocFailed);
    ASSERT_EQ(matrix.referenceExternalData(large.data(), large.size() * sizeof(std::int32_t)),
              kVVErrNone);
    ASSERT_EQ(VVMatrixBase::copy(bigger, matrix), kVVErrNone);
    // The 5 × 4 ones take 20 of the 40 int32 places, so index 19 is the last one written and index
    // 20 must still be 0.
    EXPECT_EQ(large[19], 1);
    EXPECT_EQ(large[20], 0);
}

TEST_F(VVMatrixTest, FieldsSetWithoutResizeDoNotLeadDataOperationsPastTheBlock) {
    shape(matrix, 2, 2, 1, "uint8");
    // These setters report through a bool and skip the resize but not the check of the value:
    // zero, a negative count and a type that is not numeric are refused.
    EXPECT_FALSE(matrix.setRowCountWithoutResize(0));
    EXPECT_FALSE(matrix.setElementCountWithoutResize(-1));
    EXPECT_FALSE(matrix.setTypeWithoutResize(kVVDataTypeSymbol));
    // From here the fields describe 1000 × 2 components of 4 float64 values, while the block still
    // has its 4 bytes. A data operation that trusted the fields would write far outside it.
    ASSERT_TRUE(matrix.setRowCountWithoutResize(1000));
    ASSERT_TRUE(matrix.setElementCountWithoutResize(4));
    ASSERT_TRUE(matrix.setTypeWithoutResize(kVVDataTypeFloat64));
    EXPECT_EQ(matrix.getRowCount(), 1000);
    EXPECT_EQ(matrix.getTypeName(), VVSymbol("float64"));
    EXPECT_EQ(matrix.getDataSize(), 4); // not yet resized

    // The data operations keep to the 2 × 2 × 1 uint8 layout.
    EXPECT_EQ(matrix.set(VVValue(std::int32_t{999}, std::int32_t{0}, 1.0, 1.0, 1.0, 1.0), none),
              kVVErrWrongNumValues);
    // One value matches the single element of the laid-out shape, so the count passes; row 999
    // then fails against the 2 rows really there, whatever the field says.
    EXPECT_EQ(matrix.set(VVValue(std::int32_t{999}, std::int32_t{0}, 1.0), none),
              kVVErrOutOfBounds);
    // With one element per component in the layout only the first value is used, and it fills all
    // four bytes with 1.
    EXPECT_EQ(matrix.fill(VVValue(1.0, 2.0, 3.0, 4.0), none), kVVErrNone);
    EXPECT_EQ(bytesOf(matrix), (std::vector<std::uint8_t>{1, 1, 1, 1}));

    // The resize turns the fields into the layout, after which row 999 and four values, both
    // refused above, are accepted.
    ASSERT_EQ(matrix.resize(), kVVErrNone);
    EXPECT_EQ(matrix.getDataSize(), 1000 * 2 * 4 * 8);
    EXPECT_EQ(matrix.getComponentStride(), 32u);
    EXPECT_EQ(matrix.set(VVValue(std::int32_t{999}, std::int32_t{1}, 1.0, 2.0, 3.0, 4.0), none),
              kVVErrNone);
}

TEST_F(VVMatrixTest, FailedResizeReturnsTheFieldsToTheLaidOutShape) {
    shape(matrix, 3, 3, 1, "int16");
    ASSERT_TRUE(matrix.setRowCountWithoutResize(std::numeric_limits<std::int32_t>::max()));
    ASSERT_TRUE(matrix.setTypeWithoutResize(kVVDataTypeFloat64));
    // The maximum row count × 3 columns × 8 bytes is beyond the int32 size. The failure undoes
    // every field set since the last layout, the type as well as the rows, and leaves 3 × 3 × 2 =
    // 18 bytes.
    EXPECT_EQ(matrix.resize(), kVVErrAllocFailed);
    EXPECT_EQ(matrix.getRowCount(), 3);
    EXPECT_EQ(matrix.getDataType(), kVVDataTypeInt16);
    EXPECT_EQ(matrix.getTypeName(), VVSymbol("int16"));
    EXPECT_EQ(matrix.getDataSize(), 18);
}

TEST_F(VVMatrixTest, AdaptToTakesTheOtherMatrixFields) {
    VVMatrixBase other{VVValue()};
    shape(other, 2, 3, 1, "float32");
    // The other matrix keeps its block for 2 rows while its field says 5. adaptTo goes by the
    // field, so the target gets 5 × 3 × 4 = 60 bytes.
    ASSERT_TRUE(other.setRowCountWithoutResize(5));
    ASSERT_EQ(matrix.adaptTo(other), kVVErrNone);
    EXPECT_EQ(matrix.getRowCount(), 5);
    EXPECT_EQ(matrix.getTypeName(), VVSymbol("float32"));
    EXPECT_EQ(matrix.getDataSize(), 5 * 3 * 4);
}

//==============================================================================
struct IndexCase {
    const char* label;
    // An operation corrects the index in place and returns whether it lay outside 0 to count - 1.
    bool (*operation)(std::int32_t&, std::int32_t);
    std::int32_t index, count, expected;
    bool outOfBounds;
};
// Wrapping -161 by 160 leaves a remainder of -1 and so 159, whereas -160 leaves 0 and must not
// become 160. Folding mirrors at the ends: 123 of 120 becomes 240 - 123 = 117, and 250 is first
// reduced by 240 to 10. The count itself would mirror onto 120, which is outside, so 119 is
// expected.
const IndexCase kIndexCases[] = {
    {"wrap below 0", &VVMatrixWrapIndex, -3, 160, 157, true},
    {"wrap above", &VVMatrixWrapIndex, 123, 120, 3, true},
    {"wrap the count itself", &VVMatrixWrapIndex, 120, 120, 0, true},
    {"wrap inside", &VVMatrixWrapIndex, 119, 120, 119, false},
    {"wrap by an exact multiple below 0", &VVMatrixWrapIndex, -160, 160, 0, true},
    {"wrap far below", &VVMatrixWrapIndex, -161, 160, 159, true},
    {"clip below 0", &VVMatrixClipIndex, -3, 160, 0, true},
    {"clip above", &VVMatrixClipIndex, 123, 120, 119, true},
    {"clip inside", &VVMatrixClipIndex, 0, 120, 0, false},
    {"fold below 0", &VVMatrixFoldIndex, -3, 160, 3, true},
    {"fold above", &VVMatrixFoldIndex, 123, 120, 117, true},
    {"fold the count itself", &VVMatrixFoldIndex, 120, 120, 119, true},
    {"fold far above", &VVMatrixFoldIndex, 250, 120, 10, true},
    {"fold inside", &VVMatrixFoldIndex, 5, 120, 5, false},
};

TEST(VVMatrixIndexTest, OutOfBoundsOperations) {
    for (const IndexCase& c : kIndexCases) {
        SCOPED_TRACE(c.label);
        std::int32_t index = c.index;
        EXPECT_EQ(c.operation(index, c.count), c.outOfBounds);
        EXPECT_EQ(index, c.expected);
        // Whatever the operation, the corrected index has to be usable with the count; this holds
        // for each row apart from its expected number.
        EXPECT_GE(index, 0);
        EXPECT_LT(index, c.count);
    }
}

//==============================================================================
TEST_F(VVMatrixTest, HandleCreatesAMatrixByName) {
    // The handle creates its matrix instance without being given a name or arguments.
    VVMatrix handle;
    ASSERT_TRUE(handle.valid());
    ASSERT_NE(handle.matrix(), nullptr);
    EXPECT_EQ(handle.name(), kVVSym_matrix);
    VVValue out;
    ASSERT_EQ(handle.instance()->setAttributeValue(kVVSym_dimensions,
                                                   VVValue(std::int32_t{6}, std::int32_t{5})),
              kVVErrNone);
    ASSERT_EQ(handle.instance()->setAttributeValue(kVVSym_elementCount, 3), kVVErrNone);
    EXPECT_EQ(handle.getRowCount(), 6);
    EXPECT_EQ(handle.getColumnCount(), 5);
    // Three elements of the default uint8 type make a stride of 3, and 6 × 5 × 3 gives the 90
    // bytes used below.
    EXPECT_EQ(handle.getComponentStride(), 3u);
    EXPECT_EQ(handle.getLockedPointer(), handle.matrix()->getData());
    handle.releaseLockedPointer();

    // The fill sets the first element of each component to 1, so that clearing through the handle
    // has a visible effect.
    EXPECT_EQ(kVVErrNone, handle.matrix()->fill(VVValue(std::int32_t{1}), none));
    EXPECT_EQ(handle.clear(), kVVErrNone);
    EXPECT_EQ(bytesOf(*handle.matrix()), std::vector<std::uint8_t>(90, 0));

    std::vector<std::uint8_t> block(90, 7);
    ASSERT_EQ(handle.referenceExternalData(block.data()), kVVErrNone);
    EXPECT_EQ(handle.getLockedPointer(), block.data());
    EXPECT_FALSE(handle.matrix()->isDataOwned());

    // Copying a handle shares the instance instead of duplicating the matrix: the two compare
    // equal and the reference count rises to 2.
    const VVMatrix copy = handle;
    EXPECT_EQ(copy, handle);
    EXPECT_EQ(handle.instance()->getReferenceCount(), 2u);
}

TEST_F(VVMatrixTest, MatrixObjectCalculatesWithTwoHandles) {
    VVMatrixObject object(kVVSym_matrix); // a matrix is a data object too
    ASSERT_NE(object.dataObject(), nullptr);
    VVMatrix input;
    VVMatrix output;
    shape(*input.matrix(), 2, 3, 2, "float32");
    EXPECT_EQ(kVVErrNone, input.matrix()->fill(VVValue(1.5, -2.5), none));
    // The matrix class passes its input through: the output, still 1 × 1 uint8 at this point,
    // takes on the shape and type of the input and then its bytes.
    ASSERT_EQ(object.calculate(input, output), kVVErrNone);
    EXPECT_TRUE(output.matrix()->allAttributesMatch(*input.matrix()));
    EXPECT_EQ(bytesOf(*output.matrix()), bytesOf(*input.matrix()));
    // The use count has to be back at 0 once calculate returns; a count left behind would make the
    // object look busy.
    EXPECT_EQ(object.dataObject()->getInUseCount(), 0);

    // Without an object behind the handle, calculate reports an error instead of following a null
    // pointer.
    VVMatrixObject empty(nullptr);
    EXPECT_EQ(empty.calculate(input, output), kVVErrGeneric);
}

//==============================================================================
TEST_F(VVMatrixTest, SelfTestPassesThirtyThreeAssertions) {
    VVObject handle(kVVSym_matrix);
    VVValue report;
    ::testing::internal::CaptureStdout();
    // The self-test prints its failures, so stdout is captured around the call. Nothing may return
    // between the start and the end of the capture, which is why the error code is kept and
    // checked only afterwards.
    const VVErr err = handle.send(VVSymbol("test"), VVValue(), report);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(err, kVVErrNone);
    EXPECT_EQ(printed.find("Test Assertion Failed"), std::string::npos) << printed;

    ASSERT_EQ(report.size(), 1u);
    ASSERT_EQ(report[0].type(), kVVDataTypeDictionary);
    const VVDictionary info = report[0];
    EXPECT_EQ(info.getSchema(), VVSymbol("TestInfo"));
    VVValue count;
    ASSERT_EQ(info.lookup(VVSymbol("testAssertionCount"), count), kVVErrNone);
    // The exact number matters: a self-test that stopped early would also report no errors. Adding
    // an assertion to it means changing this 33 and the name of the test.
    EXPECT_EQ(count[0].as<int>(), 33);
    ASSERT_EQ(info.lookup(VVSymbol("errorCount"), count), kVVErrNone);
    EXPECT_EQ(count[0].as<int>(), 0);
}

} // namespace
