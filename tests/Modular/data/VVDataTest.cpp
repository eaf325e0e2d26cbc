// The data object's construction, plain setters, read-only attributes and
// message list.
#include "VVData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "VVDataTestSupport.h"
#include "VVMessage.h"
#include "VVString.h"

namespace {

class VVDataTest : public ::testing::Test {
protected:
    // Runs once, before the suite's first test, as the tests create their objects by class name.
    static void SetUpTestSuite() { VVStartModularForTests(ZELMIO_TEST_EXTENSIONS_DIR); }
};

TEST_F(VVDataTest, ServiceComesFromOneSymbolArgument) {
    struct Case {
        const char* name;
        VVValue arguments;
        const char* service;
    };
    // Only a single symbol names the service. No argument, a number or two symbols all leave it
    // the empty symbol.
    const Case cases[] = {
        {"none", VVValue(), ""},
        {"number", VVValue(1), ""},
        {"two symbols", VVValue(kVVSym_parameter, VVSymbol("x")), ""},
        {"return", VVValue(kVVSym_return), "return"},
        {"parameter", VVValue(kVVSym_parameter), "parameter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VVObject data(kVVSym_Data, c.arguments);
        VVValue service;
        ASSERT_EQ(data.instance()->getAttributeValue(kVVSym_service, service), kVVErrNone);
        // kinds() writes the prefix "s" and then the text, so an empty service reads as a bare
        // "s".
        EXPECT_EQ(kinds(service), std::string("s") + c.service);
    }
}

TEST_F(VVDataTest, NewDataHasTheDefaultsAndNoValueYet) {
    VVDataProbe probe;
    EXPECT_EQ(probe.get("type"), "sgeneric");
    EXPECT_EQ(probe.get("valueDefault"), "f0");
    EXPECT_EQ(probe.get("valueStepsize"), "f0.1");
    EXPECT_EQ(probe.get("rangeBounds"), "f0 f1");
    EXPECT_EQ(probe.get("rangeClipmode"), "snone");
    EXPECT_EQ(probe.get("rampDrive"), "snone");
    EXPECT_EQ(probe.get("rampDriveDefault"), "ssystem");
    EXPECT_EQ(probe.get("rampFunction"), "snone");
    // The "i" matters: untouched bounds are int32, while bounds that were set read back as int16
    // "h".
    EXPECT_EQ(probe.get("instanceBounds"), "i0 i-1");
    EXPECT_EQ(probe.get("tags"), "snone");
    // The value cannot be read before it is output, and the output is left
    // as it was.
    VVValue untouched(VVSymbol("kept"));
    // The output starts with a symbol of its own, so a failed read that cleared or overwrote it
    // would show.
    EXPECT_EQ(probe.object.instance()->getAttributeValue(kVVSym_value, untouched), kVVErrGeneric);
    EXPECT_EQ(kinds(untouched), "skept");
    EXPECT_EQ(probe.command(VVValue(0.25)), kVVErrNone);
    EXPECT_EQ(probe.get("value"), "f0.25");
}

TEST_F(VVDataTest, PlainSettersStoreConvertedAndNotifyAsReceived) {
    struct Case {
        const char* attribute;
        VVValue input;
        const char* stored;
        const char* notified; ///< what the attribute's observers receive
        // Left null, the probe keeps the "generic" type; only the last row needs another.
        const char* type = nullptr;
    };
    // Conversion can lose the input while observers still see it: for "active", 0.5 stores false
    // and 1.9 true, so a fraction below one does not count as true. A symbol given to "active"
    // stores false, and a number given to a symbol attribute stores the empty symbol.
    const Case cases[] = {
        {"active", VVValue(0.5), "b0", "f0.5"},
        {"active", VVValue(1.9), "b1", "f1.9"},
        {"active", VVValue(VVSymbol("yes")), "b0", "syes"},
        {"priority", VVValue(3.7), "i3", "f3.7"},
        // An empty value reaches the setter as the attribute's default [0].
        {"priority", VVValue(), "i0", "i0"},
        {"tags", VVValue(), "i0", "i0"},
        {"tags", VVValue(VVSymbol("a"), VVSymbol("b")), "sa sb", "sa sb"},
        {"description", VVValue(VVSymbol("two"), VVSymbol("words")), "stwo", "stwo swords"},
        {"description", VVValue(4), "s", "i4"},
        {"repetitionsFilter", VVValue(false), "b0", "b0"}, // unchanged, still notified
        {"rangeClipmode", VVValue(VVSymbol("sideways")), "ssideways", "ssideways"},
        {"rangeClipmode", VVValue(3), "s", "i3"},
        {"valueDefault", VVValue(1, VVSymbol("x")), "i1 sx", "i1 sx"},
        {"valueStepsize", VVValue(std::int16_t{2}), "h2", "h2"},
        // The step sizes the types give read back in the very type they had.
        {"valueStepsize", VVValue(0.1), "f0.1", "f0.1"},
        {"valueStepsize", VVValue(std::int32_t{1}), "i1", "i1"},
        {"valueStepsize", VVValue(1.0), "f1", "f1"},
        {"valueStepsize", VVValue(0.5, 2), "f0.5 i2", "f0.5 i2"},
        {"rangeBounds", VVValue(0.5, 9.7), "f0.5 f9.7", "f0.5 f9.7"},
        // An integer stores its bounds truncated and notifies the stored form.
        {"rangeBounds", VVValue(0.5, 9.7), "i0 i9", "i0 i9", "integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + " " + kinds(c.input));
        VVDataProbe probe("parameter", c.type);
        probe.observe(c.attribute);
        // Drops whatever building the probe and setting its type logged, so the last check sees
        // this one set alone.
        probe.take();
        EXPECT_EQ(probe.set(c.attribute, c.input), kVVErrNone);
        EXPECT_EQ(probe.get(c.attribute), c.stored);
        // The whole log is compared, so this also proves that the set ran neither the host
        // callback nor the observers of "value" and "initialized".
        EXPECT_EQ(probe.take(), Log{std::string(c.attribute) + " " + c.notified});
    }
}

// A type change resets only the initial step size [0.1], whether it was
// never set or set back to it.
TEST_F(VVDataTest, TypeChangesResetOnlyTheInitialStepsize) {
    // What counts is the value, not who set it: 0.1 gives way to the new type's step, 1 for
    // integer and nothing for string, while 0.25 survives even on an integer.
    const struct {
        VVValue before;
        const char* type;
        const char* after;
    } cases[] = {
        {VVValue(0.1), "integer", "i1"},
        {VVValue(0.1), "string", ""},
        {VVValue(0.25), "integer", "f0.25"},
        {VVValue(std::int32_t{1}), "string", "i1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " after " + kinds(c.before));
        VVDataProbe probe;
        // Moves the attribute off its initial value first, so the 0.1 rows test a step that was
        // set back, not one never touched. Two elements also show that the next set replaces the
        // whole value.
        ASSERT_EQ(probe.set("valueStepsize", VVValue(7, 8)), kVVErrNone);
        ASSERT_EQ(probe.set("valueStepsize", c.before), kVVErrNone);
        ASSERT_EQ(probe.set("type", VVValue(VVSymbol(c.type))), kVVErrNone);
        EXPECT_EQ(probe.get("valueStepsize"), c.after);
    }
}

TEST_F(VVDataTest, InstanceBoundsStoreTwoInt16AndNotifyNobody) {
    VVDataProbe probe;
    probe.observe("instanceBounds");
    // Each bound is truncated to int16, so 2.9 becomes 2.
    EXPECT_EQ(probe.set("instanceBounds", VVValue(2.9, 10)), kVVErrNone);
    EXPECT_EQ(probe.get("instanceBounds"), "h2 h10");
    // One element changes the low bound only.
    EXPECT_EQ(probe.set("instanceBounds", VVValue(-4)), kVVErrNone);
    EXPECT_EQ(probe.get("instanceBounds"), "h-4 h10");
    // Empty although "instanceBounds" is observed and was set twice.
    EXPECT_TRUE(probe.take().empty());
}

TEST_F(VVDataTest, RampDriveDefaultStoresASymbolAndNotifiesNobody) {
    VVDataProbe probe;
    probe.observe("rampDriveDefault");
    const std::pair<VVValue, const char*> cases[] = {
        {VVValue(VVSymbol("max")), "smax"},
        {VVValue(4), "s"},
        {VVValue(), "s"}, // the attribute's default [0] reaches the setter
    };
    // Anything but a symbol stores the empty symbol, and the set still succeeds.
    for (const auto& [input, stored] : cases) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(probe.set("rampDriveDefault", input), kVVErrNone);
        EXPECT_EQ(probe.get("rampDriveDefault"), stored);
    }
    EXPECT_TRUE(probe.take().empty());
}

TEST_F(VVDataTest, InstanceBoundsKeepTheKindOfTheBoundNotSet) {
    // A bound never set keeps the int32 it was built with; the type resets
    // both to int16.
    VVDataProbe probe;
    // One element sets the low bound to int16 7; the high bound keeps its int32 -1, hence the
    // mixed "h7 i-1".
    EXPECT_EQ(probe.set("instanceBounds", VVValue(7)), kVVErrNone);
    EXPECT_EQ(probe.get("instanceBounds"), "h7 i-1");
    EXPECT_EQ(probe.set("type", VVValue(kVVSym_decimal)), kVVErrNone);
    EXPECT_EQ(probe.get("instanceBounds"), "h0 h-1");
    // The int32 input is narrowed on storing, so both bounds read back as int16.
    EXPECT_EQ(probe.set("instanceBounds", VVValue(std::int32_t{5}, std::int32_t{9})), kVVErrNone);
    EXPECT_EQ(probe.get("instanceBounds"), "h5 h9");
}

TEST_F(VVDataTest, ReadOnlyAttributesRefuseSets) {
    VVDataProbe probe;
    for (const char* attribute : {"initialized", "rampFunctionParameters", "rampStatus"}) {
        SCOPED_TRACE(attribute);
        // Read first so that no particular value is assumed. If the attribute cannot be read,
        // get() returns the error text, which must then stay the same too.
        const std::string before = probe.get(attribute);
        EXPECT_EQ(probe.set(attribute, VVValue(1)), kVVErrReadOnly);
        EXPECT_EQ(probe.get(attribute), before);
    }
}

TEST_F(VVDataTest, ListsOnlyTheMessagesThatAreNotHidden) {
    const VVObject data(kVVSym_Data, VVValue(kVVSym_parameter));
    VVValue names;
    ASSERT_EQ(data.messages(names), kVVErrNone);
    // The list holds the names as symbols, so they are compared as symbols.
    auto has = [&](const char* name) {
        return std::any_of(names.begin(), names.end(),
                           [&](const VVElement& e) { return e.symbol() == VVSymbol(name); });
    };
    for (const char* shown : {"Inc", "Dec", "Init", "notify"})
        EXPECT_TRUE(has(shown)) << shown;
    for (const char* hidden :
         {"Command", "RampSet", "RampTarget", "RampGo", "RampSlide", "WriteAsText"}) {
        EXPECT_FALSE(has(hidden)) << hidden;
        VVMessage* record = nullptr;
        // Hidden means left out of the list only: the message can still be found by name, and so
        // still be sent.
        EXPECT_EQ(data.instance()->findMessage(VVSymbol(hidden), &record), kVVErrNone) << hidden;
    }
}

TEST_F(VVDataTest, RampMessagesWithoutARampAreRefused) {
    VVDataProbe probe("parameter", "decimal"); // drive "none" becomes "max"
    // Must follow the type change in the constructor, which would otherwise turn the drive back to
    // "max". With "none" there is no ramp, and the four messages below fail.
    EXPECT_EQ(probe.set("rampDrive", VVValue(kVVSym_none)), kVVErrNone);
    for (const char* message : {"RampSet", "RampTarget", "RampGo", "RampSlide"})
        EXPECT_EQ(probe.send(message, VVValue(1.0)), kVVErrGeneric) << message;
}

TEST_F(VVDataTest, WritesTheCellsOfItsReferencePageRow) {
    VVDataProbe probe("parameter", "decimal");
    ASSERT_EQ(probe.set("rangeClipmode", VVValue(kVVSym_both)), kVVErrNone);
    ASSERT_EQ(probe.set("repetitionsFilter", VVValue(true)), kVVErrNone);
    ASSERT_EQ(probe.set("description", VVValue(VVSymbol("gain"))), kVVErrNone);
    VVObject handler(VVSymbol("TextHandler"));
    // The handler writes the object held in this attribute, so pointing it at another probe later
    // is enough to reuse it.
    ASSERT_EQ(handler.instance()->setAttributeValue(kVVSym_object, VVValue(probe.object)),
              kVVErrNone);
    VVString text;
    VVValue output;
    // The text goes in as a raw pointer and is filled during the call, so it must live until the
    // send returns.
    ASSERT_EQ(handler.send(VVSymbol("Write"), VVValue(static_cast<void*>(&text)), output),
              kVVErrNone);
    // Compared whole, so the order of the cells, their tabs and the six decimals of the bounds are
    // all fixed. The drive reads "max" although the test never set it: the decimal type did.
    EXPECT_STREQ(text.c_str(), "\t\t\t<td class =\"instructionType\">decimal</td>"
                               "\t\t\t<td class =\"instructionRangeBounds\">0.000000 1.000000</td>"
                               "\t\t\t<td class =\"instructionRangeClipmode\">both</td>"
                               "\t\t\t<td class =\"instructionRampDrive\">max</td>"
                               "\t\t\t<td class =\"instructionRampFunction\">none</td>"
                               "\t\t\t<td class =\"instructionDataspace\">none</td>"
                               "\t\t\t<td class =\"instructionDataspaceUnit\">none</td>"
                               "\t\t\t<td class =\"instructionRepetitionsFilter\">1</td>"
                               "\t\t\t<td class =\"instructionDescription\">gain</td>");

    // Strings show no bounds; without a handler nothing is written.
    VVDataProbe strings("parameter", "string");
    ASSERT_EQ(handler.instance()->setAttributeValue(kVVSym_object, VVValue(strings.object)),
              kVVErrNone);
    // A fresh string for each write, so cells of an earlier row cannot satisfy the search.
    VVString other;
    ASSERT_EQ(handler.send(VVSymbol("Write"), VVValue(static_cast<void*>(&other)), output),
              kVVErrNone);
    // This cell has blanks around its text and after the equals sign, unlike the one with bounds,
    // so the search must spell them the same way.
    EXPECT_NE(std::string(other.c_str()).find("<td class = \"instructionRangeBounds\"> N/A </td>"),
              std::string::npos);
    // Sent directly with a number where a handler is expected, the message fails.
    EXPECT_EQ(strings.send("WriteAsText", VVValue(1)), kVVErrGeneric);

    // Texts from the namespace cannot make markup on the page.
    ASSERT_EQ(strings.set("description", VVValue(VVSymbol("<b>\"a\" & 'b'</b>"))), kVVErrNone);
    // The handler still points at the string probe, so the new description is written without
    // setting the object again.
    VVString escaped;
    ASSERT_EQ(handler.send(VVSymbol("Write"), VVValue(static_cast<void*>(&escaped)), output),
              kVVErrNone);
    // Each special character is escaped exactly once: "<" becomes "&lt;", and its ampersand is not
    // escaped again.
    EXPECT_NE(std::string(escaped.c_str())
                  .find("<td class =\"instructionDescription\">"
                        "&lt;b&gt;&quot;a&quot; &amp; &#39;b&#39;&lt;/b&gt;</td>"),
              std::string::npos);
}

} // namespace
