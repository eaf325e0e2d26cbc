/// Reading the objects of a Pd canvas by their class name, shared by the
/// patcher context and the patcher queries. Pd's thread.
#pragma once

#include <initializer_list>

#include "m_pd.h"
// Pd declares its canvas after its own header.
#include "g_canvas.h"

/// The Pd class name of object.
inline t_symbol* zelmioObjectClassName(t_gobj* object) {
    return gensym(class_getname(pd_class(&object->g_pd)));
}

/// The first of canvas's own objects, in list order, whose class is one of
/// kinds; null when there is none or canvas is null.
inline t_gobj* zelmioFirstObjectOf(t_glist* canvas, std::initializer_list<t_symbol*> kinds) {
    for (t_gobj* object = canvas != nullptr ? canvas->gl_list : nullptr; object != nullptr;
         object = object->g_next) {
        t_symbol* const kind = zelmioObjectClassName(object);
        for (t_symbol* wanted : kinds)
            if (kind == wanted)
                return object;
    }
    return nullptr;
}
