#include "ZelmioPdClock.h"

#include <cmath>
#include <memory>
#include <mutex>

#include "VVClock.h"
#include "VVEnvironment.h"
#include "VVValue.h"
#include "ZelmioPdQueue.h"
#include "ZelmioPdStepScheduler.h"
#include "ZelmioPdThread.h"
#include "m_pd.h"

namespace {

const VVSymbol& granularityName() {
    static const VVSymbol sName("granularity");
    return sName;
}

class ZelmioPdClock;

/// What the clock unit shares with its due steps (which may outlive it):
/// the field lock, and the unit while it lives.
struct PdTimer final : ZelmioPdStepTimer {
    ZelmioPdClock* unit = nullptr; ///< under lock(); null once the unit's destruction began
    double runDueStep() override;
};

class ZelmioPdClock final : public VVClock {
public:
    explicit ZelmioPdClock(const VVValue& arguments) : VVClock(arguments) {
        mName = VVSymbol("max");
        mVersion = VVSymbol("0.1");
        mAuthor = VVSymbol("Zelmio");
        mStretchable = true;
        mTimer->unit = this;
        mFieldLock = std::shared_ptr<VVClockLock>(mTimer, &mTimer->lock());
        checkSetUp(registerAttribute(granularityName(), kVVDataTypeFloat64, &mGranularity,
                                     VVAttributeGetter(&ZelmioPdClock::getGranularity),
                                     VVAttributeSetter(&ZelmioPdClock::setGranularity)));
        checkSetUp(registerAttribute(VVSymbol("parameterNames"), kVVDataTypeValue, nullptr,
                                     VVAttributeGetter(&ZelmioPdClock::getParameterNames)));
    }
    ~ZelmioPdClock() override {
        const VVClockFieldGuard guard = guardFields();
        mTimer->unit = nullptr;
        mTimer->cancel();
    }

    VVErr Go() override {
        const VVClockFieldGuard guard = guardFields();
        return startRun() ? schedule() : kVVErrNone;
    }
    VVErr Stop() override {
        const VVClockFieldGuard guard = guardFields();
        mRunning = false;
        mPaused = false;
        unschedule();
        return kVVErrNone;
    }
    VVErr Pause() override {
        const VVClockFieldGuard guard = guardFields();
        mPaused = mRunning;
        unschedule();
        return kVVErrNone;
    }
    VVErr Resume() override {
        const VVClockFieldGuard guard = guardFields();
        mPaused = false;
        return schedule();
    }
    VVErr Tick() override {
        // The guard shares the lock: it stays sound if the step releases us.
        const VVClockFieldGuard guard = guardFields();
        return advance(mGranularity * mSpeed);
    }
    VVErr getParameterNames(VVValue& names) override {
        names.clear();
        names.append(granularityName());
        return kVVErrNone;
    }

    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new ZelmioPdClock(arguments);
    }

private:
    /// Under the field lock.
    bool shouldStep() const { return mRunning && !mPaused; }

    /// Schedules the next step when there is one to give: at once on Pd's
    /// thread; from any other, the steps scheduled so far are cancelled and
    /// the scheduling goes to Pd's thread through the queue. Under the field
    /// lock. kVVErrGeneric when the step cannot be scheduled.
    VVErr schedule() {
        if (!shouldStep())
            return kVVErrNone;
        if (zelmio_is_pd_thread())
            return scheduleOnPdThread() ? kVVErrNone : kVVErrGeneric;
        mTimer->cancel();
        ZelmioPdDelivery task;
        task.run = &ZelmioPdClock::scheduleQueued;
        task.owner = mTimer;
        return ZelmioPdQueue::instance().post(task, VVValue()) ? kVVErrNone : kVVErrGeneric;
    }

    /// Pd's thread, under the field lock.
    bool scheduleOnPdThread() {
        return ZelmioPdStepScheduler::instance().schedule(mTimer, mGranularity);
    }

    /// Cancels the step scheduled. Under the field lock; any thread.
    void unschedule() { mTimer->cancel(); }

    /// A schedule asked for off Pd's thread, now on it.
    static void scheduleQueued(ZelmioPdDelivery& task) {
        PdTimer& timer = *static_cast<PdTimer*>(task.owner.get());
        const std::lock_guard guard(timer.lock());
        if (timer.unit != nullptr && timer.unit->shouldStep())
            (void)timer.unit->scheduleOnPdThread();
    }

    friend struct PdTimer;

    /// "granularity": the time one step advances and the period of Pd's
    /// clock, in ms; a positive finite number, else kVVErrInvalidValue.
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

    std::shared_ptr<PdTimer> mTimer = std::make_shared<PdTimer>();
    double mGranularity = 10.0;
};

double PdTimer::runDueStep() {
    if (unit == nullptr)
        return 0;
    // A step's answer is the clock's own business: the scheduler steps on. The
    // step may release the unit.
    (void)unit->Tick();
    return unit != nullptr && unit->shouldStep() ? unit->mGranularity : 0;
}

} // namespace

VVErr zelmioRegisterPdClock() {
    return VVClassReplace(VVSymbol("max"), "clock", &ZelmioPdClock::instantiate);
}
