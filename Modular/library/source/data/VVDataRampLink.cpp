// The ramp of a data object: made at once or on first need, stopped, let go.
#include "VVDataRampLink.h"

#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "data/VVDataNames.h"

VVErr VVDataRampLink::make(const Recipe& recipe) {
    mPending = false;
    try {
        mRamp = VVObject(kVVSym_Ramp,
                         VVValue(reinterpret_cast<void*>(recipe.step), recipe.baton));
    } catch (const VVException&) {
        mRamp = VVObject();
    }
    if (!mRamp.valid()) {
        mRamp = VVObject();
        return kVVErrGeneric; // no "Ramp" class
    }
    return mRamp.instance()->setAttributeValue(vvDataNames().drive, VVValue(recipe.drive));
}

VVObject& VVDataRampLink::ramp(const Recipe& recipe) {
    if (mPending)
        (void)make(recipe); // checked when it was deferred; a failure leaves no ramp
    return mRamp;
}

void VVDataRampLink::stop() {
    if (mRamp.valid())
        (void)mRamp.send(kVVSym_Stop); // "Stop" answers only whether the ramp has a clock
}

void VVDataRampLink::release() noexcept {
    mPending = false;
    mRamp = VVObject();
}

bool VVDataRampLink::isRunning() {
    bool running = false;
    if (mRamp.valid())
        (void)mRamp.instance()->getAttributeValue(kVVSym_running,
                                                  running); // without a clock it does not run
    return running;
}
