// [z.model] and [z.view]: the model or view of their patcher, a container
// registered at the patcher's own node.
#include <initializer_list>

#include "VVGlobalsCache.h"
#include "VVObjectBase.h"
#include "VVValue.h"
#include "ZelmioConsole.h"
#include "ZelmioCreators.h"
#include "ZelmioPatcherQueries.h"
#include "ZelmioSending.h"
#include "ZelmioTestExternals.h"
#include "ZelmioPatcherObjects.h"
#include "ZelmioTestExternalsSupport.h"
#include "g_canvas.h"

VVNode* ZelmioTestSharedNode = nullptr;

namespace {

// Kept on the heap apart from the Pd object, because eobj_new hands out raw memory and runs no C++
// constructors for the handles. Members are destroyed in reverse order of declaration, so
// subscriber must stay declared after container.
struct ModelState {
    VVObject container;
    VVObject subscriber;
    t_symbol* sharedClass = nullptr; ///< null: shares no patcher information
    t_symbol* sharedName = nullptr;
    bool shareChild = false;
};

// The base has to remain the first member: Pd and the functions below cast the same pointer
// between this struct, t_eobj and t_gobj.
struct ModelOrView {
    t_eobj base;
    t_symbol* kind;
    ModelState* state;
};

// With the arguments "share synth lead child", sharedClass becomes synth, sharedName lead and
// shareChild true. With fewer than three arguments, or another first word, sharedClass stays null,
// which turns sharing off.
void readShareArguments(ModelState& state, int argc, t_atom* argv) {
    if (argc < 3 || atom_getsymbol(&argv[0]) != gensym("share"))
        return;
    state.sharedClass = atom_getsymbol(&argv[1]);
    state.sharedName = atom_getsymbol(&argv[2]);
    state.shareChild = argc >= 4 && atom_getsymbol(&argv[3]) == gensym("child");
}

/// Registers the container at the patcher's node and tells it its address.
void registerContainer(ModelOrView& self) {
    ModelState& state = *self.state;
    // Stays false unless the creation succeeds, so a failed creation ends here without a
    // subscriber.
    bool made = false;
    zelmioGuarded(self.kind->s_name, [&] {
        made = zelmio_container_create(&self.base.o_obj, state.container) == kVVErrNone;
    });
    if (!made)
        return;
    VVSymbol address;
    VVNode* node = nullptr;
    VVNode* context = nullptr;
    // The empty address asks for the patcher's own node rather than a child of it. The call fills
    // in address, which is why the container can be told its address after this step and not
    // before.
    if (zelmio_subscriber_create(&self.base, state.container, VVAddress(), state.subscriber,
                                 address, &node, &context) != kVVErrNone)
        return;
    if (state.container.instance()->setAttributeValue(kVVSym_address, VVValue(address)) !=
        kVVErrNone)
        pd_error(&self.base, "%s: the container refused its address %s", self.kind->s_name,
                 address.c_str());
}

void* newModelOrView(t_symbol* name, int argc, t_atom* argv) {
    auto* self = static_cast<ModelOrView*>(eobj_new(zelmioTestClassNamed(name)));
    if (self == nullptr)
        return nullptr;
    self->kind = name;
    self->state = new ModelState;
    readShareArguments(*self->state, argc, argv);
    // In a patcher that is still loading, registration waits for loadbang. An object typed into an
    // open patch gets no loadbang from Pd, so it registers here, once its state exists.
    if (!zelmioTestPatcherLoading(self))
        registerContainer(*self);
    return self;
}

void loadbang(ModelOrView* self, t_floatarg action) {
    // Other loadbang actions are ignored, and a valid subscriber means the constructor has
    // registered already, so the container is not registered twice.
    if (static_cast<int>(action) == LB_LOAD && !self->state->subscriber.valid())
        registerContainer(*self);
}

void freeModelOrView(ModelOrView* self) {
    delete self->state; // the subscriber goes first: it unregisters the container
    eobj_free(self);
}

t_glist* firstSubpatch(t_glist* canvas) {
    for (t_gobj* object = canvas->gl_list; object != nullptr; object = object->g_next)
        if (pd_class(&object->g_pd) == canvas_class)
            return reinterpret_cast<t_glist*>(object);
    return nullptr;
}

void sharePatcherInfo(ModelOrView* self, VVValue* info) {
    const ModelState& state = *self->state;
    // Without share arguments info is left exactly as the caller passed it, not cleared.
    if (state.sharedClass == nullptr)
        return;
    t_glist* const canvas = eobj_getcanvas(self);
    t_glist* const patcher = state.shareChild ? firstSubpatch(canvas) : canvas;
    info->clear();
    // The order is fixed: patcher pointer, view or model, class, name. With "child" and no
    // subpatch the pointer is null, yet the other three still follow.
    info->append(static_cast<void*>(patcher));
    info->append(self->kind == gensym("z.view") ? kVVSym_view : kVVSym_model);
    info->append(VVSymbol(state.sharedClass->s_name));
    info->append(VVSymbol(state.sharedName->s_name));
}

// Reads the global at each call, so a test can change the shared node after the object was made.
void shareNode(ModelOrView*, VVNode** node) {
    *node = ZelmioTestSharedNode;
}

/// What the container reports is not shown: a model needs none of it here.
void ignoreReport(ModelOrView*, t_symbol*, int, t_atom*) {}

} // namespace

VVObject zelmio_test_model_container(void* object) {
    // Liveness is tested before the class name is read from the pointer, and the class name before
    // the cast. The handle returned may itself be invalid if registration has not happened or has
    // failed.
    if (!eobj_is_live(object))
        return VVObject();
    const t_symbol* const kind = zelmioObjectClassName(static_cast<t_gobj*>(object));
    if (kind != gensym("z.model") && kind != gensym("z.view"))
        return VVObject();
    return static_cast<ModelOrView*>(object)->state->container;
}

void zelmioTestRegisterModelExternals() {
    for (const char* name : {"z.model", "z.view"}) {
        t_eclass* const c = zelmioTestClassNew(name, zelmioTestCreator(&newModelOrView),
                                               reinterpret_cast<t_method>(&freeModelOrView),
                                               sizeof(ModelOrView));
        // A_CANT keeps patches from sending this message: its argument is a raw pointer that C++
        // callers pass directly.
        class_addmethod(c->c_class, reinterpret_cast<t_method>(&sharePatcherInfo),
                        gensym("share_patcher_info"), A_CANT, A_NULL);
        class_addmethod(c->c_class, reinterpret_cast<t_method>(&shareNode),
                        gensym(kZelmioShareNodeMethod), A_CANT, A_NULL);
        class_addmethod(c->c_class, reinterpret_cast<t_method>(&loadbang), gensym("loadbang"),
                        A_DEFFLOAT, A_NULL);
        for (const char* report : {"return_value", "return_address"})
            class_addmethod(c->c_class, reinterpret_cast<t_method>(&ignoreReport), gensym(report),
                            A_GIMME, A_NULL);
    }
}
