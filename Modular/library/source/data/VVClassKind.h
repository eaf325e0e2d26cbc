/// Whether a class named from outside (a peer's value, a file's attribute)
/// is of the kind asked for, checked by its tag before anything is made.
/// Private to the modular library's data area.
#pragma once

#include <algorithm>

#include "VVEnvironment.h"
#include "VVSymbol.h"
#include "VVValue.h"

/// True when className is registered with tag among its tags ("function"
/// for a ramp's function unit, "clock" for its drive). Any thread.
inline bool VVIsClassOfKind(VVSymbol className, VVSymbol tag) {
    VVValue names;
    if (VVGetRegisteredClassNamesForTags(names, VVValue(tag)) != kVVErrNone)
        return false;
    return std::any_of(names.begin(), names.end(),
                       [&](const VVElement& name) { return name.symbol() == className; });
}
