/// Functions named after the Max host interface, done over Pd and the object
/// kit, for externals written against that interface. Pd's thread.
#pragma once

#include "m_pd.h"

extern "C" {

/// The first atom of the kit attribute name of object when it is a symbol,
/// else the empty symbol.
t_symbol* object_attr_getsym(void* object, t_symbol* name);

/// For "parentpatcher" the owner canvas of canvas (null for a top-level one),
/// for "firstobject" its first object; null for any other name or a null
/// canvas.
void* object_attr_getobj(void* canvas, t_symbol* name);

/// The method name of object's class (zgetfn), or null.
t_gotfn object_getmethod(void* object, t_symbol* name);

/// Calls method of object as (object, selector, argc, argv). A null object,
/// a missing method or a negative argc makes no call (reported on the
/// console, against the object).
void object_method_typed(void* object, t_symbol* method, t_symbol* selector, long argc,
                         t_atom* argv);

/// Calls method of object as (object, method); no call as above.
void object_method(void* object, t_symbol* method);

/// 0 when a file name is found on Pd's search path, else 1. The other
/// arguments are neither read nor written. A name of 1000 characters or more
/// is refused (console error, 1).
short locatefile_extended(char* name, short* path, unsigned int* type, const unsigned int* typelist,
                          short numtypes);

/// 0 with out = "<folder>/<name>" when name is found on Pd's search path, else
/// 1. path is not read; out must hold 1000 characters. A result that would
/// not fit is refused with a console error: 1 and out empty, never a cut
/// name.
short path_topathname(short path, const char* name, char* out);

} // extern "C"
