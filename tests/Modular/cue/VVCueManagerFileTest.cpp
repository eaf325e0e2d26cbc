// The cue manager's list files in XML and text, written and read through the
// handlers.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "VVAttribute.h"
#include "VVCueManager.h"
#include "VVCueTestSupport.h"
// After the object base, which the file helper uses without including it.
#include "../file/VVXmlTestFile.h"
#include "VVLogCapture.h"
#include "VVString.h"

namespace {

// Saves a cue manager to an XML file or a text buffer, reads it back into another manager, and
// compares names, current cue and lines. SetUp registers /gain and /pan, twoCues() builds the
// manager to be written, and listened() gives an empty one whose list changes are recorded. XML
// goes through a VVXmlTestFile, text through a TextHandler that is pointed at the manager first.
// Recalling a cue after setting /gain to 0 shows that the values which were read still work.
class VVCueManagerFileTest : public VVCueFixture {
protected:
    void SetUp() override {
        VVCueFixture::SetUp();
        gain = data("/gain", VVValue(0.5));
        pan = data("/pan", VVValue(0.0));
    }
    // Drops the output value; the tests using it look at the error code and then at the manager's
    // attributes.
    static VVErr send(const VVObject& to, const char* message, const VVValue& input = VVValue()) {
        VVValue output;
        return to.send(sym(message), input, output);
    }
    // The cast is unchecked, so the handle must have been made from the class CueManager.
    static VVNamedList& listOf(const VVObject& manager) {
        return static_cast<VVCueManager*>(manager.instance())->list();
    }
    static std::string linesOf(const VVObject& manager, const char* name) {
        const VVObject cue = listOf(manager).find(sym(name));
        return cue.valid() ? cueLines(cue) : "<none>";
    }
    /// The manager with cues a (gain 0.5) and "two words" (gain 0.8), a
    /// current.
    VVObject twoCues() {
        VVObject manager(sym("CueManager"));
        // EXPECT_EQ instead of ASSERT_EQ: the ASSERT macros return without a value, which does not
        // compile in a function that returns an object.
        EXPECT_EQ(send(manager, "New", VVValue(sym("a"))), kVVErrNone);
        // The value changes between the two New messages, so a stores 0.5 and "two words" stores
        // 0.8. A later recall can then be told apart by the value of /gain.
        EXPECT_EQ(gain.instance()->setAttributeValue(sym("value"), VVValue(0.8)), kVVErrNone);
        EXPECT_EQ(send(manager, "New", VVValue(sym("two words"))), kVVErrNone);
        // New made "two words" the current cue; this recall makes a current again and puts /gain
        // back to 0.5.
        EXPECT_EQ(send(manager, "Recall", VVValue(sym("a"))), kVVErrNone);
        return manager;
    }
    /// A manager whose "names" notifications land in heard.
    VVObject listened(VVRecorder& heard) {
        VVObject manager(sym("CueManager"));
        VVAttribute* names = nullptr;
        EXPECT_EQ(manager.instance()->findAttribute(sym("names"), &names), kVVErrNone);
        EXPECT_EQ(names->registerObserverForNotifications(heard.object()), kVVErrNone);
        return manager;
    }
    // Wraps the content in the XML declaration and the root element. The stream is closed when the
    // function returns, so the file is complete before a test reads it.
    static void writeXml(const VVXmlTestFile& file, const std::string& content) {
        std::ofstream out(file.path);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<zelmio version=\"0.6\">\n"
            << content << "</zelmio>\n";
    }
    // The handler needs its "object" before the operation is sent. The buffer travels as a plain
    // pointer and so must outlive the send; "Write" fills it, "Read" takes its content.
    static VVErr text(const char* operation, const VVObject& object, VVString& buffer) {
        VVObject handler(sym("TextHandler"));
        (void)handler.instance()->setAttributeValue(sym("object"), VVValue(object));
        VVValue output;
        return handler.send(sym(operation), VVValue(static_cast<void*>(&buffer)), output);
    }
    // Copies the literal into a VVString, because text() takes a buffer it may change.
    static VVErr readText(const VVObject& object, const char* content) {
        VVString buffer(content);
        return text("Read", object, buffer);
    }

    VVObject gain;
    // Gives New a second parameter to store beside /gain; no test here changes it.
    VVObject pan;
};

} // namespace

