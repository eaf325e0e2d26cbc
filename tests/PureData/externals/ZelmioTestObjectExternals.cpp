// [z.send <address>], [z.receive <address>], [z.viewer <address>],
// [z.map <input> <output>], [z.preset <address>], [z.cue] and
// [z.explorer <address>]: one modular object each, made by the binding's
// creator. The creation arguments set the object's attributes; [set
// <attribute> <value>...] sets one; a sender's or viewer's inlet is its
// "Send"; any other message is sent to the object by name ("New a",
// "Recall 1"); what the object reports leaves by the outlet.
#include <initializer_list>
#include <vector>

#include "VVGlobalsCache.h"
#include "VVObjectBase.h"
#include "VVValue.h"
#include "ZelmioAtoms.h"
#include "ZelmioConsole.h"
#include "ZelmioCreators.h"
#include "ZelmioSending.h"
#include "ZelmioTestExternals.h"
#include "ZelmioPatcherObjects.h"
#include "ZelmioTestExternalsSupport.h"

namespace {

using Creator = VVErr (*)(t_object*, VVObject&);
using Sending = VVErr (*)(VVObject&, t_symbol*, long, const t_atom*);

/// One kind: its creator, the attributes its creation arguments set, in
/// order, and the road of its inlet (null: messages by name).
struct Kind {
    const char* name;
    Creator create;
    std::initializer_list<const char*> arguments;
    Sending inlet;
};

const Kind kKinds[] = {
    {"z.send", &zelmio_sender_create, {"address"}, &zelmio_sender_send},
    {"z.receive", &zelmio_receiver_create, {"address"}, nullptr},
    {"z.viewer", &zelmio_viewer_create, {"address"}, &zelmio_viewer_send},
    {"z.map", &zelmio_mapper_create, {"input", "output"}, nullptr},
    {"z.preset", &zelmio_presetManager_create, {"address"}, nullptr},
    {"z.cue", &zelmio_cueManager_create, {}, nullptr},
    {"z.explorer", &zelmio_explorer_create, {"address"}, nullptr},
};

const Kind* kindNamed(t_symbol* name) {
    for (const Kind& kind : kKinds)
        if (gensym(kind.name) == name)
            return &kind;
    return nullptr;
}

struct ObjectExternal {
    t_eobj base;
    t_outlet* outlet;
    const Kind* kind;
    VVObject* object;
};

void setAttribute(ObjectExternal& self, t_symbol* attribute, int argc, const t_atom* argv) {
    VVValue value;
    zelmio_vvvalue_from_Atom(value, &s_list, argc, argv);
    const VVErr err = self.object->instance()->setAttributeValue(VVSymbol(attribute->s_name), value);
    if (err != kVVErrNone)
        pd_error(&self.base, "%s: attribute %s refused (error %d)", self.kind->name,
                 attribute->s_name, static_cast<int>(err));
}

void* newObject(t_symbol* name, int argc, t_atom* argv) {
    const Kind* const kind = kindNamed(name);
    auto* self = static_cast<ObjectExternal*>(eobj_new(zelmioTestClassNamed(name)));
    if (self == nullptr || kind == nullptr)
        return self;
    self->kind = kind;
    self->object = new VVObject;
    self->outlet = outlet_new(&self->base.o_obj, nullptr);
    zelmioGuarded(kind->name, [&] { (void)kind->create(&self->base.o_obj, *self->object); });
    if (!self->object->valid())
        return self; // an inert object, the failure on the console
    int i = 0;
    for (const char* attribute : kind->arguments) {
        if (i < argc)
            setAttribute(*self, gensym(attribute), 1, &argv[i]);
        ++i;
    }
    return self;
}

void freeObject(ObjectExternal* self) {
    delete self->object; // before the outlet goes: it may still report
    eobj_free(self);
}

void message(ObjectExternal* self, t_symbol* selector, int argc, t_atom* argv) {
    if (!self->object->valid())
        return;
    if (self->kind->inlet != nullptr) {
        (void)self->kind->inlet(*self->object, selector, argc, argv); // refusals are the object's
        return;
    }
    VVValue input;
    zelmio_vvvalue_from_Atom(input, &s_list, argc, argv);
    VVValue output;
    const VVErr err = self->object->send(VVSymbol(selector->s_name), input, output);
    if (err != kVVErrNone)
        pd_error(&self->base, "%s: %s answered error %d", self->kind->name, selector->s_name,
                 static_cast<int>(err));
}

void set(ObjectExternal* self, t_symbol*, int argc, t_atom* argv) {
    if (self->object->valid() && argc > 0 && argv[0].a_type == A_SYMBOL)
        setAttribute(*self, argv[0].a_w.w_symbol, argc - 1, argv + 1);
}

void report(ObjectExternal* self, t_symbol* selector, int argc, t_atom* argv) {
    outlet_anything(self->outlet, selector == &s_ ? &s_list : selector, argc, argv);
}

/// Addresses and selections are not shown: values are what a patch wants.
void ignore(ObjectExternal*, t_symbol*, int, t_atom*) {}

} // namespace

VVObject zelmio_test_object_of(void* object) {
    if (!eobj_is_live(object))
        return VVObject();
    return kindNamed(zelmioObjectClassName(static_cast<t_gobj*>(object))) != nullptr
               ? *static_cast<ObjectExternal*>(object)->object
               : VVObject();
}

void zelmioTestRegisterObjectExternals() {
    for (const Kind& kind : kKinds) {
        t_eclass* const c = zelmioTestClassNew(kind.name, zelmioTestCreator(&newObject),
                                               reinterpret_cast<t_method>(&freeObject),
                                               sizeof(ObjectExternal));
        class_addanything(c->c_class, reinterpret_cast<t_method>(&message));
        class_addmethod(c->c_class, reinterpret_cast<t_method>(&set), gensym("set"), A_GIMME,
                        A_NULL);
        class_addmethod(c->c_class, reinterpret_cast<t_method>(&report), gensym("return_value"),
                        A_GIMME, A_NULL);
        for (const char* quiet : {"return_address", "return_selection", "return_input_going_down",
                                  "return_input_going_up", "return_output_going_down",
                                  "return_output_going_up"})
            class_addmethod(c->c_class, reinterpret_cast<t_method>(&ignore), gensym(quiet),
                            A_GIMME, A_NULL);
    }
}
