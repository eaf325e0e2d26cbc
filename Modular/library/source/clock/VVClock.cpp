/*
 * Keeps the timing state of a clock and reports its progress through a callback. The state is a
 * date running from mOffset to mDuration, with a position that is their ratio. startRun puts the
 * date back at the offset, advance moves it on and calls step, and finish settles on the end
 * values and makes the last step. Attribute setters move the same fields, under the guard from
 * guardFields. The callback may release the clock, so a step has to be the last use of its
 * members.
 */
#include "VVClock.h"

#include <cstdint>

#include "VVGlobalsCache.h"

namespace {

struct Names {
    VVSymbol version{"version"};
    VVSymbol author{"author"};
    VVSymbol stretchable{"stretchable"};
    VVSymbol externalTick{"externalTick"};
    VVSymbol infinite{"infinite"};
    VVSymbol paused{"paused"};
    VVSymbol position{"position"};
    VVSymbol max{"max"};
    VVSymbol system{"system"};
};

// Built on the first call, so the symbols are not created during static initialization.
const Names& names() {
    static const Names sNames;
    return sNames;
}

/// The one float64 of value, when value is exactly that.
bool isOneFloat64(const VVValue& value) {
    return value.size() == 1 && value[0].type() == kVVDataTypeFloat64;
}

/// date / duration; a zero duration has nothing left to run, so its position
/// is the end, 1.0, rather than a division by zero.
double positionOf(double date, double duration) {
    return duration == 0.0 ? 1.0 : date / duration;
}

} // namespace

VVClock::VVClock(const VVValue& arguments) : VVObjectBase(arguments) {
    // Both arguments are optional: the step function first, then the baton handed back to it on
    // each step. An argument of another type is passed over and leaves its field at its initial
    // value.
    if (arguments.size() > 0 && arguments[0].type() == kVVDataTypePointer)
        mCallback = reinterpret_cast<VVClockStepFunction>(arguments[0].pointer());
    if (arguments.size() > 1 && arguments[1].type() == kVVDataTypePointer)
        mBaton = arguments[1].pointer();

    const Names& n = names();
    checkSetUp(registerAttribute(kVVSym_name, kVVDataTypeSymbol, &mName));
    checkSetUp(registerAttribute(n.version, kVVDataTypeSymbol, &mVersion));
    checkSetUp(registerAttribute(n.author, kVVDataTypeSymbol, &mAuthor));
    checkSetUp(registerAttribute(kVVSym_duration, kVVDataTypeFloat64, &mDuration,
                                 VVAttributeGetter(&VVClock::getField<&VVClock::mDuration>),
                                 VVAttributeSetter(&VVClock::setDuration)));
    checkSetUp(registerAttribute(kVVSym_offset, kVVDataTypeFloat64, &mOffset,
                                 VVAttributeGetter(&VVClock::getField<&VVClock::mOffset>),
                                 VVAttributeSetter(&VVClock::setOffset)));
    checkSetUp(registerAttribute(kVVSym_speed, kVVDataTypeFloat64, &mSpeed,
                                 VVAttributeGetter(&VVClock::getField<&VVClock::mSpeed>),
                                 VVAttributeSetter(&VVClock::setSpeed)));
    checkSetUp(registerAttribute(n.externalTick, kVVDataTypeBoolean, &mExternalTick));
    checkSetUp(registerAttribute(n.infinite, kVVDataTypeBoolean, &mInfinite,
                                 VVAttributeGetter(&VVClock::getField<&VVClock::mInfinite>),
                                 VVAttributeSetter(&VVClock::setInfinite)));
    checkSetUp(registerAttribute(n.stretchable, kVVDataTypeBoolean, &mStretchable));
    checkSetUp(registerAttribute(kVVSym_running, kVVDataTypeBoolean, &mRunning,
                                 VVAttributeGetter(&VVClock::getField<&VVClock::mRunning>)));
    checkSetUp(registerAttribute(n.paused, kVVDataTypeBoolean, &mPaused,
                                 VVAttributeGetter(&VVClock::getField<&VVClock::mPaused>)));
    checkSetUp(registerAttribute(n.position, kVVDataTypeFloat64, &mPosition,
                                 VVAttributeGetter(&VVClock::getField<&VVClock::mPosition>)));
    checkSetUp(registerAttribute(kVVSym_date, kVVDataTypeFloat64, &mDate,
                                 VVAttributeGetter(&VVClock::getField<&VVClock::mDate>)));
    // These attributes are closed to clients, while the clock still writes the members directly.
    // The loop comes after the registrations because it refers to the attributes by name.
    for (VVSymbol name : {kVVSym_name, n.version, n.author, n.stretchable, kVVSym_running, n.paused,
                          n.position, kVVSym_date})
        checkSetUp(makeAttributeReadOnly(name));

    checkSetUp(registerMessage(kVVSym_Go, VVMessageMethod(&VVClock::Go)));
    checkSetUp(registerMessage(kVVSym_Stop, VVMessageMethod(&VVClock::Stop)));
    checkSetUp(registerMessage(kVVSym_Pause, VVMessageMethod(&VVClock::Pause)));
    checkSetUp(registerMessage(kVVSym_Resume, VVMessageMethod(&VVClock::Resume)));
    checkSetUp(registerMessage(kVVSym_Tick, VVMessageMethod(&VVClock::Tick)));
}

