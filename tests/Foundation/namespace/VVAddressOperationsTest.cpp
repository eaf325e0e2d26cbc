// Address operations: composing, appending, replacing parts, splitting,
// listing levels and comparing, as tables of cases.

#include "VVAddress.h"
#include "VVGlobalsCache.h"
#include "VVList.h"
#include "VVValue.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Builds the message that SCOPED_TRACE attaches to a failure, so a failing row of a table can be
// found by its texts. An omitted second text shows as an empty pair of quotes.
std::string trace(std::string_view a, std::string_view b = {}) {
    return "\"" + std::string(a) + "\" with \"" + std::string(b) + "\"";
}

// The first five fields are the arguments of VVAddress::edit in call order. Only the parent is
// built as an address; the others are plain symbols. The directory and attribute of the result
// come from their own fields and not from the parent: "/a:attr" with the name "b" gives "/a/b".
struct EditCase {
    const char* directory;
    const char* parent;
    const char* name;
    const char* instance;
    const char* attribute;
    const char* expected;
};

// clang-format off
const EditCase kEditCases[] = {
    {"", "", "name", "", "", "name"},
    {"dir", "", "name", "", "", "dir:/name"},
    {"dir", "/", "name", "", "", "dir:/name"},
    {"", "/", "name", "inst", "attr", "/name.inst:attr"},
    {"", "/gran/parent", "name", "0", "", "/gran/parent/name.0"}, // composed: ".0" stays
    {"", "directory1:/gran/parent1", "name1", "instance1", "",
        "/gran/parent1/name1.instance1"},                         // the parent's normalized text
    {"", "/a:attr", "b", "", "", "/a/b"},
    {"", "", "/", "", "", "/"},
    {"dir", "", "/", "", "", "dir:/"},
    {"", "", "", "inst", "", ".inst"},
    {"", "/a", "", "", "attr", "/a:attr"},
    {"", "", "", "", "", ""},
    {"", "dir:/", "name", "", "", "/name"},       // a directory root is the root
    {"dir", "dir:/", "name", "", "", "dir:/name"},
};
// clang-format on

TEST(VVAddressOperationsTest, EditComposesTheParts) {
    for (const EditCase& c : kEditCases) {
        SCOPED_TRACE(std::string("expected \"") + c.expected + "\"");
        const VVAddress composed =
            VVAddress::edit(VVSymbol(c.directory), VVAddress(c.parent), VVSymbol(c.name),
                            VVSymbol(c.instance), VVSymbol(c.attribute));
        EXPECT_EQ(composed.view(), c.expected);
        // Comparing base pointers checks more than the text: the composed address must be the very
        // entry the table holds for it. lookupAddress takes the text unchanged, so the row
        // expecting "/gran/parent/name.0" finds the entry with its ".0".
        EXPECT_EQ(composed.base(), gVVAddressTable.lookupAddress(c.expected));
    }
    // A null parent is the empty address.
    EXPECT_EQ(VVAddressBase::edit(kVVSymEmpty, nullptr, VVSymbol("n"), kVVSymEmpty, kVVSymEmpty)
                  ->getString()
                  .view(),
              "n");
}

// The expected text shows when a '/' is put between the two: "a" and "b.2" need one, while
// "/gran/parent" with "/name" or ":attribute" does not. An address already ending in '/' gets no
// second one, as in "directory:/" with "name.instance:attribute".
struct AppendCase {
    const char* address;
    const char* other;
    const char* expected;
};

// The other address brings its directory along only where the address is the root: "/" with
// "directory:/gran/parent" gives the other text whole.
const AppendCase kAppendCases[] = {
    {"/gran/parent", "name.instance:attribute", "/gran/parent/name.instance:attribute"},
    {"/gran/parent", "/name.instance:attribute", "/gran/parent/name.instance:attribute"},
    {"/gran/parent", ":attribute", "/gran/parent:attribute"},
    {"directory:/", "name.instance:attribute", "directory:/name.instance:attribute"},
    {"/", "directory:/gran/parent", "directory:/gran/parent"},
    {"/", "name", "/name"},
    {"/", "/name", "/name"},
    {"/gran", "", "/gran"},
    {"/gran", "/", "/gran"},
    {"", "/gran/parent", "/gran/parent"},
    {"", "name", "name"},
    {"/a:x", "b", "/a:x/b"}, // the attribute stays where it is
    {"a", "b.2", "a/b.2"},
};

