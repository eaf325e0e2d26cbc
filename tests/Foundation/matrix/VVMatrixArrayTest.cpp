// Tests of the class "matrixarray": registration with its tags, an empty
// object without attributes or messages, and matrices that outlive it.

#include <gtest/gtest.h>

#include <algorithm>

#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVMatrixArray.h"
#include "VVMatrixBase.h"
#include "VVMatrixTestSupport.h"
#include "VVObject.h"
#include "VVValue.h"

namespace {

// The foundation is started once, before the first test of the suite, because the tests create
// objects by class name and query vvEnvironment.
class VVMatrixArrayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VVMatrixTestStartFoundation(); }

    static bool contains(const VVValue& names, const VVSymbol& name) {
        return std::any_of(names.begin(), names.end(),
                           [&](const VVElement& e) { return e.symbol() == name; });
    }
};

// A class is found when it carries every tag asked for, in whichever order: matrix plus array
// finds matrixarray but not matrix, while matrix alone finds both.
TEST_F(VVMatrixArrayTest, RegisteredUnderMatrixAndArray) {
    struct Case {
        const char* label;
        VVValue tags;
        bool array, matrix;
    };
    const Case kCases[] = {
        {"matrix, array", VVValue(VVSymbol("matrix"), VVSymbol("array")), true, false},
        {"array, matrix", VVValue(VVSymbol("array"), VVSymbol("matrix")), true, false},
        {"matrix", VVValue(VVSymbol("matrix")), true, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        VVValue names;
        ASSERT_EQ(vvEnvironment->getClassNamesWithTags(names, c.tags), kVVErrNone);
        EXPECT_EQ(contains(names, kVVSym_matrixarray), c.array);
        EXPECT_EQ(contains(names, kVVSym_matrix), c.matrix);
    }
    EXPECT_EQ(VVMatrixArray::registerClass(), kVVErrNone); // a second time is harmless
}

TEST_F(VVMatrixArrayTest, NewArrayIsEmptyWithoutAttributesOrMessages) {
    VVObject handle(kVVSym_matrixarray, VVValue(std::int32_t{2}));
    auto* array = dynamic_cast<VVMatrixArray*>(handle.instance());
    ASSERT_NE(array, nullptr);
    EXPECT_TRUE(array->matrices().empty());
    // Starting from a stale symbol shows that the query empties the value itself; an untouched
    // value would still hold one element.
    VVValue names(VVSymbol("stale"));
    ASSERT_EQ(handle.attributes(names), kVVErrNone);
    EXPECT_TRUE(names.empty());
    names = VVSymbol("stale");
    ASSERT_EQ(handle.messages(names), kVVErrNone);
    EXPECT_TRUE(names.empty());
}

TEST_F(VVMatrixArrayTest, ReleasingTheArrayLeavesItsMatricesAlive) {
    VVObject matrix(kVVSym_matrix);
    VVMatrixBase direct{VVValue()};
    {
        VVObject handle(kVVSym_matrixarray);
        auto* array = static_cast<VVMatrixArray*>(handle.instance());
        // The list mixes a matrix held by a handle, one on the stack and a null. Leaving the block
        // releases the array, which must neither delete the stack matrix nor trip over the null,
        // and must not change the reference count of the handle's matrix, hence the 1 expected
        // below.
        array->matrices() = {static_cast<VVMatrixBase*>(matrix.instance()), &direct, nullptr};
    }
    EXPECT_TRUE(matrix.valid());
    EXPECT_EQ(matrix.instance()->getReferenceCount(), 1u);
    EXPECT_EQ(direct.clear(), kVVErrNone);
    EXPECT_EQ(static_cast<VVMatrixBase*>(matrix.instance())->clear(), kVVErrNone);
}

} // namespace
