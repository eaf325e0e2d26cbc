/// The registered class "Ramp" (tag "ramp"): moves a list of float64 values
/// from start values to target values and hands every intermediate list to
/// its owner through a step callback. The timing comes from a clock unit (a
/// clock plug-in created by its class name, the ramp's "drive"); the shape
/// from a function unit (an audio object created by its class name, the
/// ramp's "function", "linear" at first), whose single-value calculation
/// turns the clock's position into an interpolation weight:
///     current[i] = start[i] + (target[i] - start[i]) * weight.
/// "Slide" puts the ramp at a position by hand, without the clock.
///
/// Usual order: "Set" with the values in force, "Target" with the values to
/// reach, "Go" with the time; "Stop" interrupts.
///
/// Attributes: "drive" (symbol), "driveLibrary", "driveParameters" (get
/// only), "driveParameterValue" (hidden), "function" (symbol),
/// "functionLibrary", "functionParameters" (get only),
/// "functionParameterValue" (hidden), "rampTime" (float64), "running" (get
/// only). Messages: "Set", "Target", "Go", "Slide" (input and output; the
/// output is left untouched), "Tick", "Stop" (no argument). Every refusal is
/// kVVErrGeneric unless stated.
///
/// Numbers read by "Set", "Target" and "Go" are converted element by element
/// to float64: numbers by value, booleans as 0 or 1, error codes as uint32,
/// every other element as 0.
///
/// Threads: the ramp takes no lock of its own. Steps run on the thread of the
/// clock unit; the messages and setters run on one control thread at a time.
/// A clock that steps from a thread of its own is stopped before the arrays
/// are replaced ("Set", "Target") and before it is released (a new drive, the
/// ramp's destruction); with a clock whose "Stop" ends a step under way and
/// whose release waits for its timer (as the shipped clocks do), no step
/// reaches replaced arrays or a freed ramp. A function unit replaced while a
/// step runs on another thread is released only once that step's calculation
/// has ended. "Slide" and a clock running on another thread both write the
/// current values: the owner does not slide a ramp whose clock runs.
/// The ramp holds the only reference to its clock unit, which calls back into
/// the ramp: the unit is handed out for reading only (getClockUnit).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "VVBase.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVAudioObjectBase;
class VVClock;

/// The step callback of a ramp's owner: (baton, value count, current values).
/// The values are the ramp's own array, valid for the duration of the call
/// only: the callee neither keeps nor frees them. The callee may send the
/// ramp messages, and may release it (the ramp touches nothing after the
/// call).
using VVRampStepCallback = void (*)(void* baton, std::uint32_t count, double* values);

class VVRamp : public VVObjectBase {
public:
    /// Registers "Ramp" with the tag "ramp".
    static VVErr registerClass();
    /// A new ramp from the creation arguments (see the constructor).
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    /// arguments: [step callback as a pointer element, baton as a pointer
    /// element]. Only a value of exactly two elements is read; an element
    /// that is not a pointer leaves the callback or the baton null. A new
    /// ramp has no drive (no clock unit) and the function "linear" (no
    /// function unit when "linear" cannot be created).
    explicit VVRamp(const VVValue& arguments);
    /// Stops the clock unit, releases it (waiting for a timer of its own),
    /// then the values and the function unit.
    ~VVRamp() override;

    VVRamp(const VVRamp&) = delete;
    VVRamp& operator=(const VVRamp&) = delete;

    //==========================================================================
    // Messages.

    /// "Set": stops the clock, the start values become input (one float64 per
    /// element) and the value count its size. kVVErrGeneric, nothing changed,
    /// without a clock unit; kVVErrAllocFailed, the values unchanged, when
    /// they cannot be made. The target and current values stay as they are.
    VVErr Set(const VVValue& input, VVValue& output);
    /// "Target": stops the clock; the current values become a copy of the
    /// start values and the target values input. kVVErrGeneric without a
    /// clock unit, or (the clock stopped, nothing else changed) when input's
    /// size is not the value count; kVVErrAllocFailed, the values unchanged,
    /// when they cannot be made.
    VVErr Target(const VVValue& input, VVValue& output);
    /// "Go": input is the time, one number. The ramp time becomes it and the
    /// clock's "duration" too; when start, target and current values are
    /// ready for the value count the clock gets "Go" and its answer is
    /// answered. kVVErrGeneric without a clock unit, for anything but one
    /// element, or when the values are not ready (the duration stays set).
    VVErr Go(const VVValue& input, VVValue& output);
    /// "Slide": one step at the position input, one float64 element (an
    /// integer is refused), without the clock. kVVErrGeneric for anything
    /// else or when the values are not ready; kVVErrNone and nothing done
    /// without a function unit.
    VVErr Slide(const VVValue& input, VVValue& output);
    /// "Tick": forwards "Tick" to the clock and answers its answer;
    /// kVVErrGeneric without a clock unit.
    VVErr Tick();
    /// "Stop": the ramp time becomes 0, then the clock gets "Stop" and its
    /// answer is answered; kVVErrGeneric without a clock unit.
    VVErr Stop();

