#include "VVValue.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "VVString.h"
#include "VVSymbol.h"

namespace {

/// Moves count elements from source to target (the ranges may overlap) by
/// their bits alone, as VVElement's BitsOnly construction copies one: a
/// reference moves with its element, the places left behind end without a
/// destructor call. One block move rather than an element loop.
void moveBits(VVElement* target, const VVElement* source, std::size_t count) noexcept {
    std::memmove(static_cast<void*>(target), static_cast<const void*>(source),
                 count * sizeof(VVElement));
}

//==============================================================================
// Words of the text form.

/// The character classes of the text form: white space ends a word and NUL
/// ends the text. One table lookup per character.
enum CharacterClass : unsigned char { kWordCharacter, kWhiteSpace, kEndOfText };

constexpr auto kCharacterClasses = [] {
    std::array<unsigned char, 256> classes{};
    for (const char c : {' ', '\t', '\n', '\r', '\v', '\f'})
        classes[static_cast<unsigned char>(c)] = kWhiteSpace;
    classes[0] = kEndOfText;
    return classes;
}();

constexpr CharacterClass classOf(char c) noexcept {
    return static_cast<CharacterClass>(kCharacterClasses[static_cast<unsigned char>(c)]);
}

constexpr bool isDigit(char c) noexcept {
    return c >= '0' && c <= '9';
}

/// Finds the next word at or after cursor: [first, last). Answers false at the
/// end of the text.
bool nextWord(const char*& cursor, const char*& first, const char*& last) noexcept {
    const char* p = cursor;
    while (classOf(*p) == kWhiteSpace)
        ++p;
    if (*p == '\0') {
        cursor = p;
        return false;
    }
    first = p;
    while (classOf(*p) == kWordCharacter)
        ++p;
    last = p;
    cursor = p;
    return true;
}

/// What strtol and strtoul (base 10) read of a word: an optional sign and the
/// digits after it. stop is where the reading ends (the word's start when
/// there are no digits, as the C functions report); magnitude saturates just
/// above the 32-bit range, which is all the text form keeps.
struct IntegerReading {
    const char* stop;
    std::uint64_t magnitude = 0;
    bool negative = false;
};

IntegerReading readInteger(const char* first, const char* last) noexcept {
    constexpr std::uint64_t kCap = std::uint64_t{1} << 33;
    IntegerReading reading{first};
    const char* p = first;
    if (*p == '+' || *p == '-') {
        reading.negative = *p == '-';
        ++p;
    }
    if (p == last || !isDigit(*p))
        return reading;
    for (; p < last && isDigit(*p); ++p)
        reading.magnitude =
            std::min(reading.magnitude * 10 + static_cast<std::uint64_t>(*p - '0'), kCap);
    reading.stop = p;
    return reading;
}

/// The whole word as an int32: strtol's reading saturated at the int32 limits
/// (on this platform long is 64 bits, so strtol itself would not).
bool readInt32(const IntegerReading& reading, const char* last, std::int32_t& number) noexcept {
    if (reading.stop != last)
        return false;
    const std::int64_t signedValue = reading.negative
                                         ? -static_cast<std::int64_t>(reading.magnitude)
                                         : static_cast<std::int64_t>(reading.magnitude);
    number = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(signedValue, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()));
    return true;
}

/// The word as a 32-bit strtoul reads it, when the reading stops at a final
/// 'u': a magnitude beyond 32 bits saturates at 4294967295, a minus negates
/// modulo 2^32. With no digits the reading stops at the word's start, so only
/// the word "u" itself gives 0.
bool readUInt32(const IntegerReading& reading, const char* last, std::uint32_t& number) noexcept {
    if (reading.stop + 1 != last || *reading.stop != 'u')
        return false;
    if (reading.magnitude > std::numeric_limits<std::uint32_t>::max()) {
        number = std::numeric_limits<std::uint32_t>::max();
        return true;
    }
    const auto bits = static_cast<std::uint32_t>(reading.magnitude);
    number = reading.negative ? 0u - bits : bits;
    return true;
}

/// The whole word as strtod reads it (decimal, hexadecimal, inf, nan). The
/// common decimal form goes through from_chars, which rounds exactly as
/// strtod does but faster; whatever it does not read whole (a sign, "0x", a
/// number out of range) is left to strtod itself.
bool readFloating(const char* first, const char* last, double& number) noexcept {
    double quick = 0;
    const std::from_chars_result result = std::from_chars(first, last, quick);
    if (result.ec == std::errc() && result.ptr == last) {
        number = quick;
        return true;
    }
    char* end = nullptr;
    const double read = std::strtod(first, &end);
    if (end != last)
        return false;
    number = read;
    return true;
}

