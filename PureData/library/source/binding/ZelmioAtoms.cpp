#include "ZelmioAtoms.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ZelmioConsole.h"
#include "ZelmioSymbolCache.h"
#include "ZelmioSymbols.h"

namespace {

/// One row per VVDataType, for the kinds other than float64 and symbol:
/// whether it reads as a number (the other numbers, the boolean and the
/// error code, 64-bit integers through a double as the element's own
/// conversion does) or becomes 0.
constexpr bool kReadsAsNumber[kVVDataTypeCount] = {
    false, // none
    true,  // float32
    true,  // float64
    true,  // int8
    true,  // uint8
    true,  // int16
    true,  // uint16
    true,  // int32
    true,  // uint32
    true,  // int64
    true,  // uint64
    true,  // boolean
    false, // symbol (read in place)
    false, // object
    false, // pointer
    false, // string
    false, // value
    false, // (unused)
    false, // dictionary
    true,  // error code
};

inline void setAtom(t_atom& atom, const VVElement& element) {
    const auto type = static_cast<std::size_t>(element.type());
    // The kinds a message gives read in place; the others by the table.
    if (type == kVVDataTypeFloat64) {
        SETFLOAT(&atom, static_cast<t_float>(element.payload().float64));
    } else if (type == kVVDataTypeSymbol) {
        SETSYMBOL(&atom, zelmioPdAtomSymbol(VVSymbol(element.payload().symbol)));
    } else if (type < kVVDataTypeCount && kReadsAsNumber[type]) {
        SETFLOAT(&atom, static_cast<t_float>(element.as<double>()));
    } else {
        SETFLOAT(&atom, 0);
    }
}

/// One atom per element. The elements' storage is found once: the atoms
/// written might, for all the compiler knows, overlap the value.
[[gnu::always_inline]] inline void setAtoms(t_atom* atoms, const VVValue& value,
                                            std::size_t count) {
    const VVElement* elements = value.data();
    for (std::size_t i = 0; i < count; ++i)
        setAtom(atoms[i], elements[i]);
}

/// The array the conversion writes to: a new one when *argv is null, the
/// caller's when it has room for count atoms, else null (reported).
t_atom* destinationFor(std::size_t count, long room, t_atom** argv) {
    if (*argv == nullptr) {
        *argv = static_cast<t_atom*>(std::malloc(count * sizeof(t_atom)));
        return *argv;
    }
    if (room < 0 || static_cast<std::size_t>(room) < count) {
        pd_error(nullptr, "zelmio: %zu atoms do not fit in an array of %ld", count, room);
        return nullptr;
    }
    return *argv;
}

bool isPlainSelector(const t_symbol* selector) {
    if (selector == &s_list || selector == &s_float) // the common ones first
        return true;
    return selector == nullptr || selector == &s_ || selector == &s_symbol ||
           std::strcmp(selector->s_name, "int") == 0;
}

bool opensGroup(const t_atom& atom) {
    return atom.a_type == A_SYMBOL && atom.a_w.w_symbol->s_name[0] == '"';
}

/// A quoted group joined into one symbol, and the index of the first atom
/// after it.
struct Group {
    VVSymbol symbol;
    long next;
};

/// Joins the quoted group that opens at argv[first]. Out of line: the common
/// message has no group.
[[gnu::noinline]] Group groupAt(const t_atom* argv, long first, long argc) {
    std::string text(argv[first].a_w.w_symbol->s_name + 1);
    long next = first + 1;
    if (text.find('"') == std::string::npos) {
        for (; next < argc; ++next) {
            const t_atom& atom = argv[next];
            if (atom.a_type == A_SYMBOL) {
                const char* word = atom.a_w.w_symbol->s_name;
                text += ' ';
                text += word;
                if (std::strchr(word, '"') != nullptr) {
                    ++next;
                    break;
                }
            } else if (atom.a_type == A_FLOAT) {
                char number[80];
                std::snprintf(number, sizeof number, "%f", static_cast<double>(atom.a_w.w_float));
                text += ' ';
                text += number;
            }
        }
    }
    // Only a closing quote is dropped: a group left open keeps its text.
    if (!text.empty() && text.back() == '"')
        text.pop_back();
    return {VVSymbol(std::string_view(text)), next};
}

/// Hands put the elements of a Pd message one by one, in order (a symbol,
/// or a number as a double): the selector when it is not plain, then the
/// atoms, each quoted group as one symbol.
template <class Put>
[[gnu::always_inline]] inline void readMessage(t_symbol* selector, bool plain, long argc,
                                               const t_atom* argv, Put put) {
    if (!plain)
        put(zelmioFrameworkSymbol(selector));
    for (long i = 0; i < argc;) {
        const t_atom& atom = argv[i];
        if (atom.a_type != A_SYMBOL) {
            // atom_getfloat's answer, read in place: the float, else 0.
            put(atom.a_type == A_FLOAT ? static_cast<double>(atom.a_w.w_float) : 0.0);
            ++i;
        } else if (VVSymbolBase* cached = zelmioCachedFrameworkSymbol(atom.a_w.w_symbol)) {
            // A symbol seen before is known not to open a group. A value
            // made from a message often goes out again as atoms soon (the
            // host callback): the line its way back reads starts loading now.
            zelmio_symbol_cache::sToPd.cache.prefetch(cached);
            put(VVSymbol(cached));
            ++i;
        } else if (opensGroup(atom)) {
            const Group group = groupAt(argv, i, argc);
            put(group.symbol);
            i = group.next;
        } else {
            put(zelmioFrameworkSymbol(atom.a_w.w_symbol));
            ++i;
        }
    }
}

} // namespace

