/// The modular library's process-wide table of named namespace selections:
/// explorers, cues and the cue manager that name the same selection share
/// its tree of address items.
#pragma once

#include <mutex>

#include "VVSymbol.h"

class VVAddressItem;
class VVHash;

/// The selection table: name to a one-element pointer value holding the root
/// VVAddressItem of that selection. Null until the first VVModularInit; then
/// lives, with every item in it, until the process ends (nothing removes or
/// frees them). It has no lock of its own: use it from one thread at a time.
extern VVHash* VVModularSelections;

/// The root item of the selection named name, created empty (empty symbol,
/// no parent, not selected) on the first lookup of that name and the same
/// item ever after. Null, with no table access, for the empty symbol and
/// "none"; null also before VVModularInit. One thread at a time.
VVAddressItem* VVModularSelectionLookup(VVSymbol name);

/// Locks the items of every named selection (their symbols, flags, options
/// and children; not their handler lists, which lock themselves) for as long
/// as the guard lives, so that objects sharing a selection may change and
/// read it from different threads (a directory notification on a protocol's
/// thread, a message on the host's). Recursive. Never call out while holding
/// it: copy what is needed, let go, then notify.
std::unique_lock<std::recursive_mutex> VVModularSelectionGuard();

/// Creates the table (the modular start-up's first run does); later calls
/// keep it.
void VVModularSelectionsCreate();
