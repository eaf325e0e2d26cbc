// Data types: the setter of "type", which installs the typed methods and
// resets the values a type owns, and the Init methods.
#include <cstdint>

#include "VVAttribute.h"
#include "VVData.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "data/VVDataNames.h"

/// What a type installs and resets; one row per type, "generic" last.
struct VVDataTypeRow {
    enum class Value : std::uint8_t { int32Zero, float64Zero, symbolNone, empty };
    enum class Step : std::uint8_t { keep, int32One, empty };
    enum class Bounds : std::uint8_t { keep, uint16Unit, int32Unit, empty };

    /// The type's name; null for the generic row, which takes any name.
    const VVSymbol& (*name)();
    VVDataType declared;
    VVData::Setter setter;
    VVData::InitMethod init;
    VVData::CommandMethod command;
    Value value;
    Step step;     ///< applied only while the step size is the initial [0.1]
    Bounds bounds; ///< applied only while the bounds are the initial [0.0, 1.0]
    bool ramps;    ///< numeric types: a drive "none" becomes "max"

    static const VVDataTypeRow kRows[7];
    /// The row of name; the "generic" row for any other name.
    static const VVDataTypeRow& of(VVSymbol name) {
        for (const VVDataTypeRow& row : kRows)
            if (row.name && row.name() == name)
                return row;
        return kRows[6];
    }
    bool isGeneric() const { return this == &kRows[6]; }
};

namespace {

const VVSymbol& integerName() {
    return kVVSym_integer;
}
const VVSymbol& decimalName() {
    return kVVSym_decimal;
}
const VVSymbol& arrayName() {
    return kVVSym_array;
}
const VVSymbol& stringName() {
    return kVVSym_string;
}
const VVSymbol& booleanName() {
    return kVVSym_boolean;
}
const VVSymbol& noneName() {
    return kVVSym_none;
}

} // namespace

// Names are read through functions: the table is built before any symbol
// may be interned.
const VVDataTypeRow VVDataTypeRow::kRows[7] = {
    {&integerName, kVVDataTypeInt32, &VVData::setIntegerDecimalArrayValue, &VVData::IntegerInit,
     &VVData::IntegerDecimalArrayCommand, Value::int32Zero, Step::int32One, Bounds::uint16Unit,
     true},
    {&decimalName, kVVDataTypeFloat64, &VVData::setIntegerDecimalArrayValue, &VVData::DecimalInit,
     &VVData::IntegerDecimalArrayCommand, Value::float64Zero, Step::keep, Bounds::keep, true},
    {&arrayName, kVVDataTypeFloat64, &VVData::setIntegerDecimalArrayValue, &VVData::ArrayInit,
     &VVData::IntegerDecimalArrayCommand, Value::float64Zero, Step::keep, Bounds::keep, true},
    {&stringName, kVVDataTypeSymbol, &VVData::setStringValue, &VVData::StringInit,
     &VVData::StringCommand, Value::symbolNone, Step::empty, Bounds::empty, false},
    {&booleanName, kVVDataTypeBoolean, &VVData::setBooleanValue, &VVData::BooleanInit,
     &VVData::BooleanCommand, Value::int32Zero, Step::int32One, Bounds::int32Unit, false},
    {&noneName, kVVDataTypeNone, &VVData::setNoneValue, &VVData::NoneInit, &VVData::NoneCommand,
     Value::empty, Step::empty, Bounds::empty, false},
    {nullptr, kVVDataTypeFloat64, &VVData::setGenericValue, &VVData::GenericInit,
     &VVData::GenericCommand, Value::float64Zero, Step::keep, Bounds::keep, false},
};

