/*
 * Builds interned addresses from text and drops the suffix .0 from the end of levels, so that
 * /a.0/b and /a/b lead to the same lookup. The text constructors go through internText, while
 * removeInstanceZero gives the same normal form as a string without interning it. A separate
 * conversion turns capitalised names into lower-case levels.
 */
#include "VVAddress.h"

#include "VVAddressTable.h"
#include "VVGlobalsCache.h"

#include <string>

namespace {

constexpr std::string_view kInstanceZero = ".0";

/// Whether c ends a level of an address: a following level, the attribute
/// (or a directory's) colon.
constexpr bool endsLevel(char c) noexcept {
    return c == '/' || c == ':';
}

/// Drops every ".0" that now ends text (the removal of one may expose another).
void dropTrailingInstanceZeros(std::string& text) {
    while (text.ends_with(kInstanceZero))
        text.resize(text.size() - kInstanceZero.size());
}

/// The text with every ".0" that ends a level removed.
std::string withoutInstanceZeros(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    // The suffix is judged only where a level ends, so /a.0.0/b.0:c becomes /a/b:c while /a.01
    // keeps its number.
    for (const char c : text) {
        if (endsLevel(c))
            dropTrailingInstanceZeros(result);
        result += c;
    }
    dropTrailingInstanceZeros(result);
    return result;
}

VVAddressBase* internText(std::string_view text) {
    // Text without .0 anywhere is looked up directly, which spares a copy.
    if (text.find(kInstanceZero) == std::string_view::npos)
        return gVVAddressTable.lookupAddress(text);
    return gVVAddressTable.lookupAddress(withoutInstanceZeros(text));
}

constexpr bool isAsciiLetter(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool isAsciiCapital(char c) noexcept {
    return c >= 'A' && c <= 'Z';
}
constexpr char lowerCase(char c) noexcept {
    return isAsciiCapital(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

VVAddress::VVAddress(const char* text)
    : VVSymbol(internText(text != nullptr ? std::string_view(text) : std::string_view())) {}

VVAddress::VVAddress(std::string_view text) : VVSymbol(internText(text)) {}

// A null entry gives the empty address, and one already in the address table is kept as it is.
// Another table's entry is looked up by its text, without dropping .0.
VVAddress::VVAddress(VVSymbolBase* entry)
    : VVSymbol(entry == nullptr ? kVVAdrsEmpty.base()
               : entry->getTableId() == gVVAddressTable.getTableId()
                   ? entry
                   : gVVAddressTable.lookupAddress(entry->getString().view())) {}

VVErr VVAddress::splitAt(unsigned int n, VVAddress& head, VVAddress& tail) const {
    // Null until the split sets them, so a half left unset becomes the empty address.
    VVAddressBase* headEntry = nullptr;
    VVAddressBase* tailEntry = nullptr;
    const VVErr err = base()->splitAt(n, &headEntry, &tailEntry);
    head = VVAddress(headEntry);
    tail = VVAddress(tailEntry);
    return err;
}

void VVAddress::parseInstanceZero(const char* text, VVString& result) {
    result = removeInstanceZero(text != nullptr ? std::string_view(text) : std::string_view());
}

VVString VVAddress::removeInstanceZero(std::string_view text) {
    if (text.find(kInstanceZero) == std::string_view::npos)
        return VVString(text);
    return VVString(std::string_view(withoutInstanceZeros(text)));
}

// Each capital after the first letter opens a new level: FooBar becomes foo/bar and gainDB becomes
// gain/d/b. Text that is empty or starts with something other than an ASCII letter keeps its case
// and gains no levels.
VVErr convertUpperCasedNameInAddress(VVSymbol name, VVAddress& address) {
    const std::string_view text = name.view();
    if (text.empty() || !isAsciiLetter(text.front())) {
        address = VVAddress(text);
        return kVVErrNone;
    }
    std::string converted;
    converted.reserve(text.size() + text.size() / 2);
    converted += lowerCase(text.front());
    for (const char c : text.substr(1)) {
        if (isAsciiCapital(c))
            converted += '/';
        converted += lowerCase(c);
    }
    address = VVAddress(std::string_view(converted));
    return kVVErrNone;
}
