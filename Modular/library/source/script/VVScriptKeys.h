/// The flag names that open a preset's and a cue's block in a script's text
/// form, interned once (the other names the script layer reads are global
/// symbols of VVGlobalsCache.h).
#pragma once

#include "VVGlobalsCache.h"
#include "VVSymbol.h"

struct VVScriptKeys {
    VVSymbol preset{"preset"};
    VVSymbol cue{"cue"};
};

/// The one set of keys, made on first use (any thread).
inline const VVScriptKeys& VVScriptKey() {
    static const VVScriptKeys sKeys;
    return sKeys;
}
