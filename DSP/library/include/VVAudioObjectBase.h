/// VVAudioObjectBase: the base class of every audio processor (processor
/// arrays, buffers, the DC blocker, the delay, the mixers, the operator and
/// the audio units of extension plug-ins).
///
/// It gives each processor a sample rate ("sampleRate") and a channel limit
/// ("maxNumChannels") as attributes, with the messages "updateSampleRate" and
/// "updateMaxNumChannels" sent to the object itself when they are set so the
/// subclass can rebuild its state; a process routine (signal arrays in,
/// signal arrays out) and a calculate routine (one float64 in, one out) that
/// the subclass installs; "bypass" and "mute" switches that replace the
/// routines in force without touching the subclass's state; and entry points
/// that wrap one to four signals into the object's own signal arrays.
///
/// Writing a processor:
///   1. construct the base, register attributes and messages (including
///      "updateMaxNumChannels" / "updateSampleRate" when the state depends on
///      them);
///   2. set "maxNumChannels" by name from the arguments (channelCountOf);
///   3. setProcess(&MyClass::processAudio) and, if it has one,
///      setCalculate(&MyClass::calculateValue).
/// A process routine reads in->getSignal(i) for i < in->getNumSignals() (and
/// the same for out); any of them may be null, and a signal may have more
/// channels than the processor's state and shorter vectors than another:
/// bound channels by the state and samples by getFrameCount of both sides.
///
/// Threads: the process and calculate entry points may run on an audio
/// thread while the object is released on another (the release waits for
/// them), and while another thread installs routines or switches bypass and
/// mute: the routine in force is published atomically and a call finishes
/// with the routine it read. Calls of one object must not overlap (the
/// object's signal arrays and benchmark fields are not locked). Attributes
/// are set from one control thread at a time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "VVBase.h"
#include "VVObject.h"
#include "VVObjectBase.h"

class VVAudio;
class VVAudioObjectBase;
class VVAudioSignal;
class VVAudioSignalArray;
class VVSymbol;
class VVValue;

/// A process routine: member of an audio object class, (inputs, outputs) →
/// code. The arrays are never null.
using VVProcessMethod = VVErr (VVAudioObjectBase::*)(VVAudioSignalArray* in,
                                                     VVAudioSignalArray* out);
/// A calculate routine: (x, y, data) → code. The entry points pass null data.
using VVCalculateMethod = VVErr (VVAudioObjectBase::*)(const double& x, double& y, void* data);

class VVAudioObjectBase : public VVObjectBase {
public:
    /// Registers the attributes and messages, creates the two signal arrays
    /// ("audiosignalarray" with [int32 2]; throws VVException when that class
    /// is not registered), sets "sampleRate" to the environment's rate and
    /// installs bypassProcess and defaultCalculateMethod. The arguments go to
    /// VVObjectBase and are not read otherwise.
    explicit VVAudioObjectBase(const VVValue& arguments);
    /// Releases the output and then the input signal array.
    ~VVAudioObjectBase() override;

    //==========================================================================
    // Installing routines. Any thread may process meanwhile.

    /// Installs a subclass's process routine (a member of T, a class derived
    /// from this one). In force at once unless bypass or mute is on, else from
    /// the moment both are off. May allocate (once per distinct routine): call
    /// it from control code, not from a process routine. kVVErrAllocFailed,
    /// nothing changed, when it cannot be recorded.
    template <class T>
    VVErr setProcess(VVErr (T::*routine)(VVAudioSignalArray*, VVAudioSignalArray*)) {
        static_assert(std::is_base_of_v<VVAudioObjectBase, T>,
                      "the routine must belong to an audio object class");
        return installProcess(static_cast<VVProcessMethod>(routine));
    }
    /// Installs a subclass's calculate routine; in force at once unless bypass
    /// is on. As setProcess otherwise.
    template <class T> VVErr setCalculate(VVErr (T::*routine)(const double&, double&, void*)) {
        static_assert(std::is_base_of_v<VVAudioObjectBase, T>,
                      "the routine must belong to an audio object class");
        return installCalculate(static_cast<VVCalculateMethod>(routine));
    }

    //==========================================================================
    // Process entry points. Each answers the routine's code, or kVVErrGeneric
    // (signals untouched) when the object is not valid. They set the sample
    // rate of the output signals to the object's. Allocation-free while the
    // environment's "benchmarking" is off.

