// The VVAudioObject handle: it creates by name like VVObject, shares its
// instance when copied, releases it when destroyed, and names the audio
// object it holds (null for an instance of another kind).
#include <gtest/gtest.h>

#include "../Foundation/VVLogCapture.h"
#include "VVAudioObject.h"
#include "VVAudioObjectBase.h"
#include "VVDSPTestSupport.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVObject.h"
#include "VVValue.h"

namespace {

TEST(VVAudioObjectTest, HoldsAudioObjectsAndOthersByName) {
    VVStartDSPForTests();

    VVObjectBase* held = nullptr;
    {
        const VVAudioObject delay(VVSymbol("delay"), VVValue(std::uint16_t{2}));
        ASSERT_NE(delay.audioObject(), nullptr);
        EXPECT_TRUE(delay.valid());
        EXPECT_EQ(delay.audioObject()->getMaxNumChannels(), 2);
        held = delay.instance();
        const VVAudioObject copy(delay);
        EXPECT_EQ(copy, delay);
        EXPECT_EQ(held->getReferenceCount(), 2u);
    }

    // Another kind of instance is held too, but is no audio object.
    const VVAudioObject matrix(kVVSym_samplematrix, VVValue(static_cast<void*>(nullptr)));
    EXPECT_NE(matrix.instance(), nullptr);
    EXPECT_EQ(matrix.audioObject(), nullptr);
    EXPECT_EQ(VVAudioObject().audioObject(), nullptr);

    VVLogCapture quiet;
    EXPECT_THROW(VVAudioObject(VVSymbol("no.such.class")), VVException);
}

} // namespace
