/// The extension "function": the function units "linear" (y = x) and "power"
/// (y = x to the power of its attribute "exponent", 2 at first), registered
/// with the tag "function". A ramp calls the single-value calculation of its
/// unit to turn a position into a weight; the process routine applies the
/// same mapping to every sample, so the units also work on signals.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "VVAudioObjectBase.h"
#include "VVAudioSignal.h"
#include "VVAudioSignalArray.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVValue.h"

namespace {

/// Applies map(x) to each sample of input i into output i; missing inputs
/// give silent outputs.
template <class Map>
void mapSignals(VVAudioSignalArray* in, VVAudioSignalArray* out, std::uint16_t maxChannels,
                Map map) {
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
            std::min({input->getNumChannels(), output->getNumChannels(), maxChannels});
        for (std::uint16_t c = 0; c < channels; ++c) {
            const double* x = input->getSampleVector(c);
            double* y = output->getSampleVector(c);
            if (x == nullptr || y == nullptr)
                continue;
            const std::uint16_t frames =
                std::min(input->getFrameCount(c), output->getSampleCount(c));
            for (std::uint16_t s = 0; s < frames; ++s)
                y[s] = map(x[s]);
        }
    }
}

/// "linear": the identity; it has no attribute of its own.
class VVLinearFunction : public VVAudioObjectBase {
public:
    explicit VVLinearFunction(const VVValue& arguments) : VVAudioObjectBase(arguments) {
        checkSetUp(setAttributeValue(kVVSym_maxNumChannels, VVValue(channelCountOf(arguments))));
        checkSetUp(setProcess(&VVLinearFunction::processAudio));
        checkSetUp(setCalculate(&VVLinearFunction::calculateValue));
    }

    VVErr processAudio(VVAudioSignalArray* in, VVAudioSignalArray* out) {
        mapSignals(in, out, getMaxNumChannels(), [](double x) { return x; });
        return kVVErrNone;
    }
    VVErr calculateValue(const double& x, double& y, void*) {
        y = x;
        return kVVErrNone;
    }

    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new VVLinearFunction(arguments);
    }
};

/// "power": y = pow(x, exponent). The exponent may be set from a control
/// thread while a clock thread calculates: it is read once per call or block.
/// A negative x with a non-integer exponent gives NaN, as pow does; ramp
/// positions run from 0 to 1, where every exponent is defined.
class VVPowerFunction : public VVAudioObjectBase {
public:
    explicit VVPowerFunction(const VVValue& arguments) : VVAudioObjectBase(arguments) {
        checkSetUp(registerAttribute(exponentName(), kVVDataTypeFloat64, nullptr,
                                     VVAttributeGetter(&VVPowerFunction::getExponent),
                                     VVAttributeSetter(&VVPowerFunction::setExponent)));
        checkSetUp(setAttributeValue(kVVSym_maxNumChannels, VVValue(channelCountOf(arguments))));
        checkSetUp(setProcess(&VVPowerFunction::processAudio));
        checkSetUp(setCalculate(&VVPowerFunction::calculateValue));
    }

    static VVSymbol exponentName() {
        static const VVSymbol sName("exponent");
        return sName;
    }

    /// "exponent": the first element as float64; kVVErrInvalidValue, the
    /// exponent unchanged, for an empty value or an element that is not a
    /// number or a boolean.
    VVErr setExponent(const VVValue& value) {
        if (value.empty() || !(value[0].isNumerical() || value[0].type() == kVVDataTypeBoolean))
            return kVVErrInvalidValue;
        mExponent.store(value[0].as<double>(), std::memory_order_relaxed);
        return kVVErrNone;
    }
    VVErr getExponent(VVValue& value) {
        value = mExponent.load(std::memory_order_relaxed);
        return kVVErrNone;
    }

    VVErr processAudio(VVAudioSignalArray* in, VVAudioSignalArray* out) {
        const double exponent = mExponent.load(std::memory_order_relaxed);
        mapSignals(in, out, getMaxNumChannels(),
                   [exponent](double x) { return std::pow(x, exponent); });
        return kVVErrNone;
    }
    VVErr calculateValue(const double& x, double& y, void*) {
        y = std::pow(x, mExponent.load(std::memory_order_relaxed));
        return kVVErrNone;
    }

    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new VVPowerFunction(arguments);
    }

private:
    std::atomic<double> mExponent{2.0};
};

} // namespace

/// Registers "linear" and "power" with the tags "function, audio"; the first
/// refusal of the environment is answered.
extern "C" __attribute__((visibility("default"))) VVErr VVLoadZelmioExtension_function() {
    const VVErr linear =
        VVClassRegister(VVSymbol("linear"), "function, audio", &VVLinearFunction::instantiate);
    const VVErr power =
        VVClassRegister(VVSymbol("power"), "function, audio", &VVPowerFunction::instantiate);
    return linear != kVVErrNone ? linear : power;
}
