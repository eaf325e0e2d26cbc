/*
 * Holds a matrix of components, each a fixed number of typed elements, in one contiguous block
 * that it either allocates or borrows. Attribute setters and adaptTo go through applyShape, which
 * validates a shape, finds room for it and only then commits the fields together with mLayout. The
 * WithoutResize setters change the fields alone and need a following resize to lay the block out.
 * Element access in fill, get and set follows mLayout rather than the fields. Arithmetic runs from
 * the operators through combine to iterate, which applies the type's function to one value after
 * another.
 */
#include "VVMatrixBase.h"

#include <algorithm>
#include <limits>
#include <new>

#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVValue.h"

namespace {

/// Names the matrix registers, interned once.
struct Names {
    VVSymbol rowCount{"rowCount"};
    VVSymbol columnCount{"columnCount"};
    VVSymbol fill{"fill"};
    VVSymbol get{"get"};
    VVSymbol set{"set"};
};
const Names& names() {
    static const Names* const sNames = new Names; // never destroyed, as the symbols it holds
    return *sNames;
}

/// The largest block a matrix lays out: dataSize is a 32-bit signed count.
constexpr std::int64_t kMaximumDataSize = std::numeric_limits<std::int32_t>::max();
// Used both to allocate a block in applyShape and to free it in BlockDeleter; aligned new and
// delete must be given the same alignment.
constexpr std::align_val_t kBlockAlignment{16};

/// Numbers, booleans and error codes convert to counts; other kinds do not.
bool isNumberLike(const VVElement& element) noexcept {
    return element.isNumerical() || element.type() == kVVDataTypeBoolean ||
           element.type() == kVVDataTypeError;
}

/// The first element of value as a count of type T, when it is above 0.
template <class T> bool readCount(const VVValue& value, std::size_t index, T& count) noexcept {
    if (index >= value.size() || !isNumberLike(value[index]))
        return false;
    const T number = value[index].as<T>();
    if (number <= 0)
        return false;
    count = number;
    return true;
}

VVSymbol tableName(VVDataType type) {
    const VVSymbol* name = vvDataTypeInfo[type]->name;
    return name != nullptr ? *name : VVSymbol();
}

} // namespace

void VVMatrixBase::BlockDeleter::operator()(std::byte* block) const noexcept {
    ::operator delete[](block, kBlockAlignment);
}

VVMatrixBase::VVMatrixBase(const VVValue& arguments) : VVDataObjectBase(arguments) {
    // Dimensions spans two fields, so it passes no field and supplies a getter. The row, column
    // and element counts pass their field but still need a setter, since a plain write would
    // change the count without laying out the block again.
    checkSetUp(registerAttribute(kVVSym_dimensions, kVVDataTypeInt32, nullptr,
                                 VVAttributeGetter(&VVMatrixBase::getDimensions),
                                 VVAttributeSetter(&VVMatrixBase::setDimensions)));
    checkSetUp(registerAttribute(names().rowCount, kVVDataTypeInt32, &mRowCount,
                                 VVAttributeSetter(&VVMatrixBase::setRowCount)));
    checkSetUp(registerAttribute(names().columnCount, kVVDataTypeInt32, &mColumnCount,
                                 VVAttributeSetter(&VVMatrixBase::setColumnCount)));
    // Recorded as uint8 (the width of a type code), read and written as a name.
    checkSetUp(registerAttribute(kVVSym_type, kVVDataTypeUInt8, nullptr,
                                 VVAttributeGetter(&VVMatrixBase::getType),
                                 VVAttributeSetter(&VVMatrixBase::setType)));
    checkSetUp(registerAttribute(kVVSym_elementCount, kVVDataTypeInt16, &mElementCount,
                                 VVAttributeSetter(&VVMatrixBase::setElementCount)));
    checkSetUp(registerMessage(kVVSym_clear, &VVMatrixBase::clear, kVVMessagePassNone));
    checkSetUp(registerMessage(names().fill, &VVMatrixBase::fill));
    checkSetUp(registerMessage(names().get, &VVMatrixBase::getMessage));
    checkSetUp(registerMessage(names().set, &VVMatrixBase::set));

    // The empty symbol until "type" is set, although the type is uint8.
    mLayout.typeName = mTypeName;
    (void)resize();
}

VVMatrixBase::~VVMatrixBase() = default;

