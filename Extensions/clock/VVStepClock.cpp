/// A clock unit that advances one "granularity" times "speed" per step. By
/// default it steps by itself, from a timer thread of its own every
/// "granularity" milliseconds, so a ramp it drives reaches its target with
/// nobody ticking; "Tick" steps it once more from outside. Built once per
/// clock name (VV_CLOCK_NAME), so "system" and "max" are separate plug-ins of
/// the same behaviour.
///
/// - "Go" starts from the offset; with a duration <= 0 (or not a number) it
///   gives at once one final step at position 1.0.
/// - The final step, at position 1.0 and date = duration, comes after the
///   clock has stopped, so the step function sees it stopped; an "infinite"
///   clock never stops and its position runs past 1.0.
/// - "Stop" stops without a step; "Pause" holds the date; "Resume" goes on.
/// - "threaded" (boolean, default true): "Go" and "Resume" start the timer
///   thread; "Stop", "Pause", the final step and clearing "threaded" end it.
///   Steps then run on the timer thread. The clock's destructor stops it
///   and waits for it, so no step follows the release of the clock.
/// - Exact steps, for suites and benchmarks: the exported
///   VV_<name>_ClockSetThreadedDefault(threaded) sets whether the clocks of
///   this plug-in created from then on start threaded (true at load) and
///   answers the setting it replaces. A clock created while it is false has
///   no timer until its own "threaded" is set, so it steps only on "Tick"
///   and on VV_<name>_ClockTickAll and never races a timer. Clocks that
///   already exist keep their mode.
/// - The exported VV_<name>_ClockTickAll(n) ticks every live clock of this
///   plug-in that is not threaded n times, in creation order.
/// Threads: the steps, the control messages and the clock's attribute
/// accessors hold the clock's field lock, so commands may come from any
/// thread while the timer steps, and a "Stop" returns only once a step under
/// way has ended. A step may send commands to its own clock, and may release
/// it. The live list has its own lock, held while ticking all, so a step may
/// create or release clocks.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "VVClock.h"
#include "VVEnvironment.h"
#include "VVValue.h"

namespace {

/// The live clocks of this plug-in, in creation order.
struct LiveClocks {
    std::recursive_mutex mutex;
    std::vector<VVObjectBase*> clocks;
};

LiveClocks& liveClocks() {
    static auto* sLive = new LiveClocks;
    return *sLive;
}

/// The longest wait of the timer between two steps, in ms (about 11 days).
constexpr double kLongestPeriodMs = 1e9;

/// Whether new clocks start threaded; set by VV_CLOCK_SET_THREADED_DEFAULT.
/// Constant-initialised, so it holds before any clock is built.
std::atomic<bool> sThreadedDefault{true};

const VVSymbol& granularityName() {
    static const VVSymbol sName("granularity");
    return sName;
}

const VVSymbol& threadedName() {
    static const VVSymbol sName("threaded");
    return sName;
}

/// What a clock and its timer thread share, so that either may end first:
/// the field lock, the wake-up of the timer, and whether the clock still
/// exists. Guarded by lock (the clock's field lock).
struct TimerState {
    VVClockLock lock;
    std::condition_variable_any wake;
    bool clockAlive = true; ///< false once the clock's destruction began
    bool looping = false;   ///< a timer thread is in its loop
};

class VVStepClock final : public VVClock {
public:
    explicit VVStepClock(const VVValue& arguments) : VVClock(arguments) {
        mName = VVSymbol(VV_CLOCK_NAME);
        mVersion = VVSymbol("0.1");
        mAuthor = VVSymbol("Zelmio");
        mStretchable = true;
        mExternalTick = true;
        mThreaded = sThreadedDefault.load();
        mFieldLock = std::shared_ptr<VVClockLock>(mTimer, &mTimer->lock);
        checkSetUp(registerAttribute(granularityName(), kVVDataTypeFloat64, &mGranularity,
                                     VVAttributeGetter(&VVStepClock::getGranularity),
                                     VVAttributeSetter(&VVStepClock::setGranularity)));
        checkSetUp(registerAttribute(threadedName(), kVVDataTypeBoolean, nullptr,
                                     VVAttributeGetter(&VVStepClock::getThreaded),
                                     VVAttributeSetter(&VVStepClock::setThreaded)));
        checkSetUp(registerAttribute(VVSymbol("parameterNames"), kVVDataTypeValue, nullptr,
                                     VVAttributeGetter(&VVStepClock::getParameterNames)));
        LiveClocks& live = liveClocks();
        const std::lock_guard lock(live.mutex);
        live.clocks.push_back(this);
    }
    ~VVStepClock() override {
        {
            LiveClocks& live = liveClocks();
            const std::lock_guard lock(live.mutex);
            std::erase(live.clocks, static_cast<VVObjectBase*>(this));
        }
        endTimer();
    }

