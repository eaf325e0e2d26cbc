// [z.parameter], [z.message] and [z.return]: a data object of that service
// registered below the patcher, driven by the inlet, reporting by the outlet.
#include <initializer_list>
#include <vector>

#include "VVObjectBase.h"
#include "VVValue.h"
#include "ZelmioConsole.h"
#include "ZelmioAtoms.h"
#include "ZelmioCreators.h"
#include "ZelmioSending.h"
#include "ZelmioTestExternals.h"
#include "ZelmioPatcherObjects.h"
#include "ZelmioTestExternalsSupport.h"

namespace {

// Made with new in newData and deleted in freeData: the class is registered with only the byte
// size of DataExternal, and these members need their constructors and destructors run. Destruction
// goes in reverse order, so subscriber is released before data.
struct DataState {
    VVObject data;
    VVObject subscriber;
    VVAddress relativeAddress;
    VVSymbol address;
};

struct DataExternal {
    t_eobj base;
    t_outlet* outlet;
    DataState* state;
};

/// Sets attribute to the atoms as a value; a refusal is reported against the
/// external.
void setAttribute(DataExternal& self, t_symbol* attribute, int argc, t_atom* argv) {
    VVValue value;
    zelmio_vvvalue_from_Atom(value, &s_list, argc, argv);
    const VVErr err = self.state->data.instance()->setAttributeValue(VVSymbol(attribute->s_name),
                                                                    value);
    if (err != kVVErrNone)
        pd_error(&self.base, "%s: attribute %s refused (error %d)", self.state->address.c_str(),
                 attribute->s_name, static_cast<int>(err));
}

/// The "@attribute value..." arguments, in order.
void setAttributesFrom(DataExternal& self, int argc, t_atom* argv) {
    // Each pass takes one word and the atoms up to the next symbol that starts with '@'. For
    // "@type decimal @rampDrive max", i = 0 gives end = 2 and sets type from one atom, then i = 2
    // gives end = 4. A run that does not begin with '@' is skipped, and in "@a @b" the attribute a
    // is set from zero atoms.
    for (int i = 0; i < argc;) {
        t_symbol* const word = atom_getsymbol(&argv[i]);
        int end = i + 1;
        while (end < argc && !(argv[end].a_type == A_SYMBOL && argv[end].a_w.w_symbol->s_name[0] == '@'))
            ++end;
        if (word->s_name[0] == '@')
            setAttribute(self, gensym(word->s_name + 1), end - i - 1, argv + i + 1);
        i = end;
    }
}

/// Registers the data object below the patcher; a failure is reported on the
/// console by the registration itself.
void subscribe(DataExternal& self) {
    DataState& state = *self.state;
    VVNode* node = nullptr;
    VVNode* context = nullptr;
    (void)zelmio_subscriber_create(&self.base, state.data, state.relativeAddress, state.subscriber,
                                   state.address, &node, &context);
}

// gensym gives one pointer per name, so comparing pointers is enough. Any other class name,
// z.parameter included, gets "parameter".
t_symbol* serviceOf(t_symbol* className) {
    if (className == gensym("z.message"))
        return gensym("message");
    if (className == gensym("z.return"))
        return gensym("return");
    return gensym("parameter");
}

void* newData(t_symbol* className, int argc, t_atom* argv) {
    // Checked before anything is allocated, so a refusal leaves nothing to free; the null tells Pd
    // that no object was made.
    if (argc < 1 || argv[0].a_type != A_SYMBOL) {
        pd_error(nullptr, "%s: a name is needed", className->s_name);
        return nullptr;
    }
    auto* self = static_cast<DataExternal*>(eobj_new(zelmioTestClassNamed(className)));
    if (self == nullptr)
        return nullptr;
    self->state = new DataState;
    self->outlet = outlet_new(&self->base.o_obj, nullptr);
    DataState& state = *self->state;
    bool made = false;
    zelmioGuarded(className->s_name, [&] {
        made = zelmio_data_create(&self->base.o_obj, state.data,
                                  VVSymbol(serviceOf(className)->s_name)) == kVVErrNone;
    });
    if (!made)
        return self; // an inert object, the failure on the console
    // Leaves out the name in argv[0]: [z.parameter gain @type decimal] passes two atoms. The
    // attributes go in before subscribe, so the data object is configured by the time it is
    // registered.
    setAttributesFrom(*self, argc - 1, argv + 1);
    state.relativeAddress = VVAddress(argv[0].a_w.w_symbol->s_name);
    if (!zelmioTestPatcherLoading(self))
        subscribe(*self);
    return self;
}

// A_DEFFLOAT turns a missing argument into 0, which is LB_LOAD, so a bare "loadbang" message
// counts too; Pd's other loadbang actions are ignored. The checks pass over an inert object and
// one that newData has already registered.
void loadbang(DataExternal* self, t_floatarg action) {
    if (static_cast<int>(action) == LB_LOAD && self->state->data.valid() &&
        !self->state->subscriber.valid())
        subscribe(*self);
}

void freeData(DataExternal* self) {
    delete self->state;
    eobj_free(self);
}

/// A refused command is worth a verbose line only.
void reportCommand(const DataExternal& self, VVErr err) {
    if (err != kVVErrNone)
        verbose(2, "%s refused a command (error %d)", self.state->address.c_str(),
                static_cast<int>(err));
}

/// Any message into the inlet: the data object's "Command".
void command(DataExternal* self, t_symbol* selector, int argc, t_atom* argv) {
    // Not valid in the inert object that newData returns after a failed creation; the message is
    // then dropped.
    if (self->state->data.valid())
        reportCommand(*self, zelmio_data_command(self->state->data, selector, argc, argv));
}

/// A number into the inlet: the same "Command", without the general
/// conversion of a message.
void commandFloat(DataExternal* self, t_floatarg number) {
    if (self->state->data.valid())
        reportCommand(*self, zelmio_data_command_float(self->state->data, number));
}

// argv[0] names the attribute and the rest is its value: "set rampDrive max" passes on one atom.
// Without a leading symbol nothing happens.
void set(DataExternal* self, t_symbol*, int argc, t_atom* argv) {
    if (self->state->data.valid() && argc > 0 && argv[0].a_type == A_SYMBOL)
        setAttribute(*self, argv[0].a_w.w_symbol, argc - 1, argv + 1);
}

/// The data object's values leave by the outlet.
void returnValue(DataExternal* self, t_symbol* selector, int argc, t_atom* argv) {
    // The atom's type is tested before w_float is read, as that member only has meaning in an
    // A_FLOAT atom. Other output keeps its selector.
    if (selector == &s_float && argc == 1 && argv[0].a_type == A_FLOAT)
        outlet_float(self->outlet, argv[0].a_w.w_float);
    else
        outlet_anything(self->outlet, selector, argc, argv);
}

} // namespace