/// Whether a word starting with c can be read as a number at all: strtol,
/// strtoul and strtod only start with a sign, a digit, a point, or the words
/// inf, infinity and nan; and "u" alone reads as uint32 0. Other words go
/// straight to the symbol table.
constexpr bool canStartNumber(char c) noexcept {
    return isDigit(c) || c == '+' || c == '-' || c == '.' || c == 'i' || c == 'I' || c == 'n' ||
           c == 'N' || c == 'u';
}

bool parseNumber(const char* first, const char* last, VVElement& element) noexcept {
    if (!canStartNumber(*first))
        return false;
    const IntegerReading integer = readInteger(first, last);
    std::int32_t signedNumber = 0;
    if (readInt32(integer, last, signedNumber)) {
        element = signedNumber;
        return true;
    }
    std::uint32_t unsignedNumber = 0;
    if (readUInt32(integer, last, unsignedNumber)) {
        element = unsignedNumber;
        return true;
    }
    double floating = 0;
    if (readFloating(first, last, floating)) {
        // Numbers in text are single precision: 0.1 is stored as 0.1f.
        element = static_cast<double>(static_cast<float>(floating));
        return true;
    }
    return false;
}

/// The escapes of a quoted symbol: a backslash and this letter stand for the
/// character (so a symbol holding quotes, backslashes or white space reads
/// back as it was written).
struct Escape {
    char letter;
    char character;
};
constexpr Escape kEscapes[] = {
    {'"', '"'},  {'\\', '\\'}, {'s', ' '},  {'t', '\t'},
    {'n', '\n'}, {'r', '\r'},  {'v', '\v'}, {'f', '\f'},
};

/// The character an escape letter stands for, or NUL when it is none.
constexpr char escapedCharacter(char letter) noexcept {
    for (const Escape& escape : kEscapes)
        if (escape.letter == letter)
            return escape.character;
    return '\0';
}

/// The letter that escapes character inside quotes, or NUL when it is written
/// as it is.
constexpr char escapeLetter(char character) noexcept {
    for (const Escape& escape : kEscapes)
        if (escape.character == character && escape.letter != 's')
            return escape.letter;
    return '\0';
}

/// Appends the word [first, last) of a quoted run to text, reading the
/// escapes; a quote that is the word's last character and not escaped closes
/// the run and is not appended. A backslash before any other character is
/// kept. Answers whether the run closed.
bool appendQuotedWord(std::string& text, const char* first, const char* last) {
    for (const char* p = first; p < last; ++p) {
        if (*p == '\\' && p + 1 < last) {
            if (const char c = escapedCharacter(p[1]); c != '\0') {
                text += c;
                ++p;
                continue;
            }
        }
        if (*p == '"' && p + 1 == last)
            return true;
        text += *p;
    }
    return false;
}

/// A quoted run starting with the word [first, last) (which begins with a
/// quote): the words up to the one ending with an unescaped quote, joined by
/// one blank, without the opening and closing quotes, escapes read. A lone
/// quote is a word that ends with a quote, so it opens and closes an empty
/// run. A run still open at the end of the text keeps every character after
/// its opening quote.
VVSymbol readQuotedRun(const char*& cursor, const char* first, const char* last) {
    if (last - first == 1)
        return VVSymbol(std::string_view());
    std::string text;
    bool closed = last - first >= 2 && appendQuotedWord(text, first + 1, last);
    const char* wordFirst = nullptr;
    const char* wordLast = nullptr;
    while (!closed && nextWord(cursor, wordFirst, wordLast)) {
        text += ' ';
        closed = appendQuotedWord(text, wordFirst, wordLast);
    }
    return VVSymbol(std::string_view(text));
}

/// Whether a symbol's text must be quoted to read back as the same symbol:
/// it is empty, holds white space or a quote, or would read as a number.
bool needsQuotes(std::string_view text) noexcept {
    if (text.empty() || std::any_of(text.begin(), text.end(),
                                    [](char c) { return c == '"' || classOf(c) == kWhiteSpace; }))
        return true;
    VVElement number;
    return parseNumber(text.data(), text.data() + text.size(), number);
}

