// Address parsing: every part of the documented cases, the removal of
// instance zeros, the CamelCase conversion, conversion from symbols, the
// special-character report and the predefined addresses. This executable
// never compiles the address expressions: parsing must not need them.

#include "VVAddress.h"
#include "VVGlobalsCache.h"
#include "VVLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace {

struct ParseCase {
    const char* text;     // given to the text constructor
    const char* interned; // the entry's text (instance zeros removed)
    const char* directory;
    const char* parent;
    const char* name;
    const char* instance;
    const char* attribute;
    VVAddressType type;
    const char* normalized;
};

constexpr VVAddressType kAbs = kVVAddressAbsolute;
constexpr VVAddressType kRel = kVVAddressRelative;

// clang-format off
const ParseCase kParseCases[] = {
    {"directory1:/gran/parent1/name1.instance1:attribute1",
        "directory1:/gran/parent1/name1.instance1:attribute1",
        "directory1", "directory1:/gran/parent1", "name1", "instance1", "attribute1", kAbs,
        "/gran/parent1/name1.instance1"},
    {"/gran/parent2/name2.instance2", "/gran/parent2/name2.instance2",
        "", "/gran/parent2", "name2", "instance2", "", kAbs, "/gran/parent2/name2.instance2"},
    {"parent3/name3.instance3", "parent3/name3.instance3",
        "", "parent3", "name3", "instance3", "", kRel, "parent3/name3.instance3"},
    {"/", "/", "", "", "/", "", "", kAbs, "/"},
    {"", "", "", "", "", "", "", kRel, ""},
    {":attribute5", ":attribute5", "", "", "", "", "attribute5", kRel, ""},
    {"/gran/parent6.0/name6.0:attribute6", "/gran/parent6/name6:attribute6",
        "", "/gran/parent6", "name6", "", "attribute6", kAbs, "/gran/parent6/name6"},
    {"/*.*", "/*.*", "", "/", "*", "*", "", kAbs, "/*.*"},
    {"/parent8/t", "/parent8/t", "", "/parent8", "t", "", "", kAbs, "/parent8/t"},
    {"/parent.0/name.0:attribute9", "/parent/name:attribute9",
        "", "/parent", "name", "", "attribute9", kAbs, "/parent/name"},
    {"/parent/0:attribute10", "/parent/0:attribute10",
        "", "/parent", "0", "", "attribute10", kAbs, "/parent/0"},
    {"directory11:/", "directory11:/", "directory11", "", "/", "", "", kAbs, "/"},
    {"directory12:/1", "directory12:/1", "directory12", "/", "1", "", "", kAbs, "/1"},
    {"na-me13", "na-me13", "", "", "na-me13", "", "", kRel, "na-me13"},
    {"direc-tory14:/par-ent14/na-me14.inst-ance14:attr-ibute14",
        "direc-tory14:/par-ent14/na-me14.inst-ance14:attr-ibute14",
        "direc-tory14", "direc-tory14:/par-ent14", "na-me14", "inst-ance14", "attr-ibute14", kAbs,
        "/par-ent14/na-me14.inst-ance14"},
    {"/:x", "/:x", "", "/", "", "", "x", kAbs, "/"},
    {"a/", "a/", "", "a", "", "", "", kRel, "a"},
    {"/a/b.1.2", "/a/b.1.2", "", "/a", "b", "1.2", "", kAbs, "/a/b.1.2"},
    {"/a10/b.0", "/a10/b", "", "/a10", "b", "", "", kAbs, "/a10/b"},
    {"0", "0", "", "", "0", "", "", kRel, "0"},
    // A ".0" that only begins an instance is part of it.
    {"/a.05", "/a.05", "", "/", "a", "05", "", kAbs, "/a.05"},
    {"/gain.0dB", "/gain.0dB", "", "/", "gain", "0dB", "", kAbs, "/gain.0dB"},
    // A colon run: the attribute starts after the whole run.
    {"/a::b", "/a::b", "", "/", "a", "", "b", kAbs, "/a"},
    // The directory must be followed by ":/"; elsewhere ':' starts the attribute.
    {"app:name", "app:name", "", "", "app", "", "name", kRel, "app"},
    {"my_app:/a/b:c", "my_app:/a/b:c", "my_app", "my_app:/a", "b", "", "c", kAbs, "/a/b"},
    // The greedy parent takes the last slash: a doubled slash stays in it.
    {"a//b", "a//b", "", "a/", "b", "", "", kRel, "a/b"},
    // A directory root as parent stands for the root: one '/' in the normal form.
    {"app://e1.i", "app://e1.i", "app", "app:/", "e1", "i", "", kAbs, "/e1.i"},
    {"app://a/b", "app://a/b", "app", "app://a", "b", "", "", kAbs, "/a/b"},
    // A slash followed by a blank does not separate levels.
    {"/a/ b", "/a/ b", "", "/", "a/ b", "", "", kAbs, "/a/ b"},
};
// clang-format on

