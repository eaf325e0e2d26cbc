#include "ZelmioSending.h"

#include <typeinfo>

#include "VVData.h"
#include "VVGlobalsCache.h"
#include "VVValue.h"
#include "ZelmioAtoms.h"
#include "ZelmioLocalApplication.h"
#include "ZelmioSymbols.h"

namespace {

/// Sends message [value of the Pd message] to a valid object; 1 otherwise.
VVErr sendMessage(VVObject& object, VVSymbol message, t_symbol* selector, long argc,
                  const t_atom* argv) {
    if (!object.valid())
        return kVVErrGeneric;
    VVValue value;
    zelmio_vvvalue_from_Atom(value, selector, argc, argv);
    VVValue ignored;
    return object.send(message, value, ignored);
}

/// The framework name of an attribute given by its application name.
VVSymbol frameworkAttribute(VVSymbol attribute) {
    const VVObject local = zelmioLocalApplication();
    VVApplication* const application = zelmioApplicationOf(local);
    if (application == nullptr)
        return attribute;
    VVValue converted;
    if (application->ConvertToVVName(VVValue(attribute), converted) != kVVErrNone)
        return attribute; // no entry: the name is the framework's own
    return converted.empty() ? kVVSymEmpty : converted[0].symbol();
}

/// "Command" value to a valid data object. A plain data object is called
/// directly, as its message would call it; any other class by its message.
[[gnu::always_inline]] inline VVErr commandData(VVObject& data, const VVValue& value) {
    VVValue ignored;
    VVObjectBase* const instance = data.instance();
    if (typeid(*instance) == typeid(VVData))
        return static_cast<VVData*>(instance)->Command(value, ignored);
    return data.send(kVVSym_Command, value, ignored);
}

/// Whether the message is one float atom under a selector that adds no
/// element: its value is that number alone.
bool isOneFloat(const t_symbol* selector, long argc, const t_atom* argv) {
    return argc == 1 && argv != nullptr && argv[0].a_type == A_FLOAT &&
           (selector == &s_float || selector == &s_list);
}

} // namespace

VVErr zelmio_input_send(VVObject& input, t_symbol* selector, long argc, const t_atom* argv) {
    return sendMessage(input, kVVSym_Send, selector, argc, argv);
}

VVErr zelmio_output_send(VVObject& output, t_symbol* selector, long argc, const t_atom* argv) {
    return sendMessage(output, kVVSym_Send, selector, argc, argv);
}

VVErr zelmio_sender_send(VVObject& sender, t_symbol* selector, long argc, const t_atom* argv) {
    return sendMessage(sender, kVVSym_Send, selector, argc, argv);
}

VVErr zelmio_viewer_send(VVObject& viewer, t_symbol* selector, long argc, const t_atom* argv) {
    return sendMessage(viewer, kVVSym_Send, selector, argc, argv);
}

VVErr zelmio_data_command(VVObject& data, t_symbol* selector, long argc, const t_atom* argv) {
    if (!data.valid()) {
        pd_error(nullptr, "zelmio_data_command : invalid VVObject");
        return kVVErrGeneric;
    }
    // The common message, one number, needs no general conversion.
    if (isOneFloat(selector, argc, argv))
        return commandData(data, VVValue(static_cast<double>(argv[0].a_w.w_float)));
    VVValue value;
    zelmio_vvvalue_from_Atom(value, selector, argc, argv);
    return commandData(data, value);
}

VVErr zelmio_data_command_float(VVObject& data, t_float number) {
    // valid(), read in place: this road is taken for every number.
    const VVObjectBase* const instance = data.instance();
    if (instance == nullptr || !instance->isValid()) {
        pd_error(nullptr, "zelmio_data_command : invalid VVObject");
        return kVVErrGeneric;
    }
    return commandData(data, VVValue(static_cast<double>(number)));
}

VVErr zelmio_container_send(VVObject& container, t_symbol* selector, long argc,
                            const t_atom* argv) {
    if (!container.valid() || selector == nullptr)
        return kVVErrGeneric;
    VVAddress address(selector->s_name);
    if (address.getType() == kVVAddressAbsolute) {
        pd_error(nullptr, "%s is an absolute address", selector->s_name);
        return kVVErrGeneric;
    }
    const VVSymbol attribute = address.getAttribute();
    address = address.appendAttribute(attribute == kVVSymEmpty ? kVVSym_value
                                                               : frameworkAttribute(attribute));
    VVValue value;
    zelmio_vvvalue_from_Atom(value, _sym_nothing, argc, argv);
    VVValue arguments(static_cast<VVSymbol>(address));
    arguments.append(static_cast<void*>(&value));
    VVValue ignored;
    return container.send(kVVSym_Send, arguments, ignored);
}
