#include "VVString.h"

#include "VVBase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>

namespace {

constexpr std::size_t kConstructionSlack = 16;
constexpr std::size_t kAppendSlack = 256;

// Formats one number with a bounded printf and appends the whole result. The
// buffer fits any int, unsigned or "%f" of a float; a larger double is
// formatted a second time into a buffer of the size the first pass reported,
// so nothing is ever cut or written past a buffer.
template <typename Number> void appendFormatted(VVString& text, const char* format, Number number) {
    char buffer[64];
    const int written = std::snprintf(buffer, sizeof buffer, format, number);
    if (written < 0)
        return;
    if (static_cast<std::size_t>(written) < sizeof buffer) {
        text.append(buffer, static_cast<unsigned int>(written));
        return;
    }
    std::vector<char> large(static_cast<std::size_t>(written) + 1);
    std::snprintf(large.data(), large.size(), format, number);
    text.append(large.data(), static_cast<unsigned int>(written));
}

bool pointsInto(const VVString& text, const char* address) {
    return std::less_equal<const char*>{}(text.data(), address) &&
           std::less<const char*>{}(address, text.data() + text.size());
}

} // namespace

VVString::VVString() {
    reserve(kConstructionSlack);
    push_back('\0');
}

VVString::VVString(const char* text) : VVString(std::string_view(text ? text : "")) {}

VVString::VVString(std::string_view text) {
    reserve(text.size() + kConstructionSlack);
    insert(end(), text.begin(), text.end());
    push_back('\0');
}

VVString::VVString(const_iterator first, const_iterator last)
    : VVString(first == last ? nullptr : &*first,
               first == last ? nullptr : &*first + (last - first)) {}

VVString::VVString(const char* first, const char* last) {
    const std::size_t n = first && last > first ? static_cast<std::size_t>(last - first) : 0;
    reserve(n + kConstructionSlack);
    insert(end(), first, first + n);
    // Trailing NULs of the range (typically the source's own terminator) are
    // dropped, but index 0 always stays, as does a range of one character.
    if (n >= 2) {
        std::size_t k = n - 1;
        while (k >= 1 && at(k) == '\0')
            --k;
        if (k >= 1)
            resize(k + 1);
    }
    push_back('\0');
}

// A moved-from vector is empty: the source gets its one NUL back. That small
// allocation failing means the process is out of memory; noexcept then ends
// it rather than leaving a string without its final NUL.
VVString::VVString(VVString&& other) noexcept : std::vector<char>(std::move(other)) {
    other.push_back('\0');
}

VVString& VVString::operator=(VVString&& other) noexcept {
    if (this != &other) {
        std::vector<char>::operator=(std::move(other));
        other.std::vector<char>::clear();
        other.push_back('\0');
    }
    return *this;
}

void VVString::assign(const char* text, unsigned int n) {
    if (!text) {
        clear();
        return;
    }
    if (pointsInto(*this, text)) {
        VVString copy(text, text + (n ? n : std::strlen(text)));
        *this = std::move(copy);
        return;
    }
    const std::size_t count = n ? n : std::strlen(text);
    if (capacity() <= count + 1)
        reserve(count + kConstructionSlack);
    std::vector<char>::assign(text, text + count);
    push_back('\0');
}

void VVString::clear() noexcept {
    resize(1); // never grows: the vector holds at least the final NUL
    at(0) = '\0';
}

void VVString::random() {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "z%u", static_cast<unsigned int>(VVRandom32()));
    assign(buffer);
}

void VVString::append(const char* text, unsigned int n) {
    if (!text)
        return;
    const std::size_t count = n ? n : std::strlen(text);
    if (count == 0)
        return;
    if (pointsInto(*this, text)) {
        // Growing may move our storage out from under text: copy it first.
        const std::vector<char> copy(text, text + count);
        append(copy.data(), static_cast<unsigned int>(count));
        return;
    }
    const std::size_t newLength = length() + count;
    if (newLength >= capacity())
        reserve(newLength + kAppendSlack);
    insert(end() - 1, text, text + count);
}

void VVString::append(char c) {
    if (c != '\0')
        append(&c, 1);
}

VVString& VVString::operator+=(const VVString& other) {
    append(other.c_str());
    return *this;
}

VVString& VVString::operator+=(const char* text) {
    append(text);
    return *this;
}

VVString& VVString::operator+=(char c) {
    append(c);
    return *this;
}

VVString& VVString::operator+=(int number) {
    appendFormatted(*this, "%i", number);
    return *this;
}

VVString& VVString::operator+=(unsigned int number) {
    appendFormatted(*this, "%u", number);
    return *this;
}

VVString& VVString::operator+=(float number) {
    appendFormatted(*this, "%f", static_cast<double>(number));
    return *this;
}

VVString& VVString::operator+=(double number) {
    appendFormatted(*this, "%f", number);
    return *this;
}

int VVString::find_first_of(char c) const noexcept {
    const std::size_t index = view().find(c);
    return index == std::string_view::npos ? -1 : static_cast<int>(index);
}

int VVString::find_last_of(char c) const noexcept {
    const std::size_t index = view().rfind(c);
    return index == std::string_view::npos ? -1 : static_cast<int>(index);
}

VVString VVString::substr(unsigned int pos, unsigned int n) const {
    const std::size_t textLength = length();
    if (pos >= textLength)
        return VVString();
    const std::size_t count = std::min<std::size_t>(n, textLength - pos);
    return VVString(view().substr(pos, count));
}

bool VVString::operator==(const char* text) const noexcept {
    return text && view() == std::string_view(text);
}

VVString operator+(const VVString& a, const VVString& b) {
    VVString result(a);
    result += b;
    return result;
}

std::ostream& operator<<(std::ostream& stream, const VVString& text) {
    return stream << text.c_str();
}