TEST(VVAddressTest, ParsesEveryPartOfTheDocumentedCases) {
    ASSERT_FALSE(VVAddressExpressionsAreCompiled());
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        const VVAddress address(c.text);
        EXPECT_EQ(address.view(), c.interned);
        EXPECT_EQ(address.getDirectory().view(), c.directory);
        EXPECT_EQ(address.getParent().view(), c.parent);
        EXPECT_EQ(address.getName().view(), c.name);
        EXPECT_EQ(address.getInstance().view(), c.instance);
        EXPECT_EQ(address.getAttribute().view(), c.attribute);
        EXPECT_EQ(address.getType(), c.type);
        EXPECT_EQ(address.normalize().view(), c.normalized);
        EXPECT_TRUE(address->isParsed());
        // Parts are symbols of the plain table; parent and normalized are
        // address entries, the same entries as their texts give.
        EXPECT_EQ(address.getName().getTableId(), gVVSymbolTable.getTableId());
        EXPECT_EQ(address.getParent().base(), gVVAddressTable.lookupAddress(c.parent));
        EXPECT_EQ(address.normalize().base(), gVVAddressTable.lookupAddress(c.normalized));
    }
    EXPECT_FALSE(VVAddressExpressionsAreCompiled());
}

TEST(VVAddressTest, ParsedPartsAreTheWellKnownEntries) {
    EXPECT_EQ(VVAddress("/").getName(), kVVSymSlash);
    EXPECT_EQ(VVAddress("/").getParent(), kVVAdrsEmpty);
    EXPECT_EQ(VVAddress("directory11:/").normalize().base(), kVVAdrsRoot.base());
    EXPECT_EQ(VVAddress(":attribute5").normalize().base(), kVVAdrsEmpty.base());
    EXPECT_EQ(VVAddress("/x").getParent().base(), kVVAdrsRoot.base());
    EXPECT_EQ(kVVAdrsEmpty.getParent().base(), kVVAdrsEmpty.base());
    EXPECT_EQ(kVVAdrsEmpty.normalize().base(), kVVAdrsEmpty.base());
}

TEST(VVAddressTest, ParentChainIsParsedAndKeepsTheDirectory) {
    const VVAddress address("directory1:/gran/parent1/name1.instance1:attribute1");
    const VVAddress parent = address.getParent();
    ASSERT_TRUE(parent->isParsed());
    EXPECT_EQ(parent.getDirectory().view(), "directory1");
    EXPECT_EQ(parent.getParent().view(), "directory1:/gran");
    EXPECT_EQ(parent.getParent().getParent().view(), "/");
    EXPECT_EQ(parent.getParent().getType(), kVVAddressAbsolute);
    // The chain ends at the root, whose parent is the empty address.
    EXPECT_EQ(parent.getParent().getParent().getParent(), kVVAdrsEmpty);
}

TEST(VVAddressTest, DeepAddressesParseWithoutRecursion) {
    std::string text;
    for (int level = 0; level < 2000; ++level)
        text += "/l" + std::to_string(level);
    const VVAddress address{std::string_view(text)};
    EXPECT_EQ(address.getName().view(), "l1999");
    EXPECT_EQ(address.getType(), kVVAddressAbsolute);
    EXPECT_EQ(address.normalize(), address);
}

