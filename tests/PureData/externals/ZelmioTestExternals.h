/// Test externals on the object kit, named as patches and the binding expect
/// them, with the least behaviour the suites, the benchmarks and the demo
/// patch need:
/// - [z.model] and [z.view]: a "Container" registered at their patcher's own
///   node (its address set as a model external sets it). Created as
///   [z.model share <class> <name>] they also answer "share_patcher_info"
///   with [their canvas, context, class, name] (with a last argument "child"
///   their canvas's first subpatch as the patcher), and every one answers
///   "share_node" with ZelmioTestSharedNode.
/// - [z.parameter <name> @<attribute> <value>...], [z.message <name>] and
///   [z.return <name>]: a "Data" of that service registered at <name> below
///   the patcher, its attributes set from the "@" arguments in order; any
///   message into the inlet is its "Command", every value it returns leaves
///   by the outlet, and [set <attribute> <value>...] sets an attribute.
/// - [z.send <address>], [z.receive <address>], [z.viewer <address>],
///   [z.map <input> <output>], [z.preset <address>], [z.cue],
///   [z.explorer <address>]: the binding's sender, receiver, viewer, mapper,
///   preset and cue managers and explorer; a sender's or viewer's inlet is
///   its "Send", any other message goes to the object by name ("New a",
///   "Recall 1"), [set <attribute> <value>...] sets an attribute, and what
///   the object reports leaves by the outlet.
/// - [z.ui], [z.in], [z.out], [z.in~], [z.out~]: plain kit objects.
/// Pd's thread.
#pragma once

#include <initializer_list>

#include "m_pd.h"

struct _glist;
class VVNode;
class VVSymbol;

/// Registers the classes (once; starts the binding first).
void zelmio_test_externals_register();

/// The container of a [z.model] or [z.view] object (empty for any other).
class VVObject;
VVObject zelmio_test_model_container(void* object);

/// The data object of a [z.parameter], [z.message] or [z.return] object
/// (empty for any other), and the address it registered at.
VVObject zelmio_test_data_object(void* object);
VVSymbol zelmio_test_data_address(void* object);

/// Types a box into canvas as a user would (words that read as numbers
/// become floats) and answers the new object's index in the canvas.
int zelmio_test_type_box(struct _glist* canvas, std::initializer_list<const char*> words);
/// Connects outlet 0 of the object at index from to inlet 0 of that at to.
void zelmio_test_connect(struct _glist* canvas, int from, int to);
/// The object at index of canvas, or null.
t_pd* zelmio_test_object_at(struct _glist* canvas, int index);

/// The modular object of one of the externals above that hold one.
VVObject zelmio_test_object_of(void* object);

/// The node every model or view object shares through "share_node".
extern VVNode* ZelmioTestSharedNode;