TEST_F(VVCueManagerFileTest, XmlRoundTripKeepsTheListTheLinesAndTheCurrentCue) {
    VVObject manager = twoCues();
    VVXmlTestFile file("cue-list");
    ASSERT_EQ(file.call(kVVSym_Write, manager), kVVErrNone);
    const std::string xml = file.text();
    EXPECT_NE(xml.find("<cue name=\"a\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<cue name=\"two words\">"), std::string::npos) << xml;
    EXPECT_LT(xml.find("name=\"a\""), xml.find("name=\"two words\""));

    VVRecorder heard;
    VVObject copy = listened(heard);
    // Makes "two words" current before the read. The file begins with a, so finding "two words"
    // current afterwards shows that the name was kept and not replaced by the first cue.
    ASSERT_EQ(send(copy, "New", VVValue(sym("two words"))), kVVErrNone); // current before
    // Forgets the notification caused by this New, so that the count below belongs to the read
    // alone.
    heard.received.clear();
    ASSERT_EQ(file.call(kVVSym_Read, copy), kVVErrNone);
    // The text puts a type letter before each value: s for a symbol, i for an integer, f for a
    // float. "sa stwo words" is thus two symbols, a and "two words".
    EXPECT_EQ(attributeText(copy, "names"), "sa stwo words");
    EXPECT_EQ(attributeText(copy, "current"), "stwo words");
    // The read brings back the current name but no position, which stays 0 until a recall.
    EXPECT_EQ(attributeText(copy, "currentPosition"), "i0");
    // A read notifies twice: once with the old list cleared, once with the complete new list.
    // Observers do not hear of each cue on its own.
    ASSERT_EQ(heard.received.size(), 2u);
    EXPECT_EQ(describe(heard.received[0]), "");
    EXPECT_EQ(describe(heard.received[1]), "sa stwo words");
    for (const char* name : {"a", "two words"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(linesOf(copy, name), linesOf(manager, name));
    }
    // A cue read from XML is not flattened; its recall flattens it first.
    ASSERT_EQ(gain.instance()->setAttributeValue(sym("value"), VVValue(0.0)), kVVErrNone);
    ASSERT_EQ(send(copy, "Recall", VVValue(sym("two words"))), kVVErrNone);
    EXPECT_EQ(attributeText(gain, "value"), "f0.800000");
    // Not a cue of the file: the first one.
    VVObject other(sym("CueManager"));
    // Append creates the cue zzz and makes it current. The file has no such name, so after the
    // read the current cue falls back to a.
    ASSERT_EQ(send(other, "Append", VVValue(sym("zzz"), sym("/gain"), 1)), kVVErrNone);
    ASSERT_EQ(file.call(kVVSym_Read, other), kVVErrNone);
    EXPECT_EQ(attributeText(other, "current"), "sa");
}

TEST_F(VVCueManagerFileTest, XmlNodesBeforeTheFirstCueAreSkippedNotFatal) {
    VVXmlTestFile file("cue-early");
    // Neither the XML comment nor the comment element has a cue to belong to yet. The read must
    // pass over both and still answer no error.
    writeXml(file, "<!-- a note -->\n<comment value=\"stray\"/>\n"
                   "<cue name=\"a\"><command address=\"/gain\">0.25</command></cue>\n");
    VVObject manager(sym("CueManager"));
    ASSERT_EQ(file.call(kVVSym_Read, manager), kVVErrNone);
    EXPECT_EQ(attributeText(manager, "names"), "sa");
    EXPECT_EQ(linesOf(manager, "a"), "flag name=[scue] value=[sa] | command address=[s/gain] "
                                     "value=[f0.250000]");
    EXPECT_EQ(attributeText(manager, "current"), "sa"); // the end was read
}

TEST_F(VVCueManagerFileTest, AXmlCueWithoutNameOrWithANameReadAlreadyIsSkippedAndReported) {
    VVXmlTestFile file("cue-names");
    // The four values differ, so a command that landed in the wrong cue would show: a must keep 1
    // and not take 2 or 3, and b must hold 4.
    writeXml(file, "<cue name=\"a\"><command address=\"/gain\">1</command></cue>\n"
                   "<cue><command address=\"/gain\">2</command></cue>\n"
                   "<cue name=\"a\"><command address=\"/gain\">3</command></cue>\n"
                   "<cue name=\"b\"><command address=\"/gain\">4</command></cue>\n");
    VVObject manager(sym("CueManager"));
    VVLogCapture log;
    // The error is answered at the end and does not stop the read; b comes after both skipped cues
    // and is still there.
    EXPECT_EQ(file.call(kVVSym_Read, manager), kVVErrGeneric);
    EXPECT_EQ(attributeText(manager, "names"), "sa sb");
    // Nothing of the skipped cues went into another one.
    EXPECT_EQ(linesOf(manager, "a"), "flag name=[scue] value=[sa] | command address=[s/gain] "
                                     "value=[i1]");
    EXPECT_EQ(linesOf(manager, "b"), "flag name=[scue] value=[sb] | command address=[s/gain] "
                                     "value=[i4]");
    EXPECT_NE(log.text().find("a cue without name"), std::string::npos) << log.text();
    EXPECT_NE(log.text().find("the cue name a comes twice"), std::string::npos) << log.text();
}

TEST_F(VVCueManagerFileTest, TextRoundTripPutsAnEmptyLineAfterEachBlock) {
    VVObject manager = twoCues();
    VVString buffer;
    ASSERT_EQ(text("Write", manager, buffer), kVVErrNone);
    const std::string written(buffer.c_str());
    // Position 0 means that nothing is written before the first cue line.
    EXPECT_EQ(written.find("- cue \"a\"\n"), 0u) << written;
    EXPECT_NE(written.find("\n\n- cue \"two words\"\n"), std::string::npos) << written;
    EXPECT_EQ(written.substr(written.size() - 2), "\n\n") << written;

    VVRecorder heard;
    VVObject copy = listened(heard);
    // Reads the very buffer that Write filled, without any change in between.
    ASSERT_EQ(text("Read", copy, buffer), kVVErrNone);
    EXPECT_EQ(attributeText(copy, "names"), "sa stwo words");
    // This copy had no current name before the read, so the first cue becomes current.
    EXPECT_EQ(attributeText(copy, "current"), "sa");
    EXPECT_EQ(heard.received.size(), 2u);
    EXPECT_EQ(attributeText(listOf(copy).find(sym("two words")), "description"),
              "ssomething about this cue");
    // The text form holds absolute targets; recalled, the cue is flattened
    // again at its address.
    ASSERT_EQ(gain.instance()->setAttributeValue(sym("value"), VVValue(0.0)), kVVErrNone);
    // Recalls by position: 2 is "two words", which stored 0.8.
    ASSERT_EQ(send(copy, "Recall", VVValue(2)), kVVErrNone);
    EXPECT_EQ(attributeText(gain, "value"), "f0.800000");
}

TEST_F(VVCueManagerFileTest, TextLinesBeforeTheFirstCueAndNamelessCuesAreDropped) {
    VVObject manager(sym("CueManager"));
    VVLogCapture log;
    // The note and 0.1 come before any cue, 0.3 follows a cue line without name, and 0.4 follows a
    // second a; these are dropped. What remains is a with 0.2 and 7 with 0.5, and the read answers
    // an error.
    EXPECT_EQ(readText(manager, "# a note\n/gain 0.1\n- cue a\n/gain 0.2\n- cue\n/gain 0.3\n"
                                "- cue a\n/gain 0.4\n- cue 7\n/gain 0.5\n"),
              kVVErrGeneric);
    EXPECT_EQ(attributeText(manager, "names"), "sa s7");
    EXPECT_EQ(linesOf(manager, "a"), "flag name=[scue] value=[sa] | command address=[s/gain] "
                                     "value=[f0.200000]");
    // The name 7 was parsed as an integer and stays one in the flag line (i7), while the list
    // holds it as a symbol (s7).
    EXPECT_EQ(linesOf(manager, "7"), "flag name=[scue] value=[i7] | command address=[s/gain] "
                                     "value=[f0.500000]");
}

TEST_F(VVCueManagerFileTest, AnEmptyTextLeavesTheManagerClearedWithTheRememberedName) {
    VVObject manager = twoCues();
    // An empty text is a valid list without cues, so the read itself succeeds.
    ASSERT_EQ(readText(manager, ""), kVVErrNone);
    EXPECT_EQ(attributeText(manager, "names"), "");
    EXPECT_EQ(attributeText(manager, "current"), "sa");
    EXPECT_EQ(attributeText(manager, "currentPosition"), "i0");
    // The remembered name a has no cue any more, and with an empty list there is nothing to step
    // to.
    EXPECT_EQ(send(manager, "RecallNext"), kVVErrGeneric);
}

TEST_F(VVCueManagerFileTest, TheFileMessagesRefuseAMissingHandler) {
    VVObject manager = twoCues();
    for (const char* message : {"WriteAsXml", "ReadFromXml", "WriteAsText", "ReadFromText"}) {
        SCOPED_TRACE(message);
        // Without an argument there is no handler, and the integer sent next is no object; both
        // must answer an error and leave the list as it was.
        EXPECT_EQ(send(manager, message), kVVErrGeneric);
        EXPECT_EQ(send(manager, message, VVValue(1)), kVVErrGeneric);
    }
    EXPECT_EQ(attributeText(manager, "names"), "sa stwo words");
}
