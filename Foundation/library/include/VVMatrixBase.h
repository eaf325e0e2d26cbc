/// The class "matrix" (tag "matrix"): a two-dimensional grid of components,
/// each component holding elementCount numeric values of one type, stored row
/// after row in one contiguous byte block. The storage of sample matrices,
/// named buffers and mixer gain tables, and the operand of data objects'
/// matrix calculations.
///
/// Layout: value (row r, column c, element i) lives at byte offset
/// (r × columnCount + c) × componentStride + i × typeSize, with
/// componentStride = elementCount × typeSize and
/// dataSize = rowCount × columnCount × componentStride.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "VVDataObjectBase.h"
#include "VVDataType.h"
#include "VVMatrixMath.h"
#include "VVSymbol.h"

class VVValue;

/// Attributes "dimensions", "rowCount", "columnCount", "type" and
/// "elementCount"; messages "clear", "fill", "get" and "set"; its self-test
/// answers "test".
///
/// A new matrix is 1 × 1 × 1 uint8 (type name the empty symbol) with a 1-byte
/// block of its own, not initialised. Every change of shape or type
/// reallocates an owned block when its size changes; contents are not kept.
/// Sizes are computed in 64 bits: a shape whose block would exceed
/// 2^31 - 1 bytes, or cannot be allocated, or does not fit an external block,
/// is refused with kVVErrAllocFailed and the matrix keeps its old shape and
/// block. No operation reads or writes past dataSize.
///
/// Threads: matrices take no lock; one thread at a time.
class VVMatrixBase : public VVDataObjectBase {
public:
    /// Passes the arguments to the data object base, sets the defaults,
    /// registers the attributes and messages and allocates the block.
    explicit VVMatrixBase(const VVValue& arguments);
    /// Frees the block when the matrix owns it.
    ~VVMatrixBase() override;

    //==========================================================================
    // Shape and type. Setters read the first element (numbers, booleans and
    // error codes convert as elements do; other kinds are refused) and answer
    // kVVErrInvalidValue, changing nothing, for an empty value, a non-number
    // or a count not above 0; otherwise they resize and answer resize's code.

    VVErr setRowCount(const VVValue& value);
    VVErr setColumnCount(const VVValue& value);
    /// The same with a conversion to int16.
    VVErr setElementCount(const VVValue& value);
    /// [] gives 1 × 1; [rows] gives rows × 1; [rows, columns, …] gives
    /// rows × columns (further elements ignored).
    VVErr setDimensions(const VVValue& value);
    /// value becomes exactly [uint32 rowCount, uint32 columnCount].
    VVErr getDimensions(VVValue& value);
    /// A symbol naming one of the ten numeric types ("float32" … "uint64") sets
    /// the type, typeSize and type name; anything else is kVVErrInvalidValue.
    VVErr setType(const VVValue& value);
    /// value becomes exactly one symbol, the type name (empty until set).
    VVErr getType(VVValue& value);

    /// Recomputes componentCount, componentStride and dataSize from the
    /// counts and the type, reallocating an owned block when its size
    /// changes. kVVErrAllocFailed when the size overflows, cannot be allocated
    /// or exceeds an external block: the block stays, and the counts and type
    /// return to the shape it is laid out for.
    VVErr resize();

    /// Set one field without resizing: true when the argument is above 0
    /// (for the type: numeric; the type name becomes the type's table name),
    /// else false and nothing changes. Follow them by resize(): until then
    /// dataSize, the stride and every data operation (fill, get, set, copy,
    /// iterate) keep to the shape of the last resize.
    bool setRowCountWithoutResize(int rows) noexcept;
    bool setColumnCountWithoutResize(int columns) noexcept;
    bool setElementCountWithoutResize(short elements) noexcept;
    bool setTypeWithoutResize(VVDataType type) noexcept;

    /// True when type, elementCount, rowCount and columnCount all equal.
    bool allAttributesMatch(const VVMatrixBase& other) const noexcept;
    /// Takes other's rowCount, columnCount, elementCount and type (type name:
    /// the type's table name) and resizes. kVVErrInvalidValue, nothing
    /// changed, when one of them is invalid; else resize's code.
    VVErr adaptTo(const VVMatrixBase& other);
    /// Adapts destination to source, then copies source's dataSize bytes.
    /// Answers adaptTo's code when that fails, and kVVErrAllocFailed, copying
    /// nothing, when the destination's block is smaller than source's data
    /// (an external block that cannot take the shape).
    static VVErr copy(const VVMatrixBase& source, VVMatrixBase& destination);

    //==========================================================================
    // Data. Every one of the ten numeric types is read and written; the
    // operations answer kVVErrInvalidType only for a matrix without a numeric
    // type, which the setters never produce.

    /// Sets every byte of the block to 0. Answers kVVErrNone.
    VVErr clear();
    /// in: up to elementCount numbers, converted to the matrix type, become the
    /// elements of every component (elements not given become 0). out is
    /// untouched. Answers kVVErrNone.
    VVErr fill(const VVValue& in, VVValue& out);
    /// in: [row, column, elementCount numbers]. kVVErrWrongNumValues for any
    /// other count, kVVErrOutOfBounds (nothing written) for a row or column
    /// outside the matrix; else writes the numbers, converted to the matrix
    /// type, into that component.
    VVErr set(const VVValue& in, VVValue& out);
    /// in: [row, column]. kVVErrWrongNumValues for any other count,
    /// kVVErrOutOfBounds (out unchanged) outside the matrix; else out becomes
    /// the component's elementCount values as elements of the matrix type.
    VVErr get(const VVValue& in, VVValue& out) const;

