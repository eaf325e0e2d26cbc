/*
 * Exercises VVString, a character sequence whose stored size includes a final NUL while length()
 * leaves it out. Tests build a string, change it through append, assign, substr, moves or
 * operators, and compare the outcome with literal text; many also pass it to expectInvariant to
 * confirm the terminator survived. Embedded NULs, null pointers, oversized counts and sources
 * inside the string's own storage recur throughout, since those are where counted and
 * NUL-terminated handling differ. The tests share no state, so their order does not matter.
 */
#include "VVString.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstring>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

// The invariant every operation must keep: never empty, final NUL.
void expectInvariant(const VVString& text) {
    // Fatal because back() on an empty container is undefined; it leaves this helper only, and the
    // calling test carries on.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\0');
    EXPECT_EQ(text.length(), text.size() - 1);
}

TEST(VVStringTest, EmptyTextHoldsOneNul) {
    VVString fromDefault;
    VVString fromEmpty("");
    VVString fromNull(static_cast<const char*>(nullptr));
    VVString cleared("something");
    cleared.clear();
    for (const VVString* text : {&fromDefault, &fromEmpty, &fromNull, &cleared}) {
        EXPECT_EQ(text->size(), 1u);
        EXPECT_EQ(text->length(), 0u);
        EXPECT_EQ(text->at(0), '\0');
        EXPECT_STREQ(text->c_str(), "");
    }
}

TEST(VVStringTest, ComparesWholeVectors) {
    const VVString abc("abc");
    EXPECT_EQ(abc.size(), 4u);
    EXPECT_EQ(abc.length(), 3u);
    EXPECT_TRUE(abc == "abc");
    EXPECT_FALSE(abc == "abd");
    EXPECT_FALSE(abc == "ab");
    EXPECT_FALSE(abc == "abcd");
    EXPECT_FALSE(abc == static_cast<const char*>(nullptr));
    EXPECT_TRUE(abc == VVString("abc"));
    EXPECT_TRUE(abc != VVString("abd"));

    // An embedded NUL is part of the text: "ab\0c" is neither "ab" nor "ab\0d".
    const VVString embedded(std::string_view("ab\0c", 4));
    EXPECT_EQ(embedded.length(), 4u);
    EXPECT_STREQ(embedded.c_str(), "ab");
    EXPECT_FALSE(embedded == "ab");
    EXPECT_FALSE(embedded == VVString("ab"));
    EXPECT_FALSE(embedded == VVString(std::string_view("ab\0d", 4)));
    EXPECT_NE(std::hash<VVString>{}(embedded), std::hash<VVString>{}(VVString("ab")));
    // Equal strings have to hash alike, or lookups in unordered containers would miss them.
    EXPECT_EQ(std::hash<VVString>{}(abc), std::hash<VVString>{}(VVString("abc")));
}

TEST(VVStringTest, SubstrStopsAtTheEnd) {
    const VVString text("abcdef");
    struct SubstrCase {
        unsigned int pos, n;
        const char* expected;
    };
    // With {2, UINT_MAX}, a 32-bit pos + n would wrap round to 1, so the count has to be limited
    // by the four characters left after index 2. A start at or past the length, such as 6 or 7
    // here, gives an empty string instead of the exception std::string::substr throws for 7.
    constexpr SubstrCase kCases[] = {
        {2, 100, "cdef"}, {2, 4, "cdef"},   {2, UINT_MAX, "cdef"},
        {0, 0, ""},       {0, 6, "abcdef"}, {5, 1, "f"},
        {6, 3, ""},       {7, 1, ""},       {UINT_MAX, UINT_MAX, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "substr(" << c.pos << ", " << c.n << ")");
        const VVString part = text.substr(c.pos, c.n);
        expectInvariant(part);
        EXPECT_TRUE(part == c.expected) << part.c_str();
    }
    EXPECT_TRUE(text.substr(2, 100) == text.substr(2, 4));
    EXPECT_TRUE(text.substr(2, 100) == VVString("cdef"));
}

