// The audio library's start-up, in a process of its own: nothing audio can be
// made before VVDSPInit, the ten classes are registered in their order by the
// first call, and a second call logs and registers nothing. Also the typed
// instantiation helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../Foundation/VVFreshProcess.h"
#include "../Foundation/VVLogCapture.h"
#include "VVAudioObjectBase.h"
#include "VVAudioSignal.h"
#include "VVDSP.h"
#include "VVEnvironment.h"
#include "VVFoundation.h"
#include "VVGlobalsCache.h"
#include "VVValue.h"

namespace {

const char* const kAudioClasses[] = {"array",      "audiosignal", "audiosignalarray", "buffer",
                                     "dcblock",    "delay",       "operator",         "mixer",
                                     "multimixer", "samplematrix"};

VVObjectBase* makeEarlyProcessor(VVSymbol, VVValue arguments) {
    return new VVAudioObjectBase(arguments);
}

/// The audio classes registered, in the order they registered under "audio".
std::vector<std::string> registeredAudioClasses() {
    VVValue names;
    EXPECT_EQ(vvEnvironment->getClassNamesWithTags(names, VVValue(VVSymbol("audio"))), kVVErrNone);
    std::vector<std::string> found;
    for (const VVElement& name : names) {
        const std::string text = name.symbol().c_str();
        if (std::find(std::begin(kAudioClasses), std::end(kAudioClasses), text) !=
            std::end(kAudioClasses))
            found.push_back(text);
    }
    return found;
}

void startUpOnceInOrder() {
    EXPECT_EQ(kVVMaxChannelsPossible, 65535);

    // The foundation is started elsewhere first; the audio classes are not there.
    VVFoundationInit(ZELMIO_TEST_EXTENSIONS_DIR, false);
    const std::string folder = VVFoundationBinaryPath.c_str();
    for (const char* name : kAudioClasses)
        EXPECT_EQ(vvEnvironment->isClassRegistered(VVSymbol(name)), kVVErrValueNotFound) << name;

    auto* const sentinel = reinterpret_cast<VVAudioSignal*>(std::uintptr_t{0x10});
    VVAudioSignal* signal = sentinel;
    EXPECT_EQ(VVObjectBaseInstantiate(kVVSym_audiosignal, &signal, 1), kVVErrValueNotFound);
    EXPECT_EQ(signal, sentinel);

    // An audio unit cannot be made before its signal arrays exist.
    ASSERT_EQ(VVClassRegister(VVSymbol("test.early"), "test", &makeEarlyProcessor), kVVErrNone);
    VVAudioObjectBase* early = nullptr;
    {
        VVLogCapture quiet;
        EXPECT_EQ(VVObjectBaseInstantiate(VVSymbol("test.early"), &early, VVValue()),
                  kVVErrAllocFailed);
    }
    EXPECT_EQ(early, nullptr);

    {
        VVLogCapture capture;
        VVDSPInit("/nonexistent/elsewhere");
        EXPECT_EQ(capture.text(), "ZelmioDSP -- Version 0.6\n");
    }
    EXPECT_EQ(folder, VVFoundationBinaryPath.c_str()) << "the foundation's folder stays";
    EXPECT_EQ(registeredAudioClasses(),
              std::vector<std::string>(std::begin(kAudioClasses), std::end(kAudioClasses)));

    {
        VVLogCapture capture;
        VVDSPInit(ZELMIO_TEST_EXTENSIONS_DIR);
        VVDSPRegisterInternalClasses();
        EXPECT_EQ(capture.text(), "");
    }
    EXPECT_EQ(registeredAudioClasses().size(), std::size(kAudioClasses));

    ASSERT_EQ(VVObjectBaseInstantiate(VVSymbol("test.early"), &early, VVValue()), kVVErrNone);
    EXPECT_EQ(VVObjectBaseRelease(&early), kVVErrNone);
    EXPECT_EQ(early, nullptr);
}

// The start-up happens once per process: each run of the test makes the
// first calls in a fresh child process.
TEST(VVDSPInitTest, StartUpOnceInOrder) {
    VV_EXPECT_IN_FRESH_PROCESS(startUpOnceInOrder);
}

TEST(VVDSPInitTest, TypedInstantiation) {
    VVDSPInit(ZELMIO_TEST_EXTENSIONS_DIR);
    VVAudioObjectBase* array = nullptr;
    ASSERT_EQ(VVObjectBaseInstantiate(VVSymbol("array"), &array, 2), kVVErrNone);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->getMaxNumChannels(), 2);

    if (vvEnvironment->isClassRegistered(VVSymbol("delay")) == kVVErrNone) {
        VVAudioObjectBase* delay = nullptr;
        ASSERT_EQ(VVObjectBaseInstantiate(VVSymbol("delay"), &delay, 2), kVVErrNone);
        EXPECT_EQ(delay->getMaxNumChannels(), 2);
        EXPECT_EQ(VVObjectBaseRelease(&delay), kVVErrNone);
    }

    // Creating into a pointer that holds an object releases the old one.
    VVAudioObjectBase* held = VVObjectBaseReference(array);
    EXPECT_EQ(array->getReferenceCount(), 2u);
    ASSERT_EQ(VVObjectBaseInstantiate(VVSymbol("array"), &held, VVValue()), kVVErrNone);
    EXPECT_NE(held, array);
    EXPECT_EQ(array->getReferenceCount(), 1u);
    EXPECT_EQ(held->getMaxNumChannels(), 1);

    // A class that is not an audio object, or not known: the pointer stays.
    VVAudioObjectBase* kept = held;
    EXPECT_EQ(VVObjectBaseInstantiate(kVVSym_matrix, &kept, VVValue()), kVVErrInvalidType);
    EXPECT_EQ(VVObjectBaseInstantiate(VVSymbol("no.such"), &kept, 1), kVVErrValueNotFound);
    EXPECT_EQ(kept, held);
    VVAudioSignal* signal = nullptr;
    EXPECT_EQ(VVObjectBaseInstantiate(VVSymbol("array"), &signal, 1), kVVErrInvalidType);
    EXPECT_EQ(signal, nullptr);
    VVValue three(std::uint16_t{3});
    ASSERT_EQ(VVObjectBaseInstantiate(kVVSym_audiosignal, &signal, three), kVVErrNone);
    EXPECT_EQ(signal->getMaxNumChannels(), 3);
    EXPECT_EQ(VVObjectBaseReference(signal), signal);
    EXPECT_EQ(VVObjectBaseRelease(&signal), kVVErrNone);
    EXPECT_NE(signal, nullptr) << "one reference is left";
    EXPECT_EQ(VVObjectBaseRelease(&signal), kVVErrNone);
    EXPECT_EQ(signal, nullptr);
    EXPECT_EQ(VVObjectBaseRelease(&signal), kVVErrNone) << "null does nothing";
    EXPECT_EQ(VVObjectBaseReference(static_cast<VVAudioSignal*>(nullptr)), nullptr);

    EXPECT_EQ(VVObjectBaseRelease(&held), kVVErrNone);
    EXPECT_EQ(VVObjectBaseRelease(&array), kVVErrNone);
    EXPECT_EQ(array, nullptr);
}

} // namespace
