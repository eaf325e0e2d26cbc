/// What the test externals' sources share: their kit class records by name,
/// the creation-routine cast, and the registration of each family.
#pragma once

#include <cstddef>

#include "ZelmioKit.h"
#include "g_canvas.h"
#include "m_pd.h"

/// Pd's creation routines are declared without arguments and called with
/// those the class asked for; void (*)() is the cast's neutral step.
inline t_newmethod zelmioTestCreator(void* (*routine)(t_symbol*, int, t_atom*)) {
    return reinterpret_cast<t_newmethod>(reinterpret_cast<void (*)()>(routine));
}

/// Whether the object's patcher is still being read from its file: an
/// external registers once the patch is loaded (its "loadbang"), when the
/// patcher's own box words and its model or view are known.
inline bool zelmioTestPatcherLoading(void* object) {
    const t_glist* const canvas = eobj_getcanvas(object);
    return canvas != nullptr && canvas->gl_loading;
}

/// Makes the kit class name (creation arguments A_GIMME) and remembers it.
t_eclass* zelmioTestClassNew(const char* name, t_newmethod creator, t_method freeRoutine,
                             std::size_t size);
/// The kit class record made for name, or null.
t_eclass* zelmioTestClassNamed(t_symbol* name);

void zelmioTestRegisterPlainExternals();
void zelmioTestRegisterModelExternals();
void zelmioTestRegisterDataExternals();
void zelmioTestRegisterObjectExternals();
