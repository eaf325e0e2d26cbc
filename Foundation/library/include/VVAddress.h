/// An address of the namespace: a handle (one pointer) to an interned entry
/// of gVVAddressTable. Copying, comparing and hashing cost one pointer, as for
/// a symbol; `==` is identity within the address table, and an address equals
/// a plain symbol of the same text. Building one from text hashes the text
/// under the process-wide lock, so build it once, not per message.
///
/// Construction from text removes the instance zeros first: a ".0" that ends
/// a level (before '/', ':' or the end of the text) is dropped, repeatedly, so
/// "/a.0/b.0:x" is "/a/b:x" and "/a.0.0" is "/a". A ".0" that merely begins
/// an instance stays: "/a.05" and "/a.0dB" are interned as they are.
///
/// The parts are parsed on first use (VVAddressBase); any thread may use
/// addresses.
#pragma once

#include "VVAddressBase.h"
#include "VVBase.h"
#include "VVString.h"
#include "VVSymbol.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

class VVList;
class VVAddress;

/// The empty address, defined with the predefined symbols.
extern const VVAddress kVVAdrsEmpty;

class VVAddress : public VVSymbol {
public:
    /// The empty address, kVVAdrsEmpty.
    VVAddress() noexcept;
    /// The address of the NUL-terminated text, instance zeros removed; null is
    /// the empty address.
    VVAddress(const char* text);
    /// The address of the text (embedded NULs included), instance zeros
    /// removed.
    explicit VVAddress(std::string_view text);
    /// The address of the whole text, instance zeros removed.
    explicit VVAddress(const VVString& text) : VVAddress(text.view()) {}
    /// From an entry of any table: an entry of gVVAddressTable is taken as it
    /// is; the text of any other entry is interned unchanged (no ".0" removed).
    /// This is how a symbol held in a value becomes an address. Null is the
    /// empty address.
    explicit VVAddress(VVSymbolBase* entry);
    /// A handle to an address entry (of gVVAddressTable, the only address
    /// table); null is the empty address.
    explicit VVAddress(VVAddressBase* entry) noexcept
        : VVSymbol(entry != nullptr ? entry : kVVAdrsEmpty.base()) {}
    /// As the entry constructor, for the entry of symbol.
    explicit VVAddress(const VVSymbol& symbol) : VVAddress(symbol.base()) {}

    /// The entry; never null.
    VVAddressBase* base() const noexcept { return static_cast<VVAddressBase*>(VVSymbol::base()); }
    /// The entry, for its parts and operations.
    VVAddressBase* operator->() const noexcept { return base(); }

    //==========================================================================
    // Parts (parsed on first use).

    /// The application name before ":/", or the empty symbol.
    const VVSymbol& getDirectory() const { return base()->getDirectory(); }
    /// The enclosing level; the empty address when there is none.
    VVAddress getParent() const { return VVAddress(base()->getParent()); }
    /// The name of the last level.
    const VVSymbol& getName() const { return base()->getName(); }
    /// The instance of the last level, or the empty symbol.
    const VVSymbol& getInstance() const { return base()->getInstance(); }
    /// The attribute, or the empty symbol.
    const VVSymbol& getAttribute() const { return base()->getAttribute(); }
    /// Absolute or relative.
    VVAddressType getType() const { return base()->getType(); }
    /// The address without directory and attribute.
    VVAddress normalize() const { return VVAddress(base()->normalize()); }
    /// True for the empty address.
    bool isEmpty() const noexcept { return string().isEmpty(); }

    //==========================================================================
    // Operations (see VVAddressBase).

    /// The address composed of the parts; parent may be the empty address.
    static VVAddress edit(const VVSymbol& directory, const VVAddress& parent, const VVSymbol& name,
                          const VVSymbol& instance, const VVSymbol& attribute) {
        return VVAddress(VVAddressBase::edit(directory, parent.base(), name, instance, attribute));
    }
    /// This address with other appended.
    VVAddress appendAddress(const VVAddress& other) const {
        return VVAddress(base()->appendAddress(other.base()));
    }
    /// This address with its attribute replaced (the empty symbol removes it).
    VVAddress appendAttribute(const VVSymbol& attribute) const {
        return VVAddress(base()->appendAttribute(attribute));
    }
    /// This address with the instance of its last level replaced.
    VVAddress appendInstance(const VVSymbol& instance) const {
        return VVAddress(base()->appendInstance(instance));
    }
    /// This address without attribute.
    VVAddress removeAttribute() const { return VVAddress(base()->removeAttribute()); }
    /// "name.instance" of the last level, or "name".
    VVSymbol getNameInstance() const { return base()->getNameInstance(); }
    /// The number of '/' in the whole text.
    unsigned int countSeparator() const noexcept { return base()->countSeparator(); }
    /// Splits after the (n+1)-th '/'; kVVErrGeneric (head the whole text, tail
    /// empty) when there are fewer.
    VVErr splitAt(unsigned int n, VVAddress& head, VVAddress& tail) const;
    /// Appends the levels to list (see VVAddressBase::listNameInstance).
    VVErr listNameInstance(VVList& list) const { return base()->listNameInstance(list); }
    /// Compares with other (see VVAddressBase::compare).
    VVAddressComparisonFlag compare(const VVAddress& other, std::int8_t& depthDifference) const {
        return base()->compare(other.base(), depthDifference);
    }

    /// Writes text without its instance zeros into result (see the class
    /// comment); a null text gives the empty text. result is always written.
    static void parseInstanceZero(const char* text, VVString& result);
    /// The text without its instance zeros.
    static VVString removeInstanceZero(std::string_view text);
};

inline VVAddress::VVAddress() noexcept : VVSymbol(kVVAdrsEmpty.base()) {}

/// Converts a CamelCase name into an address: when the text starts with an
/// ASCII letter, that letter is lower-cased and every later capital A-Z
/// becomes '/' and its lower case ("RampDrive" and "rampDrive" give
/// "ramp/drive"); any other text is kept. The result is interned as text
/// (instance zeros removed). Always kVVErrNone.
VVErr convertUpperCasedNameInAddress(VVSymbol name, VVAddress& address);

/// Hashes the entry pointer, as for symbols.
template <> struct std::hash<VVAddress> {
    std::size_t operator()(const VVAddress& address) const noexcept {
        return std::hash<const void*>{}(address.base());
    }
};