TEST(VVStringTest, AppendsNumbersInFull) {
    VVString pi("Pi is roughly ");
    pi += 7u;
    // A char is appended as a character, not as its numeric code, unlike the int and unsigned
    // values around it.
    pi += '/';
    pi += 22;
    EXPECT_TRUE(pi == "Pi is roughly 7/22") << pi.c_str();

    struct NumberCase {
        const char* name;
        // Each lambda passes a literal or constant of its own type, so overload resolution picks
        // the matching += for that row.
        std::function<void(VVString&)> append;
        std::string expected;
    };
    const NumberCase cases[] = {
        {"float", [](VVString& s) { s += 3.14f; }, "3.140000"},
        {"double", [](VVString& s) { s += 3.14; }, "3.140000"},
        {"INT_MIN", [](VVString& s) { s += INT_MIN; }, "-2147483648"},
        {"UINT_MAX", [](VVString& s) { s += UINT_MAX; }, "4294967295"},
        {"negative double", [](VVString& s) { s += -0.5; }, "-0.500000"},
        // Far longer than a small fixed buffer: kept whole, never cut or overrun.
        {"1e300", [](VVString& s) { s += 1e300; },
         [] {
             char buffer[512];
             // "%f" writes 1e300 as 301 digits, a point and six decimals, 308 characters, which
             // fits in 512. The -DBL_MAX row needs 317 with its sign.
             std::snprintf(buffer, sizeof buffer, "%f", 1e300);
             return std::string(buffer);
         }()},
        {"-DBL_MAX", [](VVString& s) { s += -DBL_MAX; },
         [] {
             char buffer[512];
             std::snprintf(buffer, sizeof buffer, "%f", -DBL_MAX);
             return std::string(buffer);
         }()},
        {"FLT_MAX", [](VVString& s) { s += FLT_MAX; },
         [] {
             char buffer[512];
             std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(FLT_MAX));
             return std::string(buffer);
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The leading "=" shows that the number is added after existing text and does not replace
        // it.
        VVString text("=");
        c.append(text);
        expectInvariant(text);
        EXPECT_EQ(std::string(text.c_str()), "=" + c.expected);
    }
}

TEST(VVStringTest, AppendOfNothingChangesNothing) {
    VVString text("abc");
    text.append('\0');
    text.append(static_cast<const char*>(nullptr));
    // The null pointer outweighs the count of 5: nothing is read and nothing is added.
    text.append(static_cast<const char*>(nullptr), 5);
    text += static_cast<const char*>(nullptr);
    text += "";
    text += VVString();
    EXPECT_EQ(text.size(), 4u);
    EXPECT_TRUE(text == "abc");
}

TEST(VVStringTest, AppendCountsGivenCharactersOrStopsAtNul) {
    VVString text("x");
    // With a count the NUL is copied like other characters, giving 'x', 'a', NUL, 'b' and length
    // 4. The uncounted append below stops at the NUL after "cd", which brings the length to 6.
    text.append("a\0b", 3);
    EXPECT_EQ(text.length(), 4u);
    EXPECT_STREQ(text.c_str(), "xa");
    text.append("cd\0ef");
    EXPECT_EQ(text.length(), 6u);
    // += of a string takes its text up to the first NUL.
    VVString other("y");
    other += text;
    EXPECT_TRUE(other == "yxa");
    expectInvariant(other);
}

TEST(VVStringTest, AppendGrowsByTheAppendPolicy) {
    VVString text("abc");
    EXPECT_GE(text.capacity(), 3u + 16u);
    const std::string chunk(40, 'q');
    for (int i = 0; i < 20; ++i) {
        const std::size_t before = text.capacity();
        text.append(chunk.c_str());
        // Capacity is checked just after it changes: a growth has to leave 256 characters beyond
        // the new length, room for six more chunks of 40.
        if (text.capacity() != before) {
            EXPECT_GE(text.capacity(), text.length() + 256);
        }
        expectInvariant(text);
    }
    EXPECT_EQ(text.length(), 3u + 20u * 40u);
}

TEST(VVStringTest, AppendingItselfSurvivesGrowth) {
    VVString text("abcdef");
    for (int i = 0; i < 10; ++i)
        text += text; // the source is our own storage, which the growth moves
    // Ten doublings of six characters give 6144. Offset 6000 is a multiple of six, so a whole
    // "abcdef" must start there.
    EXPECT_EQ(text.length(), 6u << 10);
    EXPECT_EQ(std::string_view(text.c_str()).substr(6000, 6), "abcdef");

    // The source is "234" at index 2 of the string's own buffer. Appending leaves the first ten
    // characters alone, so the eight passes add the same three, even when the buffer moves during
    // the call.
    VVString part("0123456789");
    for (int i = 0; i < 8; ++i)
        part.append(part.c_str() + 2, 3);
    EXPECT_EQ(part.length(), 10u + 8u * 3u);
    EXPECT_EQ(std::string_view(part.c_str()).substr(10), "234234234234234234234234");
}

TEST(VVStringTest, AssignTakesTheGivenCount) {
    VVString text("previous text");
    text.assign("abcdef", 3);
    EXPECT_TRUE(text == "abc");
    text.assign("abcdef");
    EXPECT_TRUE(text == "abcdef");
    // Source and destination overlap, so the old text must not be cleared or overwritten before
    // "cdef" has been taken from it.
    text.assign(text.c_str() + 2); // from our own storage
    EXPECT_TRUE(text == "cdef");
    text.assign(static_cast<const char*>(nullptr));
    EXPECT_TRUE(text == "");
    expectInvariant(text);
}

TEST(VVStringTest, RangeConstructorDropsTrailingNuls) {
    struct RangeCase {
        std::string_view storage;
        std::size_t expectedSize;
        std::string_view expectedText;
    };
    // Trailing NULs are dropped down to index 2, and then one terminator is stored. "ab\0\0\0"
    // loses indices 4, 3 and 2 and ends with size 3; "a\0" keeps its NUL at index 1 as text, so
    // its size is also 3. expectedSize counts the terminator.
    const RangeCase cases[] = {
        {std::string_view("ab\0", 3), 3, "ab"}, // a two-letter string's storage
        {std::string_view("a\0", 2), 3, std::string_view("a\0", 2)}, // index 1 is kept
        {std::string_view("ab\0\0\0", 5), 3, "ab"},
        {std::string_view("a\0b\0", 4), 4, std::string_view("a\0b", 3)},
        {"x", 2, "x"},
        {"", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "range of " << c.storage.size());
        const VVString source(c.storage); // the range lies inside a real string's storage
        // The end is computed from the view's size, which leaves out the terminator that source
        // itself adds after those characters.
        const VVString text(source.cbegin(), source.cbegin() + static_cast<long>(c.storage.size()));
        expectInvariant(text);
        EXPECT_EQ(text.size(), c.expectedSize);
        EXPECT_EQ(text.view(), c.expectedText);
    }
    // A reversed range is empty, never a read outside the storage.
    const VVString source("abcdef");
    const VVString reversed(source.cbegin() + 4, source.cbegin() + 1);
    expectInvariant(reversed);
    EXPECT_TRUE(reversed == "");
    EXPECT_TRUE(VVString(source.data() + 4, source.data() + 1) == "");

    const VVString two("ab");
    // begin() to end() includes the terminator. It is dropped as a trailing NUL and stored once
    // again, so the copy has size 3, not 4.
    const VVString whole(two.begin(), two.end());
    EXPECT_TRUE(whole == "ab");
    EXPECT_EQ(whole.size(), 3u);
}

TEST(VVStringTest, FindsFirstAndLastCharacter) {
    // The slashes are at offsets 0, 2 and 6, so the first and last searches give different
    // answers; a miss gives -1.
    const VVString text("/a/b.c/d");
    EXPECT_EQ(text.find_first_of('/'), 0);
    EXPECT_EQ(text.find_last_of('/'), 6);
    EXPECT_EQ(text.find_first_of('.'), 4);
    EXPECT_EQ(text.find_first_of('z'), -1);
    EXPECT_EQ(text.find_last_of('z'), -1);
    EXPECT_EQ(VVString().find_first_of('\0'), -1); // the final NUL is not text
}

TEST(VVStringTest, MovingLeavesTheSourceEmptyButValid) {
    VVString source("moved text");
    VVString target(std::move(source));
    EXPECT_TRUE(target == "moved text");
    // Moving a plain vector would leave the source without even its NUL, so the move has to
    // restore the one-element empty state. The same holds for move assignment below.
    expectInvariant(source);
    EXPECT_TRUE(source == "");
    VVString other("x");
    other = std::move(target);
    EXPECT_TRUE(other == "moved text");
    expectInvariant(target);
    EXPECT_TRUE(target == "");
    target += "usable";
    EXPECT_TRUE(target == "usable");
}

TEST(VVStringTest, RandomNamesAreShortAndVary) {
    VVString first, second;
    first.random();
    second.random();
    for (const VVString* name : {&first, &second}) {
        expectInvariant(*name);
        // A name is 'z' followed by one to ten digits, hence lengths from 2 to 11.
        ASSERT_GE(name->length(), 2u);
        EXPECT_LE(name->length(), 11u);
        EXPECT_EQ(name->at(0), 'z');
        for (std::size_t i = 1; i < name->length(); ++i)
            EXPECT_TRUE(name->at(i) >= '0' && name->at(i) <= '9') << name->c_str();
    }
    EXPECT_FALSE(first == second);
}

TEST(VVStringTest, ConcatenatesStreamsAndChecksIndices) {
    EXPECT_TRUE(VVString("ab") + VVString("cd") == "abcd");
    std::ostringstream stream;
    stream << VVString(std::string_view("ab\0c", 4));
    // Streaming stops at the first NUL, as c_str() does, although the string's length is 4.
    EXPECT_EQ(stream.str(), "ab");
    // "ab" occupies indices 0 to 2 with its terminator, so 3 is the first index out of range.
    EXPECT_THROW((void)VVString("ab").at(3), std::out_of_range);
}

} // namespace