TEST(VVAddressOperationsTest, AppendAddressJoinsTheTexts) {
    for (const AppendCase& c : kAppendCases) {
        SCOPED_TRACE(trace(c.address, c.other));
        EXPECT_EQ(VVAddress(c.address).appendAddress(VVAddress(c.other)).view(), c.expected);
    }
    const VVAddress gran("/gran");
    // Appending the empty address, the root or null adds no level, so the result has to be the
    // same entry and not merely an equal text.
    EXPECT_EQ(gran.appendAddress(kVVAdrsEmpty).base(), gran.base());
    EXPECT_EQ(gran.appendAddress(kVVAdrsRoot).base(), gran.base());
    EXPECT_EQ(gran->appendAddress(nullptr), gran.base());
    const VVAddress other("directory:/gran/parent");
    // With the root on the left the other address is the result, directory included, again as the
    // same entry.
    EXPECT_EQ(kVVAdrsRoot.appendAddress(other).base(), other.base());
    // Built level by level.
    EXPECT_EQ(kVVAdrsRoot.appendAddress(VVAddress("name"))
                  .appendInstance(VVSymbol("instance"))
                  .appendAttribute(VVSymbol("attribute"))
                  .view(),
              "/name.instance:attribute");
}

// One part is tried in two roles, first as the attribute and then as the instance. "/a/b:c" with
// "3" gives "/a/b:3" in the first role, where "c" is replaced, and "/a/b.3:c" in the second, where
// "c" is kept.
struct ReplaceCase {
    const char* address;
    const char* part;
    const char* withAttribute;
    const char* withInstance;
};

const ReplaceCase kReplaceCases[] = {
    {"directory:/gran/parent", "attribute", "directory:/gran/parent:attribute",
     "directory:/gran/parent.attribute"},
    {"/a/b:c", "3", "/a/b:3", "/a/b.3:c"},
    {"/a/b.2:c", "", "/a/b.2", "/a/b:c"}, // the empty symbol removes the part
    {"/a/b", "0", "/a/b:0", "/a/b.0"},    // composed: ".0" stays
    {"name", "x", "name:x", "name.x"},
    {"/", "x", "/:x", "/.x"},
};

TEST(VVAddressOperationsTest, AppendAttributeAndInstanceReplaceOnePart) {
    for (const ReplaceCase& c : kReplaceCases) {
        SCOPED_TRACE(trace(c.address, c.part));
        // Both calls start from this one address, so the second expectation also depends on the
        // first call not having changed it.
        const VVAddress address(c.address);
        EXPECT_EQ(address.appendAttribute(VVSymbol(c.part)).view(), c.withAttribute);
        EXPECT_EQ(address.appendInstance(VVSymbol(c.part)).view(), c.withInstance);
    }
}

TEST(VVAddressOperationsTest, RemoveAttributeKeepsTheDirectory) {
    const VVAddress plain("directory:/gran/parent");
    const VVAddress withAttribute = plain.appendAttribute(VVSymbol("attribute"));
    EXPECT_EQ(withAttribute.removeAttribute().base(), plain.base());
    // With no attribute to remove, the result is the same entry.
    EXPECT_EQ(plain.removeAttribute().base(), plain.base());
    // Only the attribute goes; the instance "1" stays.
    EXPECT_EQ(VVAddress("/a.1:x").removeAttribute().view(), "/a.1");
    // An address that is nothing but an attribute becomes the predefined empty entry.
    EXPECT_EQ(VVAddress(":x").removeAttribute().base(), kVVAdrsEmpty.base());
}