VVErr VVMatrixBase::registerClass() {
    return VVClassRegister(kVVSym_matrix, "matrix", &VVMatrixBase::instantiate);
}

VVObjectBase* VVMatrixBase::instantiate(VVSymbol, VVValue arguments) {
    return new VVMatrixBase(arguments);
}

//==============================================================================
VVErr VVMatrixBase::applyShape(std::int32_t rows, std::int32_t columns, std::int16_t elements,
                               VVDataType type) noexcept {
    // The checks and the allocation come before any shape field is written, so a refused shape
    // leaves fields, block and mLayout as they were.
    const VVMatrixTypeRow* row = VVMatrixTypeRowFor(type);
    if (row == nullptr || rows < 1 || columns < 1 || elements < 1)
        return kVVErrInvalidValue;
    // 64-bit arithmetic throughout: a shape whose size would not fit the
    // 32-bit dataSize is refused, never laid out in a truncated block.
    const std::int64_t components = std::int64_t{rows} * columns;
    const std::int64_t stride = std::int64_t{elements} * row->size;
    // Components are tested first: once they are below 2^31, multiplying by a stride of at most
    // 32767 * 8 cannot overflow 64 bits.
    if (components > kMaximumDataSize || components * stride > kMaximumDataSize)
        return kVVErrAllocFailed;
    const std::int64_t bytes = components * stride;

    if (mOwned) {
        // An owned block is kept only when the byte count is exactly the same, so going from 2 by
        // 3 to 3 by 2 leaves the bytes in place. A size change swaps in a new block, and the old
        // contents are not carried over.
        if (!mOwnedBlock || static_cast<std::size_t>(bytes) != mCapacity) {
            // The new block is had before the old one goes, so a failure
            // leaves the matrix as it was.
            auto* block = static_cast<std::byte*>(
                ::operator new[](static_cast<std::size_t>(bytes), kBlockAlignment, std::nothrow));
            if (block == nullptr)
                return kVVErrAllocFailed;
            mOwnedBlock.reset(block);
            mData = block;
            mCapacity = static_cast<std::size_t>(bytes);
        }
    } else if (mData == nullptr || static_cast<std::size_t>(bytes) > mCapacity) {
        return kVVErrAllocFailed; // an external block is never outgrown
    }

    mRowCount = rows;
    mColumnCount = columns;
    mElementCount = elements;
    mType = type;
    mTypeSize = row->size;
    mComponentCount = static_cast<std::int32_t>(components);
    mComponentStride = static_cast<std::uint32_t>(stride);
    mDataSize = static_cast<std::int32_t>(bytes);
    // mLayout records what the block now holds: resize returns to it after a failure, and element
    // access uses it while the fields may be ahead. mTypeName is copied here, so callers that
    // change the type set the name beforehand.
    mLayout = {rows, columns, elements, type, row->size, mTypeName};
    return kVVErrNone;
}

// Applies whatever the WithoutResize setters left in the fields, so several counts and the type
// can change with one allocation. A refusal by applyShape is reported as kVVErrAllocFailed, even
// for an invalid shape.
VVErr VVMatrixBase::resize() {
    const VVErr err = applyShape(mRowCount, mColumnCount, mElementCount, mType);
    if (err != kVVErrNone) {
        // Back to the shape the block holds, so fields and block agree.
        mRowCount = mLayout.rows;
        mColumnCount = mLayout.columns;
        mElementCount = mLayout.elements;
        mType = mLayout.type;
        mTypeSize = mLayout.typeSize;
        mTypeName = mLayout.typeName;
        return kVVErrAllocFailed;
    }
    return mDataSize == 0 || mData == nullptr ? kVVErrAllocFailed : kVVErrNone;
}

VVErr VVMatrixBase::setRowCount(const VVValue& value) {
    std::int32_t rows = 0;
    if (!readCount(value, 0, rows))
        return kVVErrInvalidValue;
    // The other counts come from the fields, so values pending from a WithoutResize setter are
    // laid out here as well.
    return applyShape(rows, mColumnCount, mElementCount, mType);
}

VVErr VVMatrixBase::setColumnCount(const VVValue& value) {
    std::int32_t columns = 0;
    if (!readCount(value, 0, columns))
        return kVVErrInvalidValue;
    return applyShape(mRowCount, columns, mElementCount, mType);
}

