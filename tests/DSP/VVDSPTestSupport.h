/// Helpers shared by the DSP suites: starting the audio library
/// (VVDSPTestStart.h), and owning handles on signals and processors
/// created by name, released when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "VVAudioObjectBase.h"
#include "VVAudioSignal.h"
#include "VVDSP.h"
#include "VVDSPTestStart.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVValue.h"

struct VVReleaseObject {
    template <class T> void operator()(T* object) const {
        VVObjectBase* base = object;
        EXPECT_EQ(kVVErrNone, VVObjectBaseRelease(&base));
    }
};
/// One counted reference, released at the end of its scope.
template <class T> using VVOwned = std::unique_ptr<T, VVReleaseObject>;

/// A new "audiosignal" of channels channels (fails the test when it cannot be
/// created); with vectorSize > 0 it owns vectors of that size.
inline VVOwned<VVAudioSignal> VVMakeSignal(unsigned short channels, unsigned short vectorSize = 0) {
    VVAudioSignal* signal = nullptr;
    EXPECT_EQ(VVObjectBaseInstantiate(kVVSym_audiosignal, &signal, channels), kVVErrNone);
    if (signal != nullptr && vectorSize > 0) {
        EXPECT_EQ(signal->allocWithVectorSize(vectorSize), kVVErrNone);
    }
    return VVOwned<VVAudioSignal>(signal);
}

/// A new audio object of className with the arguments (null on failure).
inline VVOwned<VVAudioObjectBase> VVMakeProcessor(const VVSymbol& className,
                                                  const VVValue& arguments) {
    VVAudioObjectBase* object = nullptr;
    EXPECT_EQ(VVObjectBaseInstantiate(className, &object, arguments), kVVErrNone);
    return VVOwned<VVAudioObjectBase>(object);
}

/// Fills channel c of signal with start + c * 100 + i at sample i.
inline void VVFillRamp(VVAudioSignal& signal, double start = 0.0) {
    for (unsigned short c = 0; c < signal.getMaxNumChannels(); ++c) {
        double* v = signal.getSampleVector(c);
        for (unsigned short i = 0; v != nullptr && i < signal.getSampleCount(c); ++i)
            v[i] = start + c * 100.0 + i;
    }
}

/// The samples of channel c (as many as its vector holds).
inline std::vector<double> VVSamples(const VVAudioSignal& signal, unsigned short c) {
    const double* v = signal.getSampleVector(c);
    return v ? std::vector<double>(v, v + signal.getSampleCount(c)) : std::vector<double>{};
}
