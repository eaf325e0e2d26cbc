/// The due steps of every Pd clock unit (ZelmioPdClock.h), on one Pd clock.
///
/// Pd keeps its clocks in one sorted list, so setting a thousand clocks of
/// their own every step would cost a thousand walks of that list: instead
/// the steps wait here, in a heap by due time (Pd's logical time), and one Pd clock
/// is set to the earliest. Steps due at the same time run together, in the
/// order they were scheduled. A step is identified by its timer's schedule
/// number: scheduling again or cancelling changes the number, and a step
/// whose number is no longer the timer's is skipped. Steady state costs no
/// allocation: the heap keeps its room.
///
/// Threads: Pd's thread only, except ZelmioPdStepTimer::cancel.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "VVClock.h"
#include "m_pd.h"

/// What a clock unit shares with its due steps: its field lock, the step
/// function Pd's thread runs, and the schedule number.
class ZelmioPdStepTimer {
public:
    virtual ~ZelmioPdStepTimer() = default;

    /// Runs one due step; answers the delay of the next one in ms, or 0 when
    /// no step follows. Pd's thread, under lock().
    virtual double runDueStep() = 0;

    /// Makes every step scheduled so far stale. Under lock(); any thread.
    void cancel() noexcept { ++mScheduleNumber; }

    VVClockLock& lock() noexcept { return mLock; }

private:
    friend class ZelmioPdStepScheduler;
    VVClockLock mLock;
    std::uint64_t mScheduleNumber = 0; ///< under mLock
};

class ZelmioPdStepScheduler {
public:
    /// The process's scheduler; built on first use, never destroyed.
    static ZelmioPdStepScheduler& instance();

    /// Schedules timer's next step delay ms of logical time from now,
    /// cancelling the one scheduled before. Pd's thread, under timer's lock.
    /// false when memory ran out (nothing is scheduled then).
    bool schedule(const std::shared_ptr<ZelmioPdStepTimer>& timer, double delay);

private:
    ZelmioPdStepScheduler() = default;
    struct Step {
        double due;
        std::uint64_t order;
        std::uint64_t scheduleNumber;
        std::shared_ptr<ZelmioPdStepTimer> timer;
    };
    /// Orders the heap so that the earliest step, first scheduled, is on top.
    static bool later(const Step& a, const Step& b) noexcept {
        return a.due != b.due ? a.due > b.due : a.order > b.order;
    }
    /// Sets the Pd clock to the earliest step.
    void setClock();
    /// Runs the steps due now.
    static void fire(ZelmioPdStepScheduler* scheduler);

    std::vector<Step> mSteps; ///< a heap by later()
    std::uint64_t mNextOrder = 0;
    t_clock* mClock = nullptr;
    double mClockDue = 0;     ///< when mClock is set to go off
    bool mClockSet = false;
};
