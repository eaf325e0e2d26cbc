/*
 * Checks a value that holds a short array of typed elements: reading it from text, printing it
 * back, changing and comparing its elements, and managing its storage. Text conversions work in
 * place, with a string element going in and the parsed elements replacing it, or the reverse, so
 * small helpers wrap them and return the result. Expected results are mostly written as values and
 * compared with ==, which also compares element types. The storage tests tell inline elements from
 * heap ones by address and follow shared strings through copies, moves, inserts and erases.
 */
#include "VVValue.h"
#include "VVGlobalsCache.h"
#include "VVString.h"
#include "VVSymbol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

// Failure messages show a value as its types and texts.
void PrintTo(const VVValue& value, std::ostream* stream) {
    *stream << "[";
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Each element is printed through a one-element copy, because toString replaces the
        // contents of the value it is called on and the reported value must stay as it was.
        VVValue one(value[i]);
        one.toString(true);
        *stream << (i ? ", " : "") << "type " << value[i].type() << " '" << one[0].string()->c_str()
                << "'";
    }
    *stream << "]";
}

namespace {

// Wraps the text in a string element and lets fromString replace it with the parsed elements. With
// numberAsSymbol set, words such as "12" stay symbols.
VVValue parsed(const char* text, bool numberAsSymbol = false) {
    VVValue value(VVString{text});
    value.fromString(numberAsSymbol);
    return value;
}

// A failed conversion is recorded but does not stop the test, so the caller's comparison still
// runs and shows what the value held.
VVValue csv(const char* text) {
    VVValue value(VVString{text});
    EXPECT_EQ(value.transformCSVStringToSymbolArray(), kVVErrNone);
    return value;
}

// Takes the value by copy because toString overwrites it with a single string element, which the
// two checks confirm before the text is read.
std::string printed(VVValue value, bool quoteSymbols = true) {
    value.toString(quoteSymbols);
    EXPECT_EQ(value.size(), 1u);
    EXPECT_EQ(value[0].type(), kVVDataTypeString);
    return value[0].string()->c_str();
}

double single(double x) {
    return static_cast<double>(static_cast<float>(x));
}

// Tells inline storage from heap storage: inline elements lie within the bytes of the value object
// itself, heap elements outside them.
bool isInside(const VVValue& value) {
    const auto* begin = reinterpret_cast<const unsigned char*>(&value);
    const auto* data = reinterpret_cast<const unsigned char*>(value.data());
    return data >= begin && data < begin + sizeof(VVValue);
}

//==============================================================================
// Text into elements.

struct ParseCase {
    const char* text;
    VVValue expected;
};

TEST(VVValueTest, FromStringReadsEachWordForm) {
    // Shared by two cases below: blanks inside a quoted run come out as one space, so a run with
    // two spaces and a tab between its words still gives "a b".
    const VVSymbol ab("a b");
    // Integers out of range are clamped, so "2147483648" gives 2147483647. A negative word ending
    // in u wraps instead: "-5u" is 4294967296 - 5 = 4294967291. Hexadecimal and exponent forms
    // become doubles even when whole, as "0x10" gives 16.0. A word that fits no number form stays
    // a symbol, so "-u" is one, although a bare "u" reads as 0u.
    const ParseCase cases[] = {
        {"sampleRate 1 1.234567", VVValue(kVVSym_sampleRate, 1, single(1.234567))},
        {"0", VVValue(0)},
        {"1", VVValue(1)},
        {"-0", VVValue(0)},
        {"+5", VVValue(5)},
        {"0.000000", VVValue(0.0)},
        {"0.1", VVValue(single(0.1))},
        {"1e3", VVValue(1000.0)},
        {"1.5", VVValue(1.5)},
        {"0x10", VVValue(16.0)},
        {"1234u", VVValue(1234u)},
        {"-5u", VVValue(4294967291u)},
        {"u", VVValue(0u)},
        {"+7u", VVValue(7u)},
        {"2147483648", VVValue(2147483647)},
        {"-2147483649", VVValue(std::numeric_limits<std::int32_t>::min())},
        {"99999999999999999999", VVValue(2147483647)},
        {"4294967296u", VVValue(4294967295u)},
        {"-4294967295u", VVValue(1u)},
        {"inf", VVValue(std::numeric_limits<double>::infinity())},
        {"-infinity", VVValue(-std::numeric_limits<double>::infinity())},
        {"1e999", VVValue(std::numeric_limits<double>::infinity())},
        {"uzi", VVValue(VVSymbol("uzi"))},
        {"12uu", VVValue(VVSymbol("12uu"))},
        {"-u", VVValue(VVSymbol("-u"))},
        {"1.5e", VVValue(VVSymbol("1.5e"))},
        {"a\"b", VVValue(VVSymbol("a\"b"))},
        {"", VVValue()},
        {" \t\n\r\v\f ", VVValue()},
        {"  x\t\ty  ", VVValue(VVSymbol("x"), VVSymbol("y"))},
        {"a \"b c\" 4", VVValue(VVSymbol("a"), VVSymbol("b c"), 4)},
        {"\"x\"", VVValue(VVSymbol("x"))},
        {"\"\"", VVValue(kVVSymEmpty)},
        {"\"12\"", VVValue(VVSymbol("12"))},
        {"\"a  \t b\"", VVValue(ab)},
        {"\"a\"b\" c", VVValue(VVSymbol("a\"b"), VVSymbol("c"))},
        // A run left open keeps every character (its last one included).
        {"\"a b", VVValue(ab)},
        {"x \"open", VVValue(VVSymbol("x"), VVSymbol("open"))},
        // A lone quote both opens and closes its run.
        {"\" a\" 3", VVValue(kVVSymEmpty, VVSymbol("a\""), 3)},
        {"\"", VVValue(kVVSymEmpty)},
        {"1 2 3 4 5 6", VVValue(1, 2, 3, 4, 5, 6)},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parsed(c.text), c.expected);
    }
}

