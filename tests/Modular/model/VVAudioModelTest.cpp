#include <gtest/gtest.h>

#include <array>

#include "../DSP/VVDSPTestStart.h"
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
    void SetUp() override {
        VVModelTest::SetUp();
        ASSERT_EQ(vvEnvironment->isClassRegistered(VVSymbol("crossfade")), kVVErrNone)
            << "no crossfade unit loaded from " ZELMIO_TEST_EXTENSIONS_DIR;
        ASSERT_EQ(vvEnvironment->isClassRegistered(kVVSym_gain), kVVErrNone);
    }
    static VVInputAudio* audioInput(const VVObject& object) {
        return static_cast<VVInputAudio*>(object.instance());
    }
    static VVOutputAudio* audioOutput(const VVObject& object) {
        return static_cast<VVOutputAudio*>(object.instance());
    }
    static void set(const VVObject& object, const char* attribute, const VVValue& value) {
        ASSERT_EQ(object.instance()->setAttributeValue(VVSymbol(attribute), value), kVVErrNone)
            << attribute;
    }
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
    EXPECT_EQ(result, host);

    // Removing the input's node unlinks: the model's sound passes again.
    EXPECT_EQ(kVVErrNone, directory().VVNodeRemove(VVAddress("/m/in")));
    in = VVObject();
    audioOutput(out)->process(model.data(), result.data(), kSize);
    EXPECT_EQ(result, model);
}