// The name and instance come back joined as one text, "b.1.2" for "/a/b.1.2", without directory,
// parent or attribute. The separator count runs over the whole text, so the '/' inside the
// attribute of "directory:/gran/parent:at/tr" makes it 3.
TEST(VVAddressOperationsTest, NameInstanceAndSeparators) {
    const struct {
        const char* address;
        const char* nameInstance;
        unsigned int separators;
    } cases[] = {
        {"/gran/parent/name.instance", "name.instance", 3},
        {"/parent/name", "name", 2},
        {"name", "name", 0},
        {"", "", 0},
        {"/", "/", 1},
        {"directory:/gran/parent:at/tr", "parent", 3}, // every '/' counts
        {"/a/b.1.2", "b.1.2", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const VVAddress address(c.address);
        const VVSymbol nameInstance = address.getNameInstance();
        EXPECT_EQ(nameInstance.view(), c.nameInstance);
        // The joined text is a symbol of the plain table, not an address entry, although it was
        // taken from an address.
        EXPECT_EQ(nameInstance.getTableId(), gVVSymbolTable.getTableId());
        EXPECT_EQ(address.countSeparator(), c.separators);
    }
    EXPECT_EQ(kVVAdrsEmpty.getNameInstance().base(), kVVSymEmpty.base());
}

// The field "at" counts the '/' characters from 0. The separator at the cut belongs to neither
// side, unless the head would lose its root: "/a/b" cut at 0 gives "/" and "a/b", cut at 1 it
// gives "/a" and "b". When there is no such separator the call fails, the head is the whole
// address and the tail is empty.
struct SplitCase {
    const char* address;
    unsigned int at;
    const char* head;
    const char* tail;
    VVErr err;
};

constexpr const char* kLong = "directory:/gran/parent/name.instance:attribute";

const SplitCase kSplitCases[] = {
    {kLong, 0, "directory:/", "gran/parent/name.instance:attribute", kVVErrNone},
    {kLong, 1, "directory:/gran", "parent/name.instance:attribute", kVVErrNone},
    {kLong, 2, "directory:/gran/parent", "name.instance:attribute", kVVErrNone},
    {kLong, 3, kLong, "", kVVErrGeneric},
    {"/a/b", 0, "/", "a/b", kVVErrNone},
    {"/a/b", 1, "/a", "b", kVVErrNone},
    {"/a/b", 2, "/a/b", "", kVVErrGeneric},
    {"/a/b", UINT_MAX, "/a/b", "", kVVErrGeneric}, // no wrap of the count
    {"a/b", 0, "a", "b", kVVErrNone},
    {"a/", 0, "a", "", kVVErrNone},
    {"a/", 1, "a", "", kVVErrGeneric},
    {"", 0, "", "", kVVErrGeneric},
    {"/", 0, "/", "", kVVErrNone},
    {"x:a/b", 0, "x:a", "b", kVVErrNone}, // the colon is not right before the '/'
};

TEST(VVAddressOperationsTest, SplitAtCutsAfterTheSeparator) {
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(std::string(c.address) + " at " + std::to_string(c.at));
        // Both outputs start with a text that no row expects, so a call that left one of them
        // unwritten would be noticed, also on the failing rows.
        VVAddress head("/stale");
        VVAddress tail("/stale");
        EXPECT_EQ(VVAddress(c.address).splitAt(c.at, head, tail), c.err);
        EXPECT_EQ(head.view(), c.head);
        EXPECT_EQ(tail.view(), c.tail);
    }
    // The pointer form needs both outputs: a null in either place is an error, even though "/a/b"
    // does have a separator 0.
    VVAddressBase* head = nullptr;
    EXPECT_EQ(VVAddress("/a/b")->splitAt(0, &head, nullptr), kVVErrGeneric);
    EXPECT_EQ(VVAddress("/a/b")->splitAt(0, nullptr, &head), kVVErrGeneric);
}

// Flattens the list into texts, checking on the way that each item is a value holding exactly one
// symbol. The checks are EXPECT and not ASSERT because ASSERT returns without a value and cannot
// be used in a function that returns one.
std::vector<std::string> listedLevels(const VVAddress& address) {
    VVList list;
    EXPECT_EQ(address.listNameInstance(list), kVVErrNone);
    std::vector<std::string> levels;
    for (unsigned int i = 0; i < list.getSize(); ++i) {
        VVValue item;
        EXPECT_EQ(list.getIndex(i, item), kVVErrNone);
        EXPECT_EQ(item.size(), 1u);
        EXPECT_EQ(item[0].type(), kVVDataTypeSymbol);
        levels.emplace_back(VVSymbol(item[0]).view());
    }
    return levels;
}

