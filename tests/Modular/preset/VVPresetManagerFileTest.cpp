// The preset manager's list files in XML and text, written and read through
// the handlers.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "VVPresetManagerTestSupport.h"
// After the object base, which the file helper uses without including it.
#include "../file/VVXmlTestFile.h"
#include "VVLogCapture.h"
#include "VVString.h"

namespace {

using Events = std::vector<std::string>;
using Lines = std::vector<std::string>;

// Files and texts are mostly read into a second, empty manager, so whatever its list holds
// afterwards came from the reading and not from the presets that were written.
class VVPresetManagerFileTest : public VVPresetManagerFixture {
protected:
    /// A second manager at /voice, to read into.
    VVObject reader() {
        VVObject manager(s("PresetManager"));
        // Stored commands have addresses relative to the manager, such as a. With this address a
        // recall from the second manager reaches the same parameters as one from the fixture's
        // own.
        EXPECT_EQ(manager.instance()->setAttributeValue(s("address"), VVValue(s("/voice"))),
                  kVVErrNone);
        return manager;
    }
    // The list belongs to the manager, so the reference is good only while a handle keeps that
    // manager alive.
    static const VVNamedList& listOf(const VVObject& manager) {
        return VVPresetManagerOf(manager)->getList();
    }
    static Lines linesOf(const VVObject& manager, const char* name) {
        return storedLinesOf(listOf(manager).find(s(name)));
    }
    /// Writes text to the XML file as it stands (UTF-8), inside the root.
    static void writeXml(const VVXmlTestFile& file, const std::string& content) {
        // The stream is closed on return, so the whole text is in the file before a test goes on
        // to read it.
        std::ofstream out(file.path);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zelmio version=\"0.6\">\n"
            << content << "</zelmio>\n";
    }
    /// The text handler's "Write" or "Read" of text for object.
    static VVErr text(const char* operation, const VVObject& object, VVString& buffer) {
        // The object to write or read is set on the handler first; the message then carries only a
        // pointer to the buffer. Write fills that buffer and Read takes its text from it.
        VVObject handler(s("TextHandler"));
        (void)handler.instance()->setAttributeValue(s("object"), VVValue(object));
        VVValue output;
        return handler.send(s(operation), VVValue(static_cast<void*>(&buffer)), output);
    }
    static VVErr readText(const VVObject& object, const char* content) {
        // The handler wants a pointer to a VVString that may be changed, so the literal is copied
        // into one that lives through the call.
        VVString buffer(content);
        return text("Read", object, buffer);
    }
};

} // namespace

