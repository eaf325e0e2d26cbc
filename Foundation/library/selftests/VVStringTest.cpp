// The self-test "string.test": construction, assignment, clearing, character
// access, equality, substrings, appending text and numbers, joining, stream
// output and character search of VVString, and the final NUL every string
// keeps in its storage.

#include "VVStringTest.h"

#include <cstdint>
#include <iostream>
#include <string_view>

#include "VVEnvironment.h"
#include "VVString.h"
#include "VVUnitTest.h"

// Checks VVString by building short strings through its constructors, assignments and operators,
// then comparing size, length, characters and final NUL with known answers. A run passes one pair
// of counters by reference through four groups, and the closing step turns the totals into the
// report. Each group builds its own strings, so the groups do not depend on each other. Inside a
// group the strings are edited step by step, and later checks rely on those edits. Storage size
// counts the final NUL while length does not, so both are checked.
VVErr VVStringTest::registerClass() {
    return VVClassRegister(VVSymbol("string.test"), "test, foundation", &VVStringTest::instantiate);
}

// Hands out a bare new object and keeps no pointer to it, so its lifetime is up to the caller.
VVObjectBase* VVStringTest::instantiate(VVSymbol, VVValue arguments) {
    return new VVStringTest(arguments);
}

VVStringTest::VVStringTest(const VVValue& arguments) : VVDataObjectBase(arguments) {}

VVStringTest::~VVStringTest() = default;

// The counters start at zero here, so a second run does not add to the first. The groups take the
// error count first while VVTestFinish takes the assertion count first; both are plain ints, so a
// swap would compile without complaint.
VVErr VVStringTest::test(VVValue& report) {
    int errorCount = 0;
    int assertionCount = 0;
    VVStringTestBasic(errorCount, assertionCount);
    VVStringTestNumeric(errorCount, assertionCount);
    VVStringTestStream(errorCount, assertionCount);
    VVStringTestParsing(errorCount, assertionCount);
    return VVTestFinish(assertionCount, errorCount, report);
}

namespace {

// The sample sentence of the "+" check and its three pieces, cut at the
// spaces at positions 22 and 52; the sentence ends in three full stops.
constexpr const char* kSentence = "Every good sound needs a patch that listens and then sings back "
                                  "through every little wire...";
// The pieces leave out the two spaces and the closing stops, which the "+" check puts back: 22 + 1
// + 29 + 1 + 36 + 3 = 92.
constexpr const char* kFirstPiece = "Every good sound needs";
constexpr const char* kSecondPiece = "a patch that listens and then";
constexpr const char* kThirdPiece = "sings back through every little wire";
// An edit to one of the texts that changes its length stops the build here, before a mismatch
// could look like a failure of operator+.
static_assert(std::string_view(kSentence).size() == 92);
static_assert(std::string_view(kFirstPiece).size() == 22);
static_assert(std::string_view(kSecondPiece).size() == 29);
static_assert(std::string_view(kThirdPiece).size() == 36);

/// Whether text holds exactly count characters: its storage is count plus
/// the final NUL.
bool holds(const VVString& text, std::size_t count) {
    // "foo" must give 4 and an empty string 1, so a string that lost its NUL fails even when its
    // characters are right.
    return text.size() == count + 1;
}

/// Whether the first characters of text are those of expected, read with a
/// range check and stopping at the first that differs.
bool startsWith(const VVString& text, std::string_view expected) {
    // A text that is too short fails at its own NUL: "fo" against "foo" differs at index 2, before
    // at() could go out of range. A longer text such as "food" passes, which is why the size is
    // checked separately.
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (text.at(i) != expected[i])
            return false;
    return true;
}

} // namespace

// The string foo lives through the whole group: it is built as "foo", edited to "gop" and then
// used by the equality checks, so those sections cannot change places.
void VVStringTestBasic(int& errorCount, int& assertionCount) {
    const VVSelfTestCheck check{errorCount, assertionCount};
    VVTestLog("\n");
    VVTestLog("Testing empty string assigment");
    // Even with no characters, index 0 must be readable, since it holds the NUL.
    const VVString empty("");
    check("created static const char* arg with correct size", holds(empty, 0));
    check("created from static const char* arg with correct length", empty.length() == 0);
    check("created from static const char* arg correctly null terminated", empty.at(0) == '\0');

    VVTestLog("\n");
    VVTestLog("Testing basic string assigment");
    VVString foo("foo");
    check("created from static const char* arg with correct size", holds(foo, 3));
    check("created from static const char* arg with correct length", foo.length() == 3);
    check("created from static const char* arg with correct chars", startsWith(foo, "foo"));
    check("created from static const char* arg correctly null terminated", foo.at(3) == '\0');

    VVTestLog("\n");
    VVTestLog("Testing = assigment");
    // Built empty and then assigned, so this covers the assignment from a C string rather than the
    // constructor used for foo.
    VVString jet;
    jet = "jet";
    check("created from = with correct size", holds(jet, 3));
    check("created from = with correct length", jet.length() == 3);
    check("created from = with correct chars", startsWith(jet, "jet"));
    check("created from = correctly null terminated", jet.at(3) == '\0');

    VVTestLog("\n");
    VVTestLog("Testing clear method");
    // Starts with text so that clear() has something to remove; afterwards the storage must be
    // back to the lone NUL, size 1 and not 0.
    VVString cleared("something");
    cleared.clear();
    check("cleared string with correct size", holds(cleared, 0));
    check("cleared string with correct length", cleared.length() == 0);
    check("cleared string correctly null terminated", cleared.at(0) == '\0');

    VVTestLog("\n");
    VVTestLog("Testing [] assigment");
    foo[0] = 'g';
    // 'o' + 1 is 'p', and the sum is an int, hence the cast. With the 'g' written before it, "foo"
    // becomes "gop".
    foo[2] = static_cast<char>(foo[2] + 1);
    check("modified some chars using [] notation", startsWith(foo, "gop"));

    VVTestLog("\n");
    VVTestLog("Testing == operator");
    const VVString gop("gop");
    const VVString bar("bar");
    VVString foobar("foobar");
    // Each operator is tried on an equal and an unequal pair, so one that gave the same answer
    // every time would fail half of these checks.
    check("== operator when strings have the same content", foo == gop);
    check("== operator when strings have different content", !(foo == bar));
    check("!= operator when strings have the same content", !(foo != gop));
    check("!= operator when strings have different content", foo != bar);
    check("== operator with c-string when strings have the same content", foo == "gop");
    check("== operator with c-string when strings have different content", !(foo == "bar"));
    check("!= operator with c-string when strings have the same content", !(foo != "gop"));
    check("!= operator with c-string when strings have different content", foo != "bar");

    // Only three characters follow position 3: the oversize length stops there.
    foobar = foobar.substr(3, 4);
    check("== operator with string when strings have the same content but one created using "
          "substr with an oversize length",
          foobar == bar);
}

