/// The extension "dataspace": the unit converter class "dataspace". A
/// converter is set to one family of units ("dataspace") and converts values
/// from its "inputUnit" to its "outputUnit" by the message "convert".
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVObjectBase.h"
#include "VVUnitFamilies.h"
#include "VVValue.h"

namespace {

/// Attributes (each one symbol, get and set):
/// - "dataspace": the family; "none" at first. A name that is not a known
///   family, or a first element that is not a symbol, is refused with
///   kVVErrInvalidValue and the family and units stay as they were. Switching
///   to another family puts both units at that family's first unit ("none",
///   "m", "C", "linear"); setting the family in force keeps the units.
/// - "inputUnit", "outputUnit": a unit of the family in force; any other name
///   (or a non-symbol) is refused with kVVErrInvalidValue, the unit in force
///   kept, so reading the attribute back gives the unit in force.
/// Message "convert" (input, output): output becomes input with every numeric
/// element converted from the input unit to the output unit as a float64;
/// other elements are copied unchanged. Always kVVErrNone; input and output
/// may be the same value. Allocation-free for up to four elements.
/// One thread at a time (the owner's).
class VVDataspace : public VVObjectBase {
public:
    explicit VVDataspace(const VVValue& arguments) : VVObjectBase(arguments) {
        checkSetUp(registerAttribute(kVVSym_dataspace, kVVDataTypeSymbol, nullptr,
                                     VVAttributeGetter(&VVDataspace::getFamily),
                                     VVAttributeSetter(&VVDataspace::setFamily)));
        checkSetUp(registerAttribute(kVVSym_inputUnit, kVVDataTypeSymbol, nullptr,
                                     VVAttributeGetter(&VVDataspace::getInputUnit),
                                     VVAttributeSetter(&VVDataspace::setInputUnit)));
        checkSetUp(registerAttribute(kVVSym_outputUnit, kVVDataTypeSymbol, nullptr,
                                     VVAttributeGetter(&VVDataspace::getOutputUnit),
                                     VVAttributeSetter(&VVDataspace::setOutputUnit)));
        checkSetUp(registerMessage(convertName(), VVMessageMethod(&VVDataspace::convert)));
    }

    static VVSymbol convertName() {
        static const VVSymbol sName("convert");
        return sName;
    }

    VVErr setFamily(const VVValue& value) {
        const VVUnitFamily* family = value.empty() ? nullptr : VVFindUnitFamily(value[0].symbol());
        if (family == nullptr)
            return kVVErrInvalidValue;
        if (family != mFamily) {
            mFamily = family;
            mInput = mOutput = family->defaultUnit();
        }
        return kVVErrNone;
    }
    VVErr getFamily(VVValue& value) {
        value = VVSymbol(mFamily->name);
        return kVVErrNone;
    }
    VVErr setInputUnit(const VVValue& value) { return setUnit(value, mInput); }
    VVErr getInputUnit(VVValue& value) {
        value = VVSymbol(mInput->name);
        return kVVErrNone;
    }
    VVErr setOutputUnit(const VVValue& value) { return setUnit(value, mOutput); }
    VVErr getOutputUnit(VVValue& value) {
        value = VVSymbol(mOutput->name);
        return kVVErrNone;
    }

    VVErr convert(const VVValue& input, VVValue& output) {
        if (&output != &input)
            output = input;
        for (VVElement& element : output)
            if (element.isNumerical())
                element = mOutput->fromBase(mInput->toBase(element.as<double>()));
        return kVVErrNone;
    }

    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new VVDataspace(arguments);
    }

private:
    VVErr setUnit(const VVValue& value, const VVUnit*& unit) {
        const VVUnit* found = value.empty() ? nullptr : mFamily->find(value[0].symbol());
        if (found == nullptr)
            return kVVErrInvalidValue;
        unit = found;
        return kVVErrNone;
    }

    const VVUnitFamily* mFamily = VVFindUnitFamily(kVVSym_none);
    const VVUnit* mInput = mFamily->defaultUnit();
    const VVUnit* mOutput = mFamily->defaultUnit();
};

} // namespace

extern "C" __attribute__((visibility("default"))) VVErr VVLoadZelmioExtension_dataspace() {
    return VVClassRegister(kVVSym_dataspace, "dataspace, units", &VVDataspace::instantiate);
}
