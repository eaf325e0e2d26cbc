/*
 * Subscribes an object at a relative address and hands back its node, its context node and the
 * address it ended up with. A Subscriber object does the work: zelmio_subscriber_create builds it,
 * gives it the patcher levels found around the external, and then takes the two nodes from the
 * answer and the rest from the subscriber's attributes. The other functions here read those
 * attributes and the patcher's box words, mainly so that the console can tell which names were
 * replaced. The attributes are read after Subscribe has succeeded, since they describe its
 * outcome.
 */
#include "VVGlobalsCache.h"
#include "VVList.h"
#include "VVObjectBase.h"
#include "VVValue.h"
#include "ZelmioLocalApplication.h"
#include "ZelmioPatcher.h"
#include "ZelmioSending.h"
#include "g_canvas.h"

namespace {

/// The first element of a subscriber attribute.
VVElement attributeOf(const VVObject& subscriber, const char* name) {
    VVValue value;
    // A failed read and an empty value both give a default element, so callers test the element's
    // type or truth instead of an error code. The instance is used without a null test, so the
    // subscriber must already hold one.
    if (subscriber.instance()->getAttributeValue(VVSymbol(name), value) != kVVErrNone ||
        value.empty())
        return VVElement();
    return value[0];
}

VVAddress addressAttribute(const VVObject& subscriber, const char* name) {
    const VVElement element = attributeOf(subscriber, name);
    // An attribute that is missing or not a symbol gives the default address.
    return element.type() == kVVDataTypeSymbol ? VVAddress(element.symbol()) : VVAddress();
}

/// The patcher's own arguments: its box's words after the abstraction's file
/// name (or the subpatch's name), so [synth.model voice] gives [voice].
struct PatcherArguments {
    long count = 0;
    t_atom* atoms = nullptr;
};

PatcherArguments argumentsOf(t_glist* patcher) {
    PatcherArguments arguments;
    zelmio_patcher_get_args(patcher, &arguments.count, &arguments.atoms);
    // A patcher with an owner still has its own name as first word here, as
    // zelmio_patcher_get_args drops no more than a leading "pd". A top-level patcher has no such
    // word, so its arguments stay whole. The atoms are not copied: they point into the box's text
    // and hold only while that text is unchanged.
    if (patcher != nullptr && patcher->gl_owner != nullptr && arguments.count > 0) {
        ++arguments.atoms;
        --arguments.count;
    }
    return arguments;
}

/// The name the patch gave the patcher: its one argument in a model, its
/// second of two in a view; empty otherwise.
VVAddress nameGiven(const PatcherArguments& arguments, VVSymbol context) {
    const t_atom* candidate = nullptr;
    if (context == kVVSym_model && arguments.count == 1)
        candidate = &arguments.atoms[0];
    else if (context == kVVSym_view && arguments.count == 2)
        candidate = &arguments.atoms[1];
    // A number given as the name counts as no name.
    if (candidate == nullptr || candidate->a_type != A_SYMBOL)
        return VVAddress();
    return VVAddress(candidate->a_w.w_symbol->s_name);
}

/// Tells the console, at level 2, that a patcher's name was taken.
void reportContextRenamed(t_eobj* external, const VVObject& subscriber) {
    const VVAddress contextAddress = addressAttribute(subscriber, "contextAddress");
    t_glist* patcher = nullptr;
    VVSymbol context, className, name;
    (void)zelmio_patcher_get_info(external->o_canvas, &patcher, context, className, name);
    const VVAddress given = nameGiven(argumentsOf(patcher), context);
    const char* const used = contextAddress.getNameInstance().c_str();
    if (given == kVVAdrsEmpty && context == kVVSym_model)
        verbose(2, "No name provided to %s %s. Using %s.", className.c_str(), context.c_str(), used);
    else
        verbose(2, "Duplicate name provided to %s %s (%s). Using %s.", className.c_str(),
                context.c_str(), given.c_str(), used);
}

bool localDebug() {
    const VVObject local = zelmioLocalApplication();
    // Stays false when there is no local application or its attribute cannot be read.
    bool debug = false;
    return local.instance() != nullptr &&
           local.instance()->getAttributeValue(kVVSym_debug, debug) == kVVErrNone && debug;
}

} // namespace

// On success *node is not null. *contextNode is written only when the answer has exactly two
// elements, and address only when object is valid.
VVErr zelmio_subscriber_create(t_eobj* external, VVObject& object, VVAddress relativeAddress,
                               VVObject& subscriber, VVSymbol& address, VVNode** node,
                               VVNode** contextNode) {
    VVValue arguments(object);
    arguments.append(static_cast<VVSymbol>(relativeAddress));
    subscriber = VVObject(kVVSym_Subscriber, arguments);

    // The list is passed by address and lives on this stack frame, so the pointer is good only
    // until this function returns.
    VVList contexts;
    zelmio_subscriber_get_patcher_list(external, contexts);
    *node = nullptr;
    VVValue answer;
    const VVErr subscribed =
        subscriber.send(kVVSym_Subscribe, VVValue(static_cast<void*>(&contexts)), answer);
    if (answer.size() == 2) {
        *node = static_cast<VVNode*>(answer[0].pointer());
        *contextNode = static_cast<VVNode*>(answer[1].pointer());
    }
    // Success without a node still counts as a failure and becomes the generic error. For an
    // invalid object the code is returned without a console message.
    if (subscribed != kVVErrNone || *node == nullptr) {
        if (object.valid())
            pd_error(external, "Zelmio cannot registers %s", relativeAddress.c_str());
        return subscribed != kVVErrNone ? subscribed : kVVErrGeneric;
    }
    // An invalid object can still obtain nodes; its address is left untouched and no renaming is
    // reported.
    if (!object.valid())
        return kVVErrNone;
    if (static_cast<bool>(attributeOf(subscriber, "newInstanceCreated")))
        verbose(2,
                "Zelmio cannot register multiple objects with the same OSC identifier (%s).  "
                "Using %s instead.",
                relativeAddress.c_str(), addressAttribute(subscriber, "relativeAddress").c_str());
    if (static_cast<bool>(attributeOf(subscriber, "newContextInstanceCreated")))
        reportContextRenamed(external, subscriber);
    const VVElement nodeAddress = attributeOf(subscriber, "nodeAddress");
    address = nodeAddress.type() == kVVDataTypeSymbol ? nodeAddress.symbol() : kVVSymEmpty;
    if (localDebug())
        post("registers at %s", address.c_str());
    return kVVErrNone;
}
