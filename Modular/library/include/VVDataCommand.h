/// Commands to a data object: the command dictionary in which a command
/// travels, and the parser that turns a flat command value into one.
///
/// A command dictionary has the schema "command" and the keys "value" (the
/// value to set, any elements, always present), "unit" (one symbol, only when
/// the command names a unit) and "ramp" (one number, the ramp time, only when
/// the command names a ramp). It travels inside a value as one pointer
/// element; whoever made it gives it back (VVCommandDictionaryPool::release)
/// or deletes it.
///
/// Any live VVDictionaryBase whose schema is "command" is a command
/// dictionary (the parser's are VVCommandDictionary); a pointer element
/// handed over as one is checked to designate a live dictionary before it is
/// read.
#pragma once

#include <memory>

#include "VVBase.h"
#include "VVData.h"
#include "VVDictionaryBase.h"
#include "VVValue.h"

/// A dictionary base known to be a command dictionary while it lives: it is
/// listed in a process-wide table from construction to deletion. It starts
/// empty (no schema); the parser sets the schema last. Deleting one frees
/// it; VVCommandDictionaryPool keeps them for reuse instead.
/// Threads: construction, deletion and lookup may run on any thread; the
/// content itself follows VVDictionaryBase (one thread at a time).
class VVCommandDictionary final : public VVDictionaryBase {
public:
    VVCommandDictionary();
    ~VVCommandDictionary() override;

    VVCommandDictionary(const VVCommandDictionary&) = delete;
    VVCommandDictionary& operator=(const VVCommandDictionary&) = delete;

    /// Whether address is a live VVCommandDictionary. Never reads *address,
    /// so any pointer, dangling or null, may be asked about.
    static bool isLive(const void* address);
    /// Whether address is a VVCommandDictionary given back to the pool and
    /// kept for reuse (a live VVDictionaryBase all the same). Never reads
    /// *address.
    static bool isKept(const void* address);

private:
    friend class VVCommandDictionaryPool;
    friend VVDictionaryBase* VVDataParseCommand(const VVValue& command, bool parseUnitAndRamp);

    /// No observer, and keys (its keys) only command keys.
    bool canBeKept(const VVValue& keys) const;

    /// Its mark in the table of command dictionaries (true while live);
    /// guarded by the table's lock.
    bool* mLiveMark = nullptr;
    /// Whether a kept dictionary still holds "unit" and "ramp" (with empty
    /// values); false for a new one. Read by the parse that reuses it.
    bool mHeldUnit = false;
    bool mHeldRamp = false;
};

/// The command dictionaries given back for reuse, process-wide, so that a
/// command parsed again and again costs no allocation.
///
/// A command dictionary released when nothing else can still see it (no
/// observer, only the keys "value", "unit", "ramp" and "schema") is kept: its
/// values are emptied at once (so the objects and strings they held are
/// released) and it stops being live, exactly as a freed one; a later
/// acquire hands it out again. A few are kept; any other dictionary
/// released is deleted. Any thread.
class VVCommandDictionaryPool {
public:
    VVCommandDictionaryPool() = delete;

    /// A live dictionary for the parser: a kept one (holding at most the
    /// command keys, with empty values) or, when none is kept, a new empty
    /// one. Given back with release (or deleted) by its owner.
    static VVCommandDictionary* acquire();
    /// Gives dictionary back: kept as described above when it is a command
    /// dictionary that can be, else deleted. Null does nothing.
    static void release(VVDictionaryBase* dictionary) noexcept;

    /// A std::unique_ptr deleter that releases.
    struct Release {
        void operator()(VVDictionaryBase* dictionary) const noexcept { release(dictionary); }
    };
};

/// A dictionary owned by a handle that gives it back to the pool.
using VVPooledDictionary = std::unique_ptr<VVDictionaryBase, VVCommandDictionaryPool::Release>;

/// Parses command into a new command dictionary (never null) whose schema is
/// "command"; the caller owns it and gives it back to VVCommandDictionaryPool
/// (or deletes it).
/// With parseUnitAndRamp false, "value" is the whole command and nothing else
/// is written. With it true, a trailing [.., "ramp", t] names a ramp time t
/// and a symbol just before the value's end names a unit, as follows (N
/// elements e[0..N-1]):
/// - N >= 3 and e[N-2] a symbol: when it is not "ramp" the command stays
///   whole; otherwise e[N-1] is the ramp, and when N >= 4, e[0] is no symbol
///   and e[N-3] is one, e[N-3] is the unit and "value" is e[0..N-4], else
///   "value" is e[0..N-3] with no unit;
/// - otherwise, when N >= 2, e[N-1] is a symbol and no earlier element is,
///   e[N-1] is the unit and "value" e[0..N-2];
/// - otherwise "value" is the whole command.
/// The ramp time is stored as one int32: floats truncated toward zero
/// (through 64 bits, saturating; NaN gives 0) keeping the low 32 bits,
/// smaller integers and booleans widened, wider integers and error codes
/// keeping their low 32 bits, any other element 0. No sign or range check.
/// The parser never fails. Any thread.
VVDictionaryBase* VVDataParseCommand(const VVValue& command, bool parseUnitAndRamp);

/// The parse of VVDataParseCommand into parts instead of a dictionary: value
/// as "value", unit and ramp as "unit" and "ramp" with hasUnit and hasRamp
/// telling whether the command names them (empty values otherwise). The road
/// of a command inside the data object; a dictionary is made only where a
/// command crosses as a pointer. Never fails, allocates only what the value's
/// elements need. Any thread.
void VVDataParseCommandParts(const VVValue& command, bool parseUnitAndRamp,
                             VVData::CommandParts& parts);

/// Finds the command dictionary that an already parsed command carries as its
/// first element.
/// - kVVErrNone, dictionary set: the first element is a pointer to a live
///   VVDictionaryBase (of any class) whose schema is "command";
/// - kVVErrInvalidValue, dictionary null: the first element is a pointer to
///   anything else (another object, a deleted or kept dictionary, a null
///   pointer, a dictionary whose schema is not "command"); such a pointer is
///   never read unless it is a live dictionary;
/// - kVVErrValueNotFound, dictionary null: the first element is no pointer
///   (or the command is empty), so the command is still to be parsed.
/// Any thread, provided nobody deletes the dictionary meanwhile.
VVErr VVDataCommandDictionaryOf(const VVValue& command, VVDictionaryBase*& dictionary);
