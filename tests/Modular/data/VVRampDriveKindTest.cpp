// The ramp's drive takes only clock classes: here "system", a name the clock
// names allow, is registered as a class of another kind (no plug-in is
// loaded in this process), and must never be made.
#include "VVRamp.h"

#include <gtest/gtest.h>

#include "../DSP/VVDSPTestStart.h"
#include "VVDSP.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVModular.h"
#include "VVModularTestStart.h"
#include "VVObject.h"
#include "VVValue.h"

namespace {

/// A class of no clock kind; counts its instances.
class VVCountedObject : public VVObjectBase {
public:
    explicit VVCountedObject(const VVValue& arguments) : VVObjectBase(arguments) { ++sMade; }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new VVCountedObject(arguments);
    }
    static inline int sMade = 0;
};

class VVRampDriveKindTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        VVStartModularForTests("/nonexistent/zelmio-ramp-drive-kind");
        VVStartDSPForTests("/nonexistent/zelmio-ramp-drive-kind");
        EXPECT_EQ(kVVErrNone, VVClassRegister(VVSymbol("system"), "audio, processor",
                                              &VVCountedObject::instantiate));
    }
};

} // namespace

TEST_F(VVRampDriveKindTest, ADriveNamingAClassOfAnotherKindMakesNothing) {
    VVCountedObject::sMade = 0;
    VVObject object(kVVSym_Ramp);
    auto& ramp = dynamic_cast<VVRamp&>(*object.instance());
    EXPECT_EQ(ramp.setAttributeValue(VVSymbol("drive"), VVValue(VVSymbol("system"))),
              kVVErrGeneric);
    EXPECT_EQ(ramp.getDrive(), VVSymbol("system"));
    EXPECT_EQ(ramp.getClockUnit(), nullptr);

    // Nor through a data object's drive, which sets the ramp's.
    VVObject data(kVVSym_Data, VVValue(kVVSym_parameter));
    ASSERT_EQ(data.instance()->setAttributeValue(VVSymbol("type"), VVValue(kVVSym_decimal)),
              kVVErrNone);
    EXPECT_EQ(kVVErrGeneric,
              data.instance()->setAttributeValue(kVVSym_rampDrive, VVValue(VVSymbol("system"))))
        << "as the ramp's own drive above";
    EXPECT_EQ(VVCountedObject::sMade, 0);
}
