#include "VVRamp.h"

#include <algorithm>
#include <new>
#include <thread>
#include <utility>

#include "VVAudioObjectBase.h"
#include "VVClock.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "data/VVClassKind.h"
#include "data/VVRegistered.h"

namespace {

struct Names {
    VVSymbol clock{"clock"};
    VVSymbol drive{"drive"};
    VVSymbol driveLibrary{"driveLibrary"};
    VVSymbol driveParameters{"driveParameters"};
    VVSymbol driveParameterValue{"driveParameterValue"};
    VVSymbol functionLibrary{"functionLibrary"};
    VVSymbol functionParameters{"functionParameters"};
    VVSymbol functionParameterValue{"functionParameterValue"};
    VVSymbol rampTime{"rampTime"};
    VVSymbol parameterNames{"parameterNames"};
    VVSymbol linear{"linear"};
    VVSymbol set{"Set"};
    VVSymbol target{"Target"};
    VVSymbol slide{"Slide"};
    /// The attributes every audio object has, left out of the parameters.
    VVSymbol audioBase[4]{kVVSym_bypass, kVVSym_mute, kVVSym_maxNumChannels, kVVSym_sampleRate};
};

const Names& names() {
    static const Names sNames;
    return sNames;
}

/// The first element when it is a symbol, else the empty symbol.
VVSymbol firstSymbol(const VVValue& value) {
    return !value.empty() && value[0].type() == kVVDataTypeSymbol ? value[0].symbol() : kVVSymEmpty;
}

/// One float64 per element, by the element conversion.
std::vector<double> numbersOf(const VVValue& value) {
    std::vector<double> numbers(value.size());
    std::transform(value.begin(), value.end(), numbers.begin(),
                   [](const VVElement& element) { return element.as<double>(); });
    return numbers;
}

/// A new instance of className, or an empty handle when it cannot be created
/// (no such class, or its construction failed): nothing is thrown.
VVObject createUnit(VVSymbol className, const VVValue& arguments) noexcept {
    VVObjectBase* instance = nullptr;
    if (VVObjectBaseInstantiate(className, &instance, arguments) != kVVErrNone)
        return VVObject();
    VVObject unit(instance);              // the handle takes its own reference
    (void)VVObjectBaseRelease(&instance); // a handle of our own
    return unit;
}

/// The getter of a unit's parameter: value holds exactly the name and
/// becomes the unit's attribute of that name.
VVErr getParameterOf(const VVObject& unit, VVValue& value) {
    if (!unit.instance() || value.size() != 1 || value[0].type() != kVVDataTypeSymbol)
        return kVVErrGeneric;
    const VVSymbol name = value[0].symbol();
    return unit.instance()->getAttributeValue(name, value);
}

/// The setter of a unit's parameter: [name, values...].
VVErr setParameterOf(const VVObject& unit, const VVValue& value) {
    if (!unit.instance() || value.size() < 2 || value[0].type() != kVVDataTypeSymbol)
        return kVVErrGeneric;
    VVValue values;
    for (std::size_t i = 1; i < value.size(); ++i)
        values.push_back(value[i]);
    return unit.instance()->setAttributeValue(value[0].symbol(), values);
}

} // namespace

VVErr VVRamp::registerClass() {
    return VVClassRegister(kVVSym_Ramp, "ramp", &VVRamp::instantiate);
}

VVObjectBase* VVRamp::instantiate(VVSymbol, VVValue arguments) {
    return new VVRamp(arguments);
}

