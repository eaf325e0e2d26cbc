// The matrix self-test: VVMatrixBase::test, answered by the message "test" of
// any matrix. It makes its own matrices directly (not through the
// environment), checks 33 assertions and reports through VVTestFinish.

#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "VVGlobalsCache.h"
#include "VVMatrixBase.h"
#include "VVMatrixMath.h"
#include "VVUnitTest.h"
#include "VVValue.h"

namespace {

using MatrixPointer = std::unique_ptr<VVMatrixBase>;

/// A new test matrix, or null when its construction throws.
MatrixPointer makeMatrix() {
    try {
        return MatrixPointer(new VVMatrixBase(VVValue(kVVSymEmpty)));
    } catch (...) {
        return nullptr;
    }
}

/// Whether a T at byte offset lies inside the matrix's data block. The checks
/// walk the data by the sizes the matrix reports; a matrix whose type, element
/// count or stride is wrong then fails its checks instead of being read or
/// written past its block.
template <class T> bool fitsAt(const VVMatrixBase& matrix, std::size_t offset) {
    // The size is checked for being negative before the cast, which would otherwise turn it into a
    // huge unsigned number that every offset fits. In a 256-byte block a double fits at offset 248
    // (248 + 8 = 256) but not at 249.
    return matrix.getData() != nullptr && matrix.getDataSize() >= 0 &&
           offset + sizeof(T) <= static_cast<std::size_t>(matrix.getDataSize());
}

/// Reads a T at byte offset; false when it lies outside the data block.
template <class T> bool readAt(const VVMatrixBase& matrix, std::size_t offset, T& number) {
    if (!fitsAt<T>(matrix, offset))
        return false;
    // Copying bytes needs no alignment of the offset for T. On the false path above, number keeps
    // the caller's value.
    std::memcpy(&number, static_cast<const std::byte*>(matrix.getData()) + offset, sizeof(T));
    return true;
}

/// Writes a T at byte offset; nothing outside the data block.
template <class T> void writeAt(VVMatrixBase& matrix, std::size_t offset, T number) {
    // A write that does not fit is dropped silently; it comes to light when a later read of that
    // place fails or finds another number.
    if (fitsAt<T>(matrix, offset))
        std::memcpy(static_cast<std::byte*>(matrix.getData()) + offset, &number, sizeof(T));
}

/// Whether the value at byte offset holds (first, second) exactly.
bool holdsPair(const VVMatrixBase& matrix, std::size_t offset, double first, double second) {
    double x = 0;
    double y = 0;
    // The second element starts 8 bytes after the first. Both reads must succeed before the
    // numbers are compared, so an unreadable pair never matches.
    return readAt(matrix, offset, x) && readAt(matrix, offset + sizeof(double), y) && x == first &&
           y == second;
}

struct TypeCase {
    const char* name;
    VVDataType expected;
    const char* message;
};

// uint8 is also the default type, so it stands after int8, where setting it is a real change. The
// last row leaves the matrix at uint64.
constexpr std::array<TypeCase, 10> kTypeCases = {{
    {"float32", kVVDataTypeFloat32, "changed datatype to float32"},
    {"float64", kVVDataTypeFloat64, "changed datatype to float64"},
    {"int8", kVVDataTypeInt8, "changed datatype to int8"},
    {"uint8", kVVDataTypeUInt8, "changed datatype to uint8"},
    {"int16", kVVDataTypeInt16, "changed datatype to int16"},
    {"uint16", kVVDataTypeUInt16, "changed datatype to uint16"},
    {"int32", kVVDataTypeInt32, "changed datatype to int32"},
    {"uint32", kVVDataTypeUInt32, "changed datatype to uint32"},
    {"int64", kVVDataTypeInt64, "changed datatype to int64"},
    {"uint64", kVVDataTypeUInt64, "changed datatype to uint64"},
}};

/// Shapes a matrix as 16 rows of 2 float64 elements (a 1D complex signal);
/// answers the first failing setting's code.
VVErr shapeAsComplexSignal(VVMatrixBase& matrix) {
    VVTestLog("Setting to a 1D, float64, matrix with a length of 16 for complex numbers (2 "
              "elements per value)");
    // The settings run in sequence and stop at the first failure, so the code returned belongs to
    // the setting that failed and the later ones are not tried.
    VVErr err = matrix.setAttributeValue(kVVSym_dimensions, VVValue(std::int32_t{16}));
    if (err == kVVErrNone)
        err = matrix.setAttributeValue(kVVSym_type, "float64");
    if (err == kVVErrNone)
        err = matrix.setAttributeValue(kVVSym_elementCount, 2);
    return err;
}

} // namespace

