/// The unit families the converter "dataspace" knows, as a constant table.
/// Each unit converts to and from its family's base unit; a conversion from
/// unit a to unit b goes through the base: b.fromBase(a.toBase(x)).
#pragma once

#include <span>

#include "VVSymbol.h"

/// One unit: its name and its two mappings to and from the family's base.
struct VVUnit {
    const char* name;
    double (*toBase)(double);
    double (*fromBase)(double);
};

/// One family: its name and its units, the first being the one a converter
/// takes when it switches to the family.
struct VVUnitFamily {
    const char* name;
    std::span<const VVUnit> units;

    /// The unit named name, or null when the family has none of that name.
    const VVUnit* find(VVSymbol unitName) const;
    const VVUnit* defaultUnit() const { return &units.front(); }
};

/// The family named name, or null. The families are "none" (unit "none",
/// values unchanged), "distance" (m, cm, mm; base m), "temperature" (C, F,
/// K; base K) and "gain" (linear, dB, midi; base linear). Any thread.
const VVUnitFamily* VVFindUnitFamily(VVSymbol name);