    //==========================================================================
    // Attribute accessors.

    /// "drive": the first element when it is a symbol, else the empty
    /// symbol. The stored name unchanged: kVVErrNone, nothing done. Otherwise
    /// the running clock is stopped and released, the name stored, and a
    /// clock unit of that class created with [VVRampDriveCallback, this].
    /// kVVErrGeneric, no clock unit, when the name is no clock name ("none"
    /// and the empty symbol remove the drive this way), names a class without
    /// the tag "clock" (never instantiated) or when the class cannot be
    /// created; the name stays stored in each case.
    VVErr setDrive(const VVValue& value);
    /// "function": as "drive" ("none" standing for "linear"); the unit is
    /// created with [int32 1]. kVVErrGeneric, no function unit (steps then do
    /// nothing), when the class lacks the tag "function" (it is then never
    /// instantiated), cannot be created or is no audio object; the name stays
    /// stored.
    VVErr setFunction(const VVValue& value);
    /// "driveLibrary": the names of the registered classes tagged "clock".
    VVErr getDriveLibrary(VVValue& value);
    /// "functionLibrary": the names of the registered classes tagged
    /// "function".
    VVErr getFunctionLibrary(VVValue& value);
    /// "driveParameters": the clock unit's "parameterNames"; kVVErrNone
    /// whatever the clock answers, kVVErrGeneric without a clock unit.
    VVErr getDriveParameters(VVValue& value);
    /// "functionParameters": value becomes the function unit's attribute
    /// names, in its order, without "bypass", "mute", "maxNumChannels" and
    /// "sampleRate". kVVErrGeneric, value untouched, without a function unit.
    VVErr getFunctionParameters(VVValue& value);
    /// "driveParameterValue" get: value holds exactly one symbol, a parameter
    /// name, and becomes the clock unit's attribute of that name; the unit's
    /// answer. kVVErrGeneric for another value or without a clock unit.
    VVErr getDriveParameterValue(VVValue& value);
    /// "driveParameterValue" set: [name, values...], at least two elements,
    /// the first a symbol; sets the clock unit's attribute name to the values
    /// and answers the unit's answer. kVVErrGeneric otherwise or without a
    /// clock unit.
    VVErr setDriveParameterValue(const VVValue& value);
    /// "functionParameterValue": as "driveParameterValue", on the function
    /// unit.
    VVErr getFunctionParameterValue(VVValue& value);
    VVErr setFunctionParameterValue(const VVValue& value);
    /// "running": the clock unit's "running" and its answer; kVVErrGeneric
    /// without a clock unit.
    VVErr getRunning(VVValue& value);

    //==========================================================================
    // Reads for the owner (control thread).

    VVSymbol getDrive() const noexcept { return mDriveName; }
    VVSymbol getFunction() const noexcept { return mFunctionName; }
    double getRampTime() const noexcept { return mRampTime; }
    std::uint32_t getValueCount() const noexcept { return mValueCount; }
    /// The clock unit's instance, null without one. For identity and reads
    /// only: taking a handle on it would let it outlive the ramp.
    const VVObjectBase* getClockUnit() const noexcept { return mClock.instance(); }
    /// The function unit's instance, null without one.
    const VVObjectBase* getFunctionUnit() const noexcept { return mFunction.instance(); }

    /// One step at position: the weight from the function unit, the current
    /// values, then the step callback. Nothing happens without a function
    /// unit, when its calculation fails, or when the values are not ready for
    /// the value count. Allocation-free. The thread of the caller (the clock
    /// unit's for a driven step).
    void step(double position) noexcept;

private:
    /// Whether start, target and current values are made for the value
    /// count.
    bool isReady() const noexcept;
    /// Stops and releases the clock unit, if any; its release waits for a
    /// timer of its own.
    void releaseClock() noexcept;
    /// Publishes unit (null for none) to the steps, then releases the unit
    /// it replaces once no step calculates with it any more.
    void replaceFunction(VVObject unit) noexcept;

    VVObject mClock;
    /// mClock's instance when it derives from the clock base, else null.
    VVClock* mClockBase = nullptr;
    VVObject mFunction;
    VVSymbol mDriveName;
    VVSymbol mFunctionName;
    double mRampTime = 0.0;
    std::uint32_t mValueCount = 0;
    VVRampStepCallback mCallback = nullptr;
    void* mBaton = nullptr;
    std::optional<std::vector<double>> mStart;
    std::optional<std::vector<double>> mTarget;
    std::optional<std::vector<double>> mCurrent;
    /// The function unit's instance as the steps see it; set with mFunction.
    std::atomic<VVAudioObjectBase*> mCalculator{nullptr};
    /// The steps calculating with mCalculator now.
    std::atomic<std::int32_t> mCalculating{0};
};

/// The step function every clock unit of a ramp receives at creation:
/// (the ramp, the position, the date). Runs one step of the ramp at the
/// position; the date is not used. A null baton does nothing. Exported for
/// clock plug-ins; not a message.
void VVRampDriveCallback(void* baton, double position, double date);
