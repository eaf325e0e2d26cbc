/// Pd messages handed to an external's modular object: "Send" for inputs,
/// outputs, senders, viewers and containers, "Command" for data objects, and
/// the registration of the object in the local application's namespace under
/// the external's patcher hierarchy. Pd's thread.
#pragma once

#include "VVAddress.h"
#include "VVBase.h"
#include "VVObject.h"
#include "VVSymbol.h"
#include "ZelmioKit.h"
#include "m_pd.h"

class VVNode;

/// "Send" the message (selector and atoms made a value) to the object: the
/// code "Send" answered, or kVVErrGeneric (1) for an invalid handle.
VVErr zelmio_input_send(VVObject& input, t_symbol* selector, long argc, const t_atom* argv);
VVErr zelmio_output_send(VVObject& output, t_symbol* selector, long argc, const t_atom* argv);
VVErr zelmio_sender_send(VVObject& sender, t_symbol* selector, long argc, const t_atom* argv);
VVErr zelmio_viewer_send(VVObject& viewer, t_symbol* selector, long argc, const t_atom* argv);

/// "Command" the message to a data object: the code "Command" answered
/// (a refused command is reported to the caller), or kVVErrGeneric with a
/// console error for an invalid handle.
VVErr zelmio_data_command(VVObject& data, t_symbol* selector, long argc, const t_atom* argv);
/// The same for one number (a float method's): what zelmio_data_command
/// does with a float message of number.
VVErr zelmio_data_command_float(VVObject& data, t_float number);

/// "Send" [address, pointer to the value] to a container: the selector is a
/// relative address below it (":value" when it names no attribute; an
/// attribute's application name is made its framework name), the atoms the
/// value. kVVErrGeneric for an invalid handle, and with a console error for
/// an absolute address (nothing sent); else the code "Send" answered.
VVErr zelmio_container_send(VVObject& container, t_symbol* selector, long argc,
                            const t_atom* argv);

/// Registers object at relativeAddress below the patchers around external:
/// a new "Subscriber" in subscriber, the node and the context node it got,
/// and in address the object's absolute address. A name that was taken (for
/// the object or a patcher) is reported on the console at level 2, with the
/// name used instead. Answers the code of "Subscribe", kVVErrGeneric when it
/// gave no node (a console error then, when object is valid).
VVErr zelmio_subscriber_create(t_eobj* external, VVObject& object, VVAddress relativeAddress,
                               VVObject& subscriber, VVSymbol& address, VVNode** node,
                               VVNode** contextNode);