VVErr VVMatrixBase::setElementCount(const VVValue& value) {
    std::int16_t elements = 0;
    if (!readCount(value, 0, elements))
        return kVVErrInvalidValue;
    return applyShape(mRowCount, mColumnCount, elements, mType);
}

VVErr VVMatrixBase::setDimensions(const VVValue& value) {
    // Missing values default to 1: no values give 1 by 1, and a single 5 gives 5 rows by 1 column.
    // Values after the second are ignored.
    std::int32_t rows = 1;
    std::int32_t columns = 1;
    if (value.size() >= 1 && !readCount(value, 0, rows))
        return kVVErrInvalidValue;
    if (value.size() >= 2 && !readCount(value, 1, columns))
        return kVVErrInvalidValue;
    return applyShape(rows, columns, mElementCount, mType);
}

VVErr VVMatrixBase::getDimensions(VVValue& value) {
    value =
        VVValue(static_cast<std::uint32_t>(mRowCount), static_cast<std::uint32_t>(mColumnCount));
    return kVVErrNone;
}

VVErr VVMatrixBase::setType(const VVValue& value) {
    const VVSymbol name = !value.empty() ? value[0].symbol() : VVSymbol();
    const VVDataType type = VVDataInfo::matchSymbolToDataType(name);
    if (VVMatrixTypeRowFor(type) == nullptr)
        return kVVErrInvalidValue;
    // The name goes in before applyShape, which copies it into mLayout, and is put back if the
    // shape is refused. Going from float32 to float64 doubles the bytes, so an external block may
    // be too small for it.
    const VVSymbol previousName = mTypeName;
    mTypeName = name;
    const VVErr err = applyShape(mRowCount, mColumnCount, mElementCount, type);
    if (err != kVVErrNone)
        mTypeName = previousName;
    return err;
}

VVErr VVMatrixBase::getType(VVValue& value) {
    value = mTypeName;
    return kVVErrNone;
}

namespace {
/// Stores count in field when it is positive; answers whether it did.
template <class Count> bool storePositive(Count& field, Count count) noexcept {
    if (count <= 0)
        return false;
    field = count;
    return true;
}
} // namespace

bool VVMatrixBase::setRowCountWithoutResize(int rows) noexcept {
    // Only the field changes; the block, the strides and mLayout stay as they are until resize or
    // another successful applyShape.
    return storePositive(mRowCount, rows);
}

bool VVMatrixBase::setColumnCountWithoutResize(int columns) noexcept {
    return storePositive(mColumnCount, columns);
}

bool VVMatrixBase::setElementCountWithoutResize(short elements) noexcept {
    return storePositive(mElementCount, elements);
}

bool VVMatrixBase::setTypeWithoutResize(VVDataType type) noexcept {
    const VVMatrixTypeRow* row = VVMatrixTypeRowFor(type);
    if (row == nullptr)
        return false;
    mType = type;
    mTypeSize = row->size;
    mTypeName = tableName(type);
    return true;
}

bool VVMatrixBase::allAttributesMatch(const VVMatrixBase& other) const noexcept {
    return mType == other.mType && mElementCount == other.mElementCount &&
           mRowCount == other.mRowCount && mColumnCount == other.mColumnCount;
}

VVErr VVMatrixBase::adaptTo(const VVMatrixBase& other) {
    if (other.mRowCount < 1 || other.mColumnCount < 1 || other.mElementCount < 1 ||
        VVMatrixTypeRowFor(other.mType) == nullptr)
        return kVVErrInvalidValue;
    const VVSymbol previousName = mTypeName;
    // Set before applyShape because mLayout takes its copy there; the name is the table's own, not
    // the symbol the other matrix was given.
    mTypeName = tableName(other.mType);
    const VVErr err =
        applyShape(other.mRowCount, other.mColumnCount, other.mElementCount, other.mType);
    if (err != kVVErrNone)
        mTypeName = previousName;
    return err;
}

