/// The names the mapper area uses that have no predefined symbol
/// (VVGlobalsCache.h), interned once. Private to the area.
#pragma once

#include "VVGlobalsCache.h"
#include "VVSymbol.h"

struct VVMapperNames {
    // The mapper's attributes.
    VVSymbol input{"input"};
    VVSymbol inputMin{"inputMin"};
    VVSymbol inputMax{"inputMax"};
    VVSymbol inputIndex{"inputIndex"};
    VVSymbol inputThresholdDown{"inputThresholdDown"};
    VVSymbol inputThresholdUp{"inputThresholdUp"};
    VVSymbol output{"output"};
    VVSymbol outputMin{"outputMin"};
    VVSymbol outputMax{"outputMax"};
    VVSymbol outputThresholdDown{"outputThresholdDown"};
    VVSymbol outputThresholdUp{"outputThresholdUp"};
    VVSymbol inverse{"inverse"};
    VVSymbol functionLibrary{"functionLibrary"};
    VVSymbol functionParameters{"functionParameters"};
    VVSymbol functionSamples{"functionSamples"};
    // The class of the inner callbacks.
    VVSymbol callback{"callback"};
    // The property that holds an attribute's initial value.
    VVSymbol defaultValue{"defaultValue"};
    // The tag of function units.
    VVSymbol functionTag{"function"};
    // The manager's messages and file.
    VVSymbol newList{"New"};
    VVSymbol writeAsXml{"WriteAsXml"};
    VVSymbol readFromXml{"ReadFromXml"};
    VVSymbol mapper{"mapper"};
    VVSymbol falseName{"false"};
};

/// The names, built on first use and never destroyed.
inline const VVMapperNames& vvMapperNames() {
    static const VVMapperNames* sNames = new VVMapperNames;
    return *sNames;
}
