/// The unit of a data object: its unit family ("dataspace"), its unit
/// ("dataspaceUnit") and the two converters between a command's unit and the
/// data's. "convert" on the first goes from the command's unit to the data's
/// unit, on the second (the inverse) back. The converters are made by the
/// first family set, and kept. Threads: none of its own; its data object's.
#pragma once

#include <memory>

#include "VVBase.h"
#include "VVObject.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVDataUnit {
public:
    /// Family and unit "none", no converters.
    VVDataUnit();
    VVDataUnit(const VVDataUnit&) = delete;
    VVDataUnit& operator=(const VVDataUnit&) = delete;

    /// The family becomes family: makes the converters on first use and
    /// gives them the family and the unit. kVVErrGeneric without a
    /// "dataspace" class (no converters, family "none"); the converter's
    /// refusal of the family (family "none"); else kVVErrNone, a stored unit
    /// the family does not know replaced by the converter's unit in force.
    VVErr setFamily(VVSymbol family);
    /// Without converters the unit is stored for the next family and
    /// kVVErrGeneric answered. Else a unit the converter refuses is not
    /// stored (both converters keep the unit in force) and the refusal is
    /// answered; an accepted one is stored: kVVErrNone.
    VVErr setUnit(VVSymbol unit);
    VVSymbol family() const noexcept { return mFamily; }
    VVSymbol unit() const noexcept { return mUnit; }

    /// Whether the converters exist.
    bool converts() const noexcept { return mConverters != nullptr; }
    /// A command's unit becomes the converter's input and the inverse's
    /// output; the converter's refusal is answered (the inverse then not
    /// told). Only with converters.
    VVErr useCommandUnit(VVSymbol unit);
    /// "convert" (in, out) on the converter, or on the inverse; the
    /// converter's code, kVVErrGeneric without converters.
    VVErr convert(const VVValue& in, VVValue& out);
    VVErr convertBack(const VVValue& in, VVValue& out);
    /// Lets go of the converters, the inverse first.
    void release() noexcept;

private:
    /// The attributes "dataspace" and "dataspaceUnit" read these in place.
    friend class VVData;
    VVSymbol mFamily;
    VVSymbol mUnit;
    /// Made with the first family set (most data have none); the inverse is
    /// let go of first.
    struct Converters {
        VVObject converter;
        VVObject inverse;
    };
    std::unique_ptr<Converters> mConverters;
};
