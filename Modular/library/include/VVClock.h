/// The base of clock units, the plug-ins that drive a ramp: a clock runs for
/// a duration and calls its step function with (baton, position, date) for
/// every step, position being the progress as a fraction of the duration and
/// date the elapsed time in the unit of the duration. The base holds the
/// attributes every clock shares and binds the messages "Go", "Stop",
/// "Pause", "Resume" and "Tick" to the unit's operations; the timing is the
/// unit's work. Plug-ins derive from it and register their class under a
/// clock name (see VVClockLib) with the tag "clock".
///
/// Attributes, in registration order: "name", "version", "author" (symbols,
/// read-only), "duration", "offset", "speed" (float64, see the setters),
/// "externalTick", "infinite" (booleans), "stretchable", "running", "paused"
/// (booleans, read-only), "position", "date" (float64, read-only). The
/// read-only ones are written only by the unit.
///
/// Threads: the base takes no lock and starts no thread. The setters run on
/// the caller's thread; a unit may step from a thread of its own, and nothing
/// in the base guards position and date between the two.
#pragma once

#include "VVBase.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

/// The step function a clock calls: its baton, the position and the date.
using VVClockStepFunction = void (*)(void* baton, double position, double date);

class VVClock : public VVObjectBase {
public:
    /// arguments: [pointer to a VVClockStepFunction, pointer to the baton]; a
    /// missing element or one that is not a pointer gives a null function
    /// (no step is then delivered) or a null baton. A new clock has duration
    /// 0, offset 0, speed 1, position 0, date 0, and is neither running nor
    /// paused.
    explicit VVClock(const VVValue& arguments);
    ~VVClock() override;

    VVClock(const VVClock&) = delete;
    VVClock& operator=(const VVClock&) = delete;

    /// "duration": value must be exactly one float64 element, else
    /// kVVErrGeneric and nothing changes. A duration below the offset lowers
    /// the offset to it first ("ClockOffsetChanged" [offset]); then position
    /// becomes offset / duration and date the offset, and
    /// "ClockDurationChanged" [duration] is sent. With a zero duration the
    /// position is 1.0 (nothing left to run), never a division by zero.
    VVErr setDuration(const VVValue& value);
    /// "offset": exactly one float64 element, else kVVErrGeneric. offset and
    /// date become it (not limited by the duration), position offset /
    /// duration (1.0 for a zero duration); sends "ClockOffsetChanged" [offset].
    VVErr setOffset(const VVValue& value);
    /// "speed": exactly one float64 element, else kVVErrGeneric. Stores it and
    /// sends "ClockSpeedChanged" [speed] only when it differs from the speed
    /// so far (a NaN on either side counts as different).
    VVErr setSpeed(const VVValue& value);

    /// Starts from the offset. kVVErrNone, or the unit's error code.
    virtual VVErr Go() = 0;
    /// Stops without a further step.
    virtual VVErr Stop() = 0;
    virtual VVErr Pause() = 0;
    virtual VVErr Resume() = 0;
    /// Advances by one step of the unit's own (for units stepped from
    /// outside).
    virtual VVErr Tick() = 0;
    /// names becomes the names of the unit's own parameters, each an
    /// attribute of the unit. Bound to no message.
    virtual VVErr getParameterNames(VVValue& names) = 0;

    double getDuration() const noexcept { return mDuration; }
    double getOffset() const noexcept { return mOffset; }
    double getSpeed() const noexcept { return mSpeed; }
    double getPosition() const noexcept { return mPosition; }
    double getDate() const noexcept { return mDate; }
    bool isRunning() const noexcept { return mRunning; }
    bool isPaused() const noexcept { return mPaused; }
    bool isInfinite() const noexcept { return mInfinite; }

protected:
    /// Calls the step function with the baton, when there is a function. The
    /// step may release this clock: call it last.
    void step(double position, double date) const;

    VVSymbol mName;
    VVSymbol mVersion;
    VVSymbol mAuthor;
    bool mStretchable = false;
    double mDuration = 0.0;
    double mOffset = 0.0;
    double mSpeed = 1.0;
    bool mExternalTick = false;
    bool mInfinite = false;
    bool mRunning = false;
    bool mPaused = false;
    double mPosition = 0.0;
    double mDate = 0.0;

private:
    VVClockStepFunction mCallback = nullptr;
    void* mBaton = nullptr;
};

/// The clock names: the class names under which clock units register.
namespace VVClockLib {

/// kVVErrNone for "max" and "system", kVVErrValueNotFound otherwise.
VVErr isClockNameAvailable(VVSymbol name);
/// value becomes ["max", "system"], in this order.
void getClockNames(VVValue& value);

} // namespace VVClockLib