    VVErr process(VVAudioSignal& in, VVAudioSignal& out);
    /// No input signals.
    VVErr process(VVAudioSignal& out);
    VVErr process(VVAudioSignal& in1, VVAudioSignal& in2, VVAudioSignal& out);
    VVErr process(VVAudioSignal& in1, VVAudioSignal& in2, VVAudioSignal& out1, VVAudioSignal& out2);
    /// The caller's arrays go to the routine; a null array counts as one
    /// with no signals.
    VVErr process(VVAudioSignalArray* in, VVAudioSignalArray* out);
    /// The signals the handles hold; kVVErrInvalidValue for an empty handle.
    VVErr process(VVAudio& in, VVAudio& out);

    /// process(in, out) and process(in1, in2, out) for a caller that keeps a
    /// counted reference to this object (a handle of its own, such as a unit
    /// it owns) for the whole call: that reference keeps the object valid and
    /// unfreed, so these skip the in-use guard the other entry points take.
    /// They must not be called without such a reference.
    VVErr processReferenced(VVAudioSignal& in, VVAudioSignal& out);
    VVErr processReferenced(VVAudioSignal& in1, VVAudioSignal& in2, VVAudioSignal& out);

    //==========================================================================
    // Calculate entry points.

    /// y = the routine in force applied to x. kVVErrGeneric, y untouched, when
    /// the object is not valid.
    VVErr calculate(const double& x, double& y);
    /// y becomes one float64 per element of x (each converted to float64);
    /// answers the last call's code, kVVErrGeneric for an empty x (y empty)
    /// or an object that is not valid (y untouched).
    VVErr calculate(const VVValue& x, VVValue& y);
    /// The message "calculate": output becomes exactly one float64, the
    /// routine applied to the input's first element (0.0 for none or a
    /// non-number); 0.0 with kVVErrGeneric when the object is not valid.
    VVErr calculateMessage(const VVValue& input, VVValue& output);

    //==========================================================================
    // Attribute setters (also callable directly).

    /// "maxNumChannels": the first element as a count (countOf), 0 giving 1.
    /// A change sends "updateMaxNumChannels" [uint16 previous] to the object
    /// itself (its answer ignored). kVVErrNone; kVVErrInvalidValue, nothing
    /// changed, for a negative, NaN or above-65535 count.
    VVErr setMaxNumChannels(const VVValue& value);
    /// "sampleRate": the first element as uint32. Sends "updateSampleRate"
    /// [uint32 previous] to the object itself on every accepted set, changed
    /// or not. A rate of 0 (also an empty value or a non-number) is refused
    /// with kVVErrInvalidValue, nothing changed and nothing sent.
    VVErr setSr(const VVValue& value);
    /// "bypass": the first element's boolean (floats truncate: 0.5 is off).
    VVErr setBypass(const VVValue& value);
    /// "mute": as bypass. Mute silences the outputs but leaves calculate alone.
    VVErr setMute(const VVValue& value);

    //==========================================================================
    // Reading the state (cheap, any thread).

    std::uint32_t getSampleRate() const noexcept { return mSampleRate; }
    /// Seconds per sample.
    double getSampleRateInverse() const noexcept { return mSampleRateInverse; }
    double getSamplesPerMillisecond() const noexcept { return mSamplesPerMillisecond; }
    /// The channel limit, at least 1 once constructed.
    std::uint16_t getMaxNumChannels() const noexcept { return mMaxNumChannels; }
    bool isBypassed() const noexcept { return mBypass; }
    bool isMuted() const noexcept { return mMute; }

    //==========================================================================
    // Benchmarking (while the environment's "benchmarking" is on).

    /// Sets the start, the accumulated time and the timed calls to 0.
    VVErr resetBenchmarking();
    /// output becomes one float64: the mean duration of a timed process call
    /// in microseconds (not a number before the first). kVVErrNone.
    VVErr getProcessingBenchmark(const VVValue& input, VVValue& output);

    //==========================================================================
    // The base's routines.

    /// Copies input i into output i for every output (common channels copied,
    /// further output channels zeroed); outputs without an input are zeroed.
    VVErr bypassProcess(VVAudioSignalArray* in, VVAudioSignalArray* out);
    /// Zeroes every output.
    VVErr muteProcess(VVAudioSignalArray* in, VVAudioSignalArray* out);
    /// y = x.
    VVErr bypassCalculate(const double& x, double& y, void* data);
    /// One sample through the process routine: two one-channel signals of one
    /// sample are made, processed and released (this allocates per call).
    VVErr defaultCalculateMethod(const double& x, double& y, void* data);

