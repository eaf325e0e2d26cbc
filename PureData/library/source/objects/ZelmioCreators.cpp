/*
 * Creates the library's objects for an external and connects their callbacks to it. Most creators
 * build an argument list, whose order matters, and pass it to create(), which replaces the
 * caller's object. A callback carries a baton that leads back to the external, sometimes with the
 * name of a method. Data and viewer objects instead get their baton and function as attributes
 * once they exist, and the explorer also receives a bank of default filters built from a table
 * here.
 */
#include "ZelmioCreators.h"

#include <initializer_list>

#include "VVDictionaryBase.h"
#include "VVExplorer.h"
#include "VVGlobalsCache.h"
#include "VVHash.h"
#include "VVObjectBase.h"
#include "VVValue.h"
#include "ZelmioCallbacks.h"
#include "ZelmioSymbols.h"

namespace {

using CallbackFunction = VVErr (*)(const VVValue& baton, const VVValue& data);

/// The baton of a callback: the external alone, or with a method's name.
VVValue batonOf(t_object* external, t_symbol* method = nullptr) {
    // The baton holds bare pointers and does not keep the external alive. It has one element, or
    // two when a method is named.
    VVValue baton(static_cast<void*>(external));
    if (method != nullptr)
        baton.append(static_cast<void*>(method));
    return baton;
}

/// Sets an attribute of a new object; the answer is not looked at (a class
/// without it keeps what it was created with).
void setQuietly(VVObjectBase* object, VVSymbol name, const VVValue& value) {
    // An object that could not be made has no instance, and is passed over here.
    if (object != nullptr)
        (void)object->setAttributeValue(name, value);
}

/// Appends a new "callback" object (baton first, then function) to arguments.
void appendCallback(VVValue& arguments, const VVValue& baton, CallbackFunction function) {
    VVObject callback(VVSymbol("callback"));
    setQuietly(callback.instance(), kVVSym_baton, baton);
    // The function travels as a plain void pointer, so its type is lost: whoever calls it must
    // cast it back to the same signature.
    setQuietly(callback.instance(), kVVSym_function,
               VVValue(reinterpret_cast<void*>(function)));
    arguments.append(callback);
}

/// Appends a new one-channel "audiosignal" to arguments.
void appendAudioSignal(VVValue& arguments) {
    arguments.append(VVObject(kVVSym_audiosignal, VVValue(std::int32_t{1})));
}

/// Creates className with arguments into object (the old object goes after
/// the new one exists).
VVErr create(VVObject& object, VVSymbol className, const VVValue& arguments = VVValue()) {
    // If the construction throws, object still holds what it held before. The result is kVVErrNone
    // in every other case, so a failure shows as an exception or as an object without an instance,
    // not as an error code.
    VVObject made(className, arguments);
    object = std::move(made);
    return kVVErrNone;
}

/// Data and viewer objects are callbacks themselves.
void wireAsCallback(VVObject& object, t_object* external) {
    // The baton is set before the function, as in appendCallback, so that the function is not in
    // place without its external.
    setQuietly(object.instance(), kVVSym_baton, batonOf(external));
    setQuietly(object.instance(), kVVSym_function,
               VVValue(reinterpret_cast<void*>(&zelmio_callback_return_value_typed)));
}

/// One default filter: its name and its keys, empty texts for keys it lacks.
struct FilterRow {
    const char* name;
    const char* object;
    const char* attribute;
    const char* value;
    const char* mode;
};

// The "parameter" row, for example, includes Data objects whose service is parameter. The last two
// rows name no object and differ only in their mode: one excludes the generic tag, the other
// restricts to it.
constexpr FilterRow kDefaultFilters[] = {
    {"data", "Data", "", "", "include"},
    {"parameter", "Data", "service", "parameter", "include"},
    {"message", "Data", "service", "message", "include"},
    {"return", "Data", "service", "return", "include"},
    {"model", "Container", "service", "model", "include"},
    {"view", "Container", "service", "view", "include"},
    {"none", "none", "", "", "include"},
    {"remote", "Viewer", "", "", "include"},
    {"noGenericTag", "", "tags", "generic", "exclude"},
    {"genericTag", "", "tags", "generic", "restrict"},
};

// The caller takes over the new dictionary, which the bank then stores as a bare pointer.
VVDictionaryBase* filterOf(const FilterRow& row) {
    auto* filter = new VVDictionaryBase;
    (void)filter->setSchema(kVVSym_filter); // a new dictionary takes any key
    const std::pair<VVSymbol, const char*> keys[] = {{kVVSym_object, row.object},
                                                     {kVVSym_attribute, row.attribute},
                                                     {kVVSym_value, row.value},
                                                     {kVVSym_mode, row.mode}};
    // Empty texts add no key: the "data" row yields only object and mode, the "parameter" row all
    // four.
    for (const auto& [key, text] : keys)
        if (*text != '\0')
            (void)filter->append(key, VVValue(VVSymbol(text)));
    return filter;
}

} // namespace

VVErr zelmio_container_create(t_object* external, VVObject& object) {
    VVValue arguments;
    // The address callback comes first and the value callback second, the same places they have
    // for a receiver.
    appendCallback(arguments, batonOf(external), &zelmio_callback_return_address);
    appendCallback(arguments, batonOf(external), &zelmio_callback_return_value);
    return create(object, kVVSym_Container, arguments);
}

VVErr zelmio_node_info_create(t_object*, VVObject& object) {
    return create(object, kVVSym_NodeInfo);
}

