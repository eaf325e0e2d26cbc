// The hand-written address parser against the regular-expression algorithm
// it replaces: identical parts for the documented cases and for generated
// texts, well-formed ones and adversarial ones (blanks, line ends, NULs,
// high bytes, runs of separators).

#include "VVAddress.h"
#include "VVGlobalsCache.h"
#include "VVLogCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>

namespace {

// Makes blanks, line ends and NULs visible in failure messages. A backslash in the text is printed
// as it is, so the output is for reading and cannot be converted back without doubt.
std::string printable(std::string_view text) {
    std::string shown;
    // The bytes are taken as unsigned: where char is signed, '\x80' would be negative and the
    // shift below would index before the start of kHex.
    for (const unsigned char c : text) {
        if (c >= 32 && c < 127) {
            shown += static_cast<char>(c);
        } else {
            static constexpr char kHex[] = "0123456789abcdef";
            shown += "\\x";
            // High half first, then the low half: '\n' is 10 and becomes "\x0a".
            shown += kHex[c >> 4];
            shown += kHex[c & 15];
        }
    }
    return shown;
}

::testing::AssertionResult sameParts(std::string_view text) {
    VVAddressTextParts hand;
    VVAddressTextParts expressions;
    VVAddressBase::parseText(text, hand);
    // Without compiled expressions there is nothing to compare with, so this counts as a failure
    // and cannot pass unnoticed.
    if (VVAddressBase::parseTextWithExpressions(text, expressions) != kVVErrNone)
        return ::testing::AssertionFailure() << "the expressions are not compiled";
    if (hand == expressions)
        return ::testing::AssertionSuccess();
    // Gives an empty string for equal parts, so the message names only those that differ.
    const auto field = [](const char* label, const std::string& a, const std::string& b) {
        return a == b
                   ? std::string()
                   : std::string(" ") + label + " [" + printable(a) + "] vs [" + printable(b) + "]";
    };
    return ::testing::AssertionFailure()
           << "text [" << printable(text)
           << "]:" << field("directory", hand.directory, expressions.directory)
           << (hand.hasParent != expressions.hasParent ? " hasParent differs" : "")
           << field("parent", hand.parent, expressions.parent)
           << field("name", hand.name, expressions.name)
           << field("instance", hand.instance, expressions.instance)
           << field("attribute", hand.attribute, expressions.attribute);
}

class VVAddressParserDifferentialTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. parseTextWithExpressions depends on it.
    static void SetUpTestSuite() { VVAddressCompileExpressions(); }
};

const char* const kDocumentedTexts[] = {
    "directory1:/gran/parent1/name1.instance1:attribute1",
    "/gran/parent2/name2.instance2",
    "parent3/name3.instance3",
    "/",
    "",
    ":attribute5",
    "/gran/parent6/name6:attribute6",
    "/gran/parent6.0/name6.0:attribute6",
    "/*.*",
    "/parent8/t",
    "/parent.0/name.0:attribute9",
    "/parent/0:attribute10",
    "directory11:/",
    "directory12:/1",
    "na-me13",
    "direc-tory14:/par-ent14/na-me14.inst-ance14:attr-ibute14",
    "/:x",
    "a/",
    "/a/b.1.2",
    "/with[bracket]/x",
    "/a10/b",
    "0",
    "/a.05",
};

TEST_F(VVAddressParserDifferentialTest, DocumentedCasesGiveTheSameParts) {
    // Stops here if the set-up did not take effect, instead of reporting the same cause for each
    // text.
    ASSERT_TRUE(VVAddressExpressionsAreCompiled());
    for (const char* text : kDocumentedTexts)
        EXPECT_TRUE(sameParts(text));
}

// The test before compares the bare parsing functions; this one checks that the entries in the
// table end up with those parts.
TEST_F(VVAddressParserDifferentialTest, ParsedEntriesHoldTheExpressionParts) {
    VVLogCapture quiet; // "[" is reported while parsing
    for (const char* text : kDocumentedTexts) {
        SCOPED_TRACE(text);
        // Through the table as it is, so the entry's text is the given one.
        const VVAddress address(gVVAddressTable.lookupAddress(text));
        VVAddressTextParts expected;
        ASSERT_EQ(VVAddressBase::parseTextWithExpressions(text, expected), kVVErrNone);
        EXPECT_EQ(address.getDirectory().view(), expected.directory);
        // An entry without a parent answers with the empty address, so a missing parent is
        // expected as an empty text.
        EXPECT_EQ(address.getParent().view(), expected.hasParent ? expected.parent : "");
        EXPECT_EQ(address.getName().view(), expected.name);
        // For "/parent.0/name.0:attribute9" the instance is "0". The text constructor would have
        // removed the zeros first and left no instance to compare.
        EXPECT_EQ(address.getInstance().view(), expected.instance);
        EXPECT_EQ(address.getAttribute().view(), expected.attribute);
    }
}

