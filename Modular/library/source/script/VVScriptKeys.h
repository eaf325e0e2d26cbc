/// The symbols the script layer reads and writes, interned once.
#pragma once

#include "VVGlobalsCache.h"
#include "VVSymbol.h"

struct VVScriptKeys {
    VVSymbol comment{"comment"};
    VVSymbol flag{"flag"};
    VVSymbol wait{"WAIT"};
    VVSymbol command{kVVSym_command};
    VVSymbol script{kVVSym_script};
    VVSymbol address{kVVSym_address};
    VVSymbol target{"target"};
    VVSymbol unit{"unit"};
    VVSymbol ramp{"ramp"};
    VVSymbol name{"name"};
    VVSymbol value{kVVSym_value};
    VVSymbol schema{kVVSym_schema};
    VVSymbol dash{"-"};
    VVSymbol hash{"#"};
    VVSymbol scriptClass{"Script"};
    VVSymbol container{"Container"};
    VVSymbol data{"Data"};
    VVSymbol send{"Send"};
    VVSymbol commandMessage{"Command"};
    VVSymbol run{"Run"};
    VVSymbol notify{kVVSym_notify};
    VVSymbol type{kVVSym_type};
    VVSymbol rampFunction{"rampFunction"};
    VVSymbol none{kVVSym_none};
    VVSymbol integer{"integer"};
    VVSymbol decimal{"decimal"};
    VVSymbol array{"array"};
    VVSymbol rampSet{"RampSet"};
    VVSymbol rampTarget{"RampTarget"};
    VVSymbol rampSlide{"RampSlide"};
    VVSymbol preset{"preset"};
    VVSymbol cue{"cue"};
};

/// The one set of keys, made on first use (any thread).
inline const VVScriptKeys& VVScriptKey() {
    static const VVScriptKeys sKeys;
    return sKeys;
}
