#include "VVOperator.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>

#include "VVAudioSignal.h"
#include "VVAudioSignalArray.h"
#include "VVElement.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVValue.h"

namespace {

/// The names this class registers, interned once.
struct OperatorNames {
    VVSymbol operand{"operand"};
    VVSymbol plus{"+"};
};
const OperatorNames& names() {
    static const OperatorNames sNames;
    return sNames;
}

//==============================================================================
// The operations, each as f(x, v): x the sample, v the operand or the second
// signal's sample (unused by the functions of one argument).

double add(double a, double b) {
    return a + b;
}
double subtract(double a, double b) {
    return a - b;
}
double multiply(double a, double b) {
    return a * b;
}
double divide(double a, double b) {
    return a / b;
}
/// The operand form: the divisor is the operand's magnitude truncated toward
/// zero. trunc and fabs are defined for every double (NaN and infinities
/// included), so no out-of-range integer conversion takes place.
double moduloByOperand(double a, double b) {
    return std::fmod(a, std::trunc(std::fabs(b)));
}
double modulo(double a, double b) {
    return std::fmod(a, b);
}
double squareRoot(double a, double) {
    return std::sqrt(a);
}
double absolute(double a, double) {
    return std::fabs(a);
}
double equal(double a, double b) {
    return a == b ? 1.0 : 0.0;
}
double notEqual(double a, double b) {
    return a != b ? 1.0 : 0.0;
}
double greater(double a, double b) {
    return a > b ? 1.0 : 0.0;
}
double greaterEqual(double a, double b) {
    return a >= b ? 1.0 : 0.0;
}
double smaller(double a, double b) {
    return a < b ? 1.0 : 0.0;
}
double smallerEqual(double a, double b) {
    return a <= b ? 1.0 : 0.0;
}
double arcCosine(double a, double) {
    return std::acos(a);
}
double arcSine(double a, double) {
    return std::asin(a);
}
double arcTangent(double a, double) {
    return std::atan(a);
}
double ceiling(double a, double) {
    return std::ceil(a);
}
double cosine(double a, double) {
    return std::cos(a);
}
double hyperbolicCosine(double a, double) {
    return std::cosh(a);
}
double exponential(double a, double) {
    return std::exp(a);
}
double floorOf(double a, double) {
    return std::floor(a);
}
double logarithm(double a, double) {
    return std::log(a);
}
double logarithm10(double a, double) {
    return std::log10(a);
}
double sine(double a, double) {
    return std::sin(a);
}
double hyperbolicSine(double a, double) {
    return std::sinh(a);
}
double tangent(double a, double) {
    return std::tan(a);
}
double hyperbolicTangent(double a, double) {
    return std::tanh(a);
}

const VVAudioSignal* firstSignal(const VVAudioSignalArray* array) noexcept {
    return array->getNumSignals() > 0 ? array->getSignal(0) : nullptr;
}

VVAudioSignal* firstOutput(VVAudioSignalArray* array) noexcept {
    return array->getNumSignals() > 0 ? array->getSignal(0) : nullptr;
}

} // namespace

//==============================================================================
// The table: one row per name, in the order names are matched.

// Rows of two arguments install the dispatcher between the operand and the
// signal form; rows of one argument only ever use the operand form.
template <VVOperator::BinaryFunction OperandApply, VVOperator::BinaryFunction SignalApply>
constexpr VVOperator::Operation VVOperator::binaryOperation(std::string_view name) noexcept {
    return {name, &VVOperator::calculateWithOperand<OperandApply>,
            &VVOperator::processWithOperandOrSignal<OperandApply, SignalApply>, true};
}

template <VVOperator::BinaryFunction Apply>
constexpr VVOperator::Operation VVOperator::unaryOperation(std::string_view name) noexcept {
    return {name, &VVOperator::calculateWithOperand<Apply>, &VVOperator::processWithOperand<Apply>,
            false};
}

