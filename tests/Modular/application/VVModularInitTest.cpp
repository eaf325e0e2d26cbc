// The modular start-up in a process of its own: the tests run in order, the
// first before anything is initialised.
#include "VVModular.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "VVAddressItem.h"
#include "VVEnvironment.h"
#include "VVFoundation.h"
#include "VVHash.h"
#include "VVLogCapture.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVValue.h"

namespace {

/// A stand-in for a class an extension registered under a modular name.
class VVPluginNodeInfo : public VVObjectBase {
public:
    explicit VVPluginNodeInfo(const VVValue& arguments) : VVObjectBase(arguments) {}
};

// Ignores the class name it is called with, since the type of the object it makes is what the test
// later looks for.
VVObjectBase* instantiatePluginNodeInfo(VVSymbol, VVValue arguments) {
    return new VVPluginNodeInfo(arguments);
}

// Counts the matches instead of merely searching for one, so a class registered twice under a name
// shows up as 2.
std::size_t countOf(const VVValue& names, const char* name) {
    return static_cast<std::size_t>(
        std::count_if(names.begin(), names.end(),
                      [&](const VVElement& e) { return e.symbol() == VVSymbol(name); }));
}

// Each search resumes one character after the last match, not after its end, so overlapping
// matches count too: "aa" is found twice in "aaa".
std::size_t countLines(const std::string& text, const std::string& line) {
    std::size_t count = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++count;
    return count;
}

} // namespace

// Must run before any test that starts the library, hence the assertion first. A lookup with no
// selection table has to answer null instead of creating the table.
TEST(VVModularInitTest, SelectionLookupBeforeInitialisationIsNull) {
    ASSERT_FALSE(VVModularIsInitialized());
    EXPECT_EQ(VVModularSelections, nullptr);
    EXPECT_EQ(VVModularSelectionLookup(VVSymbol("cues")), nullptr);
}

TEST(VVModularInitTest, InitialisesOnceAndKeepsAnExtensionsRegistration) {
    VVFoundationInit(nullptr, false);
    // Registered before the modular classes, as an extension loaded by the
    // foundation would be.
    ASSERT_EQ(
        VVClassRegister(VVSymbol("NodeInfo"), "node info, plugin", &instantiatePluginNodeInfo),
        kVVErrNone);

    // The capture begins before the first start-up, so the version line of both calls would land
    // in it.
    VVLogCapture log;
    VVModularInit(nullptr, false);
    VVHash* table = VVModularSelections;
    ASSERT_NE(table, nullptr);
    // A second start-up with different arguments must change nothing: the table pointer stays the
    // same and the version line is logged once.
    VVModularInit("/elsewhere", true);
    EXPECT_EQ(VVModularSelections, table);
    EXPECT_EQ(countLines(log.text(), "Modular -- Version 0.1\n"), 1u);

    VVValue names;
    ASSERT_EQ(VVObject::GetRegisteredClassNamesForTags(names, VVValue(VVSymbol("application"))),
              kVVErrNone);
    EXPECT_EQ(countOf(names, "Application"), 1u);
    EXPECT_EQ(countOf(names, "ApplicationManager"), 1u);
    // Reuses the filled value on purpose. The first query already put ApplicationManager in it, so
    // a query that appended instead of replacing would give a count of 2 here.
    ASSERT_EQ(VVObject::GetRegisteredClassNamesForTags(names, VVValue(VVSymbol("manager"))),
              kVVErrNone);
    EXPECT_EQ(countOf(names, "ApplicationManager"), 1u);

    // Creation by name shows which registration won: the cast succeeds only if the modular
    // start-up left the earlier plug-in class in place.
    const VVObject nodeInfo(VVSymbol("NodeInfo"));
    EXPECT_NE(dynamic_cast<VVPluginNodeInfo*>(nodeInfo.instance()), nullptr);
}

TEST(VVModularInitTest, SelectionLookupMakesOneItemPerName) {
    // The table comes from the start-up in the test before, so this test cannot run alone.
    ASSERT_NE(VVModularSelections, nullptr);
    // A baseline taken from the live table, so the size checks hold whatever entries the start-up
    // made. The empty name and "none" must leave it unchanged, and a new name must raise it by
    // exactly one.
    const unsigned int before = VVModularSelections->getSize();
    EXPECT_EQ(VVModularSelectionLookup(kVVSymEmpty), nullptr);
    EXPECT_EQ(VVModularSelectionLookup(VVSymbol("none")), nullptr);
    EXPECT_EQ(VVModularSelections->getSize(), before);

    VVAddressItem* item = VVModularSelectionLookup(VVSymbol("explorer1"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getSymbol(), kVVSymEmpty);
    EXPECT_EQ(item->getParent(), nullptr);
    EXPECT_FALSE(item->getSelection());
    EXPECT_TRUE(item->isEmpty());
    EXPECT_EQ(VVModularSelections->getSize(), before + 1);

    // A filler's additions are seen by the next reader.
    VVAddressItem* added = nullptr;
    // Appending through the returned pointer changes the item held in the table, which the second
    // lookup then returns by the same address.
    ASSERT_EQ(item->append(VVAddress("/added"), &added), kVVErrNone);
    EXPECT_EQ(VVModularSelectionLookup(VVSymbol("explorer1")), item);
    EXPECT_FALSE(item->isEmpty());
    EXPECT_NE(VVModularSelectionLookup(VVSymbol("explorer2")), item);
}

TEST(VVModularInitTest, AddressPlaceholdersGiveFixedAnswers) {
    EXPECT_EQ(VVModularAddressEditNumericInstance(VVSymbol("a"), 3), kVVAdrsEmpty);
    EXPECT_EQ(VVModularAddressEditSymbolInstance(VVSymbol("a"), VVSymbol("b")), kVVAdrsEmpty);
    // Filled beforehand, to show that the failing call leaves the caller's value as it was.
    VVValue instances(VVSymbol("kept"));
    EXPECT_EQ(VVModularAddressGetInstances(VVAddress("/a"), instances), kVVErrGeneric);
    EXPECT_EQ(instances, VVValue(VVSymbol("kept")));
}