VVErr zelmio_data_create(t_object* external, VVObject& object, VVSymbol service) {
    const VVErr made = create(object, kVVSym_Data, VVValue(service));
    wireAsCallback(object, external);
    // "max" is also the name under which zelmioRegisterPdClock registers the clock driven by Pd.
    setQuietly(object.instance(), VVSymbol("rampDriveDefault"), VVValue(VVSymbol("max")));
    return made;
}

VVErr zelmio_sender_create(t_object*, VVObject& object) {
    return create(object, kVVSym_Sender);
}

VVErr zelmio_sender_create_audio(t_object*, VVObject& object) {
    VVValue arguments;
    appendAudioSignal(arguments);
    return create(object, kVVSym_Sender, arguments);
}

VVErr zelmio_receiver_create(t_object* external, VVObject& object) {
    VVValue arguments;
    appendCallback(arguments, batonOf(external), &zelmio_callback_return_address);
    // Unlike the container, the receiver reports its values through the typed callback.
    appendCallback(arguments, batonOf(external), &zelmio_callback_return_value_typed);
    return create(object, kVVSym_Receiver, arguments);
}

VVErr zelmio_receiver_create_audio(t_object* external, VVObject& object) {
    VVValue arguments;
    appendCallback(arguments, batonOf(external), &zelmio_callback_return_address);
    // The empty object keeps the second place filled, so that the audio signal stays third.
    arguments.append(VVObject()); // no value callback: values are not reported
    appendAudioSignal(arguments);
    return create(object, kVVSym_Receiver, arguments);
}

VVErr zelmio_input_create(t_object* external, VVObject& object) {
    VVValue arguments;
    // The baton names the method as well as the external. A null zps_return_signal, as the global
    // symbols are before zelmioSymbolsInit, would be left out by batonOf and the baton would hold
    // the external alone.
    appendCallback(arguments, batonOf(external, zps_return_signal),
                   &zelmio_callback_return_value_typed);
    return create(object, kVVSym_Input, arguments);
}

VVErr zelmio_input_create_audio(t_object*, VVObject& object) {
    return create(object, kVVSym_InputAudio);
}

VVErr zelmio_output_create(t_object* external, VVObject& object) {
    VVValue arguments;
    // Wired exactly as the input is, with the same method name in the baton.
    appendCallback(arguments, batonOf(external, zps_return_signal),
                   &zelmio_callback_return_value_typed);
    return create(object, kVVSym_Output, arguments);
}

VVErr zelmio_output_create_audio(t_object*, VVObject& object) {
    return create(object, kVVSym_OutputAudio);
}

VVErr zelmio_mapper_create(t_object* external, VVObject& object) {
    VVValue arguments;
    appendCallback(arguments, batonOf(external), &zelmio_callback_return_value);
    // These four follow the plain value callback, in this order, and share its function; only the
    // method name in the baton tells them apart. Reordering the names would reorder the mapper's
    // arguments.
    for (const char* method : {"return_input_going_down", "return_input_going_up",
                               "return_output_going_down", "return_output_going_up"})
        appendCallback(arguments, batonOf(external, gensym(method)), &zelmio_callback_return_value);
    return create(object, kVVSym_Mapper, arguments);
}

VVErr zelmio_viewer_create(t_object* external, VVObject& object) {
    const VVErr made = create(object, kVVSym_Viewer);
    wireAsCallback(object, external);
    return made;
}

VVErr zelmio_explorer_create(t_object* external, VVObject& object) {
    VVValue arguments;
    appendCallback(arguments, batonOf(external), &zelmio_callback_return_value);
    VVHash* const bank = zelmio_explorer_default_filter_bank();
    // The bank goes in as a bare pointer between the two callbacks, so the argument list does not
    // own it.
    arguments.append(static_cast<void*>(bank));
    appendCallback(arguments, batonOf(external, gensym("return_selection")),
                   &zelmio_callback_return_value);
    // A throw leaves the caller's object as it was, since create() assigns it last, and is passed
    // on once the bank is deleted.
    try {
        return create(object, kVVSym_Explorer, arguments);
    } catch (...) {
        VVExplorerDeleteFilterBank(bank); // the explorer owns it once it exists
        throw;
    }
}

VVErr zelmio_ramp_create(t_object* external, VVObject& object) {
    // A ramp takes no callback object: its arguments are the function's pointer and then the
    // external's, both bare.
    VVValue arguments(reinterpret_cast<void*>(&zelmio_callback_return_ramped_value));
    arguments.append(static_cast<void*>(external));
    return create(object, kVVSym_Ramp, arguments);
}

VVErr zelmio_cueManager_create(t_object* external, VVObject& object) {
    VVValue arguments;
    appendCallback(arguments, batonOf(external), &zelmio_callback_return_value);
    return create(object, kVVSym_CueManager, arguments);
}

VVErr zelmio_presetManager_create(t_object* external, VVObject& object) {
    VVValue arguments;
    appendCallback(arguments, batonOf(external), &zelmio_callback_return_value);
    return create(object, kVVSym_PresetManager, arguments);
}

// Makes a new bank at each call, with one filter per table row. The bank belongs to the caller
// until an explorer takes it; before that, VVExplorerDeleteFilterBank is the way to release it, as
// zelmio_explorer_create does.
VVHash* zelmio_explorer_default_filter_bank() {
    auto* bank = new VVHash;
    for (const FilterRow& row : kDefaultFilters)
        (void)bank->append(VVSymbol(row.name), VVValue(static_cast<void*>(filterOf(row))));
    return bank;
}
