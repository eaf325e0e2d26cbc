/*
 * Holds a symbol's text together with its table and symbol ids.
 */
#include "VVSymbolBase.h"

VVSymbolBase::VVSymbolBase(const VVString& text, std::intptr_t tableId, int symbolId)
    : mText(text), mTableId(tableId), mSymbolId(symbolId) {}

VVSymbolBase::~VVSymbolBase() = default;

// VVSymbolTable::lookup renumbers an entry through this before inserting it, when createEntry
// itself interned other symbols.
void VVSymbolBase::init(const VVString& text, std::intptr_t tableId, int symbolId) {
    mText = text;
    mTableId = tableId;
    mSymbolId = symbolId;
}
