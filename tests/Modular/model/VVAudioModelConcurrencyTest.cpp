// The audio routine processes a linked audio input and output while the
// message thread changes mute, bypass, mix, gain and the link: every flag
// the routine reads is atomic, so ThreadSanitizer sees no race, and each
// vector is one of the results the settings allow.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <thread>

#include "../DSP/VVDSPTestStart.h"
#include "VVDSP.h"
#include "VVInputAudio.h"
#include "VVModelTestSupport.h"
#include "VVOutputAudio.h"

namespace {

constexpr unsigned short kSize = 64;

class VVAudioModelConcurrencyTest : public VVModelTest {
protected:
    static void SetUpTestSuite() {
        VVStartDSPForTests();
        VVStartModularForTests(ZELMIO_TEST_EXTENSIONS_DIR);
        VVProbe::registerClasses();
    }
};

} // namespace

TEST_F(VVAudioModelConcurrencyTest, SettingsChangeWhileProcessing) {
    VVObject in{kVVSym_InputAudio};
    VVObject out{kVVSym_OutputAudio};
    auto* input = static_cast<VVInputAudio*>(in.instance());
    auto* output = static_cast<VVOutputAudio*>(out.instance());
    input->setupAudioSignals(kSize);
    output->setupAudioSignals(kSize, 44100.0);
    VVValue ignored;
    ASSERT_EQ(out.send(VVSymbol("Link"), VVValue(in), ignored), kVVErrNone);

    std::atomic<bool> done{false};
    std::atomic<int> unexpected{0};
    std::thread audio([&] {
        std::array<double, kSize> host;
        std::array<double, kSize> model;
        std::array<double, kSize> result;
        host.fill(1.0);
        model.fill(2.0);
        for (int vector = 0; vector < 4000 || !done.load(); ++vector) {
            input->process(host.data(), nullptr, kSize);
            output->process(model.data(), result.data(), kSize);
            // Mix and gain stay within [0, 100] percent: the result lies
            // between silence and the larger of the two sounds.
            for (double sample : result)
                if (!(sample >= 0.0 && sample <= 2.0))
                    unexpected.fetch_add(1);
            if (vector > 100000)
                break;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        const bool odd = (i % 2) != 0;
        EXPECT_EQ(kVVErrNone, in.instance()->setAttributeValue(kVVSym_mute, VVValue(i % 3 == 0)));
        EXPECT_EQ(kVVErrNone, in.instance()->setAttributeValue(kVVSym_bypass, VVValue(i % 5 == 0)));
        EXPECT_EQ(kVVErrNone, out.instance()->setAttributeValue(kVVSym_mute, VVValue(i % 7 == 0)));
        EXPECT_EQ(kVVErrNone, out.instance()->setAttributeValue(
                                  kVVSym_mix, VVValue(static_cast<double>(i % 101))));
        EXPECT_EQ(kVVErrNone, out.instance()->setAttributeValue(
                                  kVVSym_gain, VVValue(static_cast<double>(i % 100))));
        if (odd)
            EXPECT_EQ(kVVErrNone, out.send(VVSymbol("Unlink")));
        else
            EXPECT_EQ(kVVErrNone, out.send(VVSymbol("Link"), VVValue(in), ignored));
    }
    done.store(true);
    audio.join();
    EXPECT_EQ(unexpected.load(), 0);
}
