/// The modular library's start-up and its process-wide table of named
/// namespace selections. VVModularInit starts the foundation and registers the
/// modular classes by name; explorers, cues and the cue manager then share
/// selection trees through VVModularSelectionLookup.
#pragma once

#include <mutex>

#include "VVAddress.h"
#include "VVBase.h"
#include "VVSymbol.h"

class VVAddressItem;
class VVHash;
class VVValue;

/// The selection table: name to a one-element pointer value holding the root
/// VVAddressItem of that selection. Null until the first VVModularInit; then
/// lives, with every item in it, until the process ends (nothing removes or
/// frees them). It has no lock of its own: use it from one thread at a time.
extern VVHash* VVModularSelections;

/// Starts the modular layer. Every call first calls VVFoundationInit(path,
/// loadFromBuiltinPaths) (only the first caller in the process is heard
/// there). The first call then registers the modular classes in a fixed
/// order (a name already registered, by an extension for instance, keeps its
/// first registration), creates the selection table and logs
/// "Modular -- Version 0.1"; later calls do nothing more. Any thread; a call
/// made while the first one still registers returns before it has finished.
void VVModularInit(const char* path = nullptr, bool loadFromBuiltinPaths = false);

/// True once VVModularInit has started its first run.
bool VVModularIsInitialized() noexcept;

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

/// Placeholders kept for their exported names: always kVVAdrsEmpty.
VVAddress VVModularAddressEditNumericInstance(VVSymbol name, unsigned int instance);
VVAddress VVModularAddressEditSymbolInstance(VVSymbol name, VVSymbol instance);
/// Placeholder: always kVVErrGeneric; instances is not touched.
VVErr VVModularAddressGetInstances(VVAddress address, VVValue& instances);