namespace {

// The pointer comes in untyped, so liveness is tested before the class name is read, and the name
// before the cast. A class added to zelmioTestRegisterDataExternals has to be named here too, or
// the two lookups below answer empty for it.
DataExternal* dataExternal(void* object) {
    if (!eobj_is_live(object))
        return nullptr;
    const t_symbol* const kind = zelmioObjectClassName(static_cast<t_gobj*>(object));
    const bool isData = kind == gensym("z.parameter") || kind == gensym("z.message") ||
                        kind == gensym("z.return");
    return isData ? static_cast<DataExternal*>(object) : nullptr;
}

} // namespace

VVObject zelmio_test_data_object(void* object) {
    DataExternal* const external = dataExternal(object);
    return external != nullptr ? external->state->data : VVObject();
}

// Until subscribe has run, address is still a default VVSymbol, the same answer as for an object
// of another class.
VVSymbol zelmio_test_data_address(void* object) {
    DataExternal* const external = dataExternal(object);
    return external != nullptr ? external->state->address : VVSymbol();
}

void zelmioTestRegisterDataExternals() {
    for (const char* name : {"z.parameter", "z.message", "z.return"}) {
        t_eclass* const c = zelmioTestClassNew(name, zelmioTestCreator(&newData),
                                               reinterpret_cast<t_method>(&freeData),
                                               sizeof(DataExternal));
        // Takes the selectors without a method of their own: set, loadbang and return_value do not
        // reach command, and numbers go to commandFloat.
        class_addanything(c->c_class, reinterpret_cast<t_method>(&command));
        class_addfloat(c->c_class, reinterpret_cast<t_method>(&commandFloat));
        class_addmethod(c->c_class, reinterpret_cast<t_method>(&set), gensym("set"), A_GIMME,
                        A_NULL);
        class_addmethod(c->c_class, reinterpret_cast<t_method>(&loadbang), gensym("loadbang"),
                        A_DEFFLOAT, A_NULL);
        class_addmethod(c->c_class, reinterpret_cast<t_method>(&returnValue),
                        gensym("return_value"), A_GIMME, A_NULL);
    }
}