    VVErr Go() override {
        const VVClockFieldGuard guard = guardFields();
        return startRun() ? startTimer() : kVVErrNone;
    }
    VVErr Stop() override {
        const VVClockFieldGuard guard = guardFields();
        mRunning = false;
        mPaused = false;
        mTimer->wake.notify_all();
        return kVVErrNone;
    }
    VVErr Pause() override {
        const VVClockFieldGuard guard = guardFields();
        mPaused = mRunning;
        mTimer->wake.notify_all();
        return kVVErrNone;
    }
    VVErr Resume() override {
        const VVClockFieldGuard guard = guardFields();
        mPaused = false;
        return startTimer();
    }
    VVErr Tick() override {
        // The guard shares the lock: it stays sound if the step releases us.
        const VVClockFieldGuard guard = guardFields();
        return advance(mGranularity * mSpeed);
    }
    VVErr getParameterNames(VVValue& names) override {
        names.clear();
        names.append(granularityName());
        names.append(threadedName());
        return kVVErrNone;
    }

    /// Whether the timer steps this clock (any thread).
    bool isThreaded() const noexcept { return mThreaded.load(); }

    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new VVStepClock(arguments);
    }

private:
    /// Whether the timer has steps to give. Under the field lock.
    bool timerShouldRun() const { return isThreaded() && mRunning && !mPaused; }

    /// Starts the timer thread when it has steps to give and none is looping
    /// (a loop still under way simply goes on). Under the field lock.
    /// kVVErrGeneric when no thread can be started: the clock then runs on
    /// "Tick" only.
    VVErr startTimer() {
        if (!timerShouldRun() || mTimer->looping)
            return kVVErrNone;
        if (mThread.joinable())
            mThread.join(); // a loop that has ended; it needs the lock no more
        try {
            mThread = std::thread(&VVStepClock::timerLoop, mTimer, this);
        } catch (const std::system_error&) {
            return kVVErrGeneric;
        }
        mTimer->looping = true;
        return kVVErrNone;
    }

    /// Stops the clock for good and waits for its timer thread. A thread
    /// that holds the field lock (the timer's own step, or a step or
    /// notification on another thread that releases the clock) cannot wait
    /// for the timer, which needs that lock to end: the timer is let go
    /// instead, and its loop ends without touching the clock again.
    void endTimer() {
        {
            const VVClockFieldGuard guard = guardFields();
            mTimer->clockAlive = false;
            mRunning = false;
            mTimer->wake.notify_all();
        }
        if (!mThread.joinable())
            return;
        if (mTimer->lock.isHeldByThisThread())
            mThread.detach();
        else
            mThread.join();
    }

