/// The symbols of the cue area, interned once.
#pragma once

#include "VVGlobalsCache.h"
#include "VVSymbol.h"

// Members made from a kVVSym_ global are copies of that symbol, and the others are interned from
// their text. Comparing a key with a symbol met elsewhere therefore compares symbols, not
// spellings typed again at each use.
struct VVCueKeys {
    // Names the flag line that holds a cue's name, and the XML node that ReadFromXml turns into
    // that line.
    VVSymbol cue{"cue"};
    VVSymbol description{kVVSym_description};
    VVSymbol name{kVVSym_name};
    VVSymbol ramp{kVVSym_ramp};
    VVSymbol address{kVVSym_address};
    VVSymbol target{kVVSym_target};
    VVSymbol unit{kVVSym_unit};
    VVSymbol value{kVVSym_value};
    VVSymbol flag{kVVSym_flag};
    VVSymbol command{kVVSym_command};
    VVSymbol script{kVVSym_script};
    VVSymbol object{kVVSym_object};
    VVSymbol service{kVVSym_service};
    VVSymbol parameter{kVVSym_parameter};
    VVSymbol rampDrive{kVVSym_rampDrive};
    VVSymbol dataspace{kVVSym_dataspace};
    VVSymbol dataspaceUnit{kVVSym_dataspaceUnit};
    VVSymbol inputUnit{kVVSym_inputUnit};
    VVSymbol outputUnit{kVVSym_outputUnit};
    VVSymbol convert{"convert"};
    VVSymbol none{kVVSym_none};
    VVSymbol flattened{kVVSym_flattened};
    VVSymbol write{kVVSym_Write};
    VVSymbol read{kVVSym_Read};
    // The spelling, capitals included, must match the message name VVCue registers; the same goes
    // for Store, Select, Append and Clear.
    VVSymbol readFromText{"ReadFromText"};
    VVSymbol store{"Store"};
    VVSymbol select{"Select"};
    VVSymbol recall{kVVSym_Recall};
    VVSymbol update{kVVSym_Update};
    VVSymbol output{kVVSym_Output};
    VVSymbol append{"Append"};
    VVSymbol clear{"Clear"};
    VVSymbol selectionRefresh{kVVSym_SelectionRefresh};
    VVSymbol applicationNames{"applicationNames"};
    VVSymbol applicationLocalName{"applicationLocalName"};
    /// The ruler that opens and closes a stored cue: 43 '#'.
    VVSymbol ruler{"###########################################"};
};

/// The one set of keys, made on first use (any thread).
inline const VVCueKeys& VVCueKey() {
    // The set lives until the program ends, so callers may keep the reference.
    static const VVCueKeys sKeys;
    return sKeys;
}