// Each level adds its name and then its instance, which is an empty symbol when there is none, so
// positions stay paired. A directory counts as a first level with an empty instance:
// "directory:/a" lists four symbols. The root adds nothing and the attribute is left out.
TEST(VVAddressOperationsTest, ListNameInstanceGivesTwoSymbolsPerLevel) {
    using Levels = std::vector<std::string>;
    const struct {
        const char* address;
        Levels levels;
    } cases[] = {
        {"/a/b.2", {"a", "", "b", "2"}},
        {"directory:/a", {"directory", "", "a", ""}},
        {"directory:/a/b.3", {"directory", "", "a", "", "b", "3"}},
        {"directory:/", {"directory", ""}},
        {"/", {}},
        {"", {}},
        {"/a:attr", {"a", ""}},
        {"rel/x.*", {"rel", "", "x", "*"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(listedLevels(VVAddress(c.address)), c.levels);
    }
    // Appends after what the list already holds.
    VVList list;
    ASSERT_EQ(list.append(VVValue(VVSymbol("before"))), kVVErrNone);
    ASSERT_EQ(VVAddress("/x").listNameInstance(list), kVVErrNone);
    // One symbol from before, then "x" and its empty instance.
    EXPECT_EQ(list.getSize(), 3u);
}

// The flag tells where the address stands relative to the other one: Lower means below it, with a
// positive depth, and Upper means above it, with a negative depth. "/gran/parent/name.instance"
// has three levels and "/gran" has one, hence Lower and 2; swapped, the result is Upper and -2.
struct CompareCase {
    const char* address;
    const char* other;
    VVAddressComparisonFlag flag;
    int depth; // kUntouched: left as it was
};

// Must fit into std::int8_t and lie outside the depths that can occur. The table reaches at most 2
// and the generated addresses have at most four levels, so 99 can only mean that nothing was
// written.
constexpr int kUntouched = 99;

const CompareCase kCompareCases[] = {
    {"/gran/parent/name.instance", "/gran", kVVAddressLower, 2},
    {"/gran", "/gran/parent/name.instance", kVVAddressUpper, -2},
    {"gran/parent/name.instance", "gran", kVVAddressLower, 2},
    {"gran", "gran/parent/name.instance", kVVAddressUpper, -2},
    {"/a/*", "/a/b", kVVAddressEqual, 0},
    {"/*.*", "/x.3", kVVAddressEqual, 0},
    {"/a/b", "/a/b", kVVAddressEqual, 0},
    {"app:/a/b:x", "/a/b", kVVAddressEqual, 0}, // directory and attribute never matter
    {"/a/b:x", "/a/b:y", kVVAddressEqual, 0},
    {"/", "/a/b", kVVAddressUpper, -2},
    {"/a/b", "/", kVVAddressLower, 2},
    {"/", "a/b", kVVAddressUpper, -2},
    {"a/b", "/", kVVAddressLower, 2},
    {"/a/b", "/a/c", kVVAddressDifferent, kUntouched},
    {"/a.1", "/a.*", kVVAddressEqual, 0},
    {"/a.1", "/a", kVVAddressDifferent, kUntouched},
    {"/a.1", "/*", kVVAddressEqual, 0},
    {"/*/b", "/a/b", kVVAddressEqual, 0},
    {"/*/b/c", "/a/b", kVVAddressLower, 1},
    {"/a/b", "/*/b/c", kVVAddressUpper, -1},
    {"/a/b", "/x/b", kVVAddressDifferent, kUntouched},
    {"/*/b", "/a/c", kVVAddressDifferent, 0}, // parted after a wildcard level
    {"/a", "b", kVVAddressDifferent, kUntouched},
    {"", "", kVVAddressEqual, 0},
};

TEST(VVAddressOperationsTest, CompareTellsEqualLowerUpperOrDifferent) {
    for (const CompareCase& c : kCompareCases) {
        SCOPED_TRACE(trace(c.address, c.other));
        std::int8_t depth = kUntouched;
        EXPECT_EQ(VVAddress(c.address).compare(VVAddress(c.other), depth), c.flag);
        EXPECT_EQ(depth, c.depth);
    }
    std::int8_t depth = kUntouched;
    // A null address is related to nothing, and the depth is left alone.
    EXPECT_EQ(VVAddress("/a")->compare(nullptr, depth), kVVAddressDifferent);
    EXPECT_EQ(depth, kUntouched);
}

// Gives an absolute address with the asked number of levels: levels(3) is "/l0/l1/l2".
std::string levels(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "/l" + std::to_string(i);
    return text;
}

// The depth is a std::int8_t, so it is held at 127 below and at -128 above. The cases lie on both
// sides of these limits, and 300 lies far beyond them.
TEST(VVAddressOperationsTest, CompareDepthSaturatesInsteadOfWrapping) {
    const struct {
        int levels;
        int depth; // of the deep address below the root, and below "/l0"
    } cases[] = {{127, 127}, {128, 127}, {129, 127}, {300, 127}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.levels);
        const VVAddress deep(levels(c.levels));
        std::int8_t depth = 0;
        EXPECT_EQ(deep.compare(kVVAdrsRoot, depth), kVVAddressLower);
        EXPECT_EQ(depth, c.depth);
        EXPECT_EQ(kVVAdrsRoot.compare(deep, depth), kVVAddressUpper);
        // The negative side reaches one further: 128 levels give exactly -128 here, while the
        // opposite direction already had to stop at 127.
        EXPECT_EQ(depth, c.levels >= 128 ? -128 : -c.levels);
        // Through the level loop rather than the root shortcut.
        EXPECT_EQ(VVAddress("/l0").compare(deep, depth), kVVAddressUpper);
        // Starting from "/l0" there is one level less, so 129 levels are needed to reach -128, and
        // 128 levels give -127.
        EXPECT_EQ(depth, c.levels - 1 >= 128 ? -128 : -(c.levels - 1));
        EXPECT_EQ(deep.compare(VVAddress("/l0"), depth), kVVAddressLower);
        EXPECT_EQ(depth, c.levels - 1 >= 127 ? 127 : c.levels - 1);
    }
}

// Addresses with shared prefixes, wildcards and instances, so that many pairs
// are related.
std::string generatedAddress(std::mt19937& random) {
    // Few distinct levels, so that two random addresses often agree, match by wildcard or share a
    // beginning.
    static const char* const kLevels[] = {"a", "b", "*", "a.1", "a.*", "b.2", "*.*", "c"};
    std::string text = random() % 4 == 0 ? "" : "/";
    // Zero to four levels. With none, the text is empty or "/", perhaps followed by the attribute.
    const int count = static_cast<int>(random() % 5);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += '/';
        text += kLevels[random() % std::size(kLevels)];
    }
    if (random() % 5 == 0)
        text += ":attr";
    return text;
}

