/// VVMatrix: a handle that creates and holds one instance of the class
/// "matrix" (VVMatrixBase).
#pragma once

#include <cstdint>

#include "VVObject.h"

class VVMatrixBase;
class VVValue;

/// A VVObject on a "matrix". Copying shares the matrix (identity `==`). The
/// forwarding calls on an empty handle answer kVVErrGeneric, null or 0
/// rather than touching a null instance.
class VVMatrix : public VVObject {
public:
    /// Creates a matrix through the environment; throws VVException (after
    /// logging the error line) when the class "matrix" cannot be created.
    VVMatrix();
    /// The same, passing arguments to the class's instantiation function.
    explicit VVMatrix(const VVValue& arguments);
    ~VVMatrix() override;

    /// The matrix, null for an empty handle.
    VVMatrixBase* matrix() const noexcept;

    /// The matrix's clear(); kVVErrGeneric for an empty handle.
    VVErr clear();
    /// The matrix's referenceExternalData(data); kVVErrGeneric for an empty
    /// handle, else kVVErrNone.
    VVErr referenceExternalData(void* data);
    /// The data pointer (null for an empty handle). No lock is taken: the
    /// pointer is borrowed until releaseLockedPointer.
    void* getLockedPointer() const noexcept;
    /// Does nothing; pairs with getLockedPointer for callers that mark the
    /// borrow.
    void releaseLockedPointer() const noexcept {}
    /// The matrix's counts and stride; 0 for an empty handle.
    std::int32_t getRowCount() const noexcept;
    std::int32_t getColumnCount() const noexcept;
    std::uint32_t getComponentStride() const noexcept;
};
