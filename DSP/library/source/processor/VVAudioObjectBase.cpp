/*
 * Runs an audio unit's process and calculate routines, with bypass and mute able to take their
 * place. Installed routines are kept in mProcess and mCalculate; publishRoutines combines them
 * with the two switches and stores the result in atomic pointers, so it has to follow each change
 * to any of them. The process overloads wire their signals into input and output arrays, and
 * runProcess stamps the sample rate on the outputs, loads the published routine and calls it,
 * timing it while the environment is benchmarking. Attribute setters keep the derived rate figures
 * and the published routines in step with the stored values.
 */
#include "VVAudioObjectBase.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <new>

#include "VVAttribute.h"
#include "VVAudioSignal.h"
#include "VVAudioSignalArray.h"
#include "VVDSP.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVValue.h"

namespace {

// The base's own routines live in constants, so the bypass and mute regimes
// publish a pointer that needs no node.
constexpr VVProcessMethod kVVBypassProcess = &VVAudioObjectBase::bypassProcess;
constexpr VVProcessMethod kVVMuteProcess = &VVAudioObjectBase::muteProcess;
// Mute has no calculate counterpart: publishRoutines leaves mCalculate in force while only mute is
// on.
constexpr VVCalculateMethod kVVBypassCalculate = &VVAudioObjectBase::bypassCalculate;

// A function-local static is built on first use, so the symbol does not depend on the order in
// which files initialise their globals.
const VVSymbol& defaultValueName() {
    static const VVSymbol sName("defaultValue");
    return sName;
}

const VVSymbol& calculateName() {
    static const VVSymbol sName("calculate");
    return sName;
}

const VVSymbol& testName() {
    static const VVSymbol sName("test");
    return sName;
}

const VVSymbol& resetBenchmarkingName() {
    static const VVSymbol sName("resetBenchmarking");
    return sName;
}

const VVSymbol& getProcessingBenchmarkName() {
    static const VVSymbol sName("getProcessingBenchmark");
    return sName;
}

/// The first element as T when it is a number or a boolean; 0 otherwise
/// (also for an empty value).
template <class T> T firstNumber(const VVValue& value) noexcept {
    if (value.empty())
        return T{0};
    const VVElement& element = value[0];
    if (!element.isNumerical() && element.type() != kVVDataTypeBoolean)
        return T{0};
    return element.as<T>();
}

/// The first element's switch reading: floats truncate toward zero, 32- and
/// 64-bit integers test their low 32 bits; non-numbers are off.
bool firstSwitch(const VVValue& value) noexcept {
    // For example 1.9 reads as 1 and is on, while 0.5 truncates to 0 and is off.
    return firstNumber<std::int32_t>(value) != 0;
}

// The steady clock never runs backwards, so differences are never negative. Its starting point is
// arbitrary: only the difference of two readings means anything.
double nowMicroseconds() noexcept {
    using namespace std::chrono;
    return duration<double, std::micro>(steady_clock::now().time_since_epoch()).count();
}

/// Makes one of the object's signal arrays; throws VVException (as the handle
/// does) when the class is missing or is not a signal array.
VVObject makeSignalArray() {
    VVObject handle(kVVSym_audiosignalarray, VVValue(std::int32_t{2}));
    // This check is what permits the constructor's static_casts on the handles' instances.
    if (dynamic_cast<VVAudioSignalArray*>(handle.instance()) == nullptr)
        throw VVException();
    return handle;
}

} // namespace

//==============================================================================
// Construction.

