// "Inc" and "Dec": the value moved by steps of "valueStepsize", sent to the
// data object as an ordinary command.
#include "VVData.h"
#include "VVGlobalsCache.h"
#include "data/VVDataNames.h"

namespace {

/// The counts and times "Inc" and "Dec" read: float64 or int32 elements only.
bool isCount(const VVElement& element) {
    return element.type() == kVVDataTypeFloat64 || element.type() == kVVDataTypeInt32;
}

/// An element of the current value as float64: numbers and booleans by
/// value, anything else 0.0.
double numberOf(const VVElement& element) {
    return element.isNumerical() || element.type() == kVVDataTypeBoolean ? element.as<double>()
                                                                         : 0.0;
}

} // namespace

VVErr VVData::Inc(const VVValue& input, VVValue&) {
    return step(input, 1.0);
}

VVErr VVData::Dec(const VVValue& input, VVValue&) {
    return step(input, -1.0);
}

VVErr VVData::step(const VVValue& input, double sign) {
    if (mType == kVVSym_string)
        return kVVErrGeneric;
    // No step size: there is no step to take.
    const VVValue stepsize = valueStepsize();
    if (stepsize.empty())
        return kVVErrGeneric;
    double stepSize = stepsize[0].as<double>();
    bool compute = true;
    bool ramp = false;
    bool timed = false;
    if (input.size() == 1) {
        compute = isCount(input[0]);
        stepSize *= input[0].as<double>();
    } else if (input.size() == 3 && isCount(input[0])) {
        stepSize *= input[0].as<double>();
        ramp = input[1].type() == kVVDataTypeSymbol && input[1].symbol() == kVVSym_ramp;
        timed = ramp && isCount(input[2]);
    }
    VVValue next;
    if (compute) {
        next.reserve(mValue.size() + 2);
        for (const VVElement& element : mValue)
            next.append(numberOf(element) + sign * stepSize);
        if (ramp)
            next.append(kVVSym_ramp);
        if (timed)
            next.append(input[2].as<double>());
    }
    VVValue ignored;
    // The command's refusal (inactive, busy, wrong kind) is the answer.
    return sendMessage(kVVSym_Command, next, ignored);
}
