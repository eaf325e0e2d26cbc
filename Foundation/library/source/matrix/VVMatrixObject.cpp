/*
 * Wraps an object that calculates one matrix from another. calculate resolves the instance and
 * both matrices by dynamic cast and hands over to the instance's own calculate; if one of the
 * three is missing, it answers kVVErrGeneric and nothing is run.
 */
#include "VVMatrixObject.h"

#include "VVDataObjectBase.h"
#include "VVMatrix.h"
#include "VVMatrixBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

VVMatrixObject::VVMatrixObject(VVSymbol className) : VVObject(className) {}

VVMatrixObject::VVMatrixObject(VVSymbol className, const VVValue& arguments)
    : VVObject(className, arguments) {}

VVMatrixObject::VVMatrixObject(VVObjectBase* instance) noexcept : VVObject(instance) {}

VVMatrixObject::~VVMatrixObject() = default;

VVDataObjectBase* VVMatrixObject::dataObject() const noexcept {
    return dynamic_cast<VVDataObjectBase*>(mInstance);
}

VVErr VVMatrixObject::calculate(const VVMatrix& input, const VVMatrix& output) {
    VVDataObjectBase* object = dataObject();
    VVMatrixBase* in = input.matrix();
    VVMatrixBase* out = output.matrix();
    if (object == nullptr || in == nullptr || out == nullptr)
        return kVVErrGeneric;
    return object->calculate(*in, *out);
}
