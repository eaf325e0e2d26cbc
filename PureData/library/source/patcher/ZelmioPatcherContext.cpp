/*
 * Works out which model or view a canvas belongs to: its patcher, context, class and name.
 * zelmio_patcher_get_info first asks a model or view object in the canvas for what it already
 * knows, and otherwise derives the context, then the class, then the name. That order matters,
 * because the class depends on the context and a missing name is made from both. Box words are
 * read in place from the canvas's binbuf, and file names are taken apart with the shared naming
 * expressions.
 */
#include "ZelmioPatcher.h"

#include <cstring>
#include <string>
#include <string_view>

#include "VVGlobalsCache.h"
#include "VVRegex.h"
#include "VVString.h"
#include "VVValue.h"
#include "ZelmioInit.h"
#include "ZelmioPatcherObjects.h"
#include "ZelmioSymbols.h"
#include "g_canvas.h"

namespace {

bool isPdWord(const t_atom& atom) {
    // Pd symbols are interned, so comparing the pointers is enough.
    return atom.a_type == A_SYMBOL && atom.a_w.w_symbol == _sym_pd;
}

/// The words of canvas's box, a leading "pd" dropped.
struct BoxWords {
    long count = 0;
    t_atom* atoms = nullptr;

    // The caller must make sure that count is above zero.
    void dropFirst() {
        ++atoms;
        --count;
    }
};

BoxWords boxWords(t_glist* canvas) {
    BoxWords words;
    zelmio_patcher_get_args(canvas, &words.count, &words.atoms);
    return words;
}

/// One search of a naming expression over a text.
struct Found {
    bool matched = false;
    std::size_t begin = 0; ///< where the reported sub-match starts
    std::size_t end = 0;   ///< just after it
};

Found search(VVRegex* expression, const VVString& text) {
    Found found;
    // A null expression counts as no match, which lets classFromFileName pass null when there is
    // no suffix to look for.
    if (expression == nullptr || text.isEmpty())
        return found;
    const auto first = text.begin();
    const auto last = first + static_cast<std::ptrdiff_t>(text.length());
    if (expression->parse(first, last) != kVVErrNone || expression->begin() == VVRegex::Position{})
        return found;
    found.matched = true;
    // Offsets are stored in place of positions, so a result stays usable without the expression.
    found.begin = static_cast<std::size_t>(expression->begin() - first);
    found.end = static_cast<std::size_t>(expression->end() - first);
    return found;
}

VVString before(const VVString& text, const Found& found) {
    return VVString(text.view().substr(0, found.begin));
}

VVString after(const VVString& text, const Found& found) {
    return VVString(text.view().substr(found.end));
}

/// The class a patcher's file name gives (the file comment's rules).
VVSymbol classFromFileName(t_glist* canvas, VVSymbol context) {
    // The endings are taken off from the outside in: first the help or patch ending, then a
    // prefix, then the module, model or view suffix. Were the suffix looked for first, the file
    // ending would still stand behind it.
    VVString text(canvas->gl_name->s_name);
    bool help = false;
    if (const Found found = search(vvRegexForPdhelp, text); found.matched) {
        text = before(text, found);
        help = true;
    } else if (const Found pd = search(vvRegexForPdpat, text); pd.matched) {
        text = before(text, pd);
    }
    if (const Found found = search(vvRegexForZmod, text); found.matched) {
        pd_error(canvas, "zmod. prefix in %s is a 0.5 convention. Please use .module suffix instead",
                 canvas->gl_name->s_name);
        text = after(text, found);
    } else if (const Found prefix = search(vvRegexForZcom, text); prefix.matched) {
        text = after(text, prefix);
    }
    if (const Found found = search(vvRegexForModule, text); found.matched) {
        text = before(text, found);
    } else {
        // A model or view suffix is removed only in its own context, and only if no module suffix
        // was found, so at most one of these is taken off.
        VVRegex* const suffix = context == kVVSym_model ? vvRegexForModel
                                : context == kVVSym_view ? vvRegexForView
                                                         : nullptr;
        if (const Found found = search(suffix, text); found.matched)
            text = before(text, found);
    }
    // Put back at the end so that a help patch gets a class apart from the one it documents.
    if (help)
        text += "_help";
    return VVSymbol(text.c_str());
}

bool hasName(t_glist* canvas) {
    return canvas->gl_name != nullptr && canvas->gl_name != &s_ && canvas->gl_name->s_name[0] != '\0';
}

/// A made-up name: dots and blanks become '_'.
VVSymbol nameFromClass(VVSymbol className, VVSymbol context) {
    // In a view, the class "my.synth" gives "my_synth(view)"; in a model it gives "my_synth".
    std::string text(className.c_str());
    if (context == kVVSym_view)
        text += "(view)";
    for (char& c : text)
        if (c == '.' || c == ' ')
            c = '_';
    return VVSymbol(text.c_str());
}

} // namespace

