/// VVMatrixObject: a handle on any data object (VVDataObjectBase) that runs
/// its single-matrix calculation on the matrices of two VVMatrix handles.
#pragma once

#include "VVObject.h"

class VVDataObjectBase;
class VVMatrix;
class VVSymbol;
class VVValue;

/// A VVObject on a data object. Copying shares the instance (identity `==`).
class VVMatrixObject : public VVObject {
public:
    /// Creates an instance of the data object class named className through
    /// the environment; throws VVException when it cannot be created.
    explicit VVMatrixObject(VVSymbol className);
    VVMatrixObject(VVSymbol className, const VVValue& arguments);
    /// Takes a new reference on instance (null gives an empty handle).
    explicit VVMatrixObject(VVObjectBase* instance) noexcept;
    ~VVMatrixObject() override;

    /// The data object, null for an empty handle or one whose instance is no
    /// data object.
    VVDataObjectBase* dataObject() const noexcept;

    /// The data object's calculate(input matrix, output matrix) and its code;
    /// kVVErrGeneric when this handle or either matrix handle is empty or
    /// the instance is no data object.
    VVErr calculate(const VVMatrix& input, const VVMatrix& output);
};
