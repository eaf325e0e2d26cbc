/// The framework's byte string: publicly a std::vector<char> whose last
/// character is always NUL. The text is everything before that final NUL, so
/// size() counts the NUL and length() does not; the empty string holds one
/// NUL. Characters are bytes; no encoding is assumed. A string may hold NULs
/// before the final one, in which case c_str() ends at the first of them while
/// length() still counts them.
///
/// Construction reserves the text length plus 16; an append that reaches the
/// capacity reserves the new length plus 256, so repeated appends stay cheap.
/// Code that reaches the vector directly (push_back, erase…) must keep the
/// final NUL itself.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string_view>
#include <vector>

class VVString : public std::vector<char> {
public:
    /// The empty text.
    VVString();
    /// A copy of the NUL-terminated text; null gives the empty text.
    VVString(const char* text);
    /// A copy of the characters of text (NULs included).
    explicit VVString(std::string_view text);
    /// The characters [first, last) of another string's storage (for instance
    /// regular-expression sub-match bounds). Trailing NULs of a range of two or
    /// more characters are dropped (as the terminator of the source string);
    /// a final NUL is then added.
    VVString(const_iterator first, const_iterator last);
    /// As above, over a plain character range.
    VVString(const char* first, const char* last);

    VVString(const VVString&) = default;
    /// Moves the text; the source is left holding the empty text.
    VVString(VVString&& other) noexcept;
    VVString& operator=(const VVString&) = default;
    /// Moves the text; the source is left holding the empty text.
    VVString& operator=(VVString&& other) noexcept;

    //==========================================================================
    // Replacing the text.

    /// Replaces the text with the first n characters of text; n = 0 takes text
    /// up to its first NUL. Null text gives the empty text.
    void assign(const char* text, unsigned int n = 0);
    /// Leaves the empty text: size 1, length 0.
    void clear() noexcept;
    /// Replaces the text with "z" followed by the decimal form of one 32-bit
    /// random draw (VVRandom32): at most 11 characters. Used for generated names.
    void random();

    //==========================================================================
    // Appending. Every append keeps the final NUL.

    /// Appends n characters of text (they may include NULs); n = 0 appends text
    /// up to its first NUL. Null text changes nothing. text may point into this
    /// string.
    void append(const char* text, unsigned int n = 0);
    /// Appends one character; NUL changes nothing.
    void append(char c);

    /// Appends other's text up to its first NUL.
    VVString& operator+=(const VVString& other);
    /// Appends text up to its first NUL; null changes nothing.
    VVString& operator+=(const char* text);
    /// Appends one character; NUL changes nothing.
    VVString& operator+=(char c);
    /// Appends the number in decimal ("%i").
    VVString& operator+=(int number);
    /// Appends the number in decimal ("%u").
    VVString& operator+=(unsigned int number);
    /// Appends the number with six decimals ("%f"): 3.14 gives "3.140000".
    VVString& operator+=(float number);
    /// Appends the number with six decimals ("%f"); the whole number is kept,
    /// however large.
    VVString& operator+=(double number);

    //==========================================================================
    // Access and search.

    /// The text as a NUL-terminated C string; valid until the string changes.
    const char* c_str() const noexcept { return data(); }
    /// The number of characters before the final NUL.
    std::size_t length() const noexcept { return size() - 1; }
    /// Whether the text is empty.
    bool isEmpty() const noexcept { return size() <= 1; }
    /// The whole text (embedded NULs included, final NUL excluded).
    std::string_view view() const noexcept { return {data(), size() - 1}; }

    /// Index of the first c in the text, or -1 when there is none.
    int find_first_of(char c) const noexcept;
    /// Index of the last c in the text, or -1 when there is none.
    int find_last_of(char c) const noexcept;
    /// At most n characters starting at pos; stops at the end of the text.
    /// A pos beyond the length gives the empty text.
    VVString substr(unsigned int pos, unsigned int n) const;

    //==========================================================================
    // Comparison: the whole vectors, the final NUL included.

    bool operator==(const VVString& other) const noexcept {
        return size() == other.size() && view() == other.view();
    }
    /// Equal when this text has no embedded NUL and matches text exactly;
    /// null equals nothing.
    bool operator==(const char* text) const noexcept;
};

/// The concatenation of a and b.
VVString operator+(const VVString& a, const VVString& b);

/// Writes c_str() to the stream.
std::ostream& operator<<(std::ostream& stream, const VVString& text);

/// Hashes the whole text (embedded NULs included), as std::string_view does.
template <> struct std::hash<VVString> {
    std::size_t operator()(const VVString& text) const noexcept {
        return std::hash<std::string_view>{}(text.view());
    }
};