TEST(VVAddressOperationsTest, CompareIsAntisymmetric) {
    // The fixed seed gives the same addresses on each run. The generator draws with % alone, and
    // the standard fixes the output of mt19937, so they do not depend on the library either.
    std::mt19937 random(11u);
    for (int i = 0; i < 3000; ++i) {
        const VVAddress a(generatedAddress(random));
        const VVAddress b(generatedAddress(random));
        SCOPED_TRACE(trace(a.view(), b.view()));
        std::int8_t ab = kUntouched;
        std::int8_t ba = kUntouched;
        const VVAddressComparisonFlag forward = a.compare(b, ab);
        const VVAddressComparisonFlag backward = b.compare(a, ba);
        switch (forward) {
        case kVVAddressEqual:
            EXPECT_EQ(backward, kVVAddressEqual);
            EXPECT_EQ(ab, 0);
            EXPECT_EQ(ba, 0);
            break;
        case kVVAddressLower:
            EXPECT_EQ(backward, kVVAddressUpper);
            EXPECT_GT(ab, 0);
            // Exact negation holds because four levels stay far from the limits of the depth. At
            // 128 levels the two sides would be 127 and -128.
            EXPECT_EQ(ba, -ab);
            break;
        case kVVAddressUpper:
            EXPECT_EQ(backward, kVVAddressLower);
            EXPECT_LT(ab, 0);
            EXPECT_EQ(ba, -ab);
            break;
        case kVVAddressDifferent:
            // Untouched, or 0 when a wildcard level matched before the
            // branches parted.
            EXPECT_EQ(backward, kVVAddressDifferent);
            // The depth is converted to int for the message, since a std::int8_t would be printed
            // as a character.
            EXPECT_TRUE(ab == kUntouched || ab == 0) << int(ab);
            EXPECT_EQ(ba, ab);
            break;
        }
    }
}

TEST(VVAddressOperationsTest, OperationsLeaveTheEntryAsItWas) {
    const VVAddress address("app:/a/b.1:x");
    // A copy of the text, not a view: a view into the entry would follow a change of the entry and
    // compare equal to itself.
    const std::string before(address.view());
    VVAddress head;
    VVAddress tail;
    std::int8_t depth = 0;
    (void)address.appendAttribute(VVSymbol("y"));
    (void)address.appendInstance(VVSymbol("2"));
    (void)address.appendAddress(VVAddress("c"));
    (void)address.removeAttribute();
    (void)address.splitAt(1, head, tail);
    (void)address.compare(VVAddress("/a"), depth);
    // Addresses of the same text share one entry, so an operation that changed it in place would
    // change every holder. The parts are read again as well, because the text alone would not show
    // a damaged part.
    EXPECT_EQ(address.view(), before);
    EXPECT_EQ(address.getDirectory().view(), "app");
    EXPECT_EQ(address.getInstance().view(), "1");
    EXPECT_EQ(address.getAttribute().view(), "x");
}

} // namespace
