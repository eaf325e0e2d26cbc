/// The symbols the script layer reads and writes, interned once.
#pragma once

#include "VVGlobalsCache.h"
#include "VVSymbol.h"

struct VVScriptKeys {
    VVSymbol command{kVVSym_command};
    VVSymbol script{kVVSym_script};
    VVSymbol address{kVVSym_address};
    VVSymbol value{kVVSym_value};
    VVSymbol schema{kVVSym_schema};
    VVSymbol notify{kVVSym_notify};
    VVSymbol type{kVVSym_type};
    VVSymbol none{kVVSym_none};
    VVSymbol preset{"preset"};
    VVSymbol cue{"cue"};
};

/// The one set of keys, made on first use (any thread).
inline const VVScriptKeys& VVScriptKey() {
    static const VVScriptKeys sKeys;
    return sKeys;
}
