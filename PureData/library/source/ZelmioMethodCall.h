/// Calling a Pd object's method by name, the way Pd's own A_GIMME methods are
/// called: (object, selector, argc, argv).
#pragma once

#include "m_pd.h"

/// The method of object's class named method (zgetfn); null for a null
/// object or method name.
inline t_gotfn zelmioFindMethod(void* object, t_symbol* method) {
    if (object == nullptr || method == nullptr)
        return nullptr;
    return zgetfn(static_cast<t_pd*>(object), method);
}

/// Calls function, a method found by zelmioFindMethod, with a selector and
/// atoms. Pd stores every method as a t_gotfn and calls it in the form its
/// argument list declares; a typed method has this one.
inline void zelmioCallTyped(t_gotfn function, void* object, t_symbol* selector, int argc,
                            t_atom* argv) {
    using TypedMethod = void (*)(void*, t_symbol*, int, t_atom*);
    reinterpret_cast<TypedMethod>(reinterpret_cast<void (*)()>(function))(object, selector, argc,
                                                                          argv);
}
