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
/// Threads: the base starts no thread. The setters run on the caller's
/// thread; a unit may step from a thread of its own. By default nothing
/// guards the fields between the two; a unit that steps from its own thread
/// gives the base a field lock (mFieldLock), which the setters and the
/// attribute getters of the shared fields then hold.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "VVBase.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

/// The step function a clock calls: its baton, the position and the date.
using VVClockStepFunction = void (*)(void* baton, double position, double date);

/// The field lock of a clock whose unit steps from a thread of its own: a
/// recursive mutex that also tells whether the calling thread holds it (so
/// that a clock released under its own lock does not wait for a thread that
/// waits for that lock). Meets BasicLockable (std::unique_lock,
/// std::condition_variable_any).
class VVClockLock {
public:
    void lock() {
        mMutex.lock();
        if (mDepth++ == 0)
            mOwner.store(std::this_thread::get_id());
    }
    void unlock() {
        if (--mDepth == 0)
            mOwner.store(std::thread::id());
        mMutex.unlock();
    }
    /// True while the calling thread holds the lock. Any thread.
    bool isHeldByThisThread() const noexcept { return mOwner.load() == std::this_thread::get_id(); }

private:
    std::recursive_mutex mMutex;
    std::atomic<std::thread::id> mOwner;
    std::uint32_t mDepth = 0; ///< written by the holder only
};

/// Holds a clock's field lock for a scope, or nothing when the clock has
/// none. It shares the lock, so it stays sound when the clock is released
/// while the guard lives (a step or an observer may release it).
class VVClockFieldGuard {
public:
    explicit VVClockFieldGuard(std::shared_ptr<VVClockLock> lock) : mLock(std::move(lock)) {
        if (mLock)
            mLock->lock();
    }
    ~VVClockFieldGuard() {
        if (mLock)
            mLock->unlock();
    }
    VVClockFieldGuard(const VVClockFieldGuard&) = delete;
    VVClockFieldGuard& operator=(const VVClockFieldGuard&) = delete;

private:
    std::shared_ptr<VVClockLock> mLock;
};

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

    /// Plain reads of the fields, without the field lock: on a unit that
    /// steps from its own thread, call them from a step or read the
    /// attributes instead.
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
    /// Holds the field lock, if the unit gave one, until the guard ends.
    VVClockFieldGuard guardFields() const { return VVClockFieldGuard(mFieldLock); }

    //==========================================================================
    // For units that advance by a fixed amount a step; each under the field
    // lock, and each may give a step, after which the clock may be released.

    /// Starts a run from the offset (not paused, date the offset). With a
    /// duration that leaves nothing to run (not positive, or not a number)
    /// it gives the final step at once and answers false; otherwise the
    /// clock runs and it answers true.
    bool startRun();
    /// One step of amount (in the unit of the duration) while the clock runs
    /// and is not paused: the step, or, once the position reaches 1.0 on a
    /// clock that is not infinite, the final step. kVVErrNone.
    VVErr advance(double amount);
    /// Stops, then gives the final step at position 1.0, its date the
    /// duration (0 for a duration that is not positive), so the step
    /// function sees the clock stopped. kVVErrNone.
    VVErr finish();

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
    /// The lock of duration, offset, speed, infinite, running, paused,
    /// position and date, for a unit that steps from a thread of its own:
    /// set it in the unit's constructor (before the clock is shared) and hold
    /// it (guardFields) around every step. Null by default: no lock.
    std::shared_ptr<VVClockLock> mFieldLock;

private:
    /// The attribute getter of one shared field, under the field lock.
    template <auto kField> VVErr getField(VVValue& value);
    /// The setter of "infinite" (the first element read as an int32, not 0),
    /// under the field lock.
    VVErr setInfinite(const VVValue& value);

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