TEST_F(VVPresetManagerFileTest, XmlRoundTripGivesTheSameListAndLines) {
    makePresets({"a"});
    ASSERT_EQ(command(a, 3.0), kVVErrNone);
    makePresets({"two words"});
    ASSERT_EQ(send("Recall", VVValue(s("a"))), kVVErrNone); // flattened: the file has no targets
    VVXmlTestFile file("preset-list");
    ASSERT_EQ(file.call(kVVSym_Write, presets), kVVErrNone);
    const std::string xml = file.text();
    EXPECT_NE(xml.find("<preset name=\"a\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<preset name=\"two words\">"), std::string::npos) << xml;
    // The order in the file has to be that of the list, since reading appends the presets as they
    // come.
    EXPECT_LT(xml.find("name=\"a\""), xml.find("name=\"two words\""));

    VVObject copy = reader();
    ASSERT_EQ(file.call(kVVSym_Read, copy), kVVErrNone);
    EXPECT_EQ(get(copy, "names"), "sa stwo words");
    // After a reading the first preset is current but the position is 0, so position and current
    // item do not agree as they do after a recall.
    EXPECT_EQ(get(copy, "value"), "u0 sa");
    EXPECT_EQ(listOf(copy).currentItem(), listOf(copy).find(s("a")));
    for (const char* name : {"a", "two words"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(linesOf(copy, name), linesOf(presets, name));
        EXPECT_EQ(get(listOf(copy).find(s(name)), "name"), std::string("s") + name);
    }
    // The presets read recall what they stored.
    ASSERT_EQ(command(a, 9.0), kVVErrNone);
    VVValue output;
    // The value of a was 9 just before, so the 3 below can only come from the preset that was
    // read.
    ASSERT_EQ(copy.send(s("Recall"), VVValue(s("two words")), output), kVVErrNone);
    EXPECT_EQ(get(a, "value"), "f3.000000");
}

TEST_F(VVPresetManagerFileTest, TextRoundTripGivesTheSameListAndLines) {
    makePresets({"a"});
    ASSERT_EQ(command(b, 4.0), kVVErrNone);
    makePresets({"two words"});
    VVString buffer;
    ASSERT_EQ(text("Write", presets, buffer), kVVErrNone);
    const std::string written(buffer.c_str());
    EXPECT_LT(written.find("- preset \"a\""), written.find("- preset \"two words\"")) << written;

    VVObject copy = reader();
    // Reads the very buffer that Write filled, so nothing but the written text links the two
    // managers.
    ASSERT_EQ(text("Read", copy, buffer), kVVErrNone);
    EXPECT_EQ(get(copy, "names"), "sa stwo words");
    EXPECT_EQ(get(copy, "value"), "u0 sa");
    for (const char* name : {"a", "two words"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(linesOf(copy, name), linesOf(presets, name));
    }
}

TEST_F(VVPresetManagerFileTest, NodesBeforeTheFirstPresetAreSkipped) {
    VVXmlTestFile file("preset-leading");
    // A comment and a foreign flag stand before the first preset. They belong to no preset and
    // must neither end the reading nor make it fail.
    writeXml(file, "<!-- made by hand -->\n<flag name=\"x\">1</flag>\n"
                   "<preset name=\"a\">\n<command address=\"a\">5.0</command>\n</preset>\n");
    VVObject copy = reader();
    events().clear();
    // The second manager needs an observer of its own on names to have its notifications noted.
    Noted names{"names"};
    VVAttribute* record = nullptr;
    ASSERT_EQ(copy.instance()->findAttribute(s("names"), &record), kVVErrNone);
    ASSERT_EQ(record->registerObserverForNotifications(names.object()), kVVErrNone);
    EXPECT_EQ(file.call(kVVSym_Read, copy), kVVErrNone);
    EXPECT_EQ(get(copy, "names"), "sa");
    // The empty list comes from the clearing at the start of the reading, the second notification
    // from its end.
    EXPECT_EQ(events(), (Events{"names []", "names [sa]"})); // the end came
    EXPECT_EQ(linesOf(copy, "a"),
              (Lines{presetFlagLine("a"), "command address=[sa] value=[f5.000000]"}));

    // The same for text: a comment and a command before the first preset.
    VVObject fromText = reader();
    // The command /voice/a 2 comes before any preset line, so there is no preset to store it in
    // and only the 5.0 is kept.
    EXPECT_EQ(readText(fromText, "# made by hand\n/voice/a 2\n- preset a\na 5.0\n"), kVVErrNone);
    EXPECT_EQ(get(fromText, "names"), "sa");
    EXPECT_EQ(linesOf(fromText, "a"),
              (Lines{presetFlagLine("a"), "command address=[sa] value=[f5.000000]"}));
}

TEST_F(VVPresetManagerFileTest, ADuplicateOrNamelessPresetIsSkippedWithItsContent) {
    VVXmlTestFile file("preset-duplicate");
    // The values 1 to 4 show where each command went: 1 to the first a and 4 to b, while 2 and 3
    // belong to refused presets and must not slip into the preset read before them.
    writeXml(file, "<preset name=\"a\">\n<command address=\"a\">1.0</command>\n</preset>\n"
                   "<preset name=\"a\">\n<command address=\"a\">2.0</command>\n</preset>\n"
                   "<preset>\n<command address=\"a\">3.0</command>\n</preset>\n"
                   "<preset name=\"b\">\n<command address=\"a\">4.0</command>\n</preset>\n");
    VVObject copy = reader();
    // Has to exist before the reading starts, since the messages checked below are logged while it
    // runs.
    VVLogCapture log;
    // The reading goes on past refused presets and reports them in its answer, so an error here
    // does not mean an empty list.
    EXPECT_EQ(file.call(kVVSym_Read, copy), kVVErrGeneric);
    EXPECT_EQ(get(copy, "names"), "sa sb");
    EXPECT_EQ(get(copy, "value"), "u0 sa");
    EXPECT_EQ(linesOf(copy, "a"), (Lines{presetFlagLine("a"), "command address=[sa] value=[f1.000000]"}));
    EXPECT_EQ(linesOf(copy, "b"), (Lines{presetFlagLine("b"), "command address=[sa] value=[f4.000000]"}));
    EXPECT_NE(log.text().find("the preset name a comes twice"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("a preset without name"), std::string::npos) << log.text();

    VVObject fromText = reader();
    // The same four presets as text, with the same answer and the same two survivors.
    EXPECT_EQ(readText(fromText, "- preset a\na 1.0\n- preset a\na 2.0\n- preset\na 3.0\n"
                                 "- preset b\na 4.0\n"),
              kVVErrGeneric);
    EXPECT_EQ(get(fromText, "names"), "sa sb");
    EXPECT_EQ(linesOf(fromText, "a"),
              (Lines{presetFlagLine("a"), "command address=[sa] value=[f1.000000]"}));
    EXPECT_EQ(linesOf(fromText, "b"),
              (Lines{presetFlagLine("b"), "command address=[sa] value=[f4.000000]"}));
}

TEST_F(VVPresetManagerFileTest, ANumericPresetFlagNamesThePresetByItsText) {
    VVObject copy = reader();
    // The text reader takes 3 for a number, yet presets are listed under symbols, so the name has
    // to become the symbol 3.
    EXPECT_EQ(readText(copy, "- preset 3\na 1.0\n"), kVVErrNone);
    EXPECT_EQ(get(copy, "names"), "s3");
    EXPECT_EQ(get(listOf(copy).find(s("3")), "name"), "s3");
}

TEST_F(VVPresetManagerFileTest, AReadingWithoutPresetsLeavesTheManagerCleared) {
    // Starts with a preset in the list, so that the clearing can be seen.
    makePresets({"a"});
    events().clear();
    ASSERT_EQ(readText(presets, "# nothing here\n"), kVVErrNone);
    EXPECT_EQ(attribute("names"), "");
    EXPECT_EQ(attribute("value"), "u0 s");
    // Both attributes are announced twice, once when the list is cleared at the start and once at
    // the end of the reading, even though nothing was added in between.
    EXPECT_EQ(events(), (Events{"names []", "value [u0 s]", "names []", "value [u0 s]"}));
}

TEST_F(VVPresetManagerFileTest, FileMessagesRefuseAnInputWithoutHandler) {
    for (const char* message : {"WriteAsXml", "ReadFromXml", "WriteAsText", "ReadFromText"}) {
        SCOPED_TRACE(message);
        // These messages need a handler object as input. Neither an empty input nor a symbol that
        // merely reads "handler" will do.
        EXPECT_EQ(send(message), kVVErrGeneric);
        EXPECT_EQ(send(message, VVValue(s("handler"))), kVVErrGeneric);
    }
}

TEST_F(VVPresetManagerFileTest, ANameWithoutPresetIsLeftOutOfBothForms) {
    makePresets({"a"});
    // A table entry without a valid preset, as another holder could leave.
    VVHash& table = const_cast<VVNamedList&>(presets_()).table();
    // Swaps the entry for one under the same name that holds an empty object, so the list still
    // has the name a but no preset for it.
    ASSERT_EQ(table.remove(s("a")), kVVErrNone);
    ASSERT_EQ(table.append(s("a"), VVValue(VVObject())), kVVErrNone);
    VVString buffer;
    // An entry without a preset is passed over and is no error: Write succeeds and leaves the text
    // empty, without even a preset line for a.
    ASSERT_EQ(text("Write", presets, buffer), kVVErrNone);
    EXPECT_STREQ(buffer.c_str(), "");
}