VVRamp::VVRamp(const VVValue& arguments)
    : VVObjectBase(arguments), mDriveName(kVVSymEmpty), mFunctionName(kVVSymEmpty) {
    if (arguments.size() == 2) {
        if (arguments[0].type() == kVVDataTypePointer)
            mCallback = reinterpret_cast<VVRampStepCallback>(arguments[0].pointer());
        if (arguments[1].type() == kVVDataTypePointer)
            mBaton = arguments[1].pointer();
    }

    const Names& n = names();
    vvRegistered(*this, registerAttribute(n.drive, kVVDataTypeSymbol, &mDriveName,
                                          VVAttributeSetter(&VVRamp::setDrive)));
    vvRegistered(*this, registerAttribute(n.driveLibrary, kVVDataTypeValue, nullptr,
                                          VVAttributeGetter(&VVRamp::getDriveLibrary)));
    vvRegistered(*this, registerAttribute(n.driveParameters, kVVDataTypeValue, nullptr,
                                          VVAttributeGetter(&VVRamp::getDriveParameters)));
    vvRegistered(*this, registerAttribute(n.driveParameterValue, kVVDataTypeValue, nullptr,
                                          VVAttributeGetter(&VVRamp::getDriveParameterValue),
                                          VVAttributeSetter(&VVRamp::setDriveParameterValue)));
    vvRegistered(*this, hideAttribute(n.driveParameterValue));
    vvRegistered(*this, registerAttribute(kVVSym_function, kVVDataTypeSymbol, &mFunctionName,
                                          VVAttributeSetter(&VVRamp::setFunction)));
    vvRegistered(*this, registerAttribute(n.functionLibrary, kVVDataTypeValue, nullptr,
                                          VVAttributeGetter(&VVRamp::getFunctionLibrary)));
    vvRegistered(*this, registerAttribute(n.functionParameters, kVVDataTypeValue, nullptr,
                                          VVAttributeGetter(&VVRamp::getFunctionParameters)));
    vvRegistered(*this, registerAttribute(n.functionParameterValue, kVVDataTypeValue, nullptr,
                                          VVAttributeGetter(&VVRamp::getFunctionParameterValue),
                                          VVAttributeSetter(&VVRamp::setFunctionParameterValue)));
    vvRegistered(*this, hideAttribute(n.functionParameterValue));
    vvRegistered(*this, registerAttribute(n.rampTime, kVVDataTypeFloat64, &mRampTime));
    vvRegistered(*this, registerAttribute(kVVSym_running, kVVDataTypeValue, nullptr,
                                          VVAttributeGetter(&VVRamp::getRunning)));

    vvRegistered(*this, registerMessage(n.set, VVMessageMethod(&VVRamp::Set)));
    vvRegistered(*this, registerMessage(n.target, VVMessageMethod(&VVRamp::Target)));
    vvRegistered(*this, registerMessage(kVVSym_Go, VVMessageMethod(&VVRamp::Go)));
    vvRegistered(*this, registerMessage(n.slide, VVMessageMethod(&VVRamp::Slide)));
    vvRegistered(*this, registerMessage(kVVSym_Tick, VVMessageMethod(&VVRamp::Tick)));
    vvRegistered(*this, registerMessage(kVVSym_Stop, VVMessageMethod(&VVRamp::Stop)));

    (void)setFunction(VVValue(n.linear));
}

VVRamp::~VVRamp() {
    // The clock goes first: once it is released no step can come, so the
    // values and the function unit are released with nothing using them.
    releaseClock();
    mCurrent.reset();
    mTarget.reset();
    mStart.reset();
    replaceFunction(VVObject());
}

//==============================================================================
// Messages.

VVErr VVRamp::Set(const VVValue& input, VVValue&) {
    if (!mClock.instance())
        return kVVErrGeneric;
    (void)mClock.send(kVVSym_Stop);
    try {
        mStart = numbersOf(input);
    } catch (const std::bad_alloc&) {
        return kVVErrAllocFailed; // the values as they were
    }
    mValueCount = static_cast<std::uint32_t>(mStart->size());
    return kVVErrNone;
}

VVErr VVRamp::Target(const VVValue& input, VVValue&) {
    if (!mClock.instance())
        return kVVErrGeneric;
    (void)mClock.send(kVVSym_Stop);
    if (input.size() != mValueCount)
        return kVVErrGeneric;
    try {
        // Without start values (no "Set" yet) the count is 0: the current
        // values start empty as well.
        std::vector<double> current = mStart ? *mStart : std::vector<double>();
        std::vector<double> target = numbersOf(input);
        mCurrent = std::move(current);
        mTarget = std::move(target);
    } catch (const std::bad_alloc&) {
        return kVVErrAllocFailed; // the values as they were
    }
    return kVVErrNone;
}

VVErr VVRamp::Go(const VVValue& input, VVValue&) {
    if (!mClock.instance() || input.size() != 1)
        return kVVErrGeneric;
    mRampTime = input[0].as<double>();
    (void)mClock.instance()->setAttributeValue(kVVSym_duration, VVValue(mRampTime));
    if (!isReady())
        return kVVErrGeneric;
    return mClock.instance()->sendMessage(kVVSym_Go);
}

VVErr VVRamp::Slide(const VVValue& input, VVValue&) {
    if (input.size() != 1 || input[0].type() != kVVDataTypeFloat64 || !isReady())
        return kVVErrGeneric;
    step(input[0].as<double>());
    return kVVErrNone;
}

VVErr VVRamp::Tick() {
    // A clock unit derived from the clock base has "Tick" bound to its Tick
    // operation: calling it spares the message lookup on the step path.
    if (mClockBase)
        return mClockBase->Tick();
    return mClock.instance() ? mClock.instance()->sendMessage(kVVSym_Tick) : kVVErrGeneric;
}

VVErr VVRamp::Stop() {
    mRampTime = 0.0;
    return mClock.instance() ? mClock.instance()->sendMessage(kVVSym_Stop) : kVVErrGeneric;
}

//==============================================================================
// Attributes.