VVClock::~VVClock() = default;

// Takes exactly one float64 and puts the clock back at its offset. With an offset of 250, a
// duration of 1000 gives date 250 and position 0.25.
VVErr VVClock::setDuration(const VVValue& value) {
    if (!isOneFloat64(value))
        return kVVErrGeneric;
    // An observer of the first notification may release us; we go on after it.
    const VVSelfReference self(*this);
    // Declared after self, so it is destroyed first: the guard ends while the clock is still held
    // alive.
    const VVClockFieldGuard guard = guardFields();
    mDuration = value[0].as<double>();
    // The offset may not lie past the end. With an offset of 500, a new duration of 200 pulls the
    // offset down to 200, and the position becomes 1.0.
    if (mDuration < mOffset) {
        mOffset = mDuration;
        // Observers' answers are ignored.
        (void)sendNotification(kVVSym_ClockOffsetChanged, VVValue(mOffset));
    }
    mPosition = positionOf(mOffset, mDuration);
    mDate = mOffset;
    // Observers' answers are ignored.
    (void)sendNotification(kVVSym_ClockDurationChanged, VVValue(mDuration));
    return kVVErrNone;
}

VVErr VVClock::setOffset(const VVValue& value) {
    if (!isOneFloat64(value))
        return kVVErrGeneric;
    const VVClockFieldGuard guard = guardFields();
    // The date moves along with the offset, so setting the offset also relocates the clock, even
    // during a run.
    mOffset = mDate = value[0].as<double>();
    mPosition = positionOf(mOffset, mDuration);
    // Observers' answers are ignored.
    (void)sendNotification(kVVSym_ClockOffsetChanged, VVValue(mOffset));
    return kVVErrNone;
}

VVErr VVClock::setSpeed(const VVValue& value) {
    if (!isOneFloat64(value))
        return kVVErrGeneric;
    const VVClockFieldGuard guard = guardFields();
    const double speed = value[0].as<double>();
    // Setting the same speed again notifies nobody. A NaN compares unequal even to itself, so it
    // counts as a change.
    if (!(speed == mSpeed)) {
        mSpeed = speed;
        // Observers' answers are ignored.
        (void)sendNotification(kVVSym_ClockSpeedChanged, VVValue(mSpeed));
    }
    return kVVErrNone;
}

// One guarded getter for all the plain fields: kField is a pointer to the member to read, fixed at
// compile time, so each registration gets its own instance.
template <auto kField> VVErr VVClock::getField(VVValue& value) {
    const VVClockFieldGuard guard = guardFields();
    value = this->*kField;
    return kVVErrNone;
}

VVErr VVClock::setInfinite(const VVValue& value) {
    const VVClockFieldGuard guard = guardFields();
    // An empty value means false; otherwise the first element, read as an integer, is true when it
    // is not 0.
    mInfinite = !value.empty() && value[0].as<std::int32_t>() != 0;
    return kVVErrNone;
}

void VVClock::step(double position, double date) const {
    if (mCallback != nullptr)
        mCallback(mBaton, position, date);
}

// Prepares a run from the offset and answers whether there is anything to run. After false, the
// final step has already been made and its callback may have released this clock, so the caller
// must not touch it again.
bool VVClock::startRun() {
    mPaused = false;
    mDate = mOffset;
    // Written as a negation so that a NaN duration ends at once too, like a zero or negative one.
    if (!(mDuration > 0.0)) {
        (void)finish();
        return false;
    }
    mRunning = true;
    mPosition = mDate / mDuration;
    return true;
}

// Moves the date on by amount, in the same unit as the duration. A stopped or paused clock ignores
// the call and still answers kVVErrNone.
VVErr VVClock::advance(double amount) {
    if (!mRunning || mPaused)
        return kVVErrNone;
    if (!(mDuration > 0.0))
        return finish();
    mDate += amount;
    mPosition = mDate / mDuration;
    // With a duration of 1000 and a date of 900, an amount of 150 gives position 1.05: finish then
    // reports 1.0 and 1000. An infinite clock goes on instead and reports 1.05 and 1050.
    if (mPosition >= 1.0 && !mInfinite)
        return finish();
    step(mPosition, mDate); // last: the step may release this clock
    return kVVErrNone;
}

// Clears mRunning and sets the end values before the step, so the callback runs with the clock
// already stopped.
VVErr VVClock::finish() {
    mRunning = false;
    mPosition = 1.0;
    // A duration that is zero, negative or NaN ends at date 0.0.
    mDate = mDuration > 0.0 ? mDuration : 0.0;
    step(mPosition, mDate); // last: the step may release this clock
    return kVVErrNone;
}

// Answers kVVErrNone for a known name. The names accepted here and those listed by getClockNames
// must be kept in step.
VVErr VVClockLib::isClockNameAvailable(VVSymbol name) {
    const Names& n = names();
    return name == n.max || name == n.system ? kVVErrNone : kVVErrValueNotFound;
}

void VVClockLib::getClockNames(VVValue& value) {
    value.clear();
    value.append(names().max);
    value.append(names().system);
}
