/*
 * Makes the symbol table create address entries, which start unparsed, for new texts.
 */
#include "VVAddressTable.h"

VVAddressTable::VVAddressTable(bool startEmpty) : VVSymbolTable(startEmpty) {}

VVAddressTable::~VVAddressTable() = default;

VVSymbolBase* VVAddressTable::createEntry(const VVString& text, int id) {
    return new VVAddressBase(text, getTableId(), id);
}
