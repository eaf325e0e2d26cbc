// Processors that silence their output when no input is connected: an
// output they cannot clear (a signal without vectors) is answered as a
// failure, not as a silenced block.
#include <gtest/gtest.h>

#include "VVAudioObjectBase.h"
#include "VVAudioSignal.h"
#include "VVDSPTestSupport.h"
#include "VVValue.h"

namespace {

TEST(VVSilentOutputTest, AnOutputThatCannotBeClearedIsAFailure) {
    VVStartDSPForTests();
    for (const char* name : {"dcblock", "delay", "operator", "array"}) {
        SCOPED_TRACE(name);
        auto processor = VVMakeProcessor(VVSymbol(name), VVValue(std::uint16_t{1}));
        ASSERT_NE(processor.get(), nullptr);

        auto out = VVMakeSignal(1, 4);
        VVFillRamp(*out, 1.0);
        EXPECT_EQ(processor->process(*out), kVVErrNone) << "silenced";
        EXPECT_EQ(VVSamples(*out, 0), std::vector<double>(4, 0.0));

        ASSERT_EQ(out->chuck(), kVVErrNone); // no vectors left to write
        EXPECT_EQ(processor->process(*out), kVVErrGeneric);
    }
}

} // namespace
