/// Conversions between Pd messages (a selector and atoms) and values, and
/// small operations on atoms and texts. Atom arrays handed out are malloc'd;
/// the receiver frees them with free.
///
/// Threads: any thread (Pd's, or the thread a modular object notifies from);
/// no state and no lock of their own.
#pragma once

#include "VVValue.h"
#include "m_pd.h"

/// Converts value into atoms: *argc becomes the number of elements. Empty
/// value: *argv is left as it was. When *argv is null a malloc'd array is
/// stored there; when it is not null, *argc must give on entry how many
/// atoms it has room for: a value that does not fit writes nothing, gives
/// *argc 0 and a console error. Numbers become float atoms (64-bit ones
/// through a double), symbols symbol atoms (the empty symbol becomes
/// "bang"), every other element the float 0.
void zelmio_vvvalue_to_Atom(const VVValue& value, long* argc, t_atom** argv);

/// As zelmio_vvvalue_to_Atom, with a selector: "bang" with no atoms (argv
/// null) for an empty value; the first atom when it is a symbol (then argc
/// counts the atoms after it, *argv points one atom past the array's start
/// and shifted becomes true: free the array at *argv - 1); else "float" for
/// one element, "list" for more. shifted is only ever set, never cleared.
/// The room rule for a non-null *argv is that of zelmio_vvvalue_to_Atom
/// (too small: selector _sym_nothing, no atoms).
void zelmio_vvvalue_to_typed_Atom(const VVValue& value, t_symbol** selector, long* argc,
                                  t_atom** argv, bool& shifted);

/// Rebuilds value from a Pd message. bang or the empty selector with no
/// atoms: empty. A null, empty, int, float, symbol or list selector: the
/// atoms alone; any other selector (bang with atoms too) first, as a symbol.
/// Symbol atoms become symbols, every other atom a float64 (atom_getfloat).
/// A symbol beginning with a double quote opens a group joined, with one
/// blank between, from the following symbols (up to the first that holds a
/// double quote) and floats ("%f"); its closing quote is dropped, and a group
/// left open keeps every character. A group takes one element, and the
/// elements follow one another with no gap. At most argc atoms are read; a
/// negative argc or a null argv reads none. value's old elements are
/// released.
void zelmio_vvvalue_from_Atom(VVValue& value, t_symbol* selector, long argc, const t_atom* argv);

extern "C" {

/// Copies the type tag and the word of source into destination; null
/// pointers are ignored.
void zelmio_atom_copy(t_atom* source, t_atom* destination);

/// Whether a and b are equal for the data type named type: "decimal" by
/// atom_getfloat (NaN never equal), "integer" and "boolean" by atom_getint,
/// "string" by atom_getsymbol, "generic", "array" and "decimalArray" atom by
/// atom under its own type (two floats equal, or the same symbol; anything
/// else false). Null atoms: false. Another type: false with the console error
/// "atom_compare: cannot do comparison on this data type". Needs the symbol
/// globals (zelmio_init).
bool zelmio_atom_compare(t_symbol* type, t_atom* a, t_atom* b);

/// 1 when s1 sorts before s2 (at their first differing character, compared
/// as signed chars, or as a proper prefix of s2), else 0. Null texts give 0.
int zelmio_string_compare(char* s1, char* s2);

} // extern "C"