// Addresses as applications write them: directory, levels with instances and
// wildcards, attribute, zeros.
std::string wellFormedAddress(std::mt19937& random) {
    // The empty name yields levels with nothing between the slashes, and the empty instance a
    // level ending in a bare dot.
    static const std::array<const char*, 12> kNames = {
        "gain", "a", "*", "0", "filter-1", "Out_2", "x", "model", "10", "", "voice", "b"};
    static const std::array<const char*, 8> kInstances = {"1",   "0",  "*",   "05",
                                                          "0dB", "12", "a.b", ""};
    std::uniform_int_distribution<int> percent(0, 99);
    std::string text;
    if (percent(random) < 20)
        text += percent(random) < 50 ? "app:" : "my-app_2:";
    // A directory is always followed by a '/', since only ":/" makes it a directory. Otherwise
    // about 70 of 100 texts are absolute.
    const bool absolute = !text.empty() || percent(random) < 70;
    const int levels = std::uniform_int_distribution<int>(0, 6)(random);
    for (int level = 0; level < levels; ++level) {
        if (level > 0 || absolute)
            text += percent(random) < 5 ? "//" : "/";
        text += kNames[random() % kNames.size()];
        if (percent(random) < 35) {
            text += '.';
            text += kInstances[random() % kInstances.size()];
        }
    }
    // Without levels the loop writes no slash, so the root is added here: "app:" becomes "app:/".
    // A relative text without levels stays empty or is only an attribute.
    if (levels == 0 && absolute)
        text += '/';
    if (percent(random) < 30) {
        text += percent(random) < 10 ? "::" : ":";
        text += percent(random) < 50 ? "value" : "rampDrive.0";
    }
    return text;
}

// Texts over an alphabet chosen to reach every branch of the expressions.
std::string adversarialText(std::mt19937& random) {
    // An array of characters and not a string literal, so sizeof counts just the 28 entries, the
    // NUL among them being one. Repeated entries are drawn more often: '/' comes up 3 times in 28.
    static constexpr char kAlphabet[] = {
        '/', '/',  '/',  ':',  ':',  '.',  '.',  '-',    '_',    'a', 'Z', '0', '9', '*',
        ' ', '\t', '\n', '\r', '\v', '\f', '\0', '\x80', '\xff', '[', '}', 'd', 'i', 'r'};
    const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 16)(random);
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text += kAlphabet[random() % sizeof kAlphabet];
    return text;
}

TEST_F(VVAddressParserDifferentialTest, GeneratedWellFormedAddressesGiveTheSameParts) {
    // The seed makes a run repeatable with the same standard library. The distributions used by
    // the generator may give other texts with another library.
    std::mt19937 random(20240611u);
    constexpr int kCount = 60000;
    int mismatches = 0;
    // Ends after ten mismatches, so that a broken parser does not flood the log with thousands of
    // messages.
    for (int i = 0; i < kCount && mismatches < 10; ++i) {
        const std::string text = wellFormedAddress(random);
        const auto same = sameParts(text);
        if (!same)
            ++mismatches;
        EXPECT_TRUE(same);
    }
}

TEST_F(VVAddressParserDifferentialTest, GeneratedAdversarialTextsGiveTheSameParts) {
    std::mt19937 random(7u);
    constexpr int kCount = 60000;
    int mismatches = 0;
    for (int i = 0; i < kCount && mismatches < 10; ++i) {
        // The text may hold NULs. It is passed on with its length, so the characters after a NUL
        // are compared too.
        const std::string text = adversarialText(random);
        const auto same = sameParts(text);
        if (!same)
            ++mismatches;
        EXPECT_TRUE(same);
    }
}

TEST_F(VVAddressParserDifferentialTest, EveryShortTextOverTheSeparatorsGivesTheSameParts) {
    // Exhaustive up to four characters over the characters the expressions
    // treat specially: 8^1 + … + 8^4 texts.
    static constexpr char kAlphabet[] = {'/', ':', '.', 'a', '-', ' ', '\n', '\0'};
    constexpr std::size_t kSize = sizeof kAlphabet;
    for (std::size_t length = 1; length <= 4; ++length) {
        // Ends up as 8 to the power of the length, the number of texts of that length.
        std::size_t combinations = 1;
        for (std::size_t i = 0; i < length; ++i)
            combinations *= kSize;
        // The code is read as a number in base 8, lowest digit first, each digit picking a
        // character. With length 2, code 10 has the digits 2 and 1 and gives ".:". Each text of
        // the length therefore comes up exactly once.
        for (std::size_t code = 0; code < combinations; ++code) {
            std::string text;
            for (std::size_t i = 0, rest = code; i < length; ++i, rest /= kSize)
                text += kAlphabet[rest % kSize];
            // Stops at the first mismatch. Shorter texts come first, so the one reported is as
            // short as any that fails. The empty text is not reached here; it is among the
            // documented texts.
            ASSERT_TRUE(sameParts(text));
        }
    }
}

} // namespace
