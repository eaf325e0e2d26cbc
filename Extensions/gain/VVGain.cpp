/// The extension "gain": one audio unit, "gain", that multiplies every
/// channel of its input by its attribute "gain" (a linear factor, 1 at
/// first; "linearGain" is the same factor under the name the model outputs
/// use, and "interpolated" is kept for them but changes nothing).
/// Processor arrays create one per channel by default.
#include <algorithm>
#include <atomic>
#include <cstdint>

#include "VVAudioObjectBase.h"
#include "VVAudioSignal.h"
#include "VVAudioSignalArray.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVSampleLoops.h"
#include "VVValue.h"

namespace {

/// Multiplies each channel of input i into output i by the gain. The factor
/// may be set from another thread while a block is processed: it is read once
/// per block.
class VVGain : public VVAudioObjectBase {
public:
    explicit VVGain(const VVValue& arguments) : VVAudioObjectBase(arguments) {
        checkSetUp(registerAttribute(kVVSym_gain, kVVDataTypeFloat64, nullptr,
                                     VVAttributeGetter(&VVGain::getGain),
                                     VVAttributeSetter(&VVGain::setGain)));
        checkSetUp(registerAttribute(VVSymbol("linearGain"), kVVDataTypeFloat64, nullptr,
                                     VVAttributeGetter(&VVGain::getGain),
                                     VVAttributeSetter(&VVGain::setGain)));
        checkSetUp(registerAttribute(VVSymbol("interpolated"), kVVDataTypeBoolean, &mInterpolated));
        checkSetUp(setAttributeValue(kVVSym_maxNumChannels, VVValue(channelCountOf(arguments))));
        checkSetUp(setProcess(&VVGain::processAudio));
        checkSetUp(setCalculate(&VVGain::calculateValue));
    }

    /// "gain": the first element as float64; kVVErrInvalidValue (unchanged)
    /// for an element that is not a number.
    VVErr setGain(const VVValue& value) {
        if (value.empty() || !(value[0].isNumerical() || value[0].type() == kVVDataTypeBoolean))
            return kVVErrInvalidValue;
        mGain.store(value[0].as<double>(), std::memory_order_relaxed);
        return kVVErrNone;
    }
    VVErr getGain(VVValue& value) {
        value = mGain.load(std::memory_order_relaxed);
        return kVVErrNone;
    }

    VVErr processAudio(VVAudioSignalArray* in, VVAudioSignalArray* out) {
        const double gain = mGain.load(std::memory_order_relaxed);
        const std::uint16_t inputs = in->getNumSignals();
        for (std::uint16_t i = 0, n = out->getNumSignals(); i < n; ++i) {
            VVAudioSignal* output = out->getSignal(i);
            const VVAudioSignal* input = i < inputs ? in->getSignal(i) : nullptr;
            if (output == nullptr)
                continue;
            if (input == nullptr) {
                (void)output->clear(); // a signal without a vector table has nothing to clear
                continue;
            }
            const std::uint16_t channels =
                std::min({input->getNumChannels(), output->getNumChannels(), getMaxNumChannels()});
            for (std::uint16_t c = 0; c < channels; ++c) {
                const double* x = input->getSampleVector(c);
                double* y = output->getSampleVector(c);
                if (x == nullptr || y == nullptr)
                    continue;
                const std::uint16_t frames =
                    std::min(input->getFrameCount(c), output->getSampleCount(c));
                VVScaleSamples(x, gain, y, frames);
            }
        }
        return kVVErrNone;
    }

    VVErr calculateValue(const double& x, double& y, void*) {
        y = x * mGain.load(std::memory_order_relaxed);
        return kVVErrNone;
    }

    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) { return new VVGain(arguments); }

private:
    std::atomic<double> mGain{1.0};
    bool mInterpolated = false;
};

} // namespace

extern "C" __attribute__((visibility("default"))) VVErr VVLoadZelmioExtension_gain() {
    return VVClassRegister(kVVSym_gain, "audio, processor, dynamics", &VVGain::instantiate);
}
