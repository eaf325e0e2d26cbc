#include "ZelmioPdClock.h"

#include <cmath>
#include <memory>

#include "VVClock.h"
#include "VVEnvironment.h"
#include "VVValue.h"
#include "ZelmioPdQueue.h"
#include "ZelmioPdThread.h"
#include "m_pd.h"

namespace {

const VVSymbol& granularityName() {
    static const VVSymbol sName("granularity");
    return sName;
}

class ZelmioPdClock;

/// What the clock unit and Pd's clock share, so that either may end first:
/// the field lock, Pd's clock, and the unit while it lives. The unit holds
/// it, and so does every task the unit queued for Pd's thread; Pd's clock is
/// freed on Pd's thread before the last of them lets go.
struct PdTimer : std::enable_shared_from_this<PdTimer> {
    VVClockLock lock;
    ZelmioPdClock* unit = nullptr; ///< under lock; null once the unit's destruction began
    t_clock* clock = nullptr;      ///< Pd's thread only
};

class ZelmioPdClock final : public VVClock {
public:
    explicit ZelmioPdClock(const VVValue& arguments) : VVClock(arguments) {
        mName = VVSymbol("max");
        mVersion = VVSymbol("0.1");
        mAuthor = VVSymbol("Zelmio");
        mStretchable = true;
        mTimer->unit = this;
        mFieldLock = std::shared_ptr<VVClockLock>(mTimer, &mTimer->lock);
        registerAttribute(granularityName(), kVVDataTypeFloat64, &mGranularity,
                          VVAttributeGetter(&ZelmioPdClock::getGranularity),
                          VVAttributeSetter(&ZelmioPdClock::setGranularity));
        registerAttribute(VVSymbol("parameterNames"), kVVDataTypeValue, nullptr,
                          VVAttributeGetter(&ZelmioPdClock::getParameterNames));
    }
    ~ZelmioPdClock() override {
        {
            const VVClockFieldGuard guard = guardFields();
            mTimer->unit = nullptr;
            mRunning = false;
        }
        if (zelmio_is_pd_thread())
            freePdClock(*mTimer);
        else
            queueForPd(&ZelmioPdClock::freeQueued);
    }

    VVErr Go() override {
        const VVClockFieldGuard guard = guardFields();
        mPaused = false;
        mDate = mOffset;
        if (!(mDuration > 0.0))
            return finish();
        mRunning = true;
        mPosition = mDate / mDuration;
        return schedule();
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
        if (!shouldStep())
            return kVVErrNone;
        if (!(mDuration > 0.0))
            return finish();
        mDate += mGranularity * mSpeed;
        mPosition = mDate / mDuration;
        if (mPosition >= 1.0 && !mInfinite)
            return finish();
        step(mPosition, mDate); // last: the step may release this clock
        return kVVErrNone;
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

    /// Stops, then gives the final step at position 1.0 (date the duration,
    /// or 0 for a duration that is not positive). Under the field lock.
    VVErr finish() {
        mRunning = false;
        mPosition = 1.0;
        mDate = mDuration > 0.0 ? mDuration : 0.0;
        unschedule();
        step(mPosition, mDate);
        return kVVErrNone;
    }

    /// Sets Pd's clock for the next step when there is one to give: at once
    /// on Pd's thread, through the queue from any other. Under the field
    /// lock. kVVErrGeneric when the queue cannot take the request.
    VVErr schedule() {
        if (!shouldStep())
            return kVVErrNone;
        if (zelmio_is_pd_thread()) {
            setPdClock();
            return kVVErrNone;
        }
        return queueForPd(&ZelmioPdClock::scheduleQueued) ? kVVErrNone : kVVErrGeneric;
    }

    /// Unsets Pd's clock on Pd's thread; elsewhere the next Pd tick finds
    /// nothing to step and stops there. Under the field lock.
    void unschedule() {
        if (zelmio_is_pd_thread() && mTimer->clock != nullptr)
            clock_unset(mTimer->clock);
    }

    /// Pd's thread, under the field lock.
    void setPdClock() {
        if (mTimer->clock == nullptr)
            mTimer->clock = clock_new(mTimer.get(), reinterpret_cast<t_method>(&pdTick));
        clock_delay(mTimer->clock, mGranularity);
    }

    /// Hands run to Pd's thread with the timer kept alive until it has run.
    bool queueForPd(ZelmioPdDelivery::Run run) {
        ZelmioPdDelivery task;
        task.run = run;
        task.owner = mTimer;
        return ZelmioPdQueue::instance().post(task);
    }

    static PdTimer& timerOf(ZelmioPdDelivery& task) {
        return *static_cast<PdTimer*>(task.owner.get());
    }
    /// A schedule asked for off Pd's thread, now on it.
    static void scheduleQueued(ZelmioPdDelivery& task) {
        PdTimer& timer = timerOf(task);
        const std::lock_guard guard(timer.lock);
        if (timer.unit != nullptr && timer.unit->shouldStep())
            timer.unit->setPdClock();
    }
    /// The unit went away off Pd's thread: Pd's clock goes now.
    static void freeQueued(ZelmioPdDelivery& task) { freePdClock(timerOf(task)); }

    /// Pd's thread.
    static void freePdClock(PdTimer& timer) {
        const std::lock_guard guard(timer.lock);
        if (timer.clock != nullptr) {
            clock_free(timer.clock); // also from inside its own tick: Pd unset it before the call
            timer.clock = nullptr;
        }
    }

    /// Pd's clock went off: one step, then the next one is set while the
    /// clock runs on. Pd's thread.
    static void pdTick(PdTimer* timer) {
        const std::shared_ptr<PdTimer> keep = timer->shared_from_this(); // the step may release the unit
        const std::lock_guard guard(timer->lock);
        if (timer->unit == nullptr)
            return;
        timer->unit->Tick();
        if (timer->unit != nullptr && timer->unit->shouldStep())
            timer->unit->setPdClock();
    }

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

} // namespace

VVErr zelmioRegisterPdClock() {
    return VVClassReplace(VVSymbol("max"), "clock", &ZelmioPdClock::instantiate);
}
