/*
 * Runs VVRegex over small character vectors and checks the answer code, the delimited sub-match
 * and the log output. A test constructs a regex from an expression and a sub-match index, passes
 * parse() an iterator range, then reads begin() and end(), which point into the caller's storage,
 * so that storage has to stay alive. The fixture routes log text through captureLog into one
 * static vector, which the tests read to count and compare lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VVBase.h"
#include "VVRegex.h"

namespace {

// captureLog receives just the text, with no object to write to, so the lines sit in a
// function-local static that both it and the tests can reach.
std::vector<std::string>& capturedLines() {
    static std::vector<std::string> lines;
    return lines;
}

void captureLog(const char* text) {
    capturedLines().emplace_back(text);
}

/// Captures the log for the life of a test.
class VVRegexTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The static vector outlives a single test, so lines left by the previous one are dropped
        // before the sink is installed.
        capturedLines().clear();
        VVSetLogSink(captureLog);
    }
    void TearDown() override { VVSetLogSink(nullptr); }
};

/// The text as a character vector, the storage a VVString searches.
std::vector<char> storageOf(const std::string& text) {
    // The pushed NUL lies inside storage.begin() to storage.end(), so a search over the full range
    // sees it too: "ab" gives three characters.
    std::vector<char> storage(text.begin(), text.end());
    storage.push_back('\0');
    return storage;
}

struct SearchCase {
    const char* expression;
    int subMatchIndex;
    const char* text;
    VVErr expectedAnswer;
    int expectedStart; ///< offset of the chosen sub-match; -1: empty positions
    const char* expectedPart;
};

// In "/a/b" the greedy (.*) takes "/a", leaving the last slash for /+ and the rest for (\S+), so
// sub-match 1 starts at 0. In "/a/b c" the space ends (\S+), so sub-match 2 is just "b" at offset
// 3.
constexpr SearchCase kSearchCases[] = {
    {"[.]", 0, "a.b", kVVErrNone, 1, "."},
    {R"((.*)/+(\S+))", 1, "/a/b", kVVErrNone, 0, "/a"},
    {R"((.*)/+(\S+))", 2, "/a/b c", kVVErrNone, 3, "b"},
    {R"((.*)/+(\S+))", 1, "ab", kVVErrGeneric, -1, ""},
    // A search, not a whole-range match.
    {"b+", 0, "abbbc", kVVErrNone, 1, "bbb"},
    // The index is not below groups + 1: found, yet no positions.
    {"(a)", 3, "xa", kVVErrNone, -1, ""},
    {"(a)", 2, "xa", kVVErrNone, -1, ""},
    {"(a)", -1, "xa", kVVErrNone, -1, ""},
    {"(a)", 1, "xa", kVVErrNone, 1, "a"},
};

TEST_F(VVRegexTest, SearchesAndDelimitsTheChosenSubMatch) {
    for (const auto& c : kSearchCases) {
        SCOPED_TRACE(std::string(c.expression) + " #" + std::to_string(c.subMatchIndex) + " on " +
                     c.text);
        VVRegex regex(c.expression, c.subMatchIndex);
        ASSERT_TRUE(regex.isCompiled());
        const auto storage = storageOf(c.text);
        EXPECT_EQ(regex.parse(storage.begin(), storage.end()), c.expectedAnswer);
        if (c.expectedStart < 0) {
            EXPECT_TRUE(regex.begin() == VVRegex::Position{});
            EXPECT_TRUE(regex.end() == VVRegex::Position{});
        } else {
            // Subtracting storage.begin() is valid because the positions refer to the searched
            // vector itself, not to a copy.
            EXPECT_EQ(regex.begin() - storage.begin(), c.expectedStart);
            EXPECT_EQ(std::string(regex.begin(), regex.end()), c.expectedPart);
        }
    }
    // A search that finds nothing, or an index out of range, is reported through the result alone
    // and leaves the log empty.
    EXPECT_TRUE(capturedLines().empty());
}

TEST_F(VVRegexTest, NothingSearchedYetGivesEmptyPositions) {
    VVRegex regex("a", 0);
    EXPECT_TRUE(regex.begin() == VVRegex::Position{});
    EXPECT_TRUE(regex.end() == VVRegex::Position{});
}

TEST_F(VVRegexTest, AFailedSearchForgetsThePreviousMatch) {
    VVRegex regex("/", 0);
    const auto withSlash = storageOf("a/b");
    ASSERT_EQ(regex.parse(withSlash.begin(), withSlash.end()), kVVErrNone);
    ASSERT_EQ(regex.begin() - withSlash.begin(), 1);
    const auto withoutSlash = storageOf("ab");
    EXPECT_EQ(regex.parse(withoutSlash.begin(), withoutSlash.end()), kVVErrGeneric);
    // Without a reset, begin() would still point at offset 1 of withSlash, a different vector from
    // the one just searched.
    EXPECT_TRUE(regex.begin() == VVRegex::Position{});
    EXPECT_TRUE(regex.end() == VVRegex::Position{});
}

TEST_F(VVRegexTest, SearchesOnlyInsideTheGivenRange) {
    VVRegex regex("c", 0);
    const auto storage = storageOf("abc");
    // The end is exclusive: this range holds "ab", so the 'c' at index 2 is out of reach until the
    // next call starts there.
    EXPECT_EQ(regex.parse(storage.begin(), storage.begin() + 2), kVVErrGeneric);
    EXPECT_EQ(regex.parse(storage.begin() + 2, storage.end()), kVVErrNone);
    EXPECT_EQ(regex.begin() - storage.begin(), 2);
}

TEST_F(VVRegexTest, AGroupThatTookNoPartIsUnmatched) {
    // The 'b' matches while (x)? is skipped, so the search succeeds and index 1 is valid, yet
    // group 1 has no text.
    VVRegex regex("(x)?b", 1);
    const auto storage = storageOf("ab");
    ASSERT_EQ(regex.parse(storage.begin(), storage.end()), kVVErrNone);
    // The library's unmatched positions: an empty range.
    EXPECT_TRUE(regex.begin() == regex.end());
}

TEST_F(VVRegexTest, AnUnbalancedBracketLogsTwoLinesAndNeverMatches) {
    VVRegex regex("[abc", 0);
    EXPECT_FALSE(regex.isCompiled());
    // The fatal assertion stops the test before elements 0 and 1 are read from a shorter vector.
    ASSERT_EQ(capturedLines().size(), 2u);
    EXPECT_NE(capturedLines()[0].find(" caught: "), std::string::npos);
    // " caught: " is nine characters long; the text in front of it is left unchecked.
    EXPECT_EQ(capturedLines()[0].substr(capturedLines()[0].size() - 9), " caught: ");
    EXPECT_EQ(capturedLines()[1], "The code was error_brack with expression \"[abc\"\n");

    const auto storage = storageOf("[abc");
    EXPECT_EQ(regex.parse(storage.begin(), storage.end()), kVVErrGeneric);
    EXPECT_TRUE(regex.begin() == VVRegex::Position{});
}

TEST_F(VVRegexTest, OtherSyntaxErrorsLogOneLine) {
    // An unclosed group, repeat bounds in reversed order, and a repeat with nothing before it.
    for (const char* expression : {"(a", "a{2,1}", "*a"}) {
        SCOPED_TRACE(expression);
        // SetUp runs once per test, not per expression, so without this the second pass would
        // count two lines.
        capturedLines().clear();
        VVRegex regex(expression, 0);
        EXPECT_FALSE(regex.isCompiled());
        ASSERT_EQ(capturedLines().size(), 1u);
        EXPECT_EQ(capturedLines()[0].substr(capturedLines()[0].size() - 9), " caught: ");
        const auto storage = storageOf("aaa");
        EXPECT_EQ(regex.parse(storage.begin(), storage.end()), kVVErrGeneric);
    }
}

TEST_F(VVRegexTest, ANullExpressionIsRefused) {
    VVRegex regex(nullptr, 0);
    EXPECT_FALSE(regex.isCompiled());
    EXPECT_EQ(capturedLines().size(), 1u);
    const auto storage = storageOf("a");
    EXPECT_EQ(regex.parse(storage.begin(), storage.end()), kVVErrGeneric);
}

} // namespace