void VVStringTestNumeric(int& errorCount, int& assertionCount) {
    const VVSelfTestCheck check{errorCount, assertionCount};
    VVTestLog("\n");
    VVTestLog("Testing substring operation");
    const VVString digits("0123456789");
    // The arguments are a start and a length: positions 3, 4 and 5 give "345". Read as start and
    // end, (3, 3) would give an empty string.
    const VVString middle = digits.substr(3, 3);
    check("created from substr with correct size", holds(middle, 3));
    check("created from substr with correct length", middle.length() == 3);
    check("created from substr with correct chars", startsWith(middle, "345"));
    check("created from substr correctly null terminated", middle.at(3) == '\0');

    VVTestLog("\n");
    VVTestLog("Testing summing operation");
    // One string starts default-constructed and the other from "", and they take a C string and a
    // single character. Both must end with '/' at 0 and the NUL moved to 1.
    VVString fromText;
    fromText += "/";
    check("created from += operator with correct size", holds(fromText, 1));
    check("created from += operator with correct length", fromText.length() == 1);
    check("created from += operator correctly null terminated", fromText.at(1) == '\0');
    VVString fromCharacter("");
    fromCharacter += '/';
    check("created from += operator with correct size", holds(fromCharacter, 1));
    check("created from += operator with correct length", fromCharacter.length() == 1);
    check("created from += operator correctly null terminated", fromCharacter.at(1) == '\0');

    VVTestLog("\n");
    VVTestLog("Testing appending numbers");
    VVString built;
    VVString expected("Pi is roughly 7/22");
    built += "Pi is roughly ";
    // The braces fix the argument types, so one append gets an unsigned and the other a signed
    // 32-bit number.
    built += std::uint32_t{7};
    built += "/";
    built += std::int32_t{22};
    check("string built-up with a couple of ints in it", built == expected);

    // Both precisions share this text: 3.14f is really about 3.1400001, which six decimals still
    // show as 3.140000.
    expected = "Pi is roughly 3.140000";
    built = "Pi is roughly ";
    built += 3.14f;
    check("string built-up with a float in it", built == expected);
    // Assigning starts the text afresh; without it the double would be appended after the float's
    // digits.
    built = "Pi is roughly ";
    built += 3.14;
    check("string built-up with a double in it", built == expected);

    VVTestLog("\n");
    VVTestLog("Testing + operator");
    const VVString first(kFirstPiece);
    const VVString second(kSecondPiece);
    // "+" groups from the left, so the right operands alternate between C strings and VVStrings,
    // and the joined length grows 22, 23, 52, 53, 89, 92.
    const VVString joined = first + " " + second + " " + VVString(kThirdPiece) + "...";
    const VVString whole(kSentence);
    check("string built-up with + operator", joined == whole);
}

// The counters stay unnamed because nothing is asserted; the result is judged by eye on the
// console.
void VVStringTestStream(int&, int&) {
    VVTestLog("\n");
    VVTestLog("Testing string stream");
    VVTestLog("(there will be no assertions, look for stdout output)");
    const VVString hello("Hello World!");
    std::cout << "\tPassing VVString to stdout: " << hello << " (hooray)\n" << std::flush;
}

void VVStringTestParsing(int& errorCount, int& assertionCount) {
    const VVSelfTestCheck check{errorCount, assertionCount};
    const VVString path("/test");
    const VVString query("Test?try");
    const VVString twoQueries("Test?try?this");
    VVString before;
    VVString after;

    check("check a char using [] string operator", path.at(0) == '/' && query.at(0) != '/');
    // Kept signed so that a -1 for "not found" stays recognisable; in "Test?try" the '?' stands at
    // 4.
    const int position = query.find_first_of('?');
    check("look for a char using find_first_of method", position == 4);
    // A missing '?' gives -1; the split still runs with it (as an unsigned
    // position), and its check then fails.
    const auto split = static_cast<unsigned int>(position);
    // With count 8 and split 4, the second substr asks for 4 characters from position 5 though
    // only the 3 of "try" remain, so it relies on substr stopping at the end. Should split come
    // from -1, split + 1 wraps to 0 and both halves would be the whole text, which fails the
    // check.
    const auto count = static_cast<unsigned int>(query.length());
    before = query.substr(0, split);
    after = query.substr(split + 1, count - split);
    check("split a string using substring method", before == "Test" && after == "try");
    // The marks stand at 4 and 8, so a search that returned the first one would be caught.
    check("look for a char using find_last_of method", twoQueries.find_last_of('?') == 8);
}