VVErr VVMatrixBase::test(VVValue& report) {
    int assertions = 0;
    int errors = 0;
    // __builtin_FILE/LINE rather than std::source_location, which clang 14
    // (the fuzz build's compiler) cannot provide with this standard library.
    auto check = [&](const char* message, bool result, const char* file = __builtin_FILE(),
                     int line = __builtin_LINE()) {
        // The default arguments are evaluated where check is called, so file and line point at the
        // individual check and not at this lambda.
        VVTestAssertionResult(message, result, assertions, errors, file, line);
    };
    // A setting the checks rely on that fails makes the test fail: its code
    // (the first) is answered once the checks have run.
    VVErr setUpError = kVVErrNone;
    const auto setUp = [&](VVErr err) {
        // Only the first failing code is kept; later codes, good or bad, do not replace it.
        if (setUpError == kVVErrNone)
            setUpError = err;
    };
    const VVSymbol fillName("fill");
    const VVSymbol clearName("clear");
    const VVSymbol setName("set");
    VVValue none;

    // Block 1: making a matrix.
    VVTestLog("\n");
    VVTestLog("Testing new VVMatrixBase Instantiation...");
    {
        // This matrix lives only in this block. No assertion is made on it, but a failing setting
        // is still recorded through setUp.
        MatrixPointer first = makeMatrix();
        if (!first) {
            VVTestLog("matrix did NOT instantiate");
            // Leaves before VVTestFinish, so on this path the test itself puts nothing into
            // report.
            return kVVErrInstantiationFailed;
        }
        VVTestLog("matrix instantiates successfully");
        setUp(shapeAsComplexSignal(*first));
        VVTestLog("If you see this message, it probably worked.");
    }

    // Block 2: type, storage, fill, clear and set on a 16 x 1 x 2 float64 matrix.
    VVTestLog("\n");
    VVTestLog("Testing VVMatrixBase Basics...");
    MatrixPointer matrix = makeMatrix();
    if (!matrix) {
        VVTestLog("VVMatrixBase matrix did NOT instantiate");
        return kVVErrInstantiationFailed;
    }
    VVTestLog("VVMatrixBase matrix instantiates successfully");

    // Must stay ahead of the loop below, which changes the type.
    check("default datatype is uint8", matrix->getDataType() == kVVDataTypeUInt8);
    for (const TypeCase& type : kTypeCases) {
        setUp(matrix->setAttributeValue(kVVSym_type, type.name));
        check(type.message, matrix->getDataType() == type.expected);
    }

    // The loop above ends on uint64, so the type has to be set again along with the shape. Stride
    // and size are read only after this, as they depend on both.
    setUp(shapeAsComplexSignal(*matrix));
    const std::size_t stride = matrix->getComponentStride();
    const auto dataSize = static_cast<std::size_t>(matrix->getDataSize());
    // 16 values of 2 elements of 8 bytes make 256 bytes, and one value spans 2 * 8 = 16 bytes.
    check("correct amount of data storage calculated", matrix->getDataSize() == 256);
    check("correct byte-stride between values calculated", matrix->getComponentStride() == 16);

    // A stride of 0 cannot be walked: it counts as a mismatch of its own.
    const std::size_t step = stride != 0 ? stride : dataSize + 1;
    // With a stride of 0 and 256 bytes the step is 257, so the walks below make one pass at offset
    // 0 and end instead of looping forever.
    int mismatches = stride == 0 && dataSize != 0 ? 1 : 0;
    // One number for each of the two elements. The walk after it expects this same pair in all 16
    // values.
    setUp(matrix->sendMessage(fillName, VVValue(6.26, 19.99), none));
    for (std::size_t offset = 0; offset < dataSize; offset += step) {
        if (!holdsPair(*matrix, offset, 6.26, 19.99))
            ++mismatches;
    }
    check("fill message correctly sets all elements to proper values", mismatches == 0);

    // Puts varied numbers in place so that clear has something to erase: the value at offset 16,
    // for example, gets 1.6 and 3.2.
    for (std::size_t offset = 0; offset < dataSize; offset += step) {
        writeAt(*matrix, offset, static_cast<double>(offset) * 0.1);
        writeAt(*matrix, offset + 8, static_cast<double>(offset) * 0.2);
    }
    setUp(matrix->sendMessage(clearName));
    mismatches = 0;
    // Steps by element and not by value, so all 32 doubles are looked at, including the second one
    // of each pair.
    for (std::size_t offset = 0; offset < dataSize; offset += sizeof(double)) {
        double element = 0;
        if (!readAt(*matrix, offset, element) || element != 0.0)
            ++mismatches;
    }
    check("clear message correctly zeroes all elements of all values", mismatches == 0);

    // Two numbers are too few: the calls below pass four, a row, a column and the two elements.
    // The rejected call must also write nothing, since value 0 is expected to be zero further
    // down.
    VVErr err = matrix->sendMessage(setName, VVValue(std::int32_t{0}, std::int32_t{1}), none);
    check("set message -- error returned when not enough data provided to completely set value",
          err != kVVErrNone);
    // Sets the last row, 15. The int32 -2 has to arrive as the float64 -2.0, just as the 4 in the
    // next call has to become 4.0.
    err = matrix->sendMessage(
        setName, VVValue(std::int32_t{15}, std::int32_t{0}, 3.14, std::int32_t{-2}), none);
    check("set message -- enough data provided to completely set value", err == kVVErrNone);
    err = matrix->sendMessage(
        setName, VVValue(std::int32_t{10}, std::int32_t{0}, std::int32_t{4}, 1.2), none);
    check("set message -- enough data provided to completely set value", err == kVVErrNone);

    // Value 9 is written straight into the data at bytes 144 and 152, right before value 10 at
    // 160. It must survive untouched, which shows that the set message addressed the right place.
    writeAt(*matrix, 9 * stride, 14.0);
    writeAt(*matrix, 9 * stride + 8, 0.92);
    struct Expected {
        std::size_t value;
        double first;
        double second;
    };
    // Lists the only values that may differ from zero. The other 13 must still be as the clear
    // message left them, so nothing else may write to the matrix in between.
    constexpr Expected kSetValues[] = {{9, 14.0, 0.92}, {10, 4.0, 1.2}, {15, 3.14, -2.0}};
    mismatches = 0;
    for (std::size_t value = 0; value < 16; ++value) {
        double first = 0;
        double second = 0;
        if (!readAt(*matrix, value * stride, first) ||
            !readAt(*matrix, value * stride + sizeof(double), second)) {
            // An unreadable value counts as one mismatch and is not compared any further.
            ++mismatches;
            continue;
        }
        const Expected* expected = nullptr;
        for (const Expected& candidate : kSetValues)
            if (candidate.value == value)
                expected = &candidate;
        if (expected != nullptr) {
            if (!VVTestFloatEquivalence(first, expected->first, true, 1e-13) ||
                !VVTestFloatEquivalence(second, expected->second, true, 1e-13))
                ++mismatches;
        } else if (first != 0.0 || second != 0.0) {
            ++mismatches;
        }
    }
    check("set message correctly sets compound values in 1D matrix (rowCount = 0)",
          mismatches == 0);

    // Block 3: a 160 x 120 RGBA image and the out-of-bounds operations.
    VVTestLog("%s", "");
    VVTestLog("Setting to a 2D image matrix (8-bit int, 4 elements per value for rgba color) with "
              "a size of 160 x 120");
    // Reuses the matrix from the block above, so all three settings are needed to replace its
    // shape, type and element count. The size then is 160 * 120 * 4 = 76800 bytes.
    setUp(matrix->setAttributeValue(kVVSym_dimensions,
                                    VVValue(std::int32_t{160}, std::int32_t{120})));
    setUp(matrix->setAttributeValue(kVVSym_type, "uint8"));
    setUp(matrix->setAttributeValue(kVVSym_elementCount, VVValue(std::int32_t{4})));
    check("correct amount of data storage calculated", matrix->getDataSize() == 76800);
    check("correct byte-stride between values calculated", matrix->getComponentStride() == 4);

    const std::int32_t rows = matrix->getRowCount();
    const std::int32_t columns = matrix->getColumnCount();
    std::int32_t i = -3;
    std::int32_t j = 123;
    // The wrap answers whether the index was outside and also corrects it in place, so the check
    // after it reads the new value: -3 + 160 = 157 for the row, 123 - 120 = 3 for the column.
    check("reports row ID is out of bounds", VVMatrixWrapIndex(i, rows));
    check("< 0 i value was wrapped by out of bounds operation", i == 157);
    check("reports column ID is out of bounds", VVMatrixWrapIndex(j, columns));
    check("> max j value was wrapped by out of bounds operation", j == 3);
    // The wrap calls overwrote both indices, so each further operation starts again from the same
    // out-of-range pair.
    i = -3;
    j = 123;
    // Clipping moves an index to the nearest valid one: -3 becomes 0, and 123 becomes 119, the
    // last of 120 columns.
    VVMatrixClipIndex(i, rows);
    VVMatrixClipIndex(j, columns);
    check("< 0 i value was clipped by out of bounds operation", i == 0);
    check("> max j value was clipped by out of bounds operation", j == 119);
    i = -3;
    j = 123;
    // Folding mirrors the index back at the edge: -3 becomes 3, and 123 becomes 2 * 120 - 123 =
    // 117.
    VVMatrixFoldIndex(i, rows);
    VVMatrixFoldIndex(j, columns);
    check("< 0 i value was folded by out of bounds operation", i == 3);
    check("> max j value was folded by out of bounds operation", j == 117);
    matrix.reset();

    // Block 4: element-wise arithmetic on 3 x 4 int32 matrices.
    VVTestLog("\n");
    VVTestLog("Testing VVMatrixBase Math...");
    MatrixPointer a = makeMatrix();
    // The second matrix is only tried when the first exists; a failure of either ends the test
    // below.
    MatrixPointer b = a ? makeMatrix() : nullptr;
    if (!a || !b) {
        VVTestLog("VVMatrixBase matrix did NOT instantiate");
        return kVVErrInstantiationFailed;
    }
    VVTestLog("VVMatrixBase matrix instantiates successfully");
    setUp(a->setAttributeValue(kVVSym_dimensions, VVValue(std::int32_t{3}, std::int32_t{4})));
    setUp(a->setAttributeValue(kVVSym_type, "int32"));
    setUp(a->setAttributeValue(kVVSym_elementCount, 1));
    // 4 x 3 has the same 12 cells, type and element count as a, so the dimensions are the only
    // setting made to differ and the mismatch must come from them.
    setUp(b->setAttributeValue(kVVSym_dimensions, VVValue(std::int32_t{4}, std::int32_t{3})));
    setUp(b->setAttributeValue(kVVSym_type, "int32"));
    setUp(b->setAttributeValue(kVVSym_elementCount, 1));
    check("reports false when there is attribute mismatch between 2 matrices",
          !a->allAttributesMatch(*b));
    // Besides serving the next check, this gives b the same layout as a, so the fill loop can use
    // one offset and one stride for both.
    setUp(b->setAttributeValue(kVVSym_dimensions, VVValue(std::int32_t{3}, std::int32_t{4})));
    check("reports true when all attributes match between 2 matrices", a->allAttributesMatch(*b));

    const std::size_t cell = a->getComponentStride();
    for (std::int32_t r = 0; r < 3; ++r) {
        for (std::int32_t c = 0; c < 4; ++c) {
            // Numbers the 12 cells from 0 to 11. The results are read back with the same formula,
            // so each sum or difference is compared with the two numbers it came from.
            const std::size_t offset = static_cast<std::size_t>(r * 4 + c) * cell;
            // Every cell gets its own number, so a mixed-up cell shows. For r = 1 and c = 2, a
            // holds 203 and b holds 23.
            writeAt<std::int32_t>(*a, offset, 100 * (r + 1) + (c + 1));
            writeAt<std::int32_t>(*b, offset, 10 * (r + 1) + (c + 1));
        }
    }
    // Answers how many cells differ from expected(r, c). A null result, or one whose attributes
    // differ from those of a, counts as 1 at once, so the cells are read only when the stride of a
    // applies to them.
    auto countMismatches = [&](const VVMatrixBase* result, auto expected) {
        if (result == nullptr || !result->allAttributesMatch(*a))
            return 1;
        int count = 0;
        for (std::int32_t r = 0; r < 3; ++r)
            for (std::int32_t c = 0; c < 4; ++c)
                if (std::int32_t number = 0;
                    !readAt(*result, static_cast<std::size_t>(r * 4 + c) * cell, number) ||
                    number != expected(r, c))
                    ++count;
        return count;
    };
    {
        // The unique_ptr takes over the matrix the operator returns and releases it at the end of
        // the block. For r = 1 and c = 2 the sum is 203 + 23 = 226, which is 110 * 2 + 2 * 3.
        const MatrixPointer sum(*a + *b);
        check("correct result for matrix addition on 3x4 matrix of simple ints",
              countMismatches(sum.get(), [](std::int32_t r, std::int32_t c) {
                  return 110 * (r + 1) + 2 * (c + 1);
              }) == 0);
    }
    {
        // Relies on the addition having left a and b unchanged. The column part cancels out, so
        // the expected number depends on the row alone: 203 - 23 = 180 = 90 * 2.
        const MatrixPointer difference(*a - *b);
        check("correct result for matrix subtraction on 3x4 matrix of simple ints",
              countMismatches(difference.get(),
                              [](std::int32_t r, std::int32_t) { return 90 * (r + 1); }) == 0);
    }
    b.reset();
    a.reset();

    // Runs even when a setting failed, so report is still handed the counts. The setting's code
    // then takes precedence over the result of the assertions.
    const VVErr finished = VVTestFinish(assertions, errors, report);
    return setUpError != kVVErrNone ? setUpError : finished;
}
