/// The modular library's start-up: VVModularInit starts the foundation,
/// registers the modular classes by name and creates the table of named
/// selections (VVModularSelections.h).
#pragma once

#include "VVAddress.h"
#include "VVBase.h"
#include "VVModularSelections.h"
#include "VVSymbol.h"

class VVValue;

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

/// Placeholders kept for their exported names: always kVVAdrsEmpty.
VVAddress VVModularAddressEditNumericInstance(VVSymbol name, unsigned int instance);
VVAddress VVModularAddressEditSymbolInstance(VVSymbol name, VVSymbol instance);
/// Placeholder: always kVVErrGeneric; instances is not touched.
VVErr VVModularAddressGetInstances(VVAddress address, VVValue& instances);