VVErr VVMatrixBase::copy(const VVMatrixBase& source, VVMatrixBase& destination) {
    if (&source == &destination)
        return kVVErrNone;
    // Takes over shape and type first, which sizes an owned destination to fit. An external
    // destination too small for the source is refused here, before any byte is written.
    const VVErr err = destination.adaptTo(source);
    if (err != kVVErrNone)
        return err;
    if (source.mDataSize == 0)
        return kVVErrNone;
    if (destination.mDataSize < source.mDataSize || source.mData == nullptr)
        return kVVErrAllocFailed;
    std::memcpy(destination.mData, source.mData, static_cast<std::size_t>(source.mDataSize));
    return kVVErrNone;
}

//==============================================================================
VVErr VVMatrixBase::clear() {
    if (mData != nullptr && mDataSize > 0)
        std::memset(mData, 0, static_cast<std::size_t>(mDataSize));
    return kVVErrNone;
}

VVErr VVMatrixBase::fill(const VVValue& in, VVValue&) {
    const VVMatrixTypeRow* row = VVMatrixTypeRowFor(mLayout.type);
    if (row == nullptr)
        return kVVErrInvalidType;
    if (mData == nullptr || mDataSize == 0)
        return kVVErrNone;
    // Prepare the first component in place, then replicate it.
    auto* data = static_cast<std::byte*>(mData);
    const std::size_t stride = mComponentStride;
    // Elements without a given value stay 0: filling a 4-element matrix with 1 2 makes each
    // component 1 2 0 0, and values beyond the element count are ignored.
    std::memset(data, 0, stride);
    const std::size_t given = std::min<std::size_t>(in.size(), mLayout.elements);
    for (std::size_t i = 0; i < given; ++i)
        row->store(data + i * row->size, in[i]);
    // Doubling copies: each round copies everything filled so far, so a block
    // of n components takes log2(n) copies rather than n small ones.
    const std::size_t total = static_cast<std::size_t>(mDataSize) / stride * stride;
    for (std::size_t filled = stride; filled < total;) {
        // Taking no more than filled keeps source and target from overlapping, as memcpy requires,
        // and the other bound ends the last copy at total. With a stride of 4 and a total of 40,
        // the copies are 4, 8, 16 and 8 bytes.
        const std::size_t count = std::min(filled, total - filled);
        std::memcpy(data + filled, data, count);
        filled += count;
    }
    return kVVErrNone;
}

// Byte offset of the component named by the first two values, row then column, or -1 when it lies
// outside the layout or there is no block. Callers must check that in has those two values. With 3
// columns and a stride of 16, row 1 column 2 is at (1 * 3 + 2) * 16 = 80.
std::int64_t VVMatrixBase::componentOffset(const VVValue& in) const noexcept {
    const std::int32_t row = in[0].as<std::int32_t>();
    const std::int32_t column = in[1].as<std::int32_t>();
    if (row < 0 || row >= mLayout.rows || column < 0 || column >= mLayout.columns ||
        mData == nullptr)
        return -1;
    return (std::int64_t{row} * mLayout.columns + column) * mComponentStride;
}

VVErr VVMatrixBase::set(const VVValue& in, VVValue&) {
    // Row, column and then exactly one value per element, so 4 elements need 6 values; this also
    // assures componentOffset of its two.
    if (in.size() != static_cast<std::size_t>(mLayout.elements) + 2)
        return kVVErrWrongNumValues;
    const std::int64_t offset = componentOffset(in);
    if (offset < 0)
        return kVVErrOutOfBounds;
    const VVMatrixTypeRow* row = VVMatrixTypeRowFor(mLayout.type);
    if (row == nullptr)
        return kVVErrInvalidType;
    auto* component = static_cast<std::byte*>(mData) + offset;
    for (std::size_t i = 0; i < static_cast<std::size_t>(mLayout.elements); ++i)
        row->store(component + i * row->size, in[i + 2]);
    return kVVErrNone;
}

VVErr VVMatrixBase::get(const VVValue& in, VVValue& out) const {
    if (in.size() != 2)
        return kVVErrWrongNumValues;
    const std::int64_t offset = componentOffset(in);
    if (offset < 0)
        return kVVErrOutOfBounds;
    const VVMatrixTypeRow* row = VVMatrixTypeRowFor(mLayout.type);
    if (row == nullptr)
        return kVVErrInvalidType;
    const auto* component = static_cast<const std::byte*>(mData) + offset;
    out.resize(static_cast<std::size_t>(mLayout.elements));
    for (std::size_t i = 0; i < static_cast<std::size_t>(mLayout.elements); ++i)
        row->load(component + i * row->size, out[i]);
    return kVVErrNone;
}