VVAudioObjectBase::VVAudioObjectBase(const VVValue& arguments)
    : VVObjectBase(arguments), mInputHandle(makeSignalArray()), mOutputHandle(makeSignalArray()) {
    // Borrowed pointers, kept to spare a lookup and cast on each process call; the handles own the
    // arrays, so these are valid only as long as the handles hold them.
    mInputArray = static_cast<VVAudioSignalArray*>(mInputHandle.instance());
    mOutputArray = static_cast<VVAudioSignalArray*>(mOutputHandle.instance());

    checkSetUp(registerAttribute(kVVSym_maxNumChannels, kVVDataTypeUInt16, &mMaxNumChannels,
                                 VVAttributeSetter(&VVAudioObjectBase::setMaxNumChannels)));
    checkSetUp(registerAttributeProperty(kVVSym_maxNumChannels, defaultValueName(),
                                         VVValue(std::int32_t{1}), &VVAttribute::getDefaultValue,
                                         &VVAttribute::setDefaultValue));
    checkSetUp(registerAttribute(kVVSym_sampleRate, kVVDataTypeUInt32, &mSampleRate,
                                 VVAttributeSetter(&VVAudioObjectBase::setSr)));
    checkSetUp(registerAttribute(kVVSym_bypass, kVVDataTypeBoolean, &mBypass,
                                 VVAttributeSetter(&VVAudioObjectBase::setBypass)));
    checkSetUp(registerAttribute(kVVSym_mute, kVVDataTypeBoolean, &mMute,
                                 VVAttributeSetter(&VVAudioObjectBase::setMute)));

    checkSetUp(registerMessage(testName(), VVMessageMethod(&VVAudioObjectBase::testMessage)));
    checkSetUp(
        registerMessage(calculateName(), VVMessageMethod(&VVAudioObjectBase::calculateMessage)));
    checkSetUp(registerMessage(resetBenchmarkingName(),
                               VVMessageMethod(&VVAudioObjectBase::resetBenchmarking),
                               kVVMessagePassNone));
    checkSetUp(registerMessage(getProcessingBenchmarkName(),
                               VVMessageMethod(&VVAudioObjectBase::getProcessingBenchmark)));

    // A rate of 0 is refused by setSr; the default 44100 then stays.
    const std::uint32_t rate = vvEnvironment != nullptr ? vvEnvironment->getSampleRate() : 44100;
    (void)setAttributeValue(kVVSym_sampleRate, VVValue(rate));

    // Until installProcess is called, the object copies its inputs to its outputs.
    mProcess = &kVVBypassProcess;
    // The default calculate routine has no constant of its own, so it needs a node, and
    // calculateNode reports a failed allocation as null.
    mCalculate = calculateNode(&VVAudioObjectBase::defaultCalculateMethod);
    if (mCalculate == nullptr)
        throw std::bad_alloc();
    // Besides clearing the switch, this runs setBypass, which publishes the routines for the first
    // time. It therefore has to come after mProcess and mCalculate are set; otherwise unset
    // pointers would be published.
    checkSetUp(setAttributeValue(kVVSym_bypass, VVValue(std::int32_t{0})));
}

VVAudioObjectBase::~VVAudioObjectBase() {
    // The handles are emptied while the rest of the object still stands. mInputArray and
    // mOutputArray must not be used from here on.
    mOutputHandle = VVObject();
    mInputHandle = VVObject();
}

//==============================================================================
// Routines.

