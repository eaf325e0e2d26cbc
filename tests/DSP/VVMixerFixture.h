/// The fixture the mixer suites share: a fresh processor of one mixer class
/// for every test, its typed view, and gain messages sent by name.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "VVDSPTestSupport.h"
#include "VVSymbol.h"
#include "VVValue.h"

/// Makes a processor of the class named className before each test (failing
/// the test when it cannot) and releases it after; Mixer is its C++ type.
template <class Mixer> class VVMixerFixture : public ::testing::Test {
protected:
    explicit VVMixerFixture(const char* className) : mClassName(className) {}

    static void SetUpTestSuite() { VVStartDSPForTests(); }

    void SetUp() override {
        object = VVMakeProcessor(VVSymbol(mClassName), VVValue());
        ASSERT_NE(object, nullptr);
    }

    /// The processor as its own class.
    Mixer& mixer() { return dynamic_cast<Mixer&>(*object); }
    /// Sends message with input, dropping the output.
    VVErr send(const char* message, const VVValue& input) {
        VVValue output;
        return object->sendMessage(VVSymbol(message), input, output);
    }

    /// Sends each gain message of the shared table to the pair (0, 0) and
    /// checks the stored linear gain: both mixers share the conversions.
    void expectGainMessagesConvertTheirScale() {
        struct Case {
            const char* message;
            double value;
            double expected;
        };
        const Case cases[] = {
            {"setLinearGain", 0.5, 0.5},
            {"setLinearGain", -0.25, -0.25},
            {"setGain", 0.0, 1.0},
            {"setGain", -6.0, 0.5011872336272722},
            {"setMidiGain", 100.0, 1.0},
            {"setMidiGain", 127.0, 3.981071705534973},
            {"setMidiGain", 50.0, 0.040844933519865484},
            {"setMidiGain", 0.0, 0.0},
            {"setMidiGain", -5.0, 0.0},
            {"setMidiGain", 1e-300, 0.0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.message) + " " + std::to_string(c.value));
            ASSERT_EQ(send(c.message, VVValue(0, 0, c.value)), kVVErrNone);
            EXPECT_EQ(mixer().getGain(0, 0), c.expected);
        }
    }

    VVOwned<VVAudioObjectBase> object;

private:
    const char* mClassName;
};
