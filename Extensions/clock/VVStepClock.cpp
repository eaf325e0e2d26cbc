/// A clock unit that advances only when told to: every "Tick" moves its date
/// by "granularity" times "speed" and steps with the new position. Built
/// once per clock name (VV_CLOCK_NAME), so "system" and "max" are separate
/// plug-ins of the same behaviour.
///
/// - "Go" starts from the offset; with a duration <= 0 (or not a number) it
///   gives at once one final step at position 1.0.
/// - The final step, at position 1.0 and date = duration, comes after the
///   clock has stopped, so the step function sees it stopped; an "infinite"
///   clock never stops and its position runs past 1.0.
/// - "Stop" stops without a step; "Pause" holds the date; "Resume" goes on.
/// - The exported VV_<name>_ClockTickAll(n) ticks every live clock of this
///   plug-in n times, in creation order.
/// Threads: one thread at a time per clock; the live list has its own lock,
/// held while ticking all, so a step may create or release clocks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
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

const VVSymbol& granularityName() {
    static const VVSymbol sName("granularity");
    return sName;
}

class VVStepClock final : public VVClock {
public:
    explicit VVStepClock(const VVValue& arguments) : VVClock(arguments) {
        mName = VVSymbol(VV_CLOCK_NAME);
        mVersion = VVSymbol("0.1");
        mAuthor = VVSymbol("Zelmio");
        mStretchable = true;
        mExternalTick = true;
        registerAttribute(granularityName(), kVVDataTypeFloat64, &mGranularity,
                          VVAttributeSetter(&VVStepClock::setGranularity));
        registerAttribute(VVSymbol("parameterNames"), kVVDataTypeValue, nullptr,
                          VVAttributeGetter(&VVStepClock::getParameterNames));
        LiveClocks& live = liveClocks();
        const std::lock_guard lock(live.mutex);
        live.clocks.push_back(this);
    }
    ~VVStepClock() override {
        LiveClocks& live = liveClocks();
        const std::lock_guard lock(live.mutex);
        std::erase(live.clocks, static_cast<VVObjectBase*>(this));
    }

    VVErr Go() override {
        mPaused = false;
        mDate = mOffset;
        if (!(mDuration > 0.0))
            return finish();
        mRunning = true;
        mPosition = mDate / mDuration;
        return kVVErrNone;
    }
    VVErr Stop() override {
        mRunning = false;
        mPaused = false;
        return kVVErrNone;
    }
    VVErr Pause() override {
        mPaused = mRunning;
        return kVVErrNone;
    }
    VVErr Resume() override {
        mPaused = false;
        return kVVErrNone;
    }
    VVErr Tick() override {
        if (!mRunning || mPaused)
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
        names = granularityName();
        return kVVErrNone;
    }

    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new VVStepClock(arguments);
    }

private:
    /// Stops, then gives the final step at position 1.0 (date the duration,
    /// or 0 for a duration that is not positive).
    VVErr finish() {
        mRunning = false;
        mPosition = 1.0;
        mDate = mDuration > 0.0 ? mDuration : 0.0;
        step(mPosition, mDate);
        return kVVErrNone;
    }
    /// "granularity": the time one tick advances, a positive finite number;
    /// anything else is refused with kVVErrInvalidValue.
    VVErr setGranularity(const VVValue& value) {
        if (value.size() != 1 || !value[0].isNumerical())
            return kVVErrInvalidValue;
        const double granularity = value[0].as<double>();
        if (!(granularity > 0.0) || !std::isfinite(granularity))
            return kVVErrInvalidValue;
        mGranularity = granularity;
        return kVVErrNone;
    }

    double mGranularity = 20.0;
};

} // namespace

extern "C" __attribute__((visibility("default"))) VVErr VV_CLOCK_ENTRY() {
    return VVClassRegister(VVSymbol(VV_CLOCK_NAME), "clock", &VVStepClock::instantiate);
}

/// Ticks every live clock of this plug-in count times. A clock released by a
/// step is skipped from then on. Always kVVErrNone.
extern "C" __attribute__((visibility("default"))) VVErr VV_CLOCK_TICK_ALL(std::uint32_t count) {
    LiveClocks& live = liveClocks();
    const std::lock_guard lock(live.mutex);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::vector<VVObjectBase*> snapshot = live.clocks;
        for (VVObjectBase* clock : snapshot)
            if (std::find(live.clocks.begin(), live.clocks.end(), clock) != live.clocks.end())
                static_cast<VVStepClock*>(clock)->Tick();
    }
    return kVVErrNone;
}
