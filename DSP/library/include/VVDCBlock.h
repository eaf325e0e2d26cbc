/// VVDCBlock, the class "dcblock": removes the constant (DC) component from
/// every channel of a signal with a first-order recursive high-pass filter,
/// a one-sample differentiator followed by a leaky integrator:
///
///     y[n] = x[n] - x[n-1] + 0.9997 * y[n-1]
///
/// Results that are subnormal, infinite or not a number are flushed to 0.0,
/// so they never enter the recursion. The state (previous input and output)
/// is kept per channel, sized by "maxNumChannels", and persists across
/// process calls: consecutive blocks form one continuous signal.
///
/// Threads: processing runs under the base's in-use guard; "clear" and
/// channel-limit changes come from the control thread between calls.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <vector>

#include "VVAudioObjectBase.h"
#include "VVBase.h"

class VVAudioSignalArray;
class VVObjectBase;
class VVSymbol;
class VVValue;

class VVDCBlock : public VVAudioObjectBase {
public:
    /// The leaky integrator's feedback coefficient.
    static constexpr double kFeedback = 0.9997;

    /// Builds the base, registers "clear" and the hidden
    /// "updateMaxNumChannels", sets "maxNumChannels" from the arguments (the
    /// first element is the channel count; none or 0 gives 1) and installs
    /// processAudio and calculateValue.
    explicit VVDCBlock(const VVValue& arguments);
    ~VVDCBlock() override;

    /// Registers "dcblock" with the tags "dspLibrary, audio, processor,
    /// filter". Called by the audio library's start-up.
    static VVErr registerClass();
    /// The instantiation function: a new VVDCBlock built from the arguments.
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    /// "clear": every channel's previous input and output become 0.0.
    /// kVVErrNone.
    VVErr clear();
    /// "updateMaxNumChannels" (hidden): resizes the state to the channel limit
    /// and zeroes every channel, the remaining ones included. Both values are
    /// ignored. kVVErrAllocFailed (state empty, nothing processed) when memory
    /// runs out, else kVVErrNone.
    VVErr updateMaxNumChannels(const VVValue& input, VVValue& output);

    /// The process routine: filters the first input signal into the first
    /// output signal, channel by channel. Channels beyond either signal's
    /// count or the state are left alone; each channel runs over the input's
    /// frames, bounded by the output vector's length. Input and output may
    /// be the same signal. Without an input signal the output is zeroed and
    /// the state kept. kVVErrNone.
    VVErr processAudio(VVAudioSignalArray* inputs, VVAudioSignalArray* outputs);
    /// The calculate routine: one sample through the filter of the channel
    /// whose index data carries (null, as the base passes it, is channel 0).
    /// kVVErrInvalidValue, y and the state untouched, for a channel beyond
    /// the state.
    VVErr calculateValue(const double& x, double& y, void* data);

    /// The state of channel (0.0 beyond the state), for inspection.
    double getLastInput(std::size_t channel) const noexcept {
        return channel < mLastInput.size() ? mLastInput[channel] : 0.0;
    }
    double getLastOutput(std::size_t channel) const noexcept {
        return channel < mLastOutput.size() ? mLastOutput[channel] : 0.0;
    }
    /// The number of channels the state holds.
    std::size_t getStateChannelCount() const noexcept {
        return mLastInput.size() < mLastOutput.size() ? mLastInput.size() : mLastOutput.size();
    }

    /// y, or 0.0 when y is subnormal, zero, infinite or not a number.
    static double flush(double y) noexcept {
        const double magnitude = std::fabs(y);
        return magnitude >= DBL_MIN && magnitude <= DBL_MAX ? y : 0.0;
    }
    /// One step of the filter on a channel's state. Audio thread: no
    /// allocation, lock or log.
    static double tick(double x, double& lastInput, double& lastOutput) noexcept {
        const double y = flush(x - lastInput + kFeedback * lastOutput);
        lastInput = x;
        lastOutput = y;
        return y;
    }

private:
    std::vector<double> mLastInput;  ///< x[n-1] per channel
    std::vector<double> mLastOutput; ///< y[n-1] per channel
};
