// The unit family, the unit and the two converters of a data object.
#include "VVDataUnit.h"

#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "data/VVDataNames.h"

namespace {

VVSymbol firstSymbol(const VVValue& value) {
    return !value.empty() && value[0].type() == kVVDataTypeSymbol ? value[0].symbol() : kVVSymEmpty;
}

/// A new converter, or an empty handle when it cannot be made.
VVObject createConverter() {
    try {
        return VVObject(kVVSym_dataspace, VVValue());
    } catch (const VVException&) {
        return VVObject();
    }
}

} // namespace

VVDataUnit::VVDataUnit() : mFamily(kVVSym_none), mUnit(kVVSym_none) {}

VVErr VVDataUnit::setFamily(VVSymbol family) {
    mFamily = family;
    if (!mConverters) {
        VVObject converter = createConverter();
        VVObject inverse = createConverter();
        if (!converter.valid() || !inverse.valid()) {
            // No converter class: the data has no unit family.
            mFamily = kVVSym_none;
            return kVVErrGeneric;
        }
        mConverters =
            std::make_unique<Converters>(Converters{std::move(converter), std::move(inverse)});
    }
    VVObjectBase* converter = mConverters->converter.instance();
    VVObjectBase* inverse = mConverters->inverse.instance();
    const VVErr familyErr = converter->setAttributeValue(kVVSym_dataspace, VVValue(mFamily));
    (void)inverse->setAttributeValue(kVVSym_dataspace,
                                     VVValue(mFamily)); // the inverse takes what its twin took
    if (familyErr != kVVErrNone) {
        mFamily = kVVSym_none;
        return familyErr;
    }
    const VVErr unitErr = converter->setAttributeValue(kVVSym_outputUnit, VVValue(mUnit));
    (void)inverse->setAttributeValue(kVVSym_inputUnit,
                                     VVValue(mUnit)); // the inverse takes what its twin took
    if (unitErr != kVVErrNone) {
        VVValue inForce;
        (void)converter->getAttributeValue(kVVSym_outputUnit,
                                           inForce); // without an answer the unit reads as none
        mUnit = firstSymbol(inForce);
        (void)converter->setAttributeValue(
            kVVSym_outputUnit, VVValue(mUnit)); // the unit the converter reported in force
        (void)inverse->setAttributeValue(kVVSym_inputUnit,
                                         VVValue(mUnit)); // the inverse takes what its twin took
    }
    return kVVErrNone;
}

VVErr VVDataUnit::setUnit(VVSymbol unit) {
    if (!mConverters) {
        mUnit = unit; // applied by the next family
        return kVVErrGeneric;
    }
    // A unit the family does not know is refused, and the unit in force kept
    // on both sides, so the stored unit always names the converters' one.
    const VVErr err =
        mConverters->converter.instance()->setAttributeValue(kVVSym_outputUnit, VVValue(unit));
    if (err != kVVErrNone)
        return err;
    (void)mConverters->inverse.instance()->setAttributeValue(
        kVVSym_inputUnit, VVValue(unit)); // the inverse takes what its twin took
    mUnit = unit;
    return kVVErrNone;
}

VVErr VVDataUnit::useCommandUnit(VVSymbol unit) {
    // Refused, the converter keeps the unit it had; the inverse is not told.
    if (!mConverters)
        return kVVErrGeneric;
    const VVErr err =
        mConverters->converter.instance()->setAttributeValue(kVVSym_inputUnit, VVValue(unit));
    if (err != kVVErrNone)
        return err;
    (void)mConverters->inverse.instance()->setAttributeValue(
        kVVSym_outputUnit, VVValue(unit)); // the inverse takes what its twin took
    return kVVErrNone;
}

VVErr VVDataUnit::convert(const VVValue& in, VVValue& out) {
    if (!mConverters)
        return kVVErrGeneric;
    return mConverters->converter.send(vvDataNames().convert, in, out);
}

VVErr VVDataUnit::convertBack(const VVValue& in, VVValue& out) {
    if (!mConverters)
        return kVVErrGeneric;
    return mConverters->inverse.send(vvDataNames().convert, in, out);
}

void VVDataUnit::release() noexcept {
    if (!mConverters)
        return;
    mConverters->inverse = VVObject();
    mConverters->converter = VVObject();
    mConverters.reset();
}