TEST(VVAddressTest, PlainTextsParseAsTheirParentChainWould) {
    // A plain text is finished from its own text, its parent left unparsed;
    // its type and normal form must be what the chain gives.
    const char* const plain[] = {"/a",          "/a/b.1",   "a/b", "a",        "/a/*",
                                 "/a-b/c_d.2x", "/a.1.2/b", "*",   "/A/B9/c.*"};
    for (const char* text : plain) {
        const VVAddress address{std::string_view(text)};
        const VVAddress parent = address.getParent();
        EXPECT_EQ(address.normalize(), address) << text;
        EXPECT_EQ(address.normalize(),
                  VVAddress::edit(kVVSymEmpty, parent.normalize(), address.getName(),
                                  address.getInstance(), kVVSymEmpty))
            << text;
        const VVAddressType chainType =
            parent.isEmpty()
                ? (address.getName() == kVVSymSlash ? kVVAddressAbsolute : kVVAddressRelative)
                : parent.getType();
        EXPECT_EQ(address.getType(), chainType) << text;
    }
    std::string deep;
    for (int level = 0; level < 100000; ++level)
        deep += "/n";
    const VVAddress address(deep);
    EXPECT_EQ(address.getType(), kVVAddressAbsolute);
    EXPECT_FALSE(address.getParent()->isParsed()); // linear: the chain waits until asked
}

TEST(VVAddressTest, InterningGivesOneEntryPerText) {
    const VVAddress a("/gran/parent/name");
    const VVAddress b(std::string("/gran/parent/name").c_str());
    EXPECT_EQ(a.base(), b.base());
    EXPECT_EQ(std::hash<VVAddress>{}(a), std::hash<VVAddress>{}(b));
    EXPECT_NE(VVAddress("/gran/parent/other").base(), a.base());
    // Texts with and without instance zero are the same address.
    EXPECT_EQ(VVAddress("/gran.0/parent/name.0").base(), a.base());
    // An address equals the plain symbol of its text (different tables).
    EXPECT_EQ(kVVAdrsRoot, kVVSymSlash);
    EXPECT_EQ(VVAddress(), kVVAdrsEmpty);
    EXPECT_EQ(VVAddress(static_cast<const char*>(nullptr)), kVVAdrsEmpty);
}

TEST(VVAddressTest, PredefinedAddressesLeadTheTable) {
    EXPECT_EQ(kVVAdrsEmpty.getTableId(), gVVAddressTable.getTableId());
    EXPECT_EQ(kVVAdrsEmpty.getSymbolId(), 0);
    EXPECT_EQ(kVVAdrsRoot.getSymbolId(), 1);
    EXPECT_EQ(kVVAdrsZero.getSymbolId(), 2);
    EXPECT_EQ(kVVAdrsZero.view(), "0");
    EXPECT_EQ(kVVAdrsZero.getName().view(), "0");
    EXPECT_EQ(kVVAdrsZero.getType(), kVVAddressRelative);
}

struct ZeroCase {
    std::string_view text;
    std::string_view expected;
};

const ZeroCase kZeroCases[] = {
    {"/a.0", "/a"},
    {"/a.0.0", "/a"},           // one removal exposes another
    {"/a.1.0", "/a.1"},         // a trailing ".0" suffix of the level
    {"/a.0/b.0:c.0", "/a/b:c"}, // before '/', ':' and the end
    {"/a.05", "/a.05"},         // "05" is an instance of its own
    {"/a.0dB/b", "/a.0dB/b"},
    {"/a.0.5", "/a.0.5"}, // the instance is "0.5"
    {"/a10/b.0", "/a10/b"},
    {".0", ""},
    {"0", "0"},
    {"", ""},
    {"/", "/"},
    {"a", "a"},
    {"app:/x.0:/y", "app:/x:/y"},
};

TEST(VVAddressTest, RemovesOnlyInstanceZerosThatEndALevel) {
    for (const ZeroCase& c : kZeroCases) {
        SCOPED_TRACE(std::string("text \"") + std::string(c.text) + "\"");
        EXPECT_EQ(VVAddress(c.text).view(), c.expected);
        EXPECT_EQ(VVAddress::removeInstanceZero(c.text).view(), c.expected);
        // parseInstanceZero always writes its result, also for short texts.
        VVString result("stale");
        VVAddress::parseInstanceZero(std::string(c.text).c_str(), result);
        EXPECT_EQ(result.view(), c.expected);
    }
    VVString result("stale");
    VVAddress::parseInstanceZero(nullptr, result);
    EXPECT_EQ(result.view(), "");
}

