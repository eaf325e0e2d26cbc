/*
 * Runs the due steps of many timers from one Pd clock. schedule() puts a step on a heap with the
 * earliest in front, and fire() runs what is due and schedules a timer again after the delay its
 * step answers. A step whose number no longer matches its timer's is dropped when it comes due.
 */
#include "ZelmioPdStepScheduler.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>

ZelmioPdStepScheduler& ZelmioPdStepScheduler::instance() {
    // Never destroyed: Pd's clock may go off while the process exits.
    static auto* sScheduler = new ZelmioPdStepScheduler;
    return *sScheduler;
}

bool ZelmioPdStepScheduler::schedule(const std::shared_ptr<ZelmioPdStepTimer>& timer,
                                     double delay) {
    // Comes before the number is copied, so that only the new step matches the timer.
    timer->cancel();
    try {
        mSteps.push_back(Step{clock_getsystimeafter(delay), mNextOrder++,
                              timer->mScheduleNumber, timer});
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::push_heap(mSteps.begin(), mSteps.end(), &later);
    setClock();
    return true;
}

void ZelmioPdStepScheduler::setClock() {
    if (mSteps.empty())
        return;
    const double due = mSteps.front().due;
    // The clock only ever moves earlier: set for 10, it stays there when a step due at 15 arrives.
    if (mClockSet && mClockDue <= due)
        return;
    if (mClock == nullptr)
        mClock = clock_new(this, reinterpret_cast<t_method>(&ZelmioPdStepScheduler::fire));
    clock_set(mClock, due);
    mClockDue = due;
    mClockSet = true;
}

void ZelmioPdStepScheduler::fire(ZelmioPdStepScheduler* scheduler) {
    scheduler->mClockSet = false;
    const double now = clock_getlogicaltime();
    std::vector<Step>& steps = scheduler->mSteps;
    while (!steps.empty() && steps.front().due <= now) {
        std::pop_heap(steps.begin(), steps.end(), &later);
        // Taken off the heap before it runs, because schedule() may add to the vector meanwhile.
        Step step = std::move(steps.back());
        steps.pop_back();
        ZelmioPdStepTimer& timer = *step.timer;
        const std::lock_guard guard(timer.lock());
        if (step.scheduleNumber != timer.mScheduleNumber)
            continue; // cancelled, or scheduled again since
        // The step may release its clock unit: the timer itself lives on in
        // step until this iteration ends.
        const double next = timer.runDueStep();
        // Checked again, as the step itself may have cancelled or rescheduled its timer.
        if (next > 0 && step.scheduleNumber == timer.mScheduleNumber)
            (void)scheduler->schedule(step.timer, next);
    }
    scheduler->setClock();
}