const VVProcessMethod* VVAudioObjectBase::processNode(VVProcessMethod routine) {
    // Comparing with the constants first means that installing a base routine cannot fail for lack
    // of memory.
    if (routine == kVVBypassProcess)
        return &kVVBypassProcess;
    if (routine == kVVMuteProcess)
        return &kVVMuteProcess;
    // Reusing a node keeps the list at one entry per distinct routine, however often a unit
    // switches between them.
    for (const auto& node : mProcessNodes)
        if (*node == routine)
            return node.get();
    try {
        // Each routine gets its own heap node because the published pointers refer to it: when the
        // vector grows, the owners move but the nodes stay where they are. Nodes are not removed
        // on a switch either, so a call that has already loaded the old pointer can finish with
        // it.
        mProcessNodes.push_back(std::make_unique<const VVProcessMethod>(routine));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return mProcessNodes.back().get();
}

// Works like processNode, with bypassCalculate as the one routine that needs no node.
const VVCalculateMethod* VVAudioObjectBase::calculateNode(VVCalculateMethod routine) {
    if (routine == kVVBypassCalculate)
        return &kVVBypassCalculate;
    for (const auto& node : mCalculateNodes)
        if (*node == routine)
            return node.get();
    try {
        mCalculateNodes.push_back(std::make_unique<const VVCalculateMethod>(routine));
    } catch (const std::bad_alloc&) {
        // Null stands for a failed allocation, so installCalculate can answer with an error code
        // instead of throwing.
        return nullptr;
    }
    return mCalculateNodes.back().get();
}

// Makes routine the unit's own process routine. While bypass or mute is on it is only remembered,
// and it takes over once the switches are off.
VVErr VVAudioObjectBase::installProcess(VVProcessMethod routine) {
    const VVProcessMethod* node = routine != nullptr ? processNode(routine) : nullptr;
    // The node is null both for a null routine and for a failed allocation; the argument tells the
    // two apart. Either way the routine installed before stays in force.
    if (node == nullptr)
        return routine != nullptr ? kVVErrAllocFailed : kVVErrInvalidValue;
    mProcess = node;
    publishRoutines();
    return kVVErrNone;
}

VVErr VVAudioObjectBase::installCalculate(VVCalculateMethod routine) {
    const VVCalculateMethod* node = routine != nullptr ? calculateNode(routine) : nullptr;
    // As in installProcess, a failure leaves the current calculate routine untouched.
    if (node == nullptr)
        return routine != nullptr ? kVVErrAllocFailed : kVVErrInvalidValue;
    mCalculate = node;
    publishRoutines();
    return kVVErrNone;
}

// Works out which routines are in force. Bypass wins over mute: with both on, process copies and
// calculate returns its input. With mute alone, process clears its outputs while calculate still
// uses mCalculate.
void VVAudioObjectBase::publishRoutines() noexcept {
    const VVProcessMethod* process = mBypass ? &kVVBypassProcess
                                     : mMute ? &kVVMuteProcess
                                             : mProcess;
    const VVCalculateMethod* calculate = mBypass ? &kVVBypassCalculate : mCalculate;
    // The release order pairs with the acquire load in runProcess, so a thread that sees the new
    // pointer also sees the finished node behind it. The two pointers are stored one after the
    // other, not as a unit.
    mCurrentProcess.store(process, std::memory_order_release);
    mCurrentCalculate.store(calculate, std::memory_order_release);
}

//==============================================================================
// Process entry points.

// runProcess and runOwnArrays are inline, so each entry point is one call
// from outside: a call through the library's symbol table per layer costs
// about as much as a unit's loop over a short vector.
__attribute__((always_inline)) inline VVErr VVAudioObjectBase::runProcess(VVAudioSignalArray* in,
                                                                          VVAudioSignalArray* out) {
    // Outputs carry this object's rate before the routine runs, so the routine can rely on it;
    // empty slots are skipped. Both arrays must be non-null here, which the callers see to.
    const std::uint32_t rate = mSampleRate;
    for (std::uint16_t i = 0, n = out->getNumSignals(); i < n; ++i)
        if (VVAudioSignal* signal = out->getSignal(i))
            signal->setSampleRate(rate);
    // Loaded once per call: a switch of routine made meanwhile takes effect with the next call.
    const VVProcessMethod* routine = mCurrentProcess.load(std::memory_order_acquire);
    // Outside benchmarking the clock is not read at all.
    if (vvEnvironment == nullptr || !vvEnvironment->isBenchmarking())
        return (this->**routine)(in, out);
    mBenchmarkStart = nowMicroseconds();
    // routine points to a node that holds a member function pointer, hence one dereference for the
    // node and one for the member call.
    const VVErr err = (this->**routine)(in, out);
    // Failed calls are timed and counted like successful ones, so the sum and the count stay
    // matched for getProcessingBenchmark.
    mAccumulatedTime += nowMicroseconds() - mBenchmarkStart;
    mTimedCalls += 1.0;
    return err;
}

__attribute__((always_inline)) inline VVErr VVAudioObjectBase::runOwnArrays(VVAudioSignal& in,
                                                                            VVAudioSignal& out) {
    // The object's own arrays are reused for each call, so nothing is created per vector. A
    // routine that calls a single-signal process on the same object rewires the arrays it was
    // handed.
    mInputArray->setNumSignals(1);
    // If a signal cannot be placed, the call ends before the routine could run on a half-wired
    // array.
    if (const VVErr err = mInputArray->setSignal(0, &in); err != kVVErrNone)
        return err;
    mOutputArray->setNumSignals(1);
    if (const VVErr err = mOutputArray->setSignal(0, &out); err != kVVErrNone)
        return err;
    return runProcess(mInputArray, mOutputArray);
}

__attribute__((always_inline)) inline VVErr
VVAudioObjectBase::runOwnArrays(VVAudioSignal& in1, VVAudioSignal& in2, VVAudioSignal& out) {
    // Both input slots are filled in order, since routines and bypassProcess tell signals apart by
    // index.
    mInputArray->setNumSignals(2);
    if (const VVErr err = mInputArray->setSignal(0, &in1); err != kVVErrNone)
        return err;
    if (const VVErr err = mInputArray->setSignal(1, &in2); err != kVVErrNone)
        return err;
    mOutputArray->setNumSignals(1);
    if (const VVErr err = mOutputArray->setSignal(0, &out); err != kVVErrNone)
        return err;
    return runProcess(mInputArray, mOutputArray);
}

VVErr VVAudioObjectBase::process(VVAudioSignal& in, VVAudioSignal& out) {
    // The guard lives until the return, so it covers the wiring of the shared arrays as well as
    // the routine. If it cannot be taken, nothing has been touched.
    VVObjectInUse use(*this);
    if (!use)
        return kVVErrGeneric;
    return runOwnArrays(in, out);
}

// Takes no VVObjectInUse guard, which saves its cost on each vector; the caller has to keep the
// object usable for the whole call.
VVErr VVAudioObjectBase::processReferenced(VVAudioSignal& in, VVAudioSignal& out) {
    return runOwnArrays(in, out);
}

VVErr VVAudioObjectBase::processReferenced(VVAudioSignal& in1, VVAudioSignal& in2,
                                           VVAudioSignal& out) {
    return runOwnArrays(in1, in2, out);
}

VVErr VVAudioObjectBase::process(VVAudioSignal& out) {
    VVObjectInUse use(*this);
    if (!use)
        return kVVErrGeneric;
    // A call without inputs still passes an array, with a count of 0. Under bypass the output is
    // then cleared, as there is no input to copy.
    mInputArray->setNumSignals(0);
    mOutputArray->setNumSignals(1);
    if (const VVErr err = mOutputArray->setSignal(0, &out); err != kVVErrNone)
        return err;
    return runProcess(mInputArray, mOutputArray);
}

VVErr VVAudioObjectBase::process(VVAudioSignal& in1, VVAudioSignal& in2, VVAudioSignal& out) {
    VVObjectInUse use(*this);
    if (!use)
        return kVVErrGeneric;
    // With bypass on, out receives in1, and in2 is not used.
    return runOwnArrays(in1, in2, out);
}

VVErr VVAudioObjectBase::process(VVAudioSignal& in1, VVAudioSignal& in2, VVAudioSignal& out1,
                                 VVAudioSignal& out2) {
    VVObjectInUse use(*this);
    if (!use)
        return kVVErrGeneric;
    // With bypass on, the pairs go by index: in1 to out1 and in2 to out2.
    mInputArray->setNumSignals(2);
    if (const VVErr err = mInputArray->setSignal(0, &in1); err != kVVErrNone)
        return err;
    if (const VVErr err = mInputArray->setSignal(1, &in2); err != kVVErrNone)
        return err;
    mOutputArray->setNumSignals(2);
    if (const VVErr err = mOutputArray->setSignal(0, &out1); err != kVVErrNone)
        return err;
    if (const VVErr err = mOutputArray->setSignal(1, &out2); err != kVVErrNone)
        return err;
    return runProcess(mInputArray, mOutputArray);
}

// Hands the caller's arrays straight to the routine; the object's own arrays only stand in for
// missing ones.
VVErr VVAudioObjectBase::process(VVAudioSignalArray* in, VVAudioSignalArray* out) {
    VVObjectInUse use(*this);
    if (!use)
        return kVVErrGeneric;
    // A missing array is one without signals, so routines never see null.
    if (in == nullptr) {
        in = mInputArray;
        // The count has to be reset because the array may still be wired from an earlier call.
        in->setNumSignals(0);
    }
    if (out == nullptr) {
        out = mOutputArray;
        out->setNumSignals(0);
    }
    return runProcess(in, out);
}

VVErr VVAudioObjectBase::process(VVAudio& in, VVAudio& out) {
    VVAudioSignal* input = in.signal();
    VVAudioSignal* output = out.signal();
    if (input == nullptr || output == nullptr)
        return isValid() ? kVVErrInvalidValue : kVVErrGeneric;
    return process(*input, *output);
}

//==============================================================================
// Calculate entry points.

VVErr VVAudioObjectBase::calculate(const double& x, double& y) {
    VVObjectInUse use(*this);
    if (!use)
        return kVVErrGeneric;
    return runCalculate(x, y);
}

VVErr VVAudioObjectBase::calculate(const VVValue& x, VVValue& y) {
    // Clearing y would wipe the input when both are the same value, so the input is copied first
    // and the call repeated with distinct objects.
    if (&x == &y) {
        const VVValue input(x);
        return calculate(input, y);
    }
    VVObjectInUse use(*this);
    if (!use)
        return kVVErrGeneric;
    y.clear();
    // This is the answer for an empty x, which leaves y empty. Otherwise the status returned is
    // that of the last element.
    VVErr err = kVVErrGeneric;
    for (const VVElement& element : x) {
        const double sample = element.as<double>();
        double result = 0.0;
        err = runCalculate(sample, result);
        // A result is appended whatever the status, so y keeps one element for each element of x.
        y.append(result);
    }
    return err;
}

// Calculates the first element only, taking an empty input as 0. The input is read before output
// is written, so both may be the same value.
VVErr VVAudioObjectBase::calculateMessage(const VVValue& input, VVValue& output) {
    const double x = input.empty() ? 0.0 : input[0].as<double>();
    double y = 0.0;
    VVErr err = kVVErrGeneric;
    {
        // The inner block ends the guard before the result is stored. If the guard fails, the
        // output is 0 and the status kVVErrGeneric.
        VVObjectInUse use(*this);
        if (use)
            err = runCalculate(x, y);
    }
    output = y;
    return err;
}

//==============================================================================
// Attributes.

std::uint16_t VVAudioObjectBase::channelCountOf(const VVValue& value) noexcept {
    return firstNumber<std::uint16_t>(value);
}

VVErr VVAudioObjectBase::countOf(const VVValue& value, std::uint16_t& count) noexcept {
    if (!value.empty() && value[0].isNumerical()) {
        // Truncating before the range check lets -0.5 through as 0 and 65535.9 as 65535, while -1
        // and 65536 are refused. The check comes before the narrowing to 16 bits, and a refusal
        // leaves count unchanged.
        const double number = std::trunc(value[0].as<double>());
        // NaN fails both comparisons.
        if (!(number >= 0.0 && number <= std::numeric_limits<std::uint16_t>::max()))
            return kVVErrInvalidValue;
    }
    // Values that are not numerical skip the range check: a boolean is converted, and an empty or
    // other value counts as 0.
    count = channelCountOf(value);
    return kVVErrNone;
}

VVErr VVAudioObjectBase::setMaxNumChannels(const VVValue& value) {
    std::uint16_t count = 0;
    if (countOf(value, count) != kVVErrNone)
        return kVVErrInvalidValue;
    // The channel count is never below 1, so 0, an empty value and a non-number all end up as 1.
    if (count == 0)
        count = 1;
    // An unchanged count sends no update message.
    if (count == mMaxNumChannels)
        return kVVErrNone;
    // The message goes out after the new count is stored and carries the old one, so its receiver
    // can compare the two.
    const std::uint16_t previous = mMaxNumChannels;
    mMaxNumChannels = count;
    VVValue ignored;
    // Its answer is ignored, as documented.
    (void)sendMessage(kVVSym_updateMaxNumChannels, VVValue(previous), ignored);
    return kVVErrNone;
}

VVErr VVAudioObjectBase::setSr(const VVValue& value) {
    // An empty value or a non-number reads as 0 and is refused with it.
    const std::uint32_t rate = firstNumber<std::uint32_t>(value);
    // A rate of 0 would make every per-sample and per-millisecond figure
    // infinite or undefined: refuse it.
    if (rate == 0)
        return kVVErrInvalidValue;
    const std::uint32_t previous = mSampleRate;
    // The rate and its derived figures change together, before the message, so a receiver finds
    // them consistent. A rate of 44100 gives 44.1 samples per millisecond and an inverse of about
    // 0.0000227. Unlike the channel count, an unchanged rate is announced too.
    mSampleRate = rate;
    mSampleRateInverse = 1.0 / rate;
    mSamplesPerMillisecond = rate * 0.001;
    VVValue ignored;
    // Its answer is ignored, as documented.
    (void)sendMessage(kVVSym_updateSampleRate, VVValue(previous), ignored);
    return kVVErrNone;
}

VVErr VVAudioObjectBase::setBypass(const VVValue& value) {
    mBypass = firstSwitch(value);
    // Switching bypass off brings back mute if that is still on, otherwise the installed routine;
    // neither was lost meanwhile.
    publishRoutines();
    return kVVErrNone;
}

VVErr VVAudioObjectBase::setMute(const VVValue& value) {
    // While bypass is on this is only remembered, and it takes effect when bypass goes off.
    mMute = firstSwitch(value);
    publishRoutines();
    return kVVErrNone;
}

//==============================================================================
// Benchmarking and the self-test.

VVErr VVAudioObjectBase::resetBenchmarking() {
    mBenchmarkStart = 0.0;
    mAccumulatedTime = 0.0;
    mTimedCalls = 0.0;
    return kVVErrNone;
}

VVErr VVAudioObjectBase::getProcessingBenchmark(const VVValue&, VVValue& output) {
    // The mean time per timed call in microseconds: 3 calls that took 60 in total give 20. Before
    // the first timed call there is no mean, so the answer is NaN rather than 0.
    output = mTimedCalls > 0.0 ? mAccumulatedTime / mTimedCalls
                               : std::numeric_limits<double>::quiet_NaN();
    return kVVErrNone;
}

VVErr VVAudioObjectBase::test(VVValue&) {
    // Log calls always answer kVVErrNone.
    (void)logMessage("No Tests have been written for this class -- please supply a test "
                     "method.\n");
    // Failing by default keeps a class without a test of its own from counting as passed.
    return kVVErrGeneric;
}

VVErr VVAudioObjectBase::testMessage(const VVValue& input, VVValue& output) {
    // The test sees the message's input, and its report reaches the caller.
    if (&input != &output)
        output = input;
    return test(output);
}

//==============================================================================
// The base's routines.

VVErr VVAudioObjectBase::bypassProcess(VVAudioSignalArray* in, VVAudioSignalArray* out) {
    const std::uint16_t inputs = in->getNumSignals();
    for (std::uint16_t i = 0, n = out->getNumSignals(); i < n; ++i) {
        VVAudioSignal* output = out->getSignal(i);
        if (output == nullptr)
            continue;
        // Signals are paired by index. With 1 input and 3 outputs, the first output is a copy and
        // the other two are cleared; surplus inputs are ignored.
        const VVAudioSignal* input = i < inputs ? in->getSignal(i) : nullptr;
        // copy always answers kVVErrNone; a signal without a vector table
        // has nothing to clear.
        if (input != nullptr)
            (void)VVAudioSignal::copy(*input, *output, 0);
        else
            (void)output->clear();
    }
    return kVVErrNone;
}

VVErr VVAudioObjectBase::muteProcess(VVAudioSignalArray*, VVAudioSignalArray* out) {
    // The inputs are not looked at, so the result is the same whatever they hold.
    for (std::uint16_t i = 0, n = out->getNumSignals(); i < n; ++i)
        if (VVAudioSignal* output = out->getSignal(i))
            (void)output->clear(); // a signal without a vector table has nothing to clear
    return kVVErrNone;
}

VVErr VVAudioObjectBase::bypassCalculate(const double& x, double& y, void*) {
    y = x;
    return kVVErrNone;
}

// Derives a calculate from the process routine by sending x through it as a vector of one sample
// on one channel. Any state that routine keeps moves on by one sample, and both signals are
// created anew on each call. With mute alone on, process clears the output and y becomes 0.
VVErr VVAudioObjectBase::defaultCalculateMethod(const double& x, double& y, void*) {
    // Both start as null because the typed instantiate releases what the pointer held, and because
    // the releases at the end run on every path.
    VVAudioSignal* input = nullptr;
    VVAudioSignal* output = nullptr;
    VVErr err = VVObjectBaseInstantiate(kVVSym_audiosignal, &input, 1);
    if (err == kVVErrNone)
        err = VVObjectBaseInstantiate(kVVSym_audiosignal, &output, 1);
    if (err == kVVErrNone && (input == nullptr || output == nullptr))
        err = kVVErrGeneric;
    if (err == kVVErrNone && input->allocWithVectorSize(1) == kVVErrNone &&
        output->allocWithVectorSize(1) == kVVErrNone) {
        input->getSampleVector(0)[0] = x;
        // Gives y a defined value even if the routine writes nothing.
        output->getSampleVector(0)[0] = 0.0;
        err = process(*input, *output);
        // y is taken whatever process answered, but stays untouched when the signals could not be
        // made or allocated.
        y = output->getSampleVector(0)[0];
    } else if (err == kVVErrNone) {
        err = kVVErrAllocFailed;
    }
    (void)VVObjectBaseRelease(&input);  // a refused release is logged by the environment
    (void)VVObjectBaseRelease(&output); // a refused release is logged by the environment
    return err;
}

//==============================================================================
// Unit conversions.

double VVAudioObjectBase::hertzToRadians(double hz) const noexcept {
    // The result is the phase step per sample: 11025 Hz at a rate of 44100 gives a quarter turn,
    // about 1.571. The division relies on setSr refusing a rate of 0.
    return hz * kVVTwoPi / mSampleRate;
}

double VVAudioObjectBase::radiansToHertz(double radians) const noexcept {
    // The inverse of hertzToRadians: half a turn per sample at 44100 gives 22050 Hz.
    return mSampleRate * radians / kVVTwoPi;
}

double VVAudioObjectBase::degreesToRadians(double degrees) noexcept {
    return degrees * kVVDegreesToRadians;
}

double VVAudioObjectBase::radiansToDegrees(double radians) noexcept {
    return radians * kVVRadiansToDegrees;
}

// The gain per pass through a delay that makes the signal fall by 60 dB within the decay time. A
// decay of 2 s with a delay of 100 ms loses 60 * 0.1 / 2 = 3 dB per pass, a gain of about 0.708.
double VVAudioObjectBase::decayToFeedback(double decaySeconds, double delayMilliseconds) noexcept {
    const double seconds = delayMilliseconds * 0.001;
    if (decaySeconds >= 0.0)
        return std::pow(10.0, (-60.0 * seconds / decaySeconds) / 20.0);
    // A negative decay gives the same magnitude with the sign reversed: -2 s in the example above
    // gives about -0.708.
    return -std::pow(10.0, (-60.0 * seconds / -decaySeconds) / 20.0);
}

// The inverse of decayToFeedback, except that the result has the unit of delay. A feedback of
// 0.708 loses about 3 dB per pass, so 20 passes make 60 dB: a delay of 0.1 gives about 2, and one
// of 100 about 2000.
double VVAudioObjectBase::feedbackToDecay(double feedback, double delay) noexcept {
    if (feedback > 0.0)
        return delay * (-60.0 / (20.0 * std::log10(feedback)));
    // The logarithm needs a positive number, so the sign is taken off and put back on the result.
    if (feedback < 0.0)
        return -delay * (-60.0 / (20.0 * std::log10(-feedback)));
    // Without feedback nothing repeats, so the decay is 0 and the logarithm of 0 is avoided.
    return 0.0;
}
