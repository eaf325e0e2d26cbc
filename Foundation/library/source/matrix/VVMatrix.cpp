/*
 * Forwards matrix operations to the object held in mInstance. Each call first goes through
 * matrix(), which checks by dynamic cast that the instance really is a VVMatrixBase. Without one,
 * methods that return an error answer kVVErrGeneric, the counts and the stride are 0 and pointers
 * are null, so a count of 0 can mean that no matrix is there.
 */
#include "VVMatrix.h"

#include "VVGlobalsCache.h"
#include "VVMatrixBase.h"
#include "VVValue.h"

VVMatrix::VVMatrix() : VVObject(kVVSym_matrix) {}

VVMatrix::VVMatrix(const VVValue& arguments) : VVObject(kVVSym_matrix, arguments) {}

VVMatrix::~VVMatrix() = default;

VVMatrixBase* VVMatrix::matrix() const noexcept {
    // A class registered under "matrix" by someone else is not a VVMatrixBase.
    return dynamic_cast<VVMatrixBase*>(mInstance);
}

VVErr VVMatrix::clear() {
    VVMatrixBase* m = matrix();
    return m != nullptr ? m->clear() : kVVErrGeneric;
}

VVErr VVMatrix::referenceExternalData(void* data) {
    VVMatrixBase* m = matrix();
    if (m == nullptr)
        return kVVErrGeneric;
    m->referenceExternalData(data);
    return kVVErrNone;
}

void* VVMatrix::getLockedPointer() const noexcept {
    VVMatrixBase* m = matrix();
    return m != nullptr ? m->getData() : nullptr;
}

std::int32_t VVMatrix::getRowCount() const noexcept {
    VVMatrixBase* m = matrix();
    return m != nullptr ? m->getRowCount() : 0;
}

std::int32_t VVMatrix::getColumnCount() const noexcept {
    VVMatrixBase* m = matrix();
    return m != nullptr ? m->getColumnCount() : 0;
}

std::uint32_t VVMatrix::getComponentStride() const noexcept {
    VVMatrixBase* m = matrix();
    return m != nullptr ? m->getComponentStride() : 0;
}
