// A start-up that fails is reported, leaves the binding not started, and the
// next call runs every step again.
#include "ZelmioInit.h"

#include <gtest/gtest.h>

#include <string>

#include "VVEnvironment.h"
#include "VVFoundation.h"
#include "VVHash.h"
#include "VVLogCapture.h"
#include "VVModular.h"
#include "ZelmioModulePath.h"
#include "ZelmioPdTestSupport.h"

namespace {

std::size_t countIn(const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(ZelmioStartUpRetryTest, AFailedStartUpIsRetriedInFull) {
    // Start the modular layer as the binding would, then take the manager's
    // class away so that the start-up cannot make its manager.
    VVModularInit(zelmioModuleFolder(reinterpret_cast<const void*>(&VVFoundationInit)).c_str(),
                  false);
    const VVSymbol managerClass("ApplicationManager");
    VVHash& classes = vvEnvironment->getClassTable();
    VVValue record;
    ASSERT_EQ(classes.lookup(managerClass, record), kVVErrNone);
    ASSERT_EQ(classes.remove(managerClass), kVVErrNone);

    VVLogCapture log;
    {
        ZelmioConsoleCapture console;
        zelmio_init();
        EXPECT_FALSE(zelmio_is_started());
        EXPECT_EQ(console.count("zelmio_init: object instantiation failed"), 1u);
        EXPECT_EQ(console.count("Zelmio for Pd version"), 0u);
    }
    EXPECT_EQ(countIn(log.text(), "support folder : "), 1u);
    EXPECT_FALSE(ZelmioApplication.valid());

    ASSERT_EQ(classes.append(managerClass, record), kVVErrNone);
    {
        ZelmioConsoleCapture console;
        zelmio_init();
        EXPECT_TRUE(zelmio_is_started());
        EXPECT_EQ(console.count("Zelmio for Pd version"), 1u);
    }
    EXPECT_EQ(countIn(log.text(), "support folder : "), 2u);
    EXPECT_TRUE(ZelmioApplicationManager.valid());
    EXPECT_TRUE(ZelmioApplication.valid());
}
