/// Questions externals ask about the objects on a canvas: is there a "z.ui",
/// where is the "z.model" or "z.view", which of the model's inlet and outlet
/// objects are there, is there a model sub-patcher, does the model share its
/// node. Each looks at the canvas's own objects only. Pd's thread.
#pragma once

#include "VVSymbol.h"
#include "m_pd.h"

struct _glist;
class VVNode;

/// The method a "z.model" or "z.view" external answers with its node: called
/// as (object, VVNode** out); it sets *out to its node, or leaves it null.
inline constexpr const char* kZelmioShareNodeMethod = "share_node";

/// True when one of canvas's objects is a "z.ui".
bool zelmio_patcher_get_ui(struct _glist* canvas);

/// The first "z.model" or "z.view" object of canvas, or null.
void zelmio_patcher_get_model_or_view(struct _glist* canvas, t_object** object);

/// Whether canvas holds "z.in", "z.out", "z.in~" and "z.out~" objects.
void zelmio_patcher_get_input_output(struct _glist* canvas, bool& input, bool& output,
                                     bool& audioInput, bool& audioOutput);

/// When canvas is the model patcher of className ("<class>.model.pd"), its
/// first object of class "jpatcher", else null. Pd has no such class, so in
/// Pd the answer is always null.
void zelmio_patcher_get_model_patcher(struct _glist* canvas, VVSymbol className, t_object** object);

/// The node the first "z.model" or "z.view" of canvas shares through
/// kZelmioShareNodeMethod, or null.
void zelmio_patcher_share_node(struct _glist* canvas, VVNode** node);

/// The Pd name of a framework name: its application name when the local
/// application's table has one, then CamelCase made an address
/// ("rampDrive" gives "ramp/drive"). Without a local application the name
/// itself is converted.
t_symbol* zelmio_VVName_To_PdName(VVSymbol name);
