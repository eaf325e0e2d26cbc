/// The fixture the mixer suites share: a fresh processor of one mixer class
/// for every test, its typed view, and gain messages sent by name.
#pragma once

#include <gtest/gtest.h>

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

    VVOwned<VVAudioObjectBase> object;

private:
    const char* mClassName;
};
