// Processor arrays when the "gain" plug-in is not there: creating and
// processing still work, each channel passing unchanged, and "set" answers
// an error rather than touching an empty slot.
#include <gtest/gtest.h>

#include <vector>

#include "VVAudioObjectBaseArray.h"
#include "VVDSPTestSupport.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVValue.h"

namespace {

TEST(VVAudioObjectBaseArrayWithoutGainTest, ArrayWorksWithEmptySlots) {
    // A folder that does not exist: only it is searched, so no plug-in loads
    // (not even the shipped ones beside the foundation library).
    VVStartDSPForTests("/nonexistent/zelmio-plugins");
    ASSERT_EQ(vvEnvironment->isClassRegistered(kVVSym_gain), kVVErrValueNotFound);

    auto object = VVMakeProcessor(kVVSym_array, VVValue(std::uint16_t{2}));
    auto* array = dynamic_cast<VVAudioObjectBaseArray*>(object.get());
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->getSize(), 2);
    EXPECT_EQ(array->getProcessor(0), nullptr);
    EXPECT_EQ(array->getProcessor(1), nullptr);
    EXPECT_EQ(array->getClassName(), VVSymbol()) << "setting gain failed; the name stays empty";

    auto in = VVMakeSignal(2, 4);
    auto out = VVMakeSignal(2, 4);
    VVFillRamp(*in, 1.0);
    ASSERT_EQ(array->process(*in, *out), kVVErrNone);
    EXPECT_EQ(VVSamples(*out, 1), VVSamples(*in, 1));

    VVValue ignored;
    const VVSymbol set("set");
    EXPECT_EQ(array->sendMessage(set, VVValue(std::int32_t{0}, kVVSym_gain, 2.0), ignored),
              kVVErrValueNotFound);
    EXPECT_EQ(array->sendMessage(set, VVValue(kVVSym_gain, 2.0), ignored), kVVErrValueNotFound);
    EXPECT_EQ(array->setAttributeValue(VVSymbol("class"), VVValue(kVVSym_gain)),
              kVVErrValueNotFound);
    EXPECT_EQ(array->setAttributeValue(kVVSym_maxNumChannels, VVValue(std::uint16_t{5})),
              kVVErrNone);
    EXPECT_EQ(array->getSize(), 5);
}

} // namespace