VVErr VVMatrixBase::getMessage(const VVValue& in, VVValue& out) {
    return get(in, out);
}

//==============================================================================
VVErr VVMatrixBase::iterate(VVMatrixBase* result, const VVMatrixBase* a, const VVMatrixBase* b,
                            VVMatrixIteratorFunction fn) {
    if (result == nullptr || a == nullptr || b == nullptr || fn == nullptr)
        return kVVErrGeneric;
    // The result may be a itself, for work in place; otherwise it takes a's shape and type and
    // gives up its own.
    if (result != a && result->adaptTo(*a) != kVVErrNone)
        return kVVErrGeneric;
    const auto size = static_cast<std::size_t>(a->mDataSize);
    if (result->mData == nullptr || result->mDataSize == 0 || a->mData == nullptr ||
        b->mData == nullptr)
        return kVVErrGeneric;
    // Every block must hold all of a's data: b is read and result written at
    // a's offsets.
    if (static_cast<std::size_t>(b->mDataSize) < size ||
        static_cast<std::size_t>(result->mDataSize) < size)
        return kVVErrGeneric;
    auto* r = static_cast<std::byte*>(result->mData);
    auto* x = static_cast<std::byte*>(a->mData);
    auto* y = static_cast<std::byte*>(b->mData);
    // The step is one element value, not a component: a 2 by 2 int32 matrix with 2 elements holds
    // 32 bytes, so fn is called 8 times, 4 bytes apart.
    const std::size_t step = a->mLayout.typeSize;
    for (std::size_t offset = 0; offset + step <= size; offset += step)
        fn(r + offset, x + offset, y + offset);
    return kVVErrNone;
}

VVErr VVMatrixBase::iterateWhenAllAttributesMatch(VVMatrixBase* result, const VVMatrixBase* a,
                                                  const VVMatrixBase* b,
                                                  VVMatrixIteratorFunction fn) {
    // iterate compares only sizes, whereas fn reads both operands as one type, so type and shape
    // are compared here first.
    if (a == nullptr || b == nullptr || !a->allAttributesMatch(*b))
        return kVVErrGeneric;
    return iterate(result, a, b, fn);
}

namespace {

// Returns a new matrix that the caller takes over, or null when memory runs out. A non-null result
// does not prove that the operation ran: if the operands differ, or their type has no such
// operation, it keeps the shape it was constructed with.
VVMatrixBase* combine(const VVMatrixBase& a, const VVMatrixBase& b,
                      VVMatrixIteratorFunction VVMatrixTypeRow::*operation) {
    VVMatrixBase* result = nullptr;
    try {
        result = new VVMatrixBase(VVValue(kVVSymEmpty));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    const VVMatrixTypeRow* row = VVMatrixTypeRowFor(a.getDataType());
    if (row != nullptr && row->*operation != nullptr)
        (void)VVMatrixBase::iterateWhenAllAttributesMatch(result, &a, &b, row->*operation);
    return result;
}

} // namespace

VVMatrixBase* VVMatrixBase::operator+(const VVMatrixBase& other) const {
    return combine(*this, other, &VVMatrixTypeRow::add);
}

VVMatrixBase* VVMatrixBase::operator-(const VVMatrixBase& other) const {
    return combine(*this, other, &VVMatrixTypeRow::subtract);
}

//==============================================================================
void VVMatrixBase::referenceExternalData(void* data) noexcept {
    // The caller vouches for the present layout: the block holds dataSize bytes.
    (void)referenceExternalData(data, data != nullptr ? static_cast<std::size_t>(mDataSize) : 0);
}

VVErr VVMatrixBase::referenceExternalData(void* data, std::size_t capacity) noexcept {
    // Checked before the owned block is dropped, so a refusal leaves the matrix unchanged. A null
    // pointer is accepted and leaves the matrix without a block.
    if (data != nullptr && capacity < static_cast<std::size_t>(mDataSize))
        return kVVErrAllocFailed;
    mOwnedBlock.reset();
    mOwned = false;
    mData = data;
    // This bounds later shapes, as applyShape accepts one only if its bytes fit. After a null
    // pointer it refuses new shapes until a block is referenced.
    mCapacity = data != nullptr ? capacity : 0;
    return kVVErrNone;
}
