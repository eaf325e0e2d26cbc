/// Test externals named as the binding expects them in patches: "z.model",
/// "z.view", "z.ui", "z.in", "z.out", "z.in~" and "z.out~", kit objects with
/// the least behaviour the suites need. A "z.model" or "z.view" created as
/// [z.model share <class> <name>] answers "share_patcher_info" with [its
/// canvas, its context, class, name]; with a last argument "child" it names
/// its canvas's first subpatch as the patcher instead. Each answers
/// "share_node" with ZelmioTestExternals::sharedNode.
/// Call ZelmioTestExternals::setup() once on Pd's thread before patches use
/// them.
#pragma once

#include <vector>

#include "VVGlobalsCache.h"
#include "VVValue.h"
#include "ZelmioKit.h"
#include "ZelmioPatcherQueries.h"
#include "g_canvas.h"
#include "m_pd.h"

class VVNode;

struct ZelmioTestExternals {
    /// The node every model or view object shares.
    inline static VVNode* sharedNode = nullptr;

    static void setup() {
        static const bool sDone = [] {
            makeModelOrView("z.model");
            makeModelOrView("z.view");
            for (const char* name : {"z.ui", "z.in", "z.out", "z.in~", "z.out~"})
                eclass_new(name, creator(&newPlain), nullptr, sizeof(t_eobj),
                           0, A_GIMME);
            return true;
        }();
        (void)sDone;
    }

private:
    /// Pd's creation routines are declared without arguments and called with
    /// those the class asked for; void (*)() is the cast's neutral step.
    static t_newmethod creator(void* (*routine)(t_symbol*, int, t_atom*)) {
        return reinterpret_cast<t_newmethod>(reinterpret_cast<void (*)()>(routine));
    }

    struct ModelOrView {
        t_eobj base;
        t_symbol* kind;
        t_symbol* sharedClass; ///< null: shares nothing
        t_symbol* sharedName;
        bool shareChild;
    };

    static void makeModelOrView(const char* name) {
        t_eclass* c = eclass_new(name, creator(&newModelOrView), nullptr,
                                 sizeof(ModelOrView), 0, A_GIMME);
        class_addmethod(c->c_class, reinterpret_cast<t_method>(&shareInfo),
                        gensym("share_patcher_info"), A_CANT, 0);
        class_addmethod(c->c_class, reinterpret_cast<t_method>(&shareNode),
                        gensym(kZelmioShareNodeMethod), A_CANT, 0);
    }

    static void* newPlain(t_symbol* name, int, t_atom*) { return eobj_new(classNamed(name)); }

    static void* newModelOrView(t_symbol* name, int argc, t_atom* argv) {
        auto* self = static_cast<ModelOrView*>(eobj_new(classNamed(name)));
        if (self == nullptr)
            return nullptr;
        self->kind = name;
        self->sharedClass = nullptr;
        self->sharedName = nullptr;
        self->shareChild = false;
        if (argc >= 3 && atom_getsymbol(&argv[0]) == gensym("share")) {
            self->sharedClass = atom_getsymbol(&argv[1]);
            self->sharedName = atom_getsymbol(&argv[2]);
            self->shareChild = argc >= 4 && atom_getsymbol(&argv[3]) == gensym("child");
        }
        return self;
    }

    static t_glist* firstSubpatch(t_glist* canvas) {
        for (t_gobj* object = canvas->gl_list; object != nullptr; object = object->g_next)
            if (pd_class(&object->g_pd) == canvas_class)
                return reinterpret_cast<t_glist*>(object);
        return nullptr;
    }

    static void shareInfo(ModelOrView* self, VVValue* info) {
        if (self->sharedClass == nullptr)
            return;
        t_glist* const canvas = eobj_getcanvas(self);
        t_glist* const patcher = self->shareChild ? firstSubpatch(canvas) : canvas;
        info->clear();
        info->append(static_cast<void*>(patcher));
        info->append(self->kind == gensym("z.view") ? kVVSym_view : kVVSym_model);
        info->append(VVSymbol(self->sharedClass->s_name));
        info->append(VVSymbol(self->sharedName->s_name));
    }

    static void shareNode(ModelOrView*, VVNode** node) { *node = sharedNode; }

    /// The kit record made for name.
    static t_eclass* classNamed(t_symbol* name) {
        for (Row& row : rows())
            if (row.name == name)
                return row.record;
        return nullptr;
    }

    struct Row {
        t_symbol* name;
        t_eclass* record;
    };
    static std::vector<Row>& rows() {
        static std::vector<Row> sRows;
        return sRows;
    }

    static t_eclass* eclass_new(const char* name, t_newmethod routine, t_method freeRoutine,
                                size_t size, int flags, t_atomtype argument) {
        t_eclass* record = ::eclass_new(name, routine, freeRoutine, size, flags, argument);
        rows().push_back({gensym(name), record});
        return record;
    }
};