constinit const VVOperator::Operation VVOperator::kOperations[kOperationCount] = {
    binaryOperation<add, add>("+"),
    binaryOperation<subtract, subtract>("-"),
    binaryOperation<multiply, multiply>("*"),
    binaryOperation<divide, divide>("/"),
    binaryOperation<moduloByOperand, modulo>("%"),
    unaryOperation<squareRoot>("sqrt"),
    unaryOperation<absolute>("abs"),
    binaryOperation<equal, equal>("=="),
    binaryOperation<notEqual, notEqual>("!="),
    binaryOperation<greater, greater>(">"),
    binaryOperation<greaterEqual, greaterEqual>(">="),
    binaryOperation<smaller, smaller>("<"),
    binaryOperation<smallerEqual, smallerEqual>("<="),
    unaryOperation<arcCosine>("acos"),
    unaryOperation<arcSine>("asin"),
    unaryOperation<arcTangent>("atan"),
    unaryOperation<ceiling>("ceil"),
    unaryOperation<cosine>("cos"),
    unaryOperation<hyperbolicCosine>("cosh"),
    unaryOperation<exponential>("exp"),
    unaryOperation<floorOf>("floor"),
    unaryOperation<logarithm>("log"),
    unaryOperation<logarithm10>("log10"),
    unaryOperation<sine>("sin"),
    unaryOperation<hyperbolicSine>("sinh"),
    unaryOperation<tangent>("tan"),
    unaryOperation<hyperbolicTangent>("tanh"),
};

const VVOperator::Operation* VVOperator::findOperation(std::string_view name) noexcept {
    const auto* row = std::find_if(std::begin(kOperations), std::end(kOperations),
                                   [name](const Operation& r) { return r.name == name; });
    return row == std::end(kOperations) ? nullptr : row;
}

std::string_view VVOperator::getOperationName(std::size_t index) noexcept {
    return index < kOperationCount ? kOperations[index].name : std::string_view();
}

bool VVOperator::hasSignalForm(std::string_view name) noexcept {
    const Operation* row = findOperation(name);
    return row != nullptr && row->hasSignalForm;
}

//==============================================================================
// Construction and attributes.

VVErr VVOperator::registerClass() {
    return VVClassRegister(kVVSym_operator, "audio, processor, math", &VVOperator::instantiate);
}

VVObjectBase* VVOperator::instantiate(VVSymbol, VVValue arguments) {
    return new VVOperator(arguments);
}

VVOperator::VVOperator(const VVValue& arguments) : VVAudioObjectBase(arguments) {
    const OperatorNames& n = names();
    checkSetUp(registerAttribute(kVVSym_operator, kVVDataTypeSymbol, &mOperator,
                                 &VVOperator::setOperator));
    checkSetUp(
        registerAttribute(n.operand, kVVDataTypeFloat64, &mOperand, &VVOperator::setOperand));
    checkSetUp(setAttributeValue(kVVSym_operator, VVValue(n.plus)));
    checkSetUp(setAttributeValue(n.operand, VVValue(1.0)));
}

VVOperator::~VVOperator() = default;

VVErr VVOperator::setOperator(const VVValue& value) {
    // The name is stored before it is checked: a refused name reads back.
    mOperator =
        !value.empty() && value[0].type() == kVVDataTypeSymbol ? value[0].symbol() : VVSymbol();
    const Operation* row = findOperation(mOperator.view());
    if (row == nullptr)
        return kVVErrInvalidValue;
    if (const VVErr err = setCalculate(row->calculate); err != kVVErrNone)
        return err;
    if (const VVErr err = setProcess(row->process); err != kVVErrNone)
        return err;
    return kVVErrNone;
}

VVErr VVOperator::setOperand(const VVValue& value) {
    // Stored atomically: processing on another thread reads it once per call.
    std::atomic_ref<double>(mOperand).store(value.empty() ? 0.0 : value[0].as<double>(),
                                            std::memory_order_relaxed);
    return kVVErrNone;
}

//==============================================================================
// Routines.

template <VVOperator::BinaryFunction Apply>
VVErr VVOperator::calculateWithOperand(const double& x, double& y, void*) {
    y = Apply(x, operand());
    return kVVErrNone;
}

