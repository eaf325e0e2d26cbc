/// The object kit: Pd classes grown by a class record of the kit, and kit
/// objects that remember the canvas they were created in and are bound to a
/// symbol of their own. Built on Pd's public API (class_new, pd_new,
/// canvas_getcurrent, pd_bind). Every kit object is known to the kit from
/// eobj_new to eobj_free, so that code holding a plain pointer to an
/// external (a callback baton) can ask whether it is still alive, and by its
/// serial number whether it is still the object it was.
///
/// Threads: classes are made and objects created and freed on Pd's thread;
/// eobj_is_live and eobj_serial may be asked from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "m_pd.h"

struct _glist;

/// The object record every kit object begins with. Its class must be made by
/// eclass_new with an instance size of at least sizeof(t_eobj).
struct t_eobj {
    t_object o_obj;           ///< Pd's object header (first: Pd casts to it)
    struct _glist* o_canvas;  ///< the canvas current when the object was made
    t_symbol* o_id;           ///< a symbol unique to the object, bound to it
    struct t_eclass* o_class; ///< the kit class record of the object
};

/// An attribute reader: fills argc and argv (a malloc'd array the caller
/// frees) with the attribute's current value of object.
using t_eattr_getter = void (*)(void* object, long* argc, t_atom** argv);

struct t_eattr_row {
    t_symbol* name;
    t_eattr_getter getter;
};

/// The kit's class record: the Pd class and the attributes of its objects.
struct t_eclass {
    t_class* c_class;     ///< the Pd class, registered by name
    t_eattr_row* c_attrs; ///< malloc'd attribute rows (c_nattr of them)
    long c_nattr;
    t_method c_free; ///< the class's own free routine, or null
};

extern "C" {

/// Creates and registers the Pd class name with the creation and free
/// routines and at most one creation argument type (A_NULL: none, A_GIMME:
/// any); flags are Pd's class flags (0: a plain patchable object). The free
/// routine (may be null) runs inside the kit's own: the object stops being
/// live before it runs and loses its binding after it, whether or not it
/// calls eobj_free. Null, with a console error, for a null name or creation
/// routine or an instance size below sizeof(t_eobj). The record lives for the
/// process. Pd's thread.
t_eclass* eclass_new(const char* name, t_newmethod newMethod, t_method freeMethod, size_t size,
                     int flags, t_atomtype argumentType);

/// Adds (or replaces) the reader of attribute name for c's objects. Null
/// arguments are ignored. Pd's thread, before objects read it.
void eclass_addattr_getter(t_eclass* c, t_symbol* name, t_eattr_getter getter);

/// Reads attribute name of object into a newly malloc'd array: *argv then
/// holds *argc atoms and the caller frees it with free. For an object that
/// is not a live kit object, or whose class has no attribute of that name,
/// *argc becomes 0 and *argv is left as it was. Pd's thread.
void eclass_attr_getter(void* object, t_symbol* name, long* argc, t_atom** argv);

/// Allocates a kit object of class c (pd_new), records the current canvas
/// and binds a symbol unique to the object. Null for a null class record (a
/// console error says so) or when Pd cannot allocate. Pd's thread.
void* eobj_new(t_eclass* c);

/// Undoes what eobj_new attached: forgets the object as live and unbinds its
/// symbol. It does not free the object itself (Pd does, after the free
/// routine). A null object, or one that is not live (its free routine has
/// begun), is ignored. Pd's thread.
void eobj_free(void* object);

/// The canvas in which the kit object was created; null for null.
struct _glist* eobj_getcanvas(void* object);

/// True from eobj_new of object to its eobj_free. Any thread.
bool eobj_is_live(const void* object);

/// The serial number of a live kit object: unique to that object for the
/// life of the process, so an object made later at the same address has
/// another one. 0 for an object that is not live. Any thread.
std::uint64_t eobj_serial(const void* object);

} // extern "C"