    /// The timer thread: a step every granularity ms until the timer has no
    /// more steps to give or the clock is being destroyed. It holds the lock
    /// except while it waits. clock is used only while timer says it lives.
    /// Steps keep to a grid of deadlines, so the time a step takes does not
    /// stretch the ramp; a timer that fell behind starts a new grid rather
    /// than giving the missed steps in a burst.
    static void timerLoop(std::shared_ptr<TimerState> timer, VVStepClock* clock) {
        using TimerClock = std::chrono::steady_clock;
        std::unique_lock lock(timer->lock);
        const auto ended = [&] { return !timer->clockAlive || !clock->timerShouldRun(); };
        TimerClock::time_point deadline = TimerClock::now();
        while (!ended()) {
            // Capped: a huge granularity would overflow the timer's tick count.
            const auto period = std::chrono::duration_cast<TimerClock::duration>(
                std::chrono::duration<double, std::milli>(
                    std::min(clock->mGranularity, kLongestPeriodMs)));
            deadline += period;
            const TimerClock::time_point now = TimerClock::now();
            if (deadline < now)
                deadline = now + period;
            if (timer->wake.wait_until(lock, deadline, ended))
                break;
            // A step's answer is the clock's own business: the timer steps on. The step
            // may release the clock: ended() looks at clockAlive first.
            (void)clock->Tick();
        }
        timer->looping = false;
    }

    /// "granularity": the time one step advances (and, threaded, the period
    /// of the timer in ms), a positive finite number; anything else is
    /// refused with kVVErrInvalidValue.
    VVErr setGranularity(const VVValue& value) {
        if (value.size() != 1 || !value[0].isNumerical())
            return kVVErrInvalidValue;
        const double granularity = value[0].as<double>();
        if (!(granularity > 0.0) || !std::isfinite(granularity))
            return kVVErrInvalidValue;
        const VVClockFieldGuard guard = guardFields();
        mGranularity = granularity;
        return kVVErrNone;
    }
    VVErr getGranularity(VVValue& value) {
        const VVClockFieldGuard guard = guardFields();
        value = mGranularity;
        return kVVErrNone;
    }

    /// "threaded": the first element read as an int32, not 0. Switching it on
    /// while the clock runs starts the timer (its error code, if it cannot);
    /// switching it off ends the timer, and the clock steps on "Tick" again.
    VVErr setThreaded(const VVValue& value) {
        const VVClockFieldGuard guard = guardFields();
        mThreaded = !value.empty() && value[0].as<std::int32_t>() != 0;
        mTimer->wake.notify_all();
        return startTimer();
    }
    VVErr getThreaded(VVValue& value) {
        value = isThreaded();
        return kVVErrNone;
    }

    std::shared_ptr<TimerState> mTimer = std::make_shared<TimerState>();
    std::thread mThread;
    /// Atomic so that the tick-all function may read it without the lock.
    std::atomic<bool> mThreaded{true};
    double mGranularity = 20.0;
};

} // namespace

extern "C" __attribute__((visibility("default"))) VVErr VV_CLOCK_ENTRY() {
    return VVClassRegister(VVSymbol(VV_CLOCK_NAME), "clock", &VVStepClock::instantiate);
}

/// Sets whether the clocks of this plug-in created from now on start
/// threaded, and answers the setting it replaces. Any thread; clocks that
/// exist keep their mode.
extern "C" __attribute__((visibility("default"))) bool VV_CLOCK_SET_THREADED_DEFAULT(bool threaded) {
    return sThreadedDefault.exchange(threaded);
}

/// Ticks every live clock of this plug-in count times, except the threaded
/// ones (their timer steps them, and ticking them here could wait for a step
/// that waits for the live list). A clock released by a step is skipped from
/// then on. Always kVVErrNone.
extern "C" __attribute__((visibility("default"))) VVErr VV_CLOCK_TICK_ALL(std::uint32_t count) {
    LiveClocks& live = liveClocks();
    const std::lock_guard lock(live.mutex);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::vector<VVObjectBase*> snapshot = live.clocks;
        for (VVObjectBase* object : snapshot) {
            if (std::find(live.clocks.begin(), live.clocks.end(), object) == live.clocks.end())
                continue;
            auto* clock = static_cast<VVStepClock*>(object);
            if (!clock->isThreaded())
                // A step's answer is the clock's own business; the pass goes on.
                (void)clock->Tick();
        }
    }
    return kVVErrNone;
}
