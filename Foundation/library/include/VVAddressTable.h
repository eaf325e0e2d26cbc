/// The table of addresses: a symbol table whose entries are VVAddressBase
/// entries, so that each distinct address text has exactly one entry and
/// addresses compare by entry pointer. Its lookups lock the same process-wide
/// recursive mutex as every symbol table. The process has one instance,
/// gVVAddressTable (VVGlobalsCache.h), shared by all applications; it starts
/// empty (the first address interned gets id 0) and is never destroyed.
#pragma once

#include "VVAddressBase.h"
#include "VVString.h"
#include "VVSymbolTable.h"

#include <string_view>

class VVAddressTable : public VVSymbolTable {
public:
    /// A table; gVVAddressTable is made with startEmpty true.
    explicit VVAddressTable(bool startEmpty = true);
    ~VVAddressTable() override;

    /// Makes the unparsed address entry of text with symbol id id; called by
    /// lookup under the shared mutex.
    VVSymbolBase* createEntry(const VVString& text, int id) override;

    /// The address entry of text (embedded NULs included), interned as it is:
    /// no ".0" is removed. Any thread may call.
    VVAddressBase* lookupAddress(std::string_view text) {
        return static_cast<VVAddressBase*>(lookup(text));
    }
};
