// A data object in a process without the unit converter class: a unit
// family cannot be set, nothing throws, and values are taken as they come.
#include "VVData.h"

#include <gtest/gtest.h>

#include "VVDataTestSupport.h"
#include "VVEnvironment.h"

namespace {

const char* const kPlugins = ZELMIO_TEST_PLUGINS_DIR "/data-nodataspace";

class VVDataNoDataspaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VVStartModularForTests(kPlugins); }
    void SetUp() override {
        ASSERT_NE(vvEnvironment->isClassRegistered(kVVSym_dataspace), kVVErrNone);
        ASSERT_EQ(vvEnvironment->isClassRegistered(VVSymbol("system")), kVVErrNone);
    }
};

TEST_F(VVDataNoDataspaceTest, FamilyIsRefusedAndValuesAreTakenAsTheyCome) {
    VVDataProbe probe("message", "decimal");
    probe.observe("dataspace");
    probe.take();
    EXPECT_EQ(probe.set("dataspace", VVValue(VVSymbol("distance"))), kVVErrGeneric);
    EXPECT_EQ(probe.get("dataspace"), "snone");
    EXPECT_EQ(probe.set("dataspaceUnit", VVValue(VVSymbol("m"))), kVVErrGeneric);
    EXPECT_TRUE(probe.take().empty());
    ASSERT_EQ(probe.command(VVValue(100, VVSymbol("cm"))), kVVErrNone);
    EXPECT_EQ(probe.get("value"), "f100");
    // Asking again creates nothing and still answers.
    EXPECT_EQ(probe.set("dataspace", VVValue(VVSymbol("distance"))), kVVErrGeneric);
}

} // namespace