TEST(VVAddressTest, ComposedAndConvertedTextsKeepTheirInstanceZero) {
    // A symbol's text becomes an address unchanged.
    const VVSymbol symbol("/gran/parent.0");
    const VVAddress fromSymbol(symbol);
    EXPECT_EQ(fromSymbol.view(), "/gran/parent.0");
    EXPECT_EQ(fromSymbol.getInstance().view(), "0");
    // An address entry is taken as it is.
    const VVAddress address("/gran/parent");
    EXPECT_EQ(VVAddress(static_cast<VVSymbolBase*>(address.base())).base(), address.base());
    EXPECT_EQ(VVAddress(static_cast<VVSymbolBase*>(nullptr)), kVVAdrsEmpty);
    // A symbol of "/gran/parent" gives the entry the text constructor gives.
    EXPECT_EQ(VVAddress(VVSymbol("/gran/parent")).base(), address.base());
}

struct CamelCase {
    const char* name;
    const char* expected;
};

const CamelCase kCamelCases[] = {
    {"TestSymbolName", "test/symbol/name"},
    {"testSymbolName", "test/symbol/name"},
    {"testsymbolname", "testsymbolname"},
    {"RampDrive", "ramp/drive"},
    {"A", "a"},
    {"aBC", "a/b/c"},
    {"9Lives", "9Lives"}, // not starting with a letter: kept
    {"_Hidden", "_Hidden"},
    {"", ""},
    {"gainDb.0", "gain/db"}, // interned as text: instance zero removed
    {"x.05", "x.05"},
    {"\xC9tat", "\xC9tat"}, // a non-ASCII first byte is not a letter
};

TEST(VVAddressTest, ConvertsCamelCaseNamesIntoAddresses) {
    for (const CamelCase& c : kCamelCases) {
        SCOPED_TRACE(std::string("name \"") + c.name + "\"");
        VVAddress address("/stale");
        EXPECT_EQ(convertUpperCasedNameInAddress(VVSymbol(c.name), address), kVVErrNone);
        EXPECT_EQ(address.view(), c.expected);
        EXPECT_EQ(address.getTableId(), gVVAddressTable.getTableId());
    }
}

TEST(VVAddressTest, SpecialCharactersAreReportedOncePerAddress) {
    // An address text is parsed (and reported) once per process: each run
    // uses texts no earlier run made.
    static int runs = 0;
    const std::string run = std::to_string(runs++);
    const std::string parent = "/with[bracket]" + run;
    const std::string text = parent + "/name{x}";
    VVLogCapture capture;
    const VVAddress address{std::string_view(text)};
    EXPECT_EQ(address.getName().view(), "name{x}");
    EXPECT_EQ(address.getParent().view(), parent);
    EXPECT_EQ(address.getInstance().view(), "");
    const std::string expected =
        "VVAddressBase::parse : special regex characters have been detected in " + text +
        " address\n";
    const auto writes = capture.writes();
    EXPECT_EQ(std::count(writes.begin(), writes.end(), expected), 1);
    // The parent was parsed too and reported once for its own text.
    EXPECT_EQ(writes.size(), 2u);
    // A text with a format directive is written as text, not as a format.
    capture.reset();
    const std::string directive = "/%s%n[" + run;
    EXPECT_EQ(VVAddress(std::string_view(directive)).getName().view(), directive.substr(1));
    ASSERT_EQ(capture.writes().size(), 1u);
    EXPECT_NE(capture.writes()[0].find(directive), std::string::npos);
}

TEST(VVAddressTest, EmbeddedNulsAreOrdinaryCharacters) {
    const std::string_view text("/a\0b/c", 6);
    const VVAddress address{std::string_view(text)};
    EXPECT_EQ(address.view(), text);
    EXPECT_EQ(address.getParent().view(), std::string_view("/a\0b", 4));
    EXPECT_EQ(address.getName().view(), "c");
}

} // namespace