t_symbol* zelmio_patcher_get_hierarchy(t_glist* canvas) {
    return canvas != nullptr && canvas->gl_owner != nullptr ? _sym_subpatcher : _sym_topmost;
}

// For [pd filter a] this gives the two words "filter a". The atoms still belong to the box's
// binbuf, so callers must not free them or keep them past a change of the box. No words gives a
// count of 0 and a null pointer.
void zelmio_patcher_get_args(t_glist* canvas, long* argc, t_atom** argv) {
    *argc = 0;
    *argv = nullptr;
    if (canvas == nullptr || canvas->gl_obj.te_binbuf == nullptr)
        return;
    t_binbuf* const box = canvas->gl_obj.te_binbuf;
    long count = binbuf_getnatom(box);
    t_atom* atoms = binbuf_getvec(box);
    if (count > 0 && isPdWord(atoms[0])) {
        ++atoms;
        --count;
    }
    *argc = count;
    *argv = count > 0 ? atoms : nullptr;
}

void zelmio_patcher_get_context(t_glist* canvas, VVSymbol& context) {
    // The nearest level holding a model or view decides, so an inner model wins over the view
    // around it.
    for (t_glist* level = canvas; level != nullptr; level = level->gl_owner) {
        if (t_gobj* found = zelmioFirstObjectOf(level, {_sym_z_model, _sym_z_view})) {
            context = zelmioObjectClassName(found) == _sym_z_model ? kVVSym_model : kVVSym_view;
            return;
        }
    }
    context = kVVSymEmpty;
}

// Writes nothing when no object answers. The caller therefore sets *patcher to null beforehand and
// tests it afterwards.
void zelmio_patcher_share_info(t_glist* canvas, t_glist** patcher, VVSymbol& context,
                               VVSymbol& className, VVSymbol& name) {
    using ShareInfo = void (*)(void* object, VVValue* info);
    VVValue info;
    for (t_gobj* object = canvas != nullptr ? canvas->gl_list : nullptr; object != nullptr;
         object = object->g_next) {
        const t_symbol* const kind = zelmioObjectClassName(object);
        if (kind != _sym_z_model && kind != _sym_z_view)
            continue;
        const t_gotfn method = zgetfn(&object->g_pd, _sym_share_patcher_info);
        if (method == nullptr)
            continue;
        // The cast must agree with the signature under which the method was registered. An answer
        // counts only with four elements, in this order: patcher, context, class, name.
        reinterpret_cast<ShareInfo>(method)(object, &info);
        if (info.size() != 4)
            continue;
        *patcher = static_cast<t_glist*>(info[0].pointer());
        context = info[1].symbol();
        className = info[2].symbol();
        name = info[3].symbol();
        return;
    }
}

