#include "ZelmioCallbacks.h"

#include <cstdlib>
#include <memory>

#include "ZelmioAtoms.h"
#include "ZelmioConsole.h"
#include "ZelmioKit.h"
#include "ZelmioLiveObjects.h"
#include "ZelmioMethodCall.h"
#include "ZelmioPdQueue.h"
#include "ZelmioPdThread.h"
#include "ZelmioSymbols.h"
#include "m_imp.h"

namespace {

struct FreeDeleter {
    void operator()(t_atom* atoms) const { std::free(atoms); }
};
using AtomArray = std::unique_ptr<t_atom, FreeDeleter>;

/// Atoms for one call: most messages fit the room on the stack, so a
/// delivery allocates only for long ones.
constexpr long kAtomRoom = 16;

/// The object of baton element 0; null when it holds no pointer.
void* batonObject(const VVValue& baton) {
    return baton.empty() ? nullptr : baton[0].pointer();
}

/// Where a callback goes: the object, the method, and whether a missing
/// method is expected (the baton's test flag).
struct Target {
    void* object = nullptr;
    t_symbol* method = nullptr;
    bool quietWhenMissing = false;
};

/// The target of a value baton; object null when the baton names nothing
/// to call.
[[gnu::always_inline]] inline Target valueTarget(const VVValue& baton) {
    Target target;
    target.method = zps_return_value;
    const std::size_t size = baton.size();
    if (size == 1) { // the common baton: the object alone
        target.object = baton[0].pointer();
        return target;
    }
    target.object = batonObject(baton);
    if (size >= 2) {
        auto* method = static_cast<t_symbol*>(baton[1].pointer());
        if (method == nullptr || method == &s_)
            return {};
        target.method = method;
    }
    target.quietWhenMissing = baton.size() == 3 && static_cast<bool>(baton[2]);
    return target;
}

/// The method found last, for the class's method count then: a class only
/// ever gains methods (Pd renames an old one that a new one replaces), so
/// while the count stands the answer does. Most deliveries go to the class
/// and method of the one before. Pd's thread only.
struct FoundMethod {
    const t_class* type = nullptr;
    const t_symbol* name = nullptr;
    int methods = -1;
    t_gotfn function = nullptr;
};
FoundMethod sFoundMethod;

/// zelmioFindMethod, through the last answer while it stands. Pd's thread.
[[gnu::always_inline]] inline t_gotfn methodOf(void* object, t_symbol* name) {
    const t_class* const type = *static_cast<t_pd*>(object);
    FoundMethod& found = sFoundMethod;
    if (found.type == type && found.name == name && found.methods == type->c_nmethod)
        return found.function;
    const t_gotfn function = zelmioFindMethod(object, name);
    found = {type, name, type->c_nmethod, function};
    return function;
}

/// Calls the target with the message; only on a live kit object and only
/// through a method its class has. Pd's thread.
[[gnu::always_inline]] inline VVErr call(const Target& target, t_symbol* selector, long argc,
                                         t_atom* argv) {
    if (target.object == nullptr || zelmioSerialOnPdThread(target.object) == 0)
        return kVVErrGeneric;
    const t_gotfn method = methodOf(target.object, target.method);
    if (method == nullptr) {
        if (!target.quietWhenMissing)
            pd_error(target.object, "zelmio: the object has no method \"%s\"",
                     target.method ? target.method->s_name : "");
        return kVVErrGeneric;
    }
    zelmioCallTyped(method, target.object, selector, static_cast<int>(argc), argv);
    return kVVErrNone;
}

/// How the data becomes the message.
enum class Form { plain, typed, address, floats };

/// The selector of one number in a form that converts elements one by one.
t_symbol* oneNumberSelector(Form form) {
    return form == Form::plain ? &s_ : &s_float;
}

/// Whether data is one float64, which the plain and typed forms make one
/// float atom of.
bool isOneFloat64(Form form, const VVValue& data) {
    return (form == Form::plain || form == Form::typed) && data.size() == 1 &&
           data[0].type() == kVVDataTypeFloat64;
}

/// One float64 in a plain or typed form: its one atom made in place.
VVErr deliverNumber(const Target& target, Form form, double number) {
    VVErr err = kVVErrGeneric;
    zelmioGuarded("zelmio callback", [&] {
        t_atom atom;
        SETFLOAT(&atom, static_cast<t_float>(number));
        err = call(target, oneNumberSelector(form), 1, &atom);
    });
    return err;
}

/// Converts data in form and calls the target. Pd's thread.
VVErr deliver(const Target& target, Form form, const VVValue& data) {
    if (isOneFloat64(form, data))
        return deliverNumber(target, form, data[0].payload().float64);
    VVErr err = kVVErrGeneric;
    zelmioGuarded("zelmio callback", [&] {
        t_atom room[kAtomRoom];
        t_symbol* selector = &s_;
        long argc = data.size() <= static_cast<std::size_t>(kAtomRoom) ? kAtomRoom : 0;
        t_atom* argv = argc != 0 ? room : nullptr;
        bool shifted = false;
        switch (form) {
        case Form::address:
            err = call(target, gensym(data[0].symbol().c_str()), 0, nullptr);
            return;
        case Form::floats:
            argc = static_cast<long>(data.size());
            if (argv == nullptr)
                argv = static_cast<t_atom*>(std::malloc(sizeof(t_atom) * data.size()));
            if (argv == nullptr)
                return;
            for (std::size_t i = 0; i < data.size(); ++i)
                SETFLOAT(&argv[i], static_cast<t_float>(data[i].as<double>()));
            selector = data.size() == 1 ? &s_float : &s_list;
            break;
        case Form::typed:
            zelmio_vvvalue_to_typed_Atom(data, &selector, &argc, &argv, shifted);
            break;
        case Form::plain:
            zelmio_vvvalue_to_Atom(data, &argc, &argv);
            break;
        }
        t_atom* start = shifted ? argv - 1 : argv;
        const AtomArray owned(start == room ? nullptr : start);
        err = call(target, selector, argc, argv);
    });
    return err;
}

/// The queued form of a delivery, run on Pd's thread.
template <Form kForm> void runQueued(ZelmioPdDelivery& delivery) {
    (void)deliver(Target{delivery.object, delivery.method, delivery.flag}, kForm, delivery.data);
}

/// Delivers at once on Pd's thread; from any other thread, queues the
/// delivery for Pd's thread and answers whether it was queued.
template <Form kForm> VVErr send(const Target& target, const VVValue& data) {
    if (target.object == nullptr)
        return kVVErrGeneric;
    if (zelmio_is_pd_thread())
        return deliver(target, kForm, data);
    ZelmioPdDelivery delivery;
    delivery.run = &runQueued<kForm>;
    delivery.object = target.object;
    delivery.method = target.method;
    delivery.flag = target.quietWhenMissing;
    return ZelmioPdQueue::instance().post(delivery, data) ? kVVErrNone : kVVErrGeneric;
}

} // namespace

VVErr zelmio_callback_return_value(const VVValue& baton, const VVValue& data) {
    return send<Form::plain>(valueTarget(baton), data);
}

VVErr zelmio_callback_return_value_typed(const VVValue& baton, const VVValue& data) {
    return send<Form::typed>(valueTarget(baton), data);
}

VVErr zelmio_callback_return_address(const VVValue& baton, const VVValue& data) {
    if (data.size() != 1 || data[0].type() != kVVDataTypeSymbol)
        return kVVErrGeneric;
    return send<Form::address>(Target{batonObject(baton), zps_return_address, false}, data);
}

VVErr zelmio_callback_return_signal(const VVValue& baton, const VVValue& data) {
    return send<Form::plain>(Target{batonObject(baton), zps_return_signal, false}, data);
}

extern "C" void zelmio_callback_return_ramped_value(void* object, unsigned int count,
                                                    const double* values) {
    if (object == nullptr || count == 0 || values == nullptr)
        return;
    zelmioGuarded("zelmio_callback_return_ramped_value", [&] {
        VVValue data;
        data.resize(count);
        for (unsigned int i = 0; i < count; ++i)
            data[i] = values[i];
        (void)send<Form::floats>(Target{object, zps_return_value, false}, data);
    });
}
