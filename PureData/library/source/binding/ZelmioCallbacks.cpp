#include "ZelmioCallbacks.h"

#include <cstdlib>
#include <memory>
#include <vector>

#include "ZelmioAtoms.h"
#include "ZelmioConsole.h"
#include "ZelmioKit.h"
#include "ZelmioMethodCall.h"
#include "ZelmioPdThread.h"
#include "ZelmioSymbols.h"

namespace {

struct FreeDeleter {
    void operator()(t_atom* atoms) const { std::free(atoms); }
};
using AtomArray = std::unique_ptr<t_atom, FreeDeleter>;

/// The object of baton element 0; null when it holds no pointer.
void* batonObject(const VVValue& baton) {
    return baton.empty() ? nullptr : baton[0].pointer();
}

/// Where a value callback goes: the object, the method, and whether a
/// missing method is expected (the baton's test flag).
struct Target {
    void* object = nullptr;
    t_symbol* method = nullptr;
    bool quietWhenMissing = false;
};

/// The target of a value baton; object null when the baton names nothing
/// to call.
Target valueTarget(const VVValue& baton) {
    Target target;
    target.object = batonObject(baton);
    target.method = zps_return_value;
    if (baton.size() >= 2) {
        auto* method = static_cast<t_symbol*>(baton[1].pointer());
        if (method == nullptr || method == &s_)
            return {};
        target.method = method;
    }
    target.quietWhenMissing = baton.size() == 3 && static_cast<bool>(baton[2]);
    return target;
}

/// Calls the target with the message; only on a live kit object and only
/// through a method its class has. Holds Pd's lock off Pd's thread.
VVErr deliver(const Target& target, t_symbol* selector, long argc, t_atom* argv) {
    if (target.object == nullptr || !eobj_is_live(target.object))
        return kVVErrGeneric;
    const t_gotfn method = zelmioFindMethod(target.object, target.method);
    if (method == nullptr) {
        if (!target.quietWhenMissing)
            pd_error(target.object, "zelmio: the object has no method \"%s\"",
                     target.method ? target.method->s_name : "");
        return kVVErrGeneric;
    }
    zelmioCallTyped(method, target.object, selector, static_cast<int>(argc), argv);
    return kVVErrNone;
}

VVErr returnValue(const VVValue& baton, const VVValue& data, bool typed) {
    ZelmioPdLockGuard lock;
    VVErr err = kVVErrGeneric;
    zelmioGuarded("zelmio_callback_return_value", [&] {
        const Target target = valueTarget(baton);
        if (target.object == nullptr)
            return;
        t_symbol* selector = &s_;
        long argc = 0;
        t_atom* argv = nullptr;
        bool shifted = false;
        if (typed)
            zelmio_vvvalue_to_typed_Atom(data, &selector, &argc, &argv, shifted);
        else
            zelmio_vvvalue_to_Atom(data, &argc, &argv);
        const AtomArray owned(shifted ? argv - 1 : argv);
        err = deliver(target, selector, argc, argv);
    });
    return err;
}

} // namespace

VVErr zelmio_callback_return_value(const VVValue& baton, const VVValue& data) {
    return returnValue(baton, data, false);
}

VVErr zelmio_callback_return_value_typed(const VVValue& baton, const VVValue& data) {
    return returnValue(baton, data, true);
}

VVErr zelmio_callback_return_address(const VVValue& baton, const VVValue& data) {
    if (data.size() != 1 || data[0].type() != kVVDataTypeSymbol)
        return kVVErrGeneric;
    ZelmioPdLockGuard lock;
    VVErr err = kVVErrGeneric;
    zelmioGuarded("zelmio_callback_return_address", [&] {
        const Target target{batonObject(baton), zps_return_address, false};
        err = deliver(target, gensym(data[0].symbol().c_str()), 0, nullptr);
    });
    return err;
}

VVErr zelmio_callback_return_signal(const VVValue& baton, const VVValue& data) {
    ZelmioPdLockGuard lock;
    VVErr err = kVVErrGeneric;
    zelmioGuarded("zelmio_callback_return_signal", [&] {
        const Target target{batonObject(baton), zps_return_signal, false};
        long argc = 0;
        t_atom* argv = nullptr;
        zelmio_vvvalue_to_Atom(data, &argc, &argv);
        const AtomArray owned(argv);
        err = deliver(target, &s_, argc, argv);
    });
    return err;
}

extern "C" void zelmio_callback_return_ramped_value(void* object, unsigned int count,
                                                    const double* values) {
    if (count == 0 || values == nullptr)
        return;
    ZelmioPdLockGuard lock;
    zelmioGuarded("zelmio_callback_return_ramped_value", [&] {
        std::vector<t_atom> atoms(count);
        for (unsigned int i = 0; i < count; ++i)
            SETFLOAT(&atoms[i], static_cast<t_float>(values[i]));
        deliver(Target{object, zps_return_value, false}, count == 1 ? &s_float : &s_list,
                static_cast<long>(count), atoms.data());
    });
}
