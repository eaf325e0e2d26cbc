/*
 * Splits a bracketed name into an instance count and two formats, and puts a number or a text back
 * into such a format. zelmio_parse_bracket doubles each "%" of the name around the bracket, and
 * zelmioApplyInstanceFormat turns each pair back into one, so a "%" in a name survives the round
 * trip. The zelmio_edit functions apply a format and intern the result as a Pd symbol.
 */
#include "ZelmioInstanceFormat.h"

#include <charconv>
#include <string>

#include "VVRegex.h"
#include "ZelmioInit.h"

namespace {

/// text with every "%" doubled.
std::string doubled(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        result += c;
        if (c == '%')
            result += '%';
    }
    return result;
}

} // namespace

VVString zelmioApplyInstanceFormat(const VVString& format, std::string_view text) {
    const std::string_view pattern = format.view();
    std::string result;
    result.reserve(pattern.size() + text.size());
    bool placed = false;
    // Only the first "%d" or "%s" takes the text; later ones are copied as they stand, as is a
    // lone "%" at the end. With the text "3", "in%d%%" gives "in3%". The inserted text is not
    // scanned again, so a "%" in it is kept.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (pattern[i] == '%' && next == '%') {
            result += '%';
            ++i;
        } else if (pattern[i] == '%' && (next == 'd' || next == 's') && !placed) {
            result += text;
            placed = true;
            ++i;
        } else {
            result += pattern[i];
        }
    }
    return VVString(std::string_view(result));
}

// For "out[3]" the digits span 4 to 5, so the head is "out", the tail is empty, the formats are
// "out%d" and "out%s", and 3 is returned. A name without a match returns 0 with both formats
// empty.
long zelmio_parse_bracket(t_symbol* name, VVString& numberFormat, VVString& textFormat) {
    numberFormat.clear();
    textFormat.clear();
    if (name == nullptr || vvRegexForBracket == nullptr)
        return 0;
    const VVString text(name->s_name);
    const auto first = text.begin();
    const auto last = first + static_cast<std::ptrdiff_t>(text.length());
    if (vvRegexForBracket->parse(first, last) != kVVErrNone ||
        vvRegexForBracket->begin() == VVRegex::Position{})
        return 0;
    const auto digitsBegin = static_cast<std::size_t>(vvRegexForBracket->begin() - first);
    const auto digitsEnd = static_cast<std::size_t>(vvRegexForBracket->end() - first);
    const std::string_view whole = text.view();
    const std::string_view digits = whole.substr(digitsBegin, digitsEnd - digitsBegin);
    const std::string head = doubled(whole.substr(0, digitsBegin - 1)); // before the '['
    const std::string tail = doubled(whole.substr(digitsEnd + 1));      // after the ']'
    // Digits too large for a long leave this 0, yet both formats are still filled in.
    long instance = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), instance);
    numberFormat = VVString(std::string_view(head + "%d" + tail));
    textFormat = VVString(std::string_view(head + "%s" + tail));
    return instance;
}

// An instance of zero or less leaves *out as it was, so the caller must have set it beforehand.
void zelmio_edit_numeric_instance(VVString format, t_symbol** out, long instance) {
    if (instance <= 0)
        return;
    const std::string number = std::to_string(instance);
    *out = gensym(zelmioApplyInstanceFormat(format, number).c_str());
}

void zelmio_edit_string_instance(VVString format, t_symbol** out, VVString instance) {
    *out = gensym(zelmioApplyInstanceFormat(format, instance.view()).c_str());
}

void zelmio_edit_filename(VVString format, VVSymbol name, t_symbol** out) {
    *out = gensym(zelmioApplyInstanceFormat(format, name.c_str()).c_str());
}