void zelmio_vvvalue_to_Atom(const VVValue& value, long* argc, t_atom** argv) {
    if (argc == nullptr || argv == nullptr)
        return;
    const long room = *argc;
    const std::size_t count = value.size();
    *argc = static_cast<long>(count);
    if (count == 0)
        return;
    t_atom* atoms = destinationFor(count, room, argv);
    if (atoms == nullptr) {
        *argc = 0;
        return;
    }
    setAtoms(atoms, value, count);
}

void zelmio_vvvalue_to_typed_Atom(const VVValue& value, t_symbol** selector, long* argc,
                                  t_atom** argv, bool& shifted) {
    if (selector == nullptr || argc == nullptr || argv == nullptr)
        return;
    *selector = &s_;
    const long room = *argc;
    const std::size_t count = value.size();
    *argc = static_cast<long>(count);
    if (count == 0) {
        *selector = &s_bang;
        *argv = nullptr;
        return;
    }
    t_atom* atoms = destinationFor(count, room, argv);
    if (atoms == nullptr) {
        *argc = 0;
        return;
    }
    setAtoms(atoms, value, count);
    if (atoms[0].a_type == A_SYMBOL) {
        *selector = atoms[0].a_w.w_symbol;
        *argc -= 1;
        *argv = atoms + 1;
        shifted = true;
    } else {
        *selector = count == 1 ? &s_float : &s_list;
    }
}

void zelmio_vvvalue_from_Atom(VVValue& value, t_symbol* selector, long argc, const t_atom* argv) {
    if (argc < 0 || argv == nullptr)
        argc = 0;
    if ((selector == &s_bang || selector == &s_) && argc == 0) {
        value.clear();
        return;
    }
    const bool plain = isPlainSelector(selector);
    // One element per atom at most (a group takes several).
    const std::size_t most = static_cast<std::size_t>(argc) + (plain ? 0 : 1);
    if (value.size() < most) {
        // Too few old elements to overwrite (a new value): built anew.
        value.clear();
        value.reserve(most);
        readMessage(selector, plain, argc, argv, [&](const auto& source) { value.append(source); });
        return;
    }
    // The old elements are overwritten in place; the rest are cut at the end.
    VVElement* elements = value.data();
    std::size_t count = 0;
    readMessage(selector, plain, argc, argv,
                [&](const auto& source) { elements[count++] = source; });
    if (count != value.size())
        value.resize(count);
}

extern "C" {

void zelmio_atom_copy(t_atom* source, t_atom* destination) {
    if (source != nullptr && destination != nullptr)
        *destination = *source;
}

namespace {

/// Two atoms compared under their own types: equal floats, or one symbol.
bool sameAtom(const t_atom* a, const t_atom* b) {
    if (a->a_type != b->a_type)
        return false;
    if (a->a_type == A_FLOAT)
        return a->a_w.w_float == b->a_w.w_float;
    if (a->a_type == A_SYMBOL)
        return a->a_w.w_symbol == b->a_w.w_symbol;
    return false;
}
bool sameFloat(const t_atom* a, const t_atom* b) {
    return atom_getfloat(a) == atom_getfloat(b);
}
bool sameInteger(const t_atom* a, const t_atom* b) {
    return atom_getint(a) == atom_getint(b);
}
bool sameSymbol(const t_atom* a, const t_atom* b) {
    return atom_getsymbol(a) == atom_getsymbol(b);
}

/// One row per data type name; the names are symbol globals, filled by
/// start-up, so the rows hold their addresses.
struct ComparisonRow {
    t_symbol** type;
    bool (*same)(const t_atom*, const t_atom*);
};
const ComparisonRow kComparisonRows[] = {
    {&zps_decimal, sameFloat},     {&zps_integer, sameInteger}, {&zps_boolean, sameInteger},
    {&zps_string, sameSymbol},     {&zps_generic, sameAtom},    {&zps_array, sameAtom},
    {&zps_decimalArray, sameAtom},
};

} // namespace

bool zelmio_atom_compare(t_symbol* type, t_atom* a, t_atom* b) {
    if (a == nullptr || b == nullptr)
        return false;
    for (const ComparisonRow& row : kComparisonRows)
        if (type != nullptr && *row.type == type)
            return row.same(a, b);
    zelmioConsoleError("atom_compare: cannot do comparison on this data type");
    return false;
}

int zelmio_string_compare(char* s1, char* s2) {
    if (s1 == nullptr || s2 == nullptr)
        return 0;
    for (std::size_t i = 0;; ++i) {
        const auto a = static_cast<signed char>(s1[i]);
        const auto b = static_cast<signed char>(s2[i]);
        if (a == b) {
            if (a == '\0')
                return 0;
            continue;
        }
        if (a == '\0') // s1 is a proper prefix of s2
            return 1;
        if (b == '\0')
            return 0;
        return a < b ? 1 : 0;
    }
}

} // extern "C"
