/*
 * Runs the audio input and output objects on short vectors and compares the samples with results
 * worked out by hand. The input copies the host's sound, or silence, into a signal of its own; a
 * linked output crossfades that signal with the model's sound and then applies its gain. Since the
 * output reads what the input left behind, the tests set up the signals of both, link them by
 * message or by address, and process the input before the output. The later tests check how long
 * those signals keep their samples and how they follow a new vector size.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "../DSP/VVDSPTestStart.h"
#include "VVAudioSignal.h"
#include "VVDSP.h"
#include "VVInputAudio.h"
#include "VVModelTestSupport.h"
#include "VVOutputAudio.h"

namespace {

constexpr unsigned short kSize = 4;
using Vector = std::array<double, kSize>;

class VVAudioModelTest : public VVModelTest {
protected:
    static void SetUpTestSuite() {
        VVStartDSPForTests();
        VVStartModularForTests(ZELMIO_TEST_EXTENSIONS_DIR);
        VVProbe::registerClasses();
    }
    // The expected weights depend on the crossfade and gain units. If one is not registered, the
    // fatal check here ends the test before its body, with a clear message instead of wrong
    // samples.
    void SetUp() override {
        VVModelTest::SetUp();
        ASSERT_EQ(vvEnvironment->isClassRegistered(VVSymbol("crossfade")), kVVErrNone)
            << "no crossfade unit loaded from " ZELMIO_TEST_EXTENSIONS_DIR;
        ASSERT_EQ(vvEnvironment->isClassRegistered(kVVSym_gain), kVVErrNone);
    }
    // The cast is unchecked, so object must hold an audio input. The pointer is borrowed: it is
    // valid only while a handle keeps the object.
    static VVInputAudio* audioInput(const VVObject& object) {
        return static_cast<VVInputAudio*>(object.instance());
    }
    static VVOutputAudio* audioOutput(const VVObject& object) {
        return static_cast<VVOutputAudio*>(object.instance());
    }
    // A failed ASSERT returns from this helper only; the calling test is marked as failed but goes
    // on.
    static void set(const VVObject& object, const char* attribute, const VVValue& value) {
        ASSERT_EQ(object.instance()->setAttributeValue(VVSymbol(attribute), value), kVVErrNone)
            << attribute;
    }
    // The two sounds differ in every sample, so swapped dry and wet weights show up; the negative
    // sample shows that the sign is kept.
    Vector host{1.0, 2.0, 3.0, -4.0};
    Vector model{10.0, 20.0, 30.0, 40.0};
};

} // namespace

TEST_F(VVAudioModelTest, InputPassesSoundOrSilence) {
    struct Case {
        const char* name;
        bool mute, bypass;
        bool passes;
    };
    const Case cases[] = {{"passing", false, false, true},
                          {"muted", true, false, false},
                          {"bypassed", false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VVObject in{kVVSym_InputAudio};
        audioInput(in)->setupAudioSignals(kSize);
        set(in, "mute", VVValue(c.mute));
        set(in, "bypass", VVValue(c.bypass));
        Vector out;
        // 99 occurs in neither sound, so a muted input that left the buffer untouched instead of
        // writing zeros would be noticed.
        out.fill(99.0);
        audioInput(in)->process(host.data(), out.data(), kSize);
        EXPECT_EQ(out, c.passes ? host : Vector{});
    }
    VVObject in{kVVSym_InputAudio};
    VVValue tags;
    EXPECT_EQ(kVVErrNone, in.instance()->getAttributeValue(kVVSym_tags, tags));
    EXPECT_EQ(tags, VVValue(VVSymbol("audio")));
}

TEST_F(VVAudioModelTest, OutputMixesWithItsInputAndAppliesGain) {
    enum class Link { none, audio, control };
    struct Case {
        const char* name;
        Link link;
        bool inputMute, inputBypass, outputMute;
        double mix, gain;
        /// out[i] = dryWeight * host[i] + wetWeight * model[i]
        double dryWeight, wetWeight;
    };
    // Mix and gain are percentages, and the gain comes last. Mix 25 with gain 200 gives the host
    // 0.75 * 2 = 1.5 and the model 0.25 * 2 = 0.5. A bypassed input replaces the whole crossfade
    // with the host sound, still under the gain, while a muted one only makes the dry half silent.
    // Without an audio link the mix has no effect.
    const Case cases[] = {
        {"no link: gain only", Link::none, false, false, false, 50, 50, 0.0, 0.5},
        {"crossfade at mix 50", Link::audio, false, false, false, 50, 100, 0.5, 0.5},
        {"crossfade then gain", Link::audio, false, false, false, 25, 200, 1.5, 0.5},
        {"default mix is all wet", Link::audio, false, false, false, 100, 100, 0.0, 1.0},
        {"bypassed input passes the host sound", Link::audio, false, true, false, 50, 50, 0.5, 0.0},
        {"muted input gives the crossfade silence", Link::audio, true, false, false, 50, 100, 0.0,
         0.5},
        {"muted output", Link::audio, false, false, true, 50, 100, 0.0, 0.0},
        {"a control input counts as no link", Link::control, false, true, false, 50, 100, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VVObject in{c.link == Link::control ? kVVSym_Input : kVVSym_InputAudio};
        VVObject out{kVVSym_OutputAudio};
        audioOutput(out)->setupAudioSignals(kSize, 44100.0);
        set(out, "mix", VVValue(c.mix));
        set(out, "gain", VVValue(c.gain));
        set(out, "mute", VVValue(c.outputMute));
        set(in, "mute", VVValue(c.inputMute));
        set(in, "bypass", VVValue(c.inputBypass));
        if (c.link != Link::none) {
            VVValue ignored;
            ASSERT_EQ(out.send(VVSymbol("Link"), VVValue(in), ignored), kVVErrNone);
        }
        // Only an audio input may go through audioInput(); the control input of the last case is
        // another class, and the unchecked cast would be wrong for it.
        if (c.link == Link::audio) {
            audioInput(in)->setupAudioSignals(kSize);
            // The model reads what the input passed; no host outlet here.
            audioInput(in)->process(host.data(), nullptr, kSize);
        }
        Vector result;
        result.fill(99.0);
        audioOutput(out)->process(model.data(), result.data(), kSize);
        for (unsigned short i = 0; i < kSize; ++i) {
            SCOPED_TRACE(i);
            EXPECT_DOUBLE_EQ(result[i], c.dryWeight * host[i] + c.wetWeight * model[i]);
        }
    }
}

// No Link message is sent: the output finds its partner through inputAddress once both are
// registered in the directory.
TEST_F(VVAudioModelTest, LinkedAudioPartnersFindEachOtherByAddress) {
    VVObject in{kVVSym_InputAudio};
    VVObject out{kVVSym_OutputAudio};
    set(out, "inputAddress", VVValue(VVSymbol("/m/in")));
    registerAt("/m/in", in);
    registerAt("/m/out", out);
    EXPECT_EQ(audioOutput(out)->getLinkedInput(), audioInput(in));
    audioInput(in)->setupAudioSignals(kSize);
    audioOutput(out)->setupAudioSignals(kSize, 48000.0);
    set(in, "bypass", VVValue(true));
    audioInput(in)->process(host.data(), nullptr, kSize);
    Vector result{};
    audioOutput(out)->process(model.data(), result.data(), kSize);
    // The mix was left at its default, which is all wet, so the host sound can only arrive here
    // through the link and the input's bypass.
    EXPECT_EQ(result, host);

    // Removing the input's node unlinks: the model's sound passes again.
    EXPECT_EQ(kVVErrNone, directory().VVNodeRemove(VVAddress("/m/in")));
    in = VVObject();
    audioOutput(out)->process(model.data(), result.data(), kSize);
    EXPECT_EQ(result, model);
}

namespace {

/// The samples a signal holds for processing on channel 0.
std::vector<double> heldSamples(const VVAudioSignal* signal) {
    // A missing signal or channel gives an empty vector, which differs from silence, a vector of
    // zeros. The samples are copied, so a result stays as it was when the signal changes later.
    if (signal == nullptr || signal->getSampleVector(0) == nullptr)
        return {};
    const double* v = signal->getSampleVector(0);
    return std::vector<double>(v, v + signal->getFrameCount(0));
}

std::vector<double> asVector(const Vector& v) {
    return std::vector<double>(v.begin(), v.end());
}

} // namespace

// The linked output reads the input's signals after the input's process has
// returned, when the host may already have reused its buffers: both signals
// keep their own samples between calls.
TEST_F(VVAudioModelTest, InputSignalsHoldTheLastVectorAfterACall) {
    struct Case {
        const char* name;
        bool mute, bypass, hostOutlet;
        bool passes;
    };
    const Case cases[] = {{"passing", false, false, true, true},
                          {"passing, no host outlet", false, false, false, true},
                          {"muted", true, false, true, false},
                          {"bypassed", false, true, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VVObject in{kVVSym_InputAudio};
        VVInputAudio* input = audioInput(in);
        input->setupAudioSignals(kSize);
        EXPECT_EQ(heldSamples(input->getOutputSignal()), asVector(Vector{}))
            << "silence until the first vector";
        set(in, "mute", VVValue(c.mute));
        set(in, "bypass", VVValue(c.bypass));
        Vector buffer = host;
        Vector out{};
        input->process(buffer.data(), c.hostOutlet ? out.data() : nullptr, kSize);
        buffer.fill(-7.0); // the host reuses its buffer
        // The input signal takes the host's samples even when muted or bypassed; the switches
        // affect the output signal only.
        EXPECT_EQ(heldSamples(input->getInputSignal()), asVector(host));
        EXPECT_EQ(heldSamples(input->getOutputSignal()), asVector(c.passes ? host : Vector{}));

        // The next vector, with the switches flipped, replaces both.
        set(in, "mute", VVValue(false));
        set(in, "bypass", VVValue(!c.passes));
        // The passing cases now have both switches off and pass again. The other two have mute off
        // and bypass on, so the formerly muted input stays silent for another reason.
        input->process(model.data(), nullptr, kSize);
        EXPECT_EQ(heldSamples(input->getInputSignal()), asVector(model));
        EXPECT_EQ(heldSamples(input->getOutputSignal()), asVector(c.passes ? model : Vector{}));
    }
}

// The host may change its vector size between vectors; set up again, both
// take every sample of the new size.
TEST_F(VVAudioModelTest, InputAndOutputFollowANewVectorSize) {
    VVObject in{kVVSym_InputAudio};
    VVObject out{kVVSym_OutputAudio};
    VVInputAudio* input = audioInput(in);
    VVOutputAudio* output = audioOutput(out);
    VVValue ignored;
    ASSERT_EQ(out.send(VVSymbol("Link"), VVValue(in), ignored), kVVErrNone);
    set(out, "mix", VVValue(50.0));
    // A first round at the old size gives the signals samples that the second set-up has to
    // replace.
    input->setupAudioSignals(kSize);
    output->setupAudioSignals(kSize, 44100.0);
    Vector result{};
    input->process(host.data(), nullptr, kSize);
    output->process(model.data(), result.data(), kSize);

    constexpr unsigned short kLonger = 2 * kSize;
    std::array<double, kLonger> dry{1, 2, 3, 4, 5, 6, 7, 8};
    std::array<double, kLonger> wet{10, 20, 30, 40, 50, 60, 70, 80};
    input->setupAudioSignals(kLonger);
    output->setupAudioSignals(kLonger, 44100.0);
    // Setting up again also clears: eight zeros, with none of the four earlier host samples left.
    EXPECT_EQ(heldSamples(input->getOutputSignal()), std::vector<double>(kLonger, 0.0));
    std::array<double, kLonger> passed{};
    std::array<double, kLonger> mixed{};
    input->process(dry.data(), passed.data(), kLonger);
    output->process(wet.data(), mixed.data(), kLonger);
    EXPECT_EQ(passed, dry);
    EXPECT_EQ(heldSamples(input->getOutputSignal()), std::vector<double>(dry.begin(), dry.end()));
    for (unsigned short i = 0; i < kLonger; ++i) {
        SCOPED_TRACE(i);
        // Mix 50 weighs both sounds by half, so the first sample is 0.5 + 5 = 5.5. The samples
        // past the old size of four must be mixed too.
        EXPECT_DOUBLE_EQ(mixed[i], 0.5 * dry[i] + 0.5 * wet[i]);
    }
}

// A handle may keep the input's output signal after the input is gone; it
// then keeps what the signal held.
TEST_F(VVAudioModelTest, OutputSignalHeldPastTheInputKeepsItsSamples) {
    for (const bool mute : {false, true}) {
        SCOPED_TRACE(mute ? "muted" : "passing");
        VVObject kept;
        {
            VVObject in{kVVSym_InputAudio};
            audioInput(in)->setupAudioSignals(kSize);
            set(in, "mute", VVValue(mute));
            audioInput(in)->process(host.data(), nullptr, kSize);
            // The handle is taken while the input still exists, and keeps the signal alive when
            // the block ends and the input's own handle goes.
            kept = VVObject(audioInput(in)->getOutputSignal());
        }
        auto* signal = dynamic_cast<VVAudioSignal*>(kept.instance());
        ASSERT_NE(signal, nullptr);
        EXPECT_EQ(heldSamples(signal), asVector(mute ? Vector{} : host));
    }
}