VVErr VVRamp::setDrive(const VVValue& value) {
    const VVSymbol name = firstSymbol(value);
    if (name == mDriveName)
        return kVVErrNone;
    mDriveName = name;
    releaseClock();
    // The name may come from a peer or a file: only a clock class is made.
    if (VVClockLib::isClockNameAvailable(name) != kVVErrNone ||
        !VVIsClassOfKind(name, names().clock))
        return kVVErrGeneric;
    mClock = createUnit(
        name, VVValue(reinterpret_cast<void*>(&VVRampDriveCallback), static_cast<void*>(this)));
    mClockBase = dynamic_cast<VVClock*>(mClock.instance());
    return mClock.instance() ? kVVErrNone : kVVErrGeneric;
}

VVErr VVRamp::setFunction(const VVValue& value) {
    VVSymbol name = firstSymbol(value);
    if (name == kVVSym_none)
        name = names().linear;
    if (name == mFunctionName)
        return kVVErrNone;
    mFunctionName = name;
    // The name may come from a peer or a file: a class not tagged as a
    // function unit is never made, as if it were not registered.
    VVObject unit = VVIsClassOfKind(name, kVVSym_function)
                        ? createUnit(name, VVValue(std::int32_t{1}))
                        : VVObject();
    // Only an audio object has the single-value calculation a step needs.
    if (!dynamic_cast<VVAudioObjectBase*>(unit.instance()))
        unit = VVObject();
    const bool created = unit.instance() != nullptr;
    replaceFunction(std::move(unit));
    return created ? kVVErrNone : kVVErrGeneric;
}

VVErr VVRamp::getDriveLibrary(VVValue& value) {
    (void)VVObject::GetRegisteredClassNamesForTags(value, VVValue(names().clock));
    return kVVErrNone;
}

VVErr VVRamp::getFunctionLibrary(VVValue& value) {
    (void)VVObject::GetRegisteredClassNamesForTags(value, VVValue(kVVSym_function));
    return kVVErrNone;
}

VVErr VVRamp::getDriveParameters(VVValue& value) {
    if (!mClock.instance())
        return kVVErrGeneric;
    (void)mClock.instance()->getAttributeValue(names().parameterNames, value);
    return kVVErrNone;
}

VVErr VVRamp::getFunctionParameters(VVValue& value) {
    if (!mFunction.instance())
        return kVVErrGeneric;
    VVValue all;
    (void)mFunction.attributes(all);
    value.clear();
    const Names& n = names();
    for (const VVElement& element : all)
        if (std::find(std::begin(n.audioBase), std::end(n.audioBase), element.symbol()) ==
            std::end(n.audioBase))
            value.push_back(element);
    return kVVErrNone;
}

VVErr VVRamp::getDriveParameterValue(VVValue& value) {
    return getParameterOf(mClock, value);
}

VVErr VVRamp::setDriveParameterValue(const VVValue& value) {
    return setParameterOf(mClock, value);
}

VVErr VVRamp::getFunctionParameterValue(VVValue& value) {
    return getParameterOf(mFunction, value);
}

VVErr VVRamp::setFunctionParameterValue(const VVValue& value) {
    return setParameterOf(mFunction, value);
}

VVErr VVRamp::getRunning(VVValue& value) {
    return mClock.instance() ? mClock.instance()->getAttributeValue(kVVSym_running, value)
                             : kVVErrGeneric;
}

//==============================================================================
// Steps.

bool VVRamp::isReady() const noexcept {
    return mStart && mTarget && mCurrent && mStart->size() == mValueCount &&
           mTarget->size() == mValueCount && mCurrent->size() == mValueCount;
}

void VVRamp::step(double position) noexcept {
    double weight = 0.0;
    VVErr err = kVVErrGeneric;
    mCalculating.fetch_add(1);
    if (VVAudioObjectBase* calculator = mCalculator.load())
        err = calculator->calculate(position, weight);
    mCalculating.fetch_sub(1);
    if (err != kVVErrNone || !isReady())
        return;
    const double* start = mStart->data();
    const double* target = mTarget->data();
    double* current = mCurrent->data();
    for (std::uint32_t i = 0; i < mValueCount; ++i)
        current[i] = start[i] + (target[i] - start[i]) * weight;
    // Last: the callee may release this ramp.
    if (mCallback)
        mCallback(mBaton, mValueCount, current);
}

void VVRamp::releaseClock() noexcept {
    if (!mClock.instance())
        return;
    // Stop first: a clock stepping from a thread of its own ends the step
    // under way before "Stop" returns, and gives none after it.
    (void)mClock.instance()->sendMessage(kVVSym_Stop);
    mClockBase = nullptr;
    mClock = VVObject();
}

void VVRamp::replaceFunction(VVObject unit) noexcept {
    mCalculator.store(dynamic_cast<VVAudioObjectBase*>(unit.instance()));
    std::swap(mFunction, unit);
    // A step on another thread may have read the old unit before the store:
    // wait for its calculation before the old handle is dropped. A step of
    // this thread (a callee replacing the function) has finished calculating.
    while (mCalculating.load() != 0)
        std::this_thread::yield();
}

void VVRampDriveCallback(void* baton, double position, double) {
    if (baton)
        static_cast<VVRamp*>(baton)->step(position);
}