// A run ends at the first word, its opening word included, whose last
// character is a quote; a lone quote is such a word by itself.
TEST(VVValueTest, FromStringQuotedRunsEndAtTheFirstWordEndingWithAQuote) {
    // In the first case the lone quote closes its own run and gives the empty symbol, so the
    // following a" is an ordinary word that keeps its quote. In "a " b with an opening quote
    // before a, the lone quote closes the run but adds no characters, which leaves "a" plus the
    // joining space.
    const ParseCase cases[] = {
        {"\" a\" 3", VVValue(kVVSymEmpty, VVSymbol("a\""), 3)},
        {"\" 3", VVValue(kVVSymEmpty, 3)},
        {"x \"", VVValue(VVSymbol("x"), kVVSymEmpty)},
        {"\" \"", VVValue(kVVSymEmpty, kVVSymEmpty)},
        {"\"\" \"", VVValue(kVVSymEmpty, kVVSymEmpty)},
        {"\" b c\"", VVValue(kVVSymEmpty, VVSymbol("b"), VVSymbol("c\""))},
        // A lone quote closes a run opened before it.
        {"\"a \" b", VVValue(VVSymbol("a "), VVSymbol("b"))},
        {"\"a b \" \" c\"", VVValue(VVSymbol("a b "), kVVSymEmpty, VVSymbol("c\""))},
        {"\"a\" \"b c\" 1", VVValue(VVSymbol("a"), VVSymbol("b c"), 1)},
        {"\"1 2\" 3", VVValue(VVSymbol("1 2"), 3)},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parsed(c.text), c.expected);
        // Quoted runs are read alike when numbers stay symbols.
        VVValue asSymbols = parsed(c.text, true);
        // Must stop the test on a mismatch, because the loop below uses one index for both values.
        ASSERT_EQ(asSymbols.size(), c.expected.size());
        for (std::size_t i = 0; i < asSymbols.size(); ++i) {
            // Number words are skipped here: 3 is expected as an integer above but arrives as a
            // symbol in this mode.
            if (c.expected[i].type() == kVVDataTypeSymbol) {
                EXPECT_EQ(asSymbols[i].symbol(), c.expected[i].symbol()) << "element " << i;
            }
        }
    }
}

TEST(VVValueTest, FromStringGivesThePredefinedEntriesAndNaN) {
    const VVValue value = parsed("value sampleRate nan");
    ASSERT_EQ(value.size(), 3u);
    EXPECT_EQ(value[0].symbol().base(), kVVSym_value.base());
    EXPECT_EQ(value[1].symbol().base(), kVVSym_sampleRate.base());
    EXPECT_EQ(value[2].type(), kVVDataTypeFloat64);
    // NaN is unequal to itself, so == could not confirm it.
    EXPECT_TRUE(std::isnan(value[2].as<double>()));
    EXPECT_NE(parsed("0.1")[0].as<double>(), 0.1); // single precision first
}