namespace {

VVValue valueFor(VVDataTypeRow::Value kind) {
    switch (kind) {
    case VVDataTypeRow::Value::int32Zero:
        return VVValue(std::int32_t{0});
    case VVDataTypeRow::Value::float64Zero:
        return VVValue(0.0);
    case VVDataTypeRow::Value::symbolNone:
        return VVValue(kVVSym_none);
    case VVDataTypeRow::Value::empty:
        break;
    }
    return VVValue();
}

/// The step size the type's rule gives, when it applies to step (the
/// initial [0.1] only); false when the step size stays.
bool resetStep(const VVValue& step, VVDataTypeRow::Step rule, VVValue& reset) {
    if (rule == VVDataTypeRow::Step::keep || !(step == VVValue(0.1)))
        return false;
    reset = rule == VVDataTypeRow::Step::int32One ? VVValue(std::int32_t{1}) : VVValue();
    return true;
}

void resetBounds(VVValue& bounds, VVDataTypeRow::Bounds rule) {
    if (rule == VVDataTypeRow::Bounds::keep || !(bounds == VVValue(0.0, 1.0)))
        return;
    switch (rule) {
    case VVDataTypeRow::Bounds::uint16Unit:
        bounds = VVValue(std::uint16_t{0}, std::uint16_t{1});
        break;
    case VVDataTypeRow::Bounds::int32Unit:
        bounds = VVValue(std::int32_t{0}, std::int32_t{1});
        break;
    default:
        bounds = VVValue();
    }
}

} // namespace

void VVData::declareValueType(VVDataType type) {
    // Registration steps, so the data objects of one type share their tables.
    // The three records are this object's own: always found.
    for (const VVSymbol& name : {kVVSym_value, kVVSym_valueDefault, kVVSym_valueStepsize})
        (void)setAttributeType(name, type);
}

VVErr VVData::setType(const VVValue& value) {
    if (value == VVValue(mType))
        return kVVErrNone;
    const VVSelfReference self(*this); // the ramp's set-up notifies, then we go on
    const VVSymbol name =
        !value.empty() && value[0].type() == kVVDataTypeSymbol ? value[0].symbol() : kVVSymEmpty;
    // A ramp under way is stopped before the value and the methods it steps
    // through change.
    stopRamp();
    const VVDataTypeRow& row = VVDataTypeRow::of(name);
    mType = row.isGeneric() ? kVVSym_generic : name;
    mNumeric = mType == kVVSym_integer   ? Numeric::integer
               : mType == kVVSym_decimal ? Numeric::decimal
               : mType == kVVSym_array   ? Numeric::array
                                         : Numeric::none;
    mIsString = mType == kVVSym_string;
    resetInstanceBounds();
    mCommandMethod = row.command;
    mValueSetter = row.setter;
    mInitMethod = row.init;
    declareValueType(row.declared);
    mValue = valueFor(row.value);
    mValueDefault = mValue;
    if (VVValue step; resetStep(valueStepsize(), row.step, step))
        storeValueStepsize(step);
    resetBounds(mRange.bounds, row.bounds);
    if (row.isGeneric()) {
        // Generic data does not ramp: a ramp made for an earlier type is
        // stopped and dropped rather than left stepping the generic setter.
        mRampDrive = kVVSym_none;
        releaseRamper();
        return kVVErrGeneric;
    }
    if (!row.ramps)
        mRampDrive = kVVSym_none;
    else if (mRampDrive == kVVSym_none)
        mRampDrive = vvDataNames().max;
    if (mRampDrive == vvDataNames().max && vvEnvironment &&
        vvEnvironment->isClassRegistered(vvDataNames().max) != kVVErrNone)
        mRampDrive = vvDataNames().system;
    (void)rampSetup(); // a type change stands whether or not the ramp could be made
    (void)notifyObservers(kVVSym_type, value); // notifying answers no failure
    return kVVErrNone;
}

//==============================================================================
// Init.

VVErr VVData::initWith(bool commandDefault) {
    const VVSelfReference self(*this); // the command's output may release us
    mInitialized = false;
    if (commandDefault && !mValueDefault.empty()) {
        const VVValue defaultValue(mValueDefault);
        VVValue ignored;
        (void)Command(defaultValue, ignored); // Init reports no failure of its command
    }
    notifyRecord(kVVSym_initialized, mInitialized);
    return kVVErrNone;
}

VVErr VVData::NoneInit() {
    return initWith(false);
}

VVErr VVData::GenericInit() {
    return initWith(true);
}

VVErr VVData::BooleanInit() {
    return initWith(checkBooleanType(mValueDefault));
}

VVErr VVData::IntegerInit() {
    return initWith(checkIntegerType(mValueDefault));
}

VVErr VVData::DecimalInit() {
    return initWith(checkIntegerDecimalArrayType(mValueDefault));
}

VVErr VVData::ArrayInit() {
    return initWith(true);
}

VVErr VVData::StringInit() {
    return initWith(true);
}