/// Appends text between quotes, escaped so that fromString reads it back:
/// quotes, backslashes and white space other than single blanks between two
/// other characters become a backslash and a letter.
void appendQuoted(VVString& out, std::string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ') {
            const bool single = i > 0 && i + 1 < text.size() &&
                                classOf(text[i - 1]) != kWhiteSpace &&
                                classOf(text[i + 1]) == kWordCharacter;
            out += single ? " " : "\\s";
            continue;
        }
        if (const char letter = escapeLetter(c); letter != '\0') {
            out += '\\';
            out += letter;
            continue;
        }
        out += c;
    }
    out += '"';
}

/// Bounded formatting of one number for toString; the buffer holds "%f" of
/// any double (up to 309 digits before the point).
template <class... Arguments>
void appendFormatted(VVString& text, const char* format, Arguments... arguments) {
    char buffer[400];
    const int length = std::snprintf(buffer, sizeof buffer, format, arguments...);
    if (length > 0)
        text.append(buffer, static_cast<unsigned int>(std::min<std::size_t>(
                                static_cast<std::size_t>(length), sizeof buffer - 1)));
}

/// A float in the text form: "%f" (six decimals) when that text reads back to
/// the same number of the element's precision, otherwise the shortest text
/// that does (0.1234567 is not cut to 0.123457, 1e-10 not to 0.000000).
/// to_chars and from_chars ignore the process locale.
template <class Floating> void appendFloating(VVString& text, Floating number) {
    char buffer[400]; // "%f" of any double
    char* const end = buffer + sizeof buffer;
    std::to_chars_result written =
        std::to_chars(buffer, end, static_cast<double>(number), std::chars_format::fixed, 6);
    Floating readBack{};
    const std::from_chars_result read = std::from_chars(buffer, written.ptr, readBack);
    const bool exact = read.ec == std::errc() && read.ptr == written.ptr && readBack == number;
    if (!exact && std::isfinite(number))
        written = std::to_chars(buffer, end, number);
    if (written.ec == std::errc())
        text.append(buffer, static_cast<unsigned int>(written.ptr - buffer));
}

/// An integer in the text form, with the unsigned mark when asked.
template <class Integer> void appendInteger(VVString& text, Integer number, bool unsignedMark) {
    char buffer[24];
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, number);
    text.append(buffer, static_cast<unsigned int>(written.ptr - buffer));
    if (unsignedMark)
        text += 'u';
}

void appendText(VVString& text, const VVElement& element, bool quoteSymbols) {
    switch (element.type()) {
    case kVVDataTypeFloat32:
        appendFloating(text, element.payload().float32);
        break;
    case kVVDataTypeFloat64:
        appendFloating(text, element.payload().float64);
        break;
    case kVVDataTypeInt8:
    case kVVDataTypeInt16:
    case kVVDataTypeInt32:
        appendInteger(text, element.as<int>(), false);
        break;
    case kVVDataTypeUInt8:
    case kVVDataTypeUInt16:
    case kVVDataTypeUInt32:
        appendInteger(text, element.as<unsigned int>(), true);
        break;
    case kVVDataTypeInt64:
        appendInteger(text, element.as<long long>(), false);
        break;
    case kVVDataTypeUInt64:
        appendInteger(text, element.as<unsigned long long>(), true);
        break;
    case kVVDataTypeBoolean:
        text += element.payload().boolean ? "1" : "0";
        break;
    case kVVDataTypeSymbol: {
        const VVString& name = element.payload().symbol->getString();
        if (quoteSymbols && needsQuotes(name.view()))
            appendQuoted(text, name.view());
        else
            text += name;
        break;
    }
    case kVVDataTypeString:
        text += *element.string();
        break;
    case kVVDataTypeObject:
        appendFormatted(text, "<object %p>", static_cast<void*>(element.object()));
        break;
    case kVVDataTypePointer:
        appendFormatted(text, "<pointer %p>", element.pointer());
        break;
    default: // none, value, dictionary, error: no text
        break;
    }
}

} // namespace

//==============================================================================
// Storage.

