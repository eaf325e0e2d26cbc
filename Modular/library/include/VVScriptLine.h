/// Script lines and the line parser. A script line is one heap dictionary
/// whose schema names its kind:
/// - "comment": "value" the words of the comment (any elements, maybe none);
/// - "flag": "name" one symbol, "value" the flag's value (maybe none);
/// - "WAIT": "value" one int32, the wait time as written;
/// - "command": "value" the value to apply, "address" one symbol (absolute or
///   relative, maybe with ":attribute"), "unit" one symbol and "ramp" one
///   int32 when written, "target" one absolute address while the line stands
///   in a flattened script;
/// - "script": "value" one object element holding the sub-script (a
///   "Script"), "address" one symbol.
/// A script holds each line as a value of one pointer element. A line made by
/// a parser or a copy belongs to the caller until a script takes it; the
/// script then releases it to VVCommandDictionaryPool, which keeps a command
/// line for the next parse and deletes any other (a caller may do the same,
/// or delete it).
///
/// Command lines are command dictionaries (VVDataCommand.h), so that a data
/// object can check the line it is handed; the other kinds are
/// VVScriptLineDictionary. Either can be asked whether a pointer is a live
/// line (VVScriptIsLine).
///
/// Threads: the parsers keep no state and may run on any thread; a line is
/// used by one thread at a time.
#pragma once

#include "VVAddress.h"
#include "VVBase.h"
#include "VVDictionaryBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

/// The deepest nesting of sub-scripts that flattening, running, dumping,
/// merging, optimising, copying and reading follow; a deeper sub-script is
/// refused with an error, so a crafted file cannot exhaust the stack.
inline constexpr unsigned int kVVScriptMaxDepth = 64;

/// A line that is not a command (comment, flag, wait, sub-script), listed in
/// a process-wide table while it lives so that a pointer handed over as a line
/// can be checked before it is read.
/// Threads: construction, destruction and isLive may run on any thread.
class VVScriptLineDictionary final : public VVDictionaryBase {
public:
    VVScriptLineDictionary();
    ~VVScriptLineDictionary() override;

    VVScriptLineDictionary(const VVScriptLineDictionary&) = delete;
    VVScriptLineDictionary& operator=(const VVScriptLineDictionary&) = delete;

    /// Whether address is a live VVScriptLineDictionary. Never reads *address.
    static bool isLive(const void* address);
};

/// Whether address is a live script line: a live command dictionary whose
/// schema is "command", or a live VVScriptLineDictionary whose schema is one
/// of the other four kinds. Never reads memory that is not such a line. Any
/// thread, provided nobody deletes the line meanwhile.
bool VVScriptIsLine(const void* address);

/// The line of a list entry: the pointer of its first element when that is a
/// pointer element, else null. Not checked further.
VVDictionaryBase* VVScriptLineOf(const VVValue& entry) noexcept;

/// The address of an element: a symbol gives the address of its text
/// (instance zeros removed; an address entry is taken as it is), any other
/// element the empty address.
VVAddress VVScriptAddressOf(const VVElement& element);

/// The address stored under key ("address" or "target") of line: its first
/// element converted as above; the empty address when the key is absent or
/// empty.
VVAddress VVScriptLineAddress(const VVDictionaryBase& line, VVSymbol key);

/// The first element of words as a symbol: a symbol element unchanged, any
/// other element the text that VVValue::toString gives for it alone ("3" for
/// the int32 3). words must not be empty.
VVSymbol VVScriptFirstAsSymbol(const VVValue& words);

/// A new line of one words line (null for empty words):
/// - "-" alone: a sub-script line at "-"; "-" then a symbol: a flag of the
///   rest; "-" then anything else: a command at "-";
/// - "#" alone: an empty comment; "#" then a symbol: a comment of the rest;
///   "#" then anything else: a command at "#" (its value as the command
///   parser reads it, so "# 12 bars" is the value 12 in the unit bars);
/// - "WAIT" and one int32: a wait; "WAIT" and one other element: a command at
///   "WAIT";
/// - any other first word: a command when more words follow, else a
///   sub-script line at that address.
/// The caller owns the line.
VVDictionaryBase* VVScriptParseLine(const VVValue& words);

/// A new "comment" line whose value is a copy of words (maybe empty); never
/// null.
VVDictionaryBase* VVScriptParseComment(const VVValue& words);

/// A new "flag" line: "name" the first element as a symbol, "value" the
/// remaining elements (the key present even when none remain). Null for
/// empty words.
VVDictionaryBase* VVScriptParseFlag(const VVValue& words);

/// A new "command" line: "address" the first element as a symbol, the rest
/// parsed by VVDataParseCommand with units and ramps recognised. Null for
/// empty words.
VVDictionaryBase* VVScriptParseCommand(const VVValue& words);

/// A new "script" line: "address" the first element as a symbol (the others
/// are ignored), "value" one object element holding a new "Script" made by
/// name without arguments. Null for empty words; when "Script" cannot be made
/// the handle's VVException passes to the caller and no line is made.
VVDictionaryBase* VVScriptParseScript(const VVValue& words);