void zelmio_patcher_get_class(t_glist* canvas, VVSymbol context, VVSymbol& className) {
    // An outward walk over nameless subpatches without arguments; each step
    // goes to the owner, so it ends at the top-level canvas.
    for (t_glist* level = canvas; level != nullptr; level = level->gl_owner) {
        // A level's own name goes before its box words, and the walk stops at the first level that
        // offers either.
        if (hasName(level)) {
            className = classFromFileName(level, context);
            return;
        }
        if (level->gl_owner == nullptr)
            break;
        // boxWords has already dropped one "pd"; this drops a second one, so that the word itself
        // is not taken for the class.
        BoxWords words = boxWords(level);
        if (words.count > 0 && isPdWord(words.atoms[0]))
            words.dropFirst();
        if (words.count > 0) {
            className = VVSymbol(atom_getsymbol(&words.atoms[0])->s_name);
            return;
        }
    }
    className = kVVSymEmpty;
}

void zelmio_patcher_get_name(t_glist* canvas, VVSymbol context, VVSymbol& name) {
    name = kVVSymEmpty;
    if (canvas == nullptr || canvas->gl_obj.te_binbuf == nullptr)
        return;
    BoxWords words = boxWords(canvas);
    const bool subcanvas = canvas->gl_owner != nullptr;
    if (words.count == 0)
        return;
    // Inside an owner the first word is the patcher's own name, not an argument. For [synth.model
    // voice] this leaves "voice".
    if (subcanvas) {
        const bool secondPd = isPdWord(words.atoms[0]);
        words.dropFirst();
        if (secondPd && words.count > 0)
            words.dropFirst();
        if (words.count == 0)
            return;
    }
    // A view takes its second argument: [synth.view a b] gives "b", and [synth.view a] gives no
    // name. A top-level canvas that is neither model nor view gets none either.
    const t_atom* candidate = nullptr;
    if (context == kVVSym_view)
        candidate = words.count > 1 ? &words.atoms[1] : nullptr;
    else if (context == kVVSym_model || subcanvas)
        candidate = &words.atoms[0];
    if (candidate == nullptr)
        return;
    t_symbol* const word = atom_getsymbol(const_cast<t_atom*>(candidate));
    // A number comes out of atom_getsymbol as the empty symbol, so it is refused here together
    // with words that start with '@'.
    if (word == nullptr || word == &s_ || word->s_name[0] == '\0' || word->s_name[0] == '@')
        return;
    name = VVSymbol(zelmio_parse_dieze(canvas, word)->s_name);
}

t_symbol* zelmio_parse_dieze(t_glist*, t_symbol* name) {
    return name;
}

// Returns true when no context could be found and false when all four results are filled in. A
// null canvas sets only *patcher.
bool zelmio_patcher_get_info(t_glist* canvas, t_glist** patcher, VVSymbol& context,
                             VVSymbol& className, VVSymbol& name) {
    *patcher = canvas;
    if (canvas == nullptr) {
        pd_error(nullptr, "Can't get the patcher. Subscription failed");
        return true;
    }
    // A separate variable, so that *patcher remains the canvas when no object shares its
    // information.
    t_glist* shared = nullptr;
    VVSymbol sharedContext, sharedClass, sharedName;
    zelmio_patcher_share_info(canvas, &shared, sharedContext, sharedClass, sharedName);
    if (shared != nullptr) {
        *patcher = shared;
        context = sharedContext;
        className = sharedClass;
        name = sharedName;
        return false;
    }
    zelmio_patcher_get_context(canvas, context);
    // Outside any model or view the patcher counts as the root: its name is the slash and its
    // class is empty.
    if (context == kVVSymEmpty) {
        name = kVVSymSlash;
        className = kVVSymEmpty;
        return true;
    }
    zelmio_patcher_get_class(canvas, context, className);
    if (className == kVVSymEmpty)
        className = VVSymbol("Untitled");
    zelmio_patcher_get_name(canvas, context, name);
    // Must follow the "Untitled" fallback, so that the made-up name has a class to start from.
    if (name == kVVSymEmpty)
        name = nameFromClass(className, context);
    return false;
}
