/// The class "matrixarray" (tags "matrix, array"): an ordered list of matrices
/// that data objects calculate on (VVDataObjectBase::calculate). It points to
/// matrices owned by others and never frees them.
#pragma once

#include <vector>

#include "VVObjectBase.h"

class VVMatrixBase;
class VVSymbol;
class VVValue;

/// An ordered vector of matrix pointers, empty after construction. Registers
/// no attribute or message; data objects and the audio arrays fill and read
/// the vector directly. Not locked: used by one thread at a time.
class VVMatrixArray : public VVObjectBase {
public:
    /// The arguments are passed to the object base and otherwise ignored.
    explicit VVMatrixArray(const VVValue& arguments);
    /// Frees the vector, never the matrices.
    ~VVMatrixArray() override;

    /// The matrices, in order; entries may be null.
    std::vector<VVMatrixBase*>& matrices() noexcept { return mMatrices; }
    const std::vector<VVMatrixBase*>& matrices() const noexcept { return mMatrices; }

    /// Registers the class "matrixarray" with the tags "matrix, array" (the
    /// foundation start-up calls it); kVVErrNone also when already registered.
    static VVErr registerClass();
    /// The class's instantiation function: a new VVMatrixArray with the
    /// arguments.
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

private:
    std::vector<VVMatrixBase*> mMatrices;
};
