// Audio inputs and outputs started without the unit plug-ins (and, first,
// without the audio library): nothing is processed through a missing unit
// or a missing signal.
#include <gtest/gtest.h>

#include <array>

#include "../DSP/VVDSPTestStart.h"
#include "VVDSP.h"
#include "VVInputAudio.h"
#include "VVModelTestSupport.h"
#include "VVOutputAudio.h"

namespace {

// Both the std::array length and the count handed to process, so each buffer holds exactly the
// samples that are processed.
constexpr unsigned short kSize = 4;
using Vector = std::array<double, kSize>;

// The two cases depend on their order: the audio library, once started by the second, would make
// the first one's opening assertion fail. They run in the order they are written unless the test
// run is shuffled.
class VVAudioWithoutUnitsTest : public VVModelTest {
protected:
    // The foundation starts from a folder without plug-ins (and no other),
    // so "gain" and "crossfade" are never registered.
    static void SetUpTestSuite() {
        VVStartModularForTests(ZELMIO_TEST_DATA_DIR);
        VVProbe::registerClasses();
    }
};

} // namespace

TEST_F(VVAudioWithoutUnitsTest, WithoutTheAudioLibraryNothingIsTouched) {
    ASSERT_NE(vvEnvironment->isClassRegistered(kVVSym_audiosignal), kVVErrNone)
        << "this case runs before the audio library starts";
    VVObject in{kVVSym_InputAudio};
    VVObject out{kVVSym_OutputAudio};
    static_cast<VVInputAudio*>(in.instance())->setupAudioSignals(kSize);
    static_cast<VVOutputAudio*>(out.instance())->setupAudioSignals(kSize, 44100.0);
    // The host samples 1 to 4 differ from the sevens in result, so a copy of the input, a cleared
    // buffer or a scaled one would each show in the comparison.
    Vector host{1, 2, 3, 4};
    Vector result{7, 7, 7, 7};
    static_cast<VVInputAudio*>(in.instance())->process(host.data(), result.data(), kSize);
    static_cast<VVOutputAudio*>(out.instance())->process(host.data(), result.data(), kSize);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas
    // into several macro arguments.
    EXPECT_EQ(result, (Vector{7, 7, 7, 7}));
}

TEST_F(VVAudioWithoutUnitsTest, WithoutUnitsTheSoundPassesUnmixedAndUnscaled) {
    VVStartDSPForTests(ZELMIO_TEST_DATA_DIR);
    ASSERT_EQ(vvEnvironment->isClassRegistered(kVVSym_audiosignal), kVVErrNone);
    ASSERT_NE(vvEnvironment->isClassRegistered(kVVSym_gain), kVVErrNone);
    ASSERT_NE(vvEnvironment->isClassRegistered(VVSymbol("crossfade")), kVVErrNone);
    VVObject in{kVVSym_InputAudio};
    VVObject out{kVVSym_OutputAudio};
    auto* input = static_cast<VVInputAudio*>(in.instance());
    auto* output = static_cast<VVOutputAudio*>(out.instance());
    input->setupAudioSignals(kSize);
    output->setupAudioSignals(kSize, 44100.0);
    // Both settings are answered with an error and must leave the sound alone: applied, they would
    // turn the first sample into (0.5 * 1 + 0.5 * 10) * 0.5 = 2.75 instead of 10.
    EXPECT_EQ(out.instance()->setAttributeValue(kVVSym_mix, VVValue(50.0)), kVVErrGeneric);
    EXPECT_EQ(out.instance()->setAttributeValue(kVVSym_gain, VVValue(50.0)), kVVErrGeneric);
    VVValue ignored;
    ASSERT_EQ(out.send(VVSymbol("Link"), VVValue(in), ignored), kVVErrNone);
    Vector host{1, 2, 3, 4};
    Vector model{10, 20, 30, 40};
    Vector result{};
    input->process(host.data(), nullptr, kSize);
    output->process(model.data(), result.data(), kSize);
    EXPECT_EQ(result, model);
    EXPECT_EQ(kVVErrGeneric, out.instance()->setAttributeValue(kVVSym_mute, VVValue(true)))
        << "no gain unit: stored, answered kVVErrGeneric";
    // result still holds the model's vector from the pass before, so zeros here mean that the
    // muted output wrote them.
    output->process(model.data(), result.data(), kSize);
    EXPECT_EQ(result, Vector{}) << "mute needs no unit";
}
