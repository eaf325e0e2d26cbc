/// The patcher context of an external: from the Pd canvases around it, the
/// model or view it lies in ("model", "view" or none), that patcher's class
/// and instance name, and the list of namespace levels given by every
/// enclosing patcher, outermost first. Reads Pd's canvas structures and
/// writes nothing into them.
///
/// Class and name rules, on the canvas's file name (`gl_name`) and the words
/// of the box that made it (`te_binbuf`):
/// - class: the file name without "-help.pd" (then "_help" is appended) or
///   ".pd", without a "zmod." (reported as an old convention) or "z." prefix,
///   and without ".module", or ".model" in a model, ".view" in a view; the
///   searches find the first occurrence anywhere and their dots match any
///   character ("mymodel.model" is cut at "ymodel"). A nameless subpatch
///   takes the first word after "pd", else its owner's class.
/// - name: the first argument after the box's class word (the second in a
///   view); an argument starting with "@" gives none. Without a name the
///   class gives it ("synth", "synth(view)"), dots and blanks made "_".
///
/// Threads: Pd's thread only (object creation and patch loading).
#pragma once

#include "VVList.h"
#include "VVSymbol.h"
#include "ZelmioKit.h"
#include "m_pd.h"

struct _glist;

/// `_sym_subpatcher` when canvas has an owner, else `_sym_topmost`.
t_symbol* zelmio_patcher_get_hierarchy(struct _glist* canvas);

/// The words of the box that made canvas, without a leading "pd": *argc 0
/// and *argv null when the canvas has none. The atoms belong to Pd.
void zelmio_patcher_get_args(struct _glist* canvas, long* argc, t_atom** argv);

/// "model" or "view" from the first "z.model" or "z.view" object of canvas,
/// or of the nearest enclosing canvas that holds one; empty in none.
void zelmio_patcher_get_context(struct _glist* canvas, VVSymbol& context);

/// Asks the "z.model" and "z.view" objects of canvas, in order, for their
/// "share_patcher_info"; the first four-element answer [patcher, context,
/// class, name] fills the outputs (a non-pointer patcher as null, non-symbol
/// names as empty). Without such an answer the outputs are left as they were.
void zelmio_patcher_share_info(struct _glist* canvas, struct _glist** patcher, VVSymbol& context,
                               VVSymbol& className, VVSymbol& name);

/// The class canvas gives in context (see the file comment).
void zelmio_patcher_get_class(struct _glist* canvas, VVSymbol context, VVSymbol& className);

/// The instance name canvas gives in context, or the empty symbol (see the
/// file comment).
void zelmio_patcher_get_name(struct _glist* canvas, VVSymbol context, VVSymbol& name);

/// name unchanged: a patch's "#" arguments are already replaced by Pd.
t_symbol* zelmio_parse_dieze(struct _glist* canvas, t_symbol* name);

/// The patcher, context, class and name of the level canvas gives: shared by
/// its model or view object when one answers, else computed. False when the
/// outputs name a model or view level; true (with the name "/" and an empty
/// class) when canvas lies in no model or view, and for a null canvas (a
/// console error then).
bool zelmio_patcher_get_info(struct _glist* canvas, struct _glist** patcher, VVSymbol& context,
                             VVSymbol& className, VVSymbol& name);

/// Inserts at the front of list one [level, patcher] value per namespace
/// level of the patchers around object, outermost first: a name "a/b" gives
/// the levels a and b, both with its patcher, and "voice.0" enters as
/// "voice". The outward walk stops after a patcher already walked, so
/// shared patchers that lead in a circle end it.
void zelmio_subscriber_get_patcher_list(t_eobj* object, VVList& list);