template <VVOperator::BinaryFunction Apply>
VVErr VVOperator::processWithOperand(VVAudioSignalArray* inputs, VVAudioSignalArray* outputs) {
    VVAudioSignal* out = firstOutput(outputs);
    if (out == nullptr)
        return kVVErrNone;
    const VVAudioSignal* in = firstSignal(inputs);
    if (in == nullptr) {
        return out->clear();
    }
    const double operand = this->operand();
    const std::uint16_t channels = std::min(in->getNumChannels(), out->getNumChannels());
    for (std::uint16_t c = 0; c < channels; ++c) {
        const double* x = in->getSampleVector(c);
        double* y = out->getSampleVector(c);
        const std::size_t frames = std::min(in->getFrameCount(c), out->getSampleCount(c));
        // Unrolled so the loop's own branch is a small share of the work
        // (whatever the alignment the loop lands on).
#pragma GCC unroll 4
        for (std::size_t j = 0; j < frames; ++j)
            y[j] = Apply(x[j], operand);
    }
    return kVVErrNone;
}

template <VVOperator::BinaryFunction OperandApply, VVOperator::BinaryFunction SignalApply>
VVErr VVOperator::processWithOperandOrSignal(VVAudioSignalArray* inputs,
                                             VVAudioSignalArray* outputs) {
    // The signal form needs a second signal; with none (no input, one input
    // or an empty second slot) the operand stands in for it.
    const VVAudioSignal* second = inputs->getNumSignals() >= 2 ? inputs->getSignal(1) : nullptr;
    if (inputs->getNumSignals() != 1 && second != nullptr)
        return processWithSignal<SignalApply>(inputs, outputs);
    return processWithOperand<OperandApply>(inputs, outputs);
}

// Kept out of the dispatcher: the operand form, the common case, then needs
// no stack frame for the signal form's channel-count value.
template <VVOperator::BinaryFunction Apply>
[[gnu::noinline]] VVErr VVOperator::processWithSignal(VVAudioSignalArray* inputs,
                                                      VVAudioSignalArray* outputs) {
    VVAudioSignal* out = firstOutput(outputs);
    if (out == nullptr)
        return kVVErrNone;
    const VVAudioSignal* first = firstSignal(inputs);
    const VVAudioSignal* second = inputs->getNumSignals() >= 2 ? inputs->getSignal(1) : nullptr;
    if (first == nullptr || second == nullptr) {
        return out->clear();
    }
    if (second->getNumChannels() == 1) {
        // Every channel of the first signal meets the second's only channel.
        const double* z = second->getSampleVector(0);
        const std::size_t secondFrames = second->getFrameCount(0);
        const std::uint16_t channels = std::min(first->getNumChannels(), out->getMaxNumChannels());
        for (std::uint16_t c = 0; c < channels; ++c) {
            const double* x = first->getSampleVector(c);
            double* y = out->getSampleVector(c);
            const std::size_t frames = std::min<std::size_t>(
                {first->getFrameCount(c), secondFrames, out->getSampleCount(c)});
#pragma GCC unroll 4
            for (std::size_t j = 0; j < frames; ++j)
                y[j] = Apply(x[j], z[j]);
        }
        return kVVErrNone;
    }
    const std::uint16_t common = std::min(first->getNumChannels(), second->getNumChannels());
    // Clipped to the output's maximum; the loop reads the count it got // clipped to the output's
    // maximum.
    (void)out->setNumChannels(VVValue(common));
    const std::uint16_t channels = out->getNumChannels();
    for (std::uint16_t c = 0; c < channels; ++c) {
        const double* x = first->getSampleVector(c);
        const double* z = second->getSampleVector(c);
        double* y = out->getSampleVector(c);
        const std::size_t frames =
            std::min({first->getFrameCount(c), second->getFrameCount(c), out->getSampleCount(c)});
#pragma GCC unroll 4
        for (std::size_t j = 0; j < frames; ++j)
            y[j] = Apply(x[j], z[j]);
    }
    return kVVErrNone;
}