    /// Adapts result to a (kVVErrGeneric, result unchanged, when that fails)
    /// and calls fn(result value, a value, b value) for every value position,
    /// from offset 0 in steps of a's typeSize below a's dataSize.
    /// kVVErrGeneric, nothing called, when b's or result's block is smaller
    /// than a's data.
    static VVErr iterate(VVMatrixBase* result, const VVMatrixBase* a, const VVMatrixBase* b,
                         VVMatrixIteratorFunction fn);
    /// iterate, once a and b have the same type, elementCount, rowCount and
    /// columnCount; kVVErrGeneric and nothing done otherwise.
    static VVErr iterateWhenAllAttributesMatch(VVMatrixBase* result, const VVMatrixBase* a,
                                               const VVMatrixBase* b, VVMatrixIteratorFunction fn);

    /// A new matrix (made directly, not through the environment) holding the
    /// element-wise sum (difference: this minus other) when both match and
    /// the type is uint8, int32, float32 or float64 (integers wrap); otherwise
    /// a default 1 × 1 × 1 uint8 matrix. The caller owns it (delete it); null
    /// when it cannot be made.
    VVMatrixBase* operator+(const VVMatrixBase& other) const;
    VVMatrixBase* operator-(const VVMatrixBase& other) const;

    //==========================================================================
    // External data.

    /// Stops owning the block (freeing the own one) and uses data from now on,
    /// without changing dataSize or any count. The caller keeps the block alive
    /// and at least dataSize bytes large. No capacity is given, so the block
    /// counts as exactly dataSize bytes: a later shape, type or element count
    /// that needs a single byte more is refused with kVVErrAllocFailed (the
    /// matrix never grows or replaces a block it does not own). A caller whose
    /// block is larger, and who wants the matrix to take larger shapes in it,
    /// uses referenceExternalData(data, capacity) below.
    void referenceExternalData(void* data) noexcept;
    /// The same, stating the block's size: shapes up to capacity bytes fit.
    /// kVVErrAllocFailed, nothing changed, when capacity is below dataSize.
    VVErr referenceExternalData(void* data, std::size_t capacity) noexcept;

    //==========================================================================
    // Reads.

    std::int32_t getRowCount() const noexcept { return mRowCount; }
    std::int32_t getColumnCount() const noexcept { return mColumnCount; }
    std::int16_t getElementCount() const noexcept { return mElementCount; }
    std::int32_t getComponentCount() const noexcept { return mComponentCount; }
    std::uint32_t getComponentStride() const noexcept { return mComponentStride; }
    VVDataType getDataType() const noexcept { return mType; }
    VVSymbol getTypeName() const noexcept { return mTypeName; }
    std::uint8_t getTypeSize() const noexcept { return mTypeSize; }
    std::int32_t getDataSize() const noexcept { return mDataSize; }
    /// The block (dataSize bytes); null only after a failed first allocation.
    void* getData() const noexcept { return mData; }
    bool isDataOwned() const noexcept { return mOwned; }

    /// The matrix self-test (33 assertions); answers the code of VVTestFinish,
    /// or kVVErrInstantiationFailed when a test matrix cannot be made.
    VVErr test(VVValue& report) override;

    /// Registers the class "matrix" with the tag "matrix" (the foundation
    /// start-up calls it); kVVErrNone also when already registered.
    static VVErr registerClass();
    /// The class's instantiation function: a new VVMatrixBase with the
    /// arguments.
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

protected:
    /// Frees an owned block of the aligned allocator.
    struct BlockDeleter {
        void operator()(std::byte* block) const noexcept;
    };

    /// Lays the matrix out for the given shape: computes the sizes in 64
    /// bits, gets a block that fits and only then commits every field.
    VVErr applyShape(std::int32_t rows, std::int32_t columns, std::int16_t elements,
                     VVDataType type) noexcept;
    /// Byte offset of the component that in[0] (row) and in[1] (column)
    /// address; -1 when it lies outside the laid-out matrix.
    std::int64_t componentOffset(const VVValue& in) const noexcept;

    /// The shape the block is laid out for (set by the last successful
    /// resize); data operations address this shape, so fields changed by the
    /// WithoutResize setters never lead them past dataSize.
    struct Layout {
        std::int32_t rows = 1;
        std::int32_t columns = 1;
        std::int16_t elements = 1;
        VVDataType type = kVVDataTypeUInt8;
        std::uint8_t typeSize = 1;
        VVSymbol typeName;
    };
    VVErr getMessage(const VVValue& in, VVValue& out);

    void* mData = nullptr; ///< the block in use, own or external
    std::int32_t mRowCount = 1;
    std::int32_t mColumnCount = 1;
    std::int16_t mElementCount = 1;
    std::int32_t mComponentCount = 1;   ///< rowCount × columnCount
    std::uint32_t mComponentStride = 1; ///< bytes per component
    VVDataType mType = kVVDataTypeUInt8;
    VVSymbol mTypeName;         ///< what "type" reads
    std::uint8_t mTypeSize = 1; ///< bytes per value
    std::int32_t mDataSize = 0; ///< bytes laid out in the block
    bool mOwned = true;
    std::unique_ptr<std::byte[], BlockDeleter> mOwnedBlock;
    std::size_t mCapacity = 0; ///< bytes the block in use can hold
    Layout mLayout;
};
