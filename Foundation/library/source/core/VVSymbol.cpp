/*
 * Builds symbols by interning in gVVSymbolTable, so equal texts share one entry.
 */
#include "VVSymbol.h"

#include "VVGlobalsCache.h"

VVSymbol::VVSymbol(const char* text) : mBase(gVVSymbolTable.lookup(text)) {}

VVSymbol::VVSymbol(const VVString& text) : mBase(gVVSymbolTable.lookup(text.view())) {}

VVSymbol::VVSymbol(std::string_view text) : mBase(gVVSymbolTable.lookup(text)) {}

// The number 42 yields the same entry as the text "42".
VVSymbol::VVSymbol(int number) : mBase(gVVSymbolTable.lookup(number)) {}