// Floating words are read by a fast path and by strtod; both must agree with
// strtod on every form.
TEST(VVValueTest, FromStringFloatingAgreesWithStrtod) {
    // Includes words at the edges of single precision: "3.4e38" still fits in a float, "3.5e38"
    // becomes infinity, "1e-45" rounds to the smallest subnormal and "1e-400" becomes zero.
    std::vector<std::string> words = {"+1.5",   ".5",      "5.",     "1E3",   "-1e-3", "1e-400",
                                      "1e-45",  "3.4e38",  "3.5e38", "NaN",   "INF",   "-0.0",
                                      "0x1p-3", "0X1.8P1", "1e+2",   "00.25", "-.75"};
    std::uint32_t state = 12345;
    // A fixed start value and wrapping unsigned arithmetic give the same words on each run, so a
    // failure can be repeated.
    const auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    for (int i = 0; i < 2000; ++i) {
        std::string word(next() % 2 ? "-" : "");
        word += std::to_string(next() % 100000);
        // The point makes the word floating. Without it, a word that also lacks an exponent, such
        // as "42", would be read as an integer and fail the type check below.
        word += '.';
        word += std::to_string(next() % 1000000);
        if (next() % 2) {
            word += 'e';
            // Exponents run from -45 to 44. With up to five digits before the point, the words
            // reach past both ends of the float range.
            word += std::to_string(static_cast<int>(next() % 90) - 45);
        }
        words.push_back(word);
    }
    for (const std::string& word : words) {
        SCOPED_TRACE(word);
        const VVValue value = parsed(word.c_str());
        ASSERT_EQ(value.size(), 1u);
        ASSERT_EQ(value[0].type(), kVVDataTypeFloat64);
        // strtod yields a double, so its result is rounded to float as well before the comparison.
        const double expected = single(std::strtod(word.c_str(), nullptr));
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(value[0].as<double>()));
        else
            EXPECT_EQ(value[0].as<double>(), expected);
    }
}

TEST(VVValueTest, FromStringWithNumbersAsSymbols) {
    const ParseCase cases[] = {
        {"12 3.5", VVValue(VVSymbol("12"), VVSymbol("3.5"))},
        {"\"a b\" 4u", VVValue(VVSymbol("a b"), VVSymbol("4u"))},
        {"", VVValue()},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parsed(c.text, true), c.expected);
    }
}

TEST(VVValueTest, FromStringReplacesTheWholeValue) {
    // The text gives fewer elements than the value holds; the four elements after the string must
    // disappear too, not stay behind the parsed ones.
    VVValue value(VVString("1 2"), 5, VVSymbol("x"), 7.5, 9);
    value.fromString();
    EXPECT_EQ(value, VVValue(1, 2));

    // The string in second place is not looked for. Having no text in front empties the value
    // instead of leaving it alone.
    VVValue number(3, VVString("1 2"));
    number.fromString();
    EXPECT_TRUE(number.empty()); // the first element is not a string

    VVValue empty;
    empty.fromString();
    EXPECT_TRUE(empty.empty());

    // The explicit length of 6 carries the NUL and the 7 behind it into the string; parsing must
    // not reach that 7.
    VVValue embedded(VVString(std::string_view("5 6\0 7", 6)));
    embedded.fromString();
    EXPECT_EQ(embedded, VVValue(5, 6)); // the text ends at its first NUL
}

//==============================================================================
// Comma-separated pieces.

TEST(VVValueTest, CsvPiecesComeOutLastFirst) {
    // Spaces around a piece are dropped only after a comma: " a , b ,c" gives "b" but keeps " a "
    // whole. Tabs stay, as "\tb" shows. Empty pieces count, so a single comma gives two empty
    // symbols and an empty text gives one.
    const ParseCase cases[] = {
        {"tango,wilco,1977", VVValue(VVSymbol("1977"), VVSymbol("wilco"), VVSymbol("tango"))},
        {" a , b ,c", VVValue(VVSymbol("c"), VVSymbol("b"), VVSymbol(" a "))},
        {"a,,b", VVValue(VVSymbol("b"), kVVSymEmpty, VVSymbol("a"))},
        {"a,\tb ", VVValue(VVSymbol("\tb"), VVSymbol("a"))},
        {"single", VVValue(VVSymbol("single"))},
        {"", VVValue(kVVSymEmpty)},
        {",", VVValue(kVVSymEmpty, kVVSymEmpty)},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(csv(c.text), c.expected);
    }
}