    //==========================================================================
    // Unit conversions.

    /// hz × 2π / sample rate.
    double hertzToRadians(double hz) const noexcept;
    /// sample rate × r / 2π.
    double radiansToHertz(double radians) const noexcept;
    static double degreesToRadians(double degrees) noexcept;
    static double radiansToDegrees(double radians) noexcept;
    /// The gain per pass of a delay of delayMilliseconds that makes a
    /// recirculating signal fall by 60 dB in decaySeconds (negated for a
    /// negative decay time).
    static double decayToFeedback(double decaySeconds, double delayMilliseconds) noexcept;
    /// The decay (in the unit of delay) of a feedback gain; 0 for 0 or NaN.
    static double feedbackToDecay(double feedback, double delay) noexcept;

    /// A creation argument or attribute element as a 16-bit count: integers
    /// keep their low 16 bits, floats truncate toward zero, booleans by
    /// value; an empty value or a non-number gives 0.
    static std::uint16_t channelCountOf(const VVValue& value) noexcept;
    /// A count of channels, slots or instances from element 0, checked before
    /// it narrows: a number is truncated toward zero and must then lie in
    /// 0..65535, else kVVErrInvalidValue and count is not written (an int32 −1
    /// would otherwise keep its low 16 bits and name 65535). A boolean counts
    /// by value; an empty value or a non-number gives 0.
    static VVErr countOf(const VVValue& value, std::uint16_t& count) noexcept;

    /// The self-test run by the message "test" (with the message's output,
    /// which starts as a copy of its input). The base logs that no test was
    /// written and answers kVVErrGeneric.
    virtual VVErr test(VVValue& result);

    /// The object's own signal arrays (used by the signal entry points).
    VVAudioSignalArray* getInputArray() const noexcept { return mInputArray; }
    VVAudioSignalArray* getOutputArray() const noexcept { return mOutputArray; }

private:
    VVErr installProcess(VVProcessMethod routine);
    VVErr installCalculate(VVCalculateMethod routine);
    /// The node holding routine (made once per distinct routine, never
    /// rewritten or freed before the object); null when memory runs out.
    const VVProcessMethod* processNode(VVProcessMethod routine);
    const VVCalculateMethod* calculateNode(VVCalculateMethod routine);
    /// Chooses the routines in force from bypass, mute and the installed ones.
    void publishRoutines() noexcept;
    /// Sets the output signals' sample rate and runs the routine in force,
    /// timed when benchmarking. The caller holds the in-use guard.
    VVErr runProcess(VVAudioSignalArray* in, VVAudioSignalArray* out);
    /// Puts the signals into the object's own arrays and runs the routine.
    VVErr runOwnArrays(VVAudioSignal& in, VVAudioSignal& out);
    VVErr runOwnArrays(VVAudioSignal& in1, VVAudioSignal& in2, VVAudioSignal& out);
    VVErr runCalculate(const double& x, double& y) {
        const VVCalculateMethod* routine = mCurrentCalculate.load(std::memory_order_acquire);
        return (this->**routine)(x, y, nullptr);
    }
    VVErr testMessage(const VVValue& input, VVValue& output);

    std::uint32_t mSampleRate = 44100;
    double mSampleRateInverse = 1.0 / 44100.0;
    double mSamplesPerMillisecond = 44.1;
    std::uint16_t mMaxNumChannels = 0;
    bool mBypass = false;
    bool mMute = false;

    // A processing thread copies the routine through a pointer published
    // atomically. Routines live in nodes that are never rewritten or freed
    // before the object, so that copy never races a write, and a member
    // pointer (two words) is never read torn.
    std::vector<std::unique_ptr<const VVProcessMethod>> mProcessNodes;
    std::vector<std::unique_ptr<const VVCalculateMethod>> mCalculateNodes;
    const VVProcessMethod* mProcess = nullptr;
    const VVCalculateMethod* mCalculate = nullptr;
    std::atomic<const VVProcessMethod*> mCurrentProcess{nullptr};
    std::atomic<const VVCalculateMethod*> mCurrentCalculate{nullptr};

    VVObject mInputHandle;
    VVObject mOutputHandle;
    VVAudioSignalArray* mInputArray = nullptr;
    VVAudioSignalArray* mOutputArray = nullptr;

    double mBenchmarkStart = 0.0;  ///< microseconds
    double mAccumulatedTime = 0.0; ///< microseconds
    double mTimedCalls = 0.0;
};
