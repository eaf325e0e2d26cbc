/*
 * Registers a class for matrix arrays and supplies the factory that makes its instances, each
 * allocated with new and handed over to whoever called the factory.
 */
#include "VVMatrixArray.h"

#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVSymbol.h"
#include "VVValue.h"

VVMatrixArray::VVMatrixArray(const VVValue& arguments) : VVObjectBase(arguments) {}

VVMatrixArray::~VVMatrixArray() = default;

VVErr VVMatrixArray::registerClass() {
    return VVClassRegister(kVVSym_matrixarray, "matrix, array", &VVMatrixArray::instantiate);
}

VVObjectBase* VVMatrixArray::instantiate(VVSymbol, VVValue arguments) {
    return new VVMatrixArray(arguments);
}