void VVValue::grow(std::size_t count) {
    if (count > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("VVValue: too many elements");
    const std::size_t capacity =
        std::min<std::size_t>(std::max<std::size_t>(count, std::size_t{2} * mCapacity),
                              std::numeric_limits<std::uint32_t>::max());
    auto* storage = static_cast<VVElement*>(::operator new(capacity * sizeof(VVElement)));
    VVElement* elements = data();
    for (std::uint32_t i = 0; i < mSize; ++i) {
        ::new (storage + i) VVElement(std::move(elements[i]));
        elements[i].~VVElement();
    }
    // The heap pointer shares its bytes with the inline elements, so it is
    // set only once they are moved out.
    if (!isInline())
        freeStorage(mHeap);
    mHeap = storage;
    mCapacity = static_cast<std::uint32_t>(capacity);
}

void VVValue::freeStorage(VVElement* storage) noexcept {
    ::operator delete(storage);
}

void VVValue::copyLarge(const VVValue& other) {
    mSize = 0;
    grow(other.mSize);
    for (const VVElement& element : other)
        appendElement(VVElement(element));
}

void VVValue::retainCounted() const noexcept {
    const VVElement* elements = data();
    for (std::uint32_t i = 0; i < mSize; ++i)
        if (VVElement::isCounted(elements[i].mType))
            elements[i].retainPayload();
}

void VVValue::releaseCounted(std::uint32_t first, std::uint32_t last) noexcept {
    VVElement* elements = data();
    for (std::uint32_t i = first; i < last; ++i)
        elements[i].~VVElement();
}

VVValue& VVValue::operator=(const VVValue& other) {
    if (this == &other)
        return *this;
    if (other.mSize > mCapacity) {
        clear();
        grow(other.mSize);
    }
    VVElement* target = data();
    const VVElement* source = other.data();
    const std::uint32_t common = std::min(mSize, other.mSize);
    for (std::uint32_t i = 0; i < common; ++i)
        target[i] = source[i];
    for (std::uint32_t i = common; i < other.mSize; ++i)
        ::new (target + i) VVElement(source[i]);
    destroyRange(other.mSize, mSize);
    mSize = other.mSize;
    return *this;
}

void VVValue::resize(std::size_t count) {
    if (count <= mSize) {
        destroyRange(static_cast<std::uint32_t>(count), mSize);
        mSize = static_cast<std::uint32_t>(count);
        return;
    }
    reserve(count);
    VVElement* elements = data();
    for (std::uint32_t i = mSize; i < count; ++i)
        ::new (elements + i) VVElement();
    mSize = static_cast<std::uint32_t>(count);
}

VVValue::iterator VVValue::insert(const_iterator position, const VVElement& element) {
    const std::size_t index = static_cast<std::size_t>(position - data());
    assert(index <= mSize);
    appendElement(VVElement(element)); // copied first: element may be one of ours
    VVElement* elements = data();
    const std::uint32_t last = mSize - 1;
    if (index == last)
        return elements + index;
    // The elements after index move up one place by their bits alone (a
    // reference moves with its element), so inserting into a long value is
    // one block move of its tail, not a chain of swaps.
    VVElement added(std::move(elements[last]));
    moveBits(elements + index + 1, elements + index, last - index);
    ::new (elements + index) VVElement(VVElement::BitsOnly{}, added);
    added.mType = kVVDataTypeNone; // its reference now belongs to elements[index]
    added.mValue.bits = 0;
    return elements + index;
}

VVValue::iterator VVValue::insert(const_iterator position, const_iterator first,
                                  const_iterator last) {
    const std::size_t index = static_cast<std::size_t>(position - data());
    assert(index <= mSize && first <= last);
    VVValue copies; // the range may lie in this value, which may move
    copies.reserve(static_cast<std::size_t>(last - first));
    for (const_iterator element = first; element != last; ++element)
        copies.appendElement(VVElement(*element));
    const std::uint32_t oldSize = mSize;
    reserve(std::size_t{mSize} + copies.mSize);
    for (VVElement& element : copies)
        appendElement(std::move(element));
    std::rotate(data() + index, data() + oldSize, data() + mSize);
    return data() + index;
}

VVValue::iterator VVValue::erase(const_iterator first, const_iterator last) {
    const std::size_t from = static_cast<std::size_t>(first - data());
    const std::size_t to = static_cast<std::size_t>(last - data());
    assert(from <= to && to <= mSize);
    const std::uint32_t newSize = static_cast<std::uint32_t>(mSize - (to - from));
    if (from == to)
        return data() + from;
    destroyRange(static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(to));
    // The tail moves down by its bits alone (references move with their
    // elements); the places it leaves end without a destructor call.
    VVElement* elements = data();
    moveBits(elements + from, elements + to, mSize - to);
    mSize = newSize;
    return data() + from;
}

//==============================================================================
// Building.

void VVValue::prepend(const VVValue& other) {
    VVValue result;
    result.reserve(std::size_t{other.mSize} + mSize);
    for (const VVElement& element : other)
        result.appendElement(VVElement(element));
    for (VVElement& element : *this)
        result.appendElement(VVElement(element)); // copies: other may be this value
    *this = std::move(result);
}

void VVValue::copyRange(const VVValue& source, unsigned short start, unsigned short end) {
    const std::size_t last = std::min<std::size_t>(end, source.mSize);
    const std::size_t count = last > start ? last - start : 0;
    VVValue result;
    result.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        result.appendElement(VVElement(source.data()[start + i]));
    *this = std::move(result);
}

//==============================================================================
// Element-wise operations.

void VVValue::truncate() noexcept {
    for (VVElement& element : *this)
        element.truncate();
}

void VVValue::booleanize() noexcept {
    for (VVElement& element : *this)
        element.booleanize();
}

void VVValue::clip(const double& low, const double& high) noexcept {
    for (VVElement& element : *this)
        element.clip(low, high);
}

void VVValue::cliplow(const double& low) noexcept {
    for (VVElement& element : *this)
        element.cliplow(low);
}

void VVValue::cliphigh(const double& high) noexcept {
    for (VVElement& element : *this)
        element.cliphigh(high);
}

//==============================================================================
// Text form.

void VVValue::fromString(bool numberAsSymbol) {
    if (mSize == 0 || data()[0].type() != kVVDataTypeString) {
        clear();
        return;
    }
    // The string element is moved out, so its text stays alive while the
    // elements (element 0 first) are rewritten.
    const VVElement source(std::move(data()[0]));
    const char* text = source.string()->c_str();

    std::size_t wordCount = 0;
    const char* first = nullptr;
    const char* last = nullptr;
    for (const char* cursor = text; nextWord(cursor, first, last);)
        ++wordCount;
    resize(wordCount);

    std::size_t produced = 0;
    for (const char* cursor = text; nextWord(cursor, first, last);) {
        VVElement& element = data()[produced++];
        if (!numberAsSymbol && parseNumber(first, last, element))
            continue;
        if (*first == '"')
            element = readQuotedRun(cursor, first, last);
        else
            element = VVSymbol(std::string_view(first, static_cast<std::size_t>(last - first)));
    }
    resize(produced);
}

VVErr VVValue::transformCSVStringToSymbolArray() {
    if (mSize == 0 || data()[0].type() != kVVDataTypeString)
        return kVVErrInvalidType;
    const VVElement source(std::move(data()[0]));
    std::string_view text(source.string()->c_str());
    clear();
    // Pieces are taken from the last comma backwards, so they come out last
    // piece first; only the blank character is trimmed, and not from the
    // first piece.
    for (std::size_t comma = text.rfind(','); comma != std::string_view::npos;
         comma = text.rfind(',')) {
        std::string_view piece = text.substr(comma + 1);
        const std::size_t begin = piece.find_first_not_of(' ');
        piece = begin == std::string_view::npos ? std::string_view() : piece.substr(begin);
        piece = piece.substr(0, piece.find_last_not_of(' ') + 1);
        append(VVSymbol(piece));
        text = text.substr(0, comma);
    }
    append(VVSymbol(text));
    return kVVErrNone;
}

namespace {

VVString textOfElements(const VVValue& value, bool quoteSymbols) {
    VVString text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (i > 0)
            text += ' ';
        appendText(text, value[i], quoteSymbols);
    }
    return text;
}

} // namespace

void VVValue::toString(bool quoteSymbols) {
    const VVString text = textOfElements(*this, quoteSymbols);
    clear();
    append(text);
}

std::string VVValueText(const VVValue& value, bool quoteSymbols) {
    return std::string(textOfElements(value, quoteSymbols).view());
}

//==============================================================================
// Comparison.

bool operator==(const VVValue& a, const VVValue& b) noexcept {
    return a.mSize == b.mSize && std::equal(a.begin(), a.end(), b.begin());
}

bool operator<(const VVValue& a, const VVValue& b) noexcept {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}
