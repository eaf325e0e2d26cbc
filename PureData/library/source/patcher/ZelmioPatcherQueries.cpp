/*
 * Answers questions about the objects in a patcher: which kinds it holds, which node its model or
 * view shares, and whether it is the model patcher of a class. It also turns a framework name into
 * the symbol shown in Pd, by way of the local application's name table. Searches that find nothing
 * give null or false and print no message.
 */
#include "ZelmioPatcherQueries.h"

#include "VVAddress.h"
#include "VVObject.h"
#include "VVValue.h"
#include "ZelmioInit.h"
#include "ZelmioInstanceFormat.h"
#include "ZelmioLocalApplication.h"
#include "ZelmioPatcherObjects.h"
#include "ZelmioSymbols.h"

namespace {

/// The application name the local application's table gives name, or name.
VVSymbol applicationName(VVSymbol name) {
    const VVObject local = zelmioLocalApplication();
    VVApplication* const application = zelmioApplicationOf(local);
    // Without an application, without an entry, or with an empty entry, the name is returned
    // unchanged, so the caller still has something to show.
    if (application == nullptr)
        return name;
    VVValue converted;
    if (application->ConvertToAppName(VVValue(name), converted) != kVVErrNone || converted.empty())
        return name;
    const VVSymbol found = converted[0].symbol();
    return found == kVVSymEmpty ? name : found;
}

} // namespace

bool zelmio_patcher_get_ui(t_glist* canvas) {
    return zelmioFirstObjectOf(canvas, {_sym_z_ui}) != nullptr;
}

void zelmio_patcher_get_model_or_view(t_glist* canvas, t_object** object) {
    *object = reinterpret_cast<t_object*>(zelmioFirstObjectOf(canvas, {_sym_z_model, _sym_z_view}));
}

void zelmio_patcher_get_input_output(t_glist* canvas, bool& input, bool& output, bool& audioInput,
                                     bool& audioOutput) {
    // Each flag is overwritten whatever it held before, so callers need not clear them.
    input = zelmioFirstObjectOf(canvas, {_sym_z_in}) != nullptr;
    output = zelmioFirstObjectOf(canvas, {_sym_z_out}) != nullptr;
    audioInput = zelmioFirstObjectOf(canvas, {_sym_z_intilda}) != nullptr;
    audioOutput = zelmioFirstObjectOf(canvas, {_sym_z_outtilda}) != nullptr;
}

void zelmio_patcher_get_model_patcher(t_glist* canvas, VVSymbol className, t_object** object) {
    *object = nullptr;
    if (canvas == nullptr || ModelPatcherFormat == nullptr)
        return;
    t_symbol* modelPatcher = nullptr;
    zelmio_edit_filename(*ModelPatcherFormat, className, &modelPatcher);
    // Both names are interned symbols, so equal text means equal pointers. The canvas must bear
    // exactly the file name that ModelPatcherFormat gives for the class, or *object stays null.
    if (modelPatcher != nullptr && canvas->gl_name == modelPatcher)
        *object = reinterpret_cast<t_object*>(zelmioFirstObjectOf(canvas, {_sym_jpatcher}));
}

void zelmio_patcher_share_node(t_glist* canvas, VVNode** node) {
    using ShareNode = void (*)(void* object, VVNode** node);
    *node = nullptr;
    t_symbol* const method = gensym(kZelmioShareNodeMethod);
    // The search ends at the first object that sets *node. One without the method, or one that
    // leaves *node null, lets it go on to the next object.
    for (t_gobj* object = canvas != nullptr ? canvas->gl_list : nullptr;
         object != nullptr && *node == nullptr; object = object->g_next) {
        const t_symbol* const kind = zelmioObjectClassName(object);
        if (kind != _sym_z_model && kind != _sym_z_view)
            continue;
        // The cast must match the signature of the registered method, since Pd hands back an
        // untyped function pointer.
        if (const t_gotfn share = zgetfn(&object->g_pd, method))
            reinterpret_cast<ShareNode>(share)(object, node);
    }
}

t_symbol* zelmio_VVName_To_PdName(VVSymbol name) {
    // The table lookup comes first, and its result is then converted from the framework's
    // upper-cased form into an address.
    VVAddress address;
    (void)convertUpperCasedNameInAddress(applicationName(name), address); // always succeeds
    return gensym(address.c_str());
}
