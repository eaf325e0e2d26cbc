/// Test helper for the matrix suites: starts the foundation once per test
/// process and makes sure the classes "matrix" and "matrixarray" are
/// registered (registering again is harmless: the first registration stays).
#pragma once

#include <cstring>

#include "VVEnvironment.h"
#include "VVFoundation.h"
#include "VVFoundationTestStart.h"
#include "VVMatrixArray.h"
#include "VVMatrixBase.h"
#include "VVValue.h"

inline void VVMatrixTestStartFoundation() {
    VVStartFoundationForTests();
    EXPECT_EQ(kVVErrNone, VVMatrixBase::registerClass());
    EXPECT_EQ(kVVErrNone, VVMatrixArray::registerClass());
}

/// One value of a matrix read straight from its block (no conversion).
template <class T> T VVMatrixTestReadAt(const VVMatrixBase& matrix, std::size_t offset) {
    T number;
    std::memcpy(&number, static_cast<const std::byte*>(matrix.getData()) + offset, sizeof(T));
    return number;
}

/// One value of a matrix written straight into its block.
template <class T> void VVMatrixTestWriteAt(VVMatrixBase& matrix, std::size_t offset, T number) {
    std::memcpy(static_cast<std::byte*>(matrix.getData()) + offset, &number, sizeof(T));
}
