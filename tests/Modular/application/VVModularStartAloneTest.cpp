// The modular start-up as a host calls it: first and alone, with the
// foundation not yet started. A process of its own, so nothing else has
// initialised anything before the first test.
#include "VVModular.h"

#include <gtest/gtest.h>

#include "VVEnvironment.h"
#include "VVFoundation.h"
#include "VVObject.h"
#include "VVValue.h"

TEST(VVModularStartAloneTest, StartsTheFoundationThenRegistersItsOwnClasses) {
    ASSERT_FALSE(VVFoundationIsInitialized());
    ASSERT_FALSE(VVModularIsInitialized());

    VVModularInit(nullptr, false);

    EXPECT_TRUE(VVFoundationIsInitialized());
    EXPECT_TRUE(VVModularIsInitialized());
    ASSERT_NE(vvEnvironment, nullptr);
    // A foundation class and the modular classes are all there.
    EXPECT_EQ(vvEnvironment->isClassRegistered(VVSymbol("callback")), kVVErrNone);
    for (const char* name : {"Application", "ApplicationManager", "NodeInfo"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(vvEnvironment->isClassRegistered(VVSymbol(name)), kVVErrNone);
    }
    ASSERT_NE(VVModularSelections, nullptr);
    EXPECT_NE(VVModularSelectionLookup(VVSymbol("first")), nullptr);
}
