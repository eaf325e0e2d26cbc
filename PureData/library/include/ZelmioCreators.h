/// The modular object behind each kind of external, created wired back to
/// the external's methods: its callbacks hold the external as a plain
/// pointer (no reference), so an external releases its handles before it is
/// freed. Each function creates the class by its registered name, stores the
/// new object in object (releasing what the handle held, after the new one
/// exists) and answers kVVErrNone; a class that cannot be instantiated
/// throws VVException from the handle's constructor, object then unchanged.
/// Pd's thread.
#pragma once

#include "VVBase.h"
#include "VVObject.h"
#include "VVSymbol.h"
#include "m_pd.h"

class VVHash;

/// "Container", reporting addresses ("return_address") and values
/// ("return_value").
VVErr zelmio_container_create(t_object* external, VVObject& object);
/// "NodeInfo".
VVErr zelmio_node_info_create(t_object* external, VVObject& object);
/// "Data" of service ("parameter", "message", "return"), its values reaching
/// "return_value" with a typed selector; its ramps driven by "max".
VVErr zelmio_data_create(t_object* external, VVObject& object, VVSymbol service);
/// "Sender".
VVErr zelmio_sender_create(t_object* external, VVObject& object);
/// "Sender" with a one-channel audio signal.
VVErr zelmio_sender_create_audio(t_object* external, VVObject& object);
/// "Receiver", reporting addresses and typed values.
VVErr zelmio_receiver_create(t_object* external, VVObject& object);
/// "Receiver" with a one-channel audio signal, reporting addresses only.
VVErr zelmio_receiver_create_audio(t_object* external, VVObject& object);
/// "Input", its output reaching "return_signal" with a typed selector.
VVErr zelmio_input_create(t_object* external, VVObject& object);
/// "Input.audio".
VVErr zelmio_input_create_audio(t_object* external, VVObject& object);
/// "Output", as the input.
VVErr zelmio_output_create(t_object* external, VVObject& object);
/// "Output.audio".
VVErr zelmio_output_create_audio(t_object* external, VVObject& object);
/// "Mapper": its value to "return_value", its thresholds to
/// "return_input_going_down", "return_input_going_up",
/// "return_output_going_down" and "return_output_going_up".
VVErr zelmio_mapper_create(t_object* external, VVObject& object);
/// "Viewer", its values reaching "return_value" with a typed selector.
VVErr zelmio_viewer_create(t_object* external, VVObject& object);
/// "Explorer" with a default filter bank of its own (which it owns), its
/// results to "return_value" and its selection to "return_selection".
VVErr zelmio_explorer_create(t_object* external, VVObject& object);
/// "Ramp", each step reaching the external through
/// zelmio_callback_return_ramped_value.
VVErr zelmio_ramp_create(t_object* external, VVObject& object);
/// "CueManager", reporting to "return_value".
VVErr zelmio_cueManager_create(t_object* external, VVObject& object);
/// "PresetManager", reporting to "return_value".
VVErr zelmio_presetManager_create(t_object* external, VVObject& object);

/// A new bank of the ten default filters ("data", "parameter", "message",
/// "return", "model", "view", "none", "remote", "noGenericTag",
/// "genericTag"), each a new "filter" dictionary held by a pointer element.
/// The caller owns the bank and its dictionaries; an explorer given the bank
/// owns both and deletes them.
VVHash* zelmio_explorer_default_filter_bank();