TEST(VVValueTest, CsvRefusesAValueWithoutAString) {
    // The refusal must leave the value untouched, unlike fromString, which empties a value that
    // does not start with a string.
    VVValue number(5, VVString("a,b"));
    EXPECT_EQ(number.transformCSVStringToSymbolArray(), kVVErrInvalidType);
    EXPECT_EQ(number, VVValue(5, VVString("a,b")));
    VVValue empty;
    EXPECT_EQ(empty.transformCSVStringToSymbolArray(), kVVErrInvalidType);
    EXPECT_TRUE(empty.empty());
}

//==============================================================================
// Elements into text.

TEST(VVValueTest, ToStringPrintsEachKind) {
    int marker = 0;
    char pointerText[64];
    // The form of %p differs between platforms, so the expected text is made by the same
    // formatting instead of being spelled out.
    std::snprintf(pointerText, sizeof pointerText, "<pointer %p>", static_cast<void*>(&marker));
    struct Case {
        const char* what;
        VVValue value;
        bool quote;
        std::string expected;
    };
    // Elements are joined by one space even when one prints nothing: true, none and 3 give "1", a
    // space, nothing, a space and "3". For the same reason an error in front leaves a leading
    // space. Unsigned kinds carry a u at each width shown, including the 8-bit 200.
    const Case cases[] = {
        {"mixed", VVValue(VVSymbol("victor"), VVSymbol("bravo"), 74, 0.6), true,
         "victor bravo 74 0.600000"},
        {"unsigned get a u", VVValue(5u, std::int8_t{-3}, std::uint8_t{200}), true, "5u -3 200u"},
        {"64 bits", VVValue(std::int64_t{-5000000000}, std::uint64_t{5000000000}), true,
         "-5000000000 5000000000u"},
        {"float32", VVValue(0.25f), true, "0.250000"},
        {"quoted", VVValue(VVSymbol("a b")), true, "\"a b\""},
        {"not quoted", VVValue(VVSymbol("a b")), false, "a b"},
        {"no blank, no quotes", VVValue(VVSymbol("ab")), true, "ab"},
        {"silent kinds keep their blank", VVValue(true, VVElement(), 3), true, "1  3"},
        {"error prints nothing", VVValue(kVVErrGeneric, false), true, " 0"},
        {"string", VVValue(VVString("some text")), true, "some text"},
        {"empty", VVValue(), true, ""},
        {"huge double is not cut", VVValue(1e40), true,
         "10000000000000000303786028427003666890752.000000"},
        {"pointer", VVValue(static_cast<void*>(&marker)), true, pointerText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(printed(c.value, c.quote), c.expected);
    }
}

TEST(VVValueTest, TextFormRoundTrips) {
    // Chosen to survive the trip. The blank in "b c" is protected by quotes and the u keeps 5
    // unsigned, while 1.5 is exact both in six decimals and in a float. The text in between is: a
    // "b c" 5u -3 1.500000 x.
    const VVValue original(VVSymbol("a"), VVSymbol("b c"), 5u, -3, 1.5, VVSymbol("x"));
    VVValue value = original;
    value.toString(true);
    value.fromString();
    EXPECT_EQ(value, original);
}

//==============================================================================
// Building and element-wise operations.

TEST(VVValueTest, ScalarAssignmentLeavesOneElement) {
    VVValue value(1, VVSymbol("a"), 2.5);
    value = 7;
    EXPECT_EQ(value, VVValue(7));
    VVValue empty;
    empty = 2.5;
    EXPECT_EQ(empty, VVValue(2.5));
    empty = VVString("text");
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(*empty[0].string(), VVString("text"));
    // Assigning to an element changes its type in place, here from integer to symbol.
    value[0] = kVVSym_value;
    EXPECT_EQ(value, VVValue(kVVSym_value));

    // The source may be an element of the value itself.
    VVValue strings(1, VVString("a"), VVString("kept"));
    // The assignment must take its own hold on the string before dropping the old elements, or the
    // source would be gone before it is read.
    strings = strings[2];
    ASSERT_EQ(strings.size(), 1u);
    EXPECT_EQ(*strings[0].string(), VVString("kept"));
    VVValue texts(1, 2, VVString("text"));
    // Here the source is the string object itself, kept alive by an element that the assignment
    // replaces.
    texts = *texts[2].string();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(*texts[0].string(), VVString("text"));
}

TEST(VVValueTest, ConvertsItsFirstElement) {
    const VVValue value(3.7, 9);
    EXPECT_EQ(static_cast<int>(value), 3);
    EXPECT_EQ(static_cast<double>(value), 3.7);
    EXPECT_TRUE(static_cast<bool>(value));
    // An empty value converts to zero instead of reading a first element that is not there.
    EXPECT_EQ(static_cast<int>(VVValue()), 0);
    EXPECT_EQ(static_cast<double>(VVValue(kVVSym_value)), 0.0);
}

TEST(VVValueTest, CopyRangeStaysWithinTheSource) {
    const VVValue source(0, 1, 2, 3);
    struct Case {
        // The range is half-open, so 1..3 takes the elements at 1 and 2. An end past the source is
        // cut to its size: 2..9 on four elements gives the last two. A reversed range, or one that
        // starts past the end, gives an empty value.
        unsigned short start, end;
        VVValue expected;
    };
    const Case cases[] = {
        {1, 3, VVValue(1, 2)}, {2, 2, VVValue()}, {3, 1, VVValue()},
        {2, 9, VVValue(2, 3)}, {7, 9, VVValue()}, {0, 4, source},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        // Starts longer than any expected result, so leftovers of the old contents would show up.
        VVValue value(VVSymbol("old"), 1, 2, 3, 4, 5);
        value.copyRange(source, c.start, c.end);
        EXPECT_EQ(value, c.expected);
    }
    VVValue self(0, 1, 2, 3, 4, 5);
    // Source and target are the same value here, so the elements at 4 and 5 must reach the front
    // before they are discarded.
    self.copyRange(self, 4, 6);
    EXPECT_EQ(self, VVValue(4, 5));
}

TEST(VVValueTest, PrependPutsTheOtherFirst) {
    VVValue value(VVSymbol("c"));
    value.prepend(VVValue(VVSymbol("a"), VVSymbol("b")));
    EXPECT_EQ(value, VVValue(VVSymbol("a"), VVSymbol("b"), VVSymbol("c")));
    // Doubles the value from its own elements, a b c becoming a b c a b c. The source must not
    // change while it is being copied, and index 3 holds the second a.
    value.prepend(value);
    EXPECT_EQ(value.size(), 6u);
    EXPECT_EQ(value[3].symbol(), VVSymbol("a"));
    value.prepend(VVValue());
    EXPECT_EQ(value.size(), 6u);
}

TEST(VVValueTest, ElementWiseOperations) {
    VVValue value(-2.7, VVSymbol("x"), 3.9f);
    // Cuts toward zero, so -2.7 becomes -2 and not -3, and turns floating elements into integers.
    // Symbols pass through unchanged.
    value.truncate();
    EXPECT_EQ(value, VVValue(-2, VVSymbol("x"), 3));

    VVValue clipped(-5, 0.5, 12u, VVSymbol("x"));
    // Limits are applied in each element's own type: 12u becomes 10u, and 0.5 stays a double
    // because it already lies between 0 and 10.
    clipped.clip(0, 10);
    EXPECT_EQ(clipped, VVValue(0, 0.5, 10u, VVSymbol("x")));
    clipped.cliplow(1);
    EXPECT_EQ(clipped, VVValue(1, 1.0, 10u, VVSymbol("x")));
    clipped.cliphigh(4);
    EXPECT_EQ(clipped, VVValue(1, 1.0, 4u, VVSymbol("x")));

    // The low 32 bits of this number are zero, so a test that narrowed it to 32 bits first would
    // wrongly give false.
    VVValue truths(0.0, std::uint64_t{1} << 40, VVSymbol("x"));
    truths.booleanize();
    EXPECT_EQ(truths, VVValue(false, true, VVSymbol("x")));
}

//==============================================================================
// Comparison.

TEST(VVValueTest, EqualityComparesTypesAndContents) {
    EXPECT_EQ(VVValue(1, VVSymbol("a")), VVValue(1, VVSymbol("a")));
    EXPECT_FALSE(VVValue(1) == VVValue(1.0));
    EXPECT_FALSE(VVValue(1) == VVValue(1, 1));
    EXPECT_TRUE(VVValue() == VVValue());
    // An element without a type equals nothing, itself included, so values that contain one cannot
    // be checked with ==.
    const VVValue none{VVElement()};
    EXPECT_FALSE(none == none);
    EXPECT_EQ(VVValue(VVString("same")), VVValue(VVString("same")));
}

TEST(VVValueTest, OrderingIsLexicographic) {
    // A value that is a prefix of another sorts before it; otherwise the first differing element
    // decides.
    EXPECT_TRUE(VVValue(1) < VVValue(1, 0));
    EXPECT_FALSE(VVValue(1, 0) < VVValue(1));
    EXPECT_TRUE(VVValue(1) < VVValue(2));
    EXPECT_FALSE(VVValue(1) < VVValue(1));
    EXPECT_TRUE(VVValue() < VVValue(VVSymbol("x")));
    EXPECT_TRUE(VVValue(1, VVSymbol("a")) < VVValue(1, VVSymbol("b")));
    // Numbers parsed from names order by value: "2" before "10".
    EXPECT_TRUE(parsed("2") < parsed("10"));
    EXPECT_TRUE(parsed("a") < parsed("b"));
    // Mixed kinds never read one payload as another.
    EXPECT_TRUE(VVValue(5) < VVValue(VVSymbol("x")));
    // Both directions are checked: an integer sorts before a symbol, and the reverse must not hold
    // as well, or the order would be unusable for sorting.
    EXPECT_FALSE(VVValue(VVSymbol("x")) < VVValue(5));
}

//==============================================================================
// The vector interface and the inline elements.

TEST(VVValueTest, UpToFourElementsStayInline) {
    // Four elements fill the inline room exactly, so the append further down forces the move to
    // the heap.
    VVValue value(1.0, 2, kVVSym_value, true);
    EXPECT_EQ(value.capacity(), VVValue::kInlineCapacity);
    EXPECT_TRUE(isInside(value));
    VVValue copy = value;
    EXPECT_TRUE(isInside(copy));
    EXPECT_EQ(copy, value);
    value.append(5);
    EXPECT_FALSE(isInside(value));
    EXPECT_EQ(value.size(), 5u);
    EXPECT_EQ(value[4], VVElement(5));
    EXPECT_EQ(value[2].symbol().base(), kVVSym_value.base());

    VVValue moved(std::move(value)); // heap storage changes hands
    EXPECT_TRUE(value.empty());
    EXPECT_TRUE(isInside(value));
    EXPECT_EQ(moved.size(), 5u);
    // Inline elements cannot be handed over by pointer, because they live within the source
    // object. They have to land in the new value's own room.
    VVValue movedInline(std::move(copy));
    EXPECT_TRUE(isInside(movedInline));
    EXPECT_EQ(movedInline.size(), 4u);
    EXPECT_TRUE(copy.empty());
}

// Inserting and erasing one element move the others by their bits: each
// string keeps its one reference wherever it lands (the sanitizer build
// finds a reference lost or given back twice).
TEST(VVValueTest, InsertAndEraseInTheMiddleMoveReferencesWithElements) {
    VVValue value;
    for (int i = 0; i < 8; ++i)
        value.append(VVString(std::to_string(i).c_str()));
    // The source element sits in the very storage that shifts to make space, so it must be secured
    // before the others move. The strings then read 0 1 2 6 3 4 5 6 7.
    value.insert(value.begin() + 3, value[6]); // an element of the value itself
    value.insert(value.begin(), VVElement(VVString("first")));
    value.insert(value.end(), VVElement(9));
    const char* const expected[] = {"first", "0", "1", "2", "6", "3", "4", "5", "6", "7"};
    ASSERT_EQ(value.size(), 11u);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(*value[i].string(), VVString(expected[i])) << i;
    EXPECT_EQ(value[10], VVElement(9));
    // Takes out the inserted "6"; the next line removes "0" and "1", which leaves seven strings
    // and the integer 9.
    value.erase(value.begin() + 4);
    value.erase(value.begin() + 1, value.begin() + 3);
    const char* const left[] = {"first", "2", "3", "4", "5", "6", "7"};
    ASSERT_EQ(value.size(), 8u);
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(*value[i].string(), VVString(left[i])) << i;
    // An empty range must erase nothing, not even the element it points at.
    value.erase(value.begin(), value.begin());
    EXPECT_EQ(value.size(), 8u);
}

TEST(VVValueTest, VectorOperationsKeepElementsAndSharedStrings) {
    VVValue value;
    for (int i = 0; i < 10; ++i)
        value.append(VVString(std::to_string(i).c_str()));
    EXPECT_EQ(value.size(), 10u);
    VVValue copy = value; // shares the ten strings
    value.erase(value.begin() + 2, value.begin() + 5);
    ASSERT_EQ(value.size(), 7u);
    EXPECT_EQ(*value[2].string(), VVString("5"));
    value.insert(value.begin(), VVElement(-1));
    value.insert(value.begin() + 1, copy.begin(), copy.begin() + 2);
    // Ten elements are present at this point; the first three (-1, "0", "1") are repeated at 10 to
    // 12. The iterators point into the value that grows, so its storage must not be released
    // before they are read.
    value.insert(value.end(), value.begin(), value.begin() + 3); // from itself
    ASSERT_EQ(value.size(), 13u);
    EXPECT_EQ(value[0], VVElement(-1));
    EXPECT_EQ(*value[1].string(), VVString("0"));
    EXPECT_EQ(value[10], VVElement(-1));
    EXPECT_EQ(*value[12].string(), VVString("1"));
    // Compares string pointers, not texts: elements inserted from the copy refer to the same
    // string objects.
    EXPECT_EQ(value[1].string(), copy[0].string());

    value.resize(2);
    EXPECT_EQ(value.size(), 2u);
    value.resize(4);
    EXPECT_EQ(value[3].type(), kVVDataTypeNone);
    value.pop_back();
    EXPECT_EQ(value.size(), 3u);
    value.emplace_back(2.5);
    EXPECT_EQ(value.back(), VVElement(2.5));
    // Four elements are left at this point, so index 4 is the first one out of range.
    EXPECT_THROW(value.at(4), std::out_of_range);
    value = copy;
    EXPECT_EQ(value, copy);
    VVValue small(1);
    // Swaps an inline value with one of ten elements on the heap, so the two sides exchange
    // different kinds of storage.
    small.swap(value);
    EXPECT_EQ(small.size(), 10u);
    EXPECT_EQ(value, VVValue(1));
    value.clear();
    EXPECT_TRUE(value.empty());
}

// A value that grew onto the heap and shrank keeps its heap storage; its
// copies, whatever their size, must read the elements from there (not from the
// inline room, which then holds the storage's address) and end up inline.
TEST(VVValueTest, CopiesOfAShrunkHeapValueReadTheHeapElements) {
    // Covers sizes on both sides of the inline limit, from nothing up to one element too many.
    for (std::size_t size = 0; size <= VVValue::kInlineCapacity + 1; ++size) {
        SCOPED_TRACE(size);
        VVValue value;
        // Six elements are enough to force heap storage. Mixing strings with integers means a copy
        // read from the wrong place shows up in types as well as contents.
        for (int i = 0; i < 6; ++i)
            i % 2 == 0 ? value.append(VVString(std::to_string(i).c_str())) : value.append(i);
        value.resize(size);
        ASSERT_FALSE(isInside(value));

        VVValue copy(value);
        EXPECT_EQ(copy, value);
        // The copy chooses its storage by its own size, not by where the source keeps its
        // elements.
        EXPECT_EQ(isInside(copy), size <= VVValue::kInlineCapacity);
        if (size > 0) {
            EXPECT_EQ(copy[0].string(), value[0].string()); // shared, not copied
        }
        VVValue assigned(2.5);
        assigned = value;
        EXPECT_EQ(assigned, value);
        VVValue moved(std::move(copy));
        EXPECT_EQ(moved, value);
        EXPECT_TRUE(copy.empty());
        EXPECT_TRUE(isInside(copy));
    }
}

TEST(VVValueTest, CopiesShareStringElements) {
    VVValue original(VVString("one"));
    VVValue copy = original;
    *copy[0].string() += " two";
    // The string was changed through the copy, yet the original shows it, because copying a value
    // adds a reference to the string and does not duplicate the text.
    EXPECT_EQ(*original[0].string(), VVString("one two"));
    original = 5; // the copy keeps the string alive
    EXPECT_EQ(*copy[0].string(), VVString("one two"));
}

} // namespace
