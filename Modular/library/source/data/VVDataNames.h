/// The names the data object's sources use that have no predefined symbol
/// (VVGlobalsCache.h), interned once.
#pragma once

#include "VVGlobalsCache.h"
#include "VVSymbol.h"

struct VVDataNames {
    // Attributes and properties of the data object.
    VVSymbol dynamicInstances{"dynamicInstances"};
    VVSymbol instanceBounds{"instanceBounds"};
    VVSymbol rampDriveDefault{"rampDriveDefault"};
    VVSymbol rampFunctionParameters{"rampFunctionParameters"};
    // Messages.
    VVSymbol inc{"Inc"};
    VVSymbol dec{"Dec"};
    VVSymbol writeAsText{"WriteAsText"};
    // Drives and classes.
    VVSymbol max{"max"};
    VVSymbol system{"system"};
    // The ramp's attributes and messages.
    VVSymbol drive{"drive"};
    VVSymbol set{"Set"};
    VVSymbol target{"Target"};
    VVSymbol slide{"Slide"};
    // The converter's.
    VVSymbol convert{"convert"};
    // The clip modes not predefined.
    VVSymbol data{"data"};
};

/// The names, built on first use and never destroyed.
inline const VVDataNames& vvDataNames() {
    static const VVDataNames* sNames = new VVDataNames;
    return *sNames;
}
