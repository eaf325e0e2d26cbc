/// The extension "crossfade": one audio unit, "crossfade", that mixes two
/// inputs into one output by its attribute "position" p (float64, 0.5 at
/// first): out = (1 - p) * in1 + p * in2, per channel and sample.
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

const VVSymbol& positionName() {
    static const VVSymbol sName("position");
    return sName;
}

/// Signals of the array up to count; null past its end.
const VVAudioSignal* signalAt(VVAudioSignalArray* array, std::uint16_t index) {
    return index < array->getNumSignals() ? array->getSignal(index) : nullptr;
}

/// Mixes input 0 and input 1 into output 0. The position may be set from
/// another thread while a block is processed: it is read once per block.
class VVCrossfade : public VVAudioObjectBase {
public:
    explicit VVCrossfade(const VVValue& arguments) : VVAudioObjectBase(arguments) {
        checkSetUp(registerAttribute(positionName(), kVVDataTypeFloat64, nullptr,
                                     VVAttributeGetter(&VVCrossfade::getPosition),
                                     VVAttributeSetter(&VVCrossfade::setPosition)));
        checkSetUp(setAttributeValue(kVVSym_maxNumChannels, VVValue(channelCountOf(arguments))));
        checkSetUp(setProcess(&VVCrossfade::processAudio));
    }

    /// "position": the first element as float64; kVVErrInvalidValue
    /// (unchanged) for an element that is not a number.
    VVErr setPosition(const VVValue& value) {
        if (value.empty() || !(value[0].isNumerical() || value[0].type() == kVVDataTypeBoolean))
            return kVVErrInvalidValue;
        mPosition.store(value[0].as<double>(), std::memory_order_relaxed);
        return kVVErrNone;
    }
    VVErr getPosition(VVValue& value) {
        value = mPosition.load(std::memory_order_relaxed);
        return kVVErrNone;
    }

    /// A missing second input counts as silence; without a first input the
    /// output is cleared.
    VVErr processAudio(VVAudioSignalArray* in, VVAudioSignalArray* out) {
        VVAudioSignal* output = out->getNumSignals() > 0 ? out->getSignal(0) : nullptr;
        const VVAudioSignal* first = signalAt(in, 0);
        const VVAudioSignal* second = signalAt(in, 1);
        if (output == nullptr)
            return kVVErrNone;
        if (first == nullptr) {
            return output->clear();
        }
        const double p = mPosition.load(std::memory_order_relaxed);
        const double q = 1.0 - p;
        const std::uint16_t channels =
            std::min({first->getNumChannels(), output->getNumChannels(), getMaxNumChannels()});
        for (std::uint16_t c = 0; c < channels; ++c) {
            const double* a = first->getSampleVector(c);
            const double* b = second != nullptr && c < second->getNumChannels()
                                  ? second->getSampleVector(c)
                                  : nullptr;
            double* y = output->getSampleVector(c);
            if (a == nullptr || y == nullptr)
                continue;
            const std::uint16_t frames =
                std::min(first->getFrameCount(c), output->getSampleCount(c));
            const std::uint16_t common =
                b != nullptr ? std::min(frames, second->getFrameCount(c)) : std::uint16_t{0};
            if (common != 0)
                VVCrossfadeSamples(a, q, b, p, y, common);
            if (common < frames) // past the second input's end: the first alone
                VVScaleSamples(a + common, q, y + common, frames - common);
        }
        return kVVErrNone;
    }

    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new VVCrossfade(arguments);
    }

private:
    std::atomic<double> mPosition{0.5};
};

} // namespace

extern "C" __attribute__((visibility("default"))) VVErr VVLoadZelmioExtension_crossfade() {
    return VVClassRegister(VVSymbol("crossfade"), "audio, processor, mixing",
                           &VVCrossfade::instantiate);
}
