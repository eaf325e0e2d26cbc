/*
 * Drives the XML handler end to end: test objects become its current objects, it gets Write or
 * Read messages, and the files, answers and recorded events are compared with literal
 * expectations. On a write the handler calls back WriteAsXml, and the object writes straight to
 * the handler's open libxml2 writer. On a read it sends ReadFromXml node by node, and the object
 * turns the handler's node fields into one line of text. An object forwards either call by
 * replacing the handler's object attribute and sending Write or Read back without a path.
 */
#include "VVXmlHandler.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "VVFileSizeLimit.h"
#include "VVModularTestSupport.h"
#include "VVString.h"

namespace {

namespace fs = std::filesystem;

/// A registered test class ("XmlRecorder") that writes a small element of
/// its own and records every reader event it receives as text.
/// - "tag": the name of its element; "inner": an object written and read
///   through a nested call inside its element;
/// - "failAt": the index of the received event it answers kVVErrGeneric to
///   (-1: never); "overClose": its write also ends the root element.
class VVXmlRecorder : public VVObjectBase {
public:
    // Binds the attributes to the fields by address, so setting one through the handler's message
    // system and setting the field through of() have the same effect. events and nestedAnswers are
    // not registered and are reached through of() alone.
    explicit VVXmlRecorder(const VVValue& arguments) : VVObjectBase(arguments) {
        checkSetUp(registerAttribute(VVSymbol("tag"), kVVDataTypeSymbol, &tag));
        checkSetUp(registerAttribute(VVSymbol("inner"), kVVDataTypeObject, &inner));
        checkSetUp(registerAttribute(VVSymbol("failAt"), kVVDataTypeInt32, &failAt));
        checkSetUp(registerAttribute(VVSymbol("overClose"), kVVDataTypeBoolean, &overClose));
        checkSetUp(registerAttribute(VVSymbol("failWrite"), kVVDataTypeBoolean, &failWrite));
        checkSetUp(registerMessage(VVSymbol("WriteAsXml"), &VVXmlRecorder::writeAsXml));
        checkSetUp(registerMessage(VVSymbol("ReadFromXml"), &VVXmlRecorder::readFromXml));
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new VVXmlRecorder(arguments);
    }
    // Registers the class on each call, so repeated registration under the same name has to answer
    // kVVErrNone too. The checks are EXPECT rather than ASSERT because ASSERT can't be used in a
    // function that returns a value.
    static VVObject make(const char* tag) {
        EXPECT_EQ(kVVErrNone,
                  VVClassRegister(VVSymbol("XmlRecorder"), "test", &VVXmlRecorder::instantiate));
        VVObject object{VVSymbol("XmlRecorder")};
        EXPECT_EQ(kVVErrNone, object.instance()->setAttributeValue(VVSymbol("tag"), tag));
        return object;
    }
    // The reference points into the instance that the handle refers to, so a test can change a
    // field between calls and the handler's next callback sees it. The handle must hold an
    // XmlRecorder.
    static VVXmlRecorder& of(const VVObject& object) {
        return *dynamic_cast<VVXmlRecorder*>(object.instance());
    }

    VVSymbol tag;
    // Must not lead back to this object, directly or through other recorders: each nested call
    // would reach it again and the recursion would have no end.
    VVObject inner;
    std::int32_t failAt = -1;
    bool overClose = false;
    // The element is still written in full; just the answer of writeAsXml changes to
    // kVVErrInvalidValue.
    bool failWrite = false;
    std::vector<std::string> events;
    // Holds what the handler answered to each nested Write or Read, in call order. Unlike events,
    // it is shared by both directions, so a write followed by a read leaves the write's answer
    // first.
    std::vector<VVErr> nestedAnswers;

private:
    // The handler passes itself as the first element of the message's input, which is how both
    // callbacks reach its writer, reader and node fields.
    static VVXmlHandler& handlerOf(const VVValue& input) {
        return *dynamic_cast<VVXmlHandler*>(input[0].object());
    }
    // Writes a comment, then one element with two attributes, a level child and, if inner is set,
    // the inner object's output. The texts are chosen to be converted on reading: "3" to an
    // integer, "0.5 two words" to a float and two symbols.
    VVErr writeAsXml(const VVValue& input, VVValue&) {
        VVXmlHandler& handler = handlerOf(input);
        xmlTextWriterPtr w = handler.xmlWriter;
        xmlTextWriterWriteComment(w, BAD_CAST "written by the recorder");
        xmlTextWriterStartElement(w, BAD_CAST tag.c_str());
        // Attributes must come before the first child: libxml2's writer accepts them only while
        // the start tag is still open, and writing level closes it.
        xmlTextWriterWriteAttribute(w, BAD_CAST "count", BAD_CAST "3");
        xmlTextWriterWriteAttribute(w, BAD_CAST "label", BAD_CAST "two words");
        xmlTextWriterWriteElement(w, BAD_CAST "level", BAD_CAST "0.5 two words");
        if (inner.valid()) {
            // The nested Write goes to whatever the object attribute holds at that moment, so
            // inner is set first. As this element has not been ended yet, inner's output lands
            // inside it, after level. The handler puts its former objects back by the end of the
            // call.
            EXPECT_EQ(kVVErrNone, handler.setAttributeValue(kVVSym_object, VVValue(inner)));
            VVValue output;
            nestedAnswers.push_back(handler.sendMessage(kVVSym_Write, VVValue(), output));
        }
        xmlTextWriterEndElement(w);
        if (overClose)
            xmlTextWriterEndElement(w); // the root, which the handler still means to end
        return failWrite ? kVVErrInvalidValue : kVVErrNone;
    }
    // Builds one line per event: S or E for start or end, the name, the value in brackets, "empty"
    // for an element without content, then the attributes of a start. The level child, for
    // example, gives "S level [f0.500000 stwo swords]" and then "E level []".
    VVErr readFromXml(const VVValue& input, VVValue&) {
        VVXmlHandler& handler = handlerOf(input);
        std::string event = std::string(handler.xmlNodeStart ? "S " : "E ") +
                            handler.xmlNodeName.c_str() + " [" + describe(handler.xmlNodeValue) +
                            "]" + (handler.xmlNodeIsEmpty ? " empty" : "");
        if (handler.xmlNodeStart) {
            VVSymbol name;
            VVValue value;
            while (handler.getXmlNextAttribute(name, value, false, false) == kVVErrNone)
                event += std::string(" ") + name.c_str() + "=" + describe(value);
            // Walking the attributes moves the shared reader off the element. Moving it back lets
            // an inner object, or the next object served, list the same attributes from the first
            // one.
            xmlTextReaderMoveToElement(handler.xmlReader);
        }
        // Recorded before forwarding and before the answer is chosen, so an event that is answered
        // with an error still appears in the list.
        events.push_back(event);
        if (inner.valid()) {
            EXPECT_EQ(kVVErrNone, handler.setAttributeValue(kVVSym_object, VVValue(inner)));
            VVValue output;
            nestedAnswers.push_back(handler.sendMessage(kVVSym_Read, VVValue(), output));
        }
        // The index of the event just added is size - 1: with failAt 0 the first event fails, and
        // with -1 none does, since the index is at least 0 here. Clearing events starts the count
        // again.
        return static_cast<std::int32_t>(events.size()) - 1 == failAt ? kVVErrGeneric : kVVErrNone;
    }
};

/// Decodes a UTF-16 little-endian file with its byte-order mark into
/// UTF-8; the text is ASCII here. Empty when the file is not UTF-16 LE.
std::string readUtf16(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // An odd byte count can't be whole UTF-16 units, so it is refused like a missing mark. A file
    // that can't be opened gives no bytes and ends here as well.
    if (bytes.size() < 2 || bytes[0] != '\xFF' || bytes[1] != '\xFE' || bytes.size() % 2 != 0)
        return {};
    std::string text;
    // Starts after the two mark bytes and takes the low byte of each pair: 3C 00 becomes "<". A
    // pair with a non-zero high byte is outside ASCII and becomes "?", so it can't pass for
    // expected text.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += bytes[i + 1] == 0 ? bytes[i] : '?';
    return text;
}

/// What xmllint prints for an XPath query on a file, without the final line feed.
std::string xpathOf(const fs::path& path, const std::string& query) {
    // The query stands in double quotes for the shell, so it may hold single quotes but no double
    // ones. Standard error is joined to the output, which makes a failed query show its message in
    // the comparison.
    const std::string command = "xmllint --xpath \"" + query + "\" '" + path.string() + "' 2>&1";
    // pclose runs on every way out, and unique_ptr does not call it when popen has answered null;
    // the text then stays empty.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    std::string text;
    char chunk[256];
    while (pipe && std::fgets(chunk, sizeof chunk, pipe.get()) != nullptr)
        text += chunk;
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// Holds a fresh handler and a fresh folder for each test, with short wrappers for the messages.
// GoogleTest runs SetUpTestSuite before it constructs the first fixture, so the classes are
// registered by the time the handler member is created by name.
class VVXmlHandlerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VVStartModularForTests(nullptr, &VVProbe::registerClasses); }
    void SetUp() override {
        // The process id and the test's name keep tests that run in parallel processes apart.
        // Leftovers under the same name are removed first, because many tests count the entries of
        // the folder.
        folder = fs::temp_directory_path() /
                 ("zelmio-xml-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    VVXmlHandler& xml() { return *dynamic_cast<VVXmlHandler*>(handler.instance()); }
    // Replaces the handler's whole list of objects. A failed ASSERT in here leaves this helper and
    // not the calling test, which goes on.
    void serve(const VVValue& objects) {
        ASSERT_EQ(handler.instance()->setAttributeValue(kVVSym_object, objects), kVVErrNone);
    }
    VVErr send(VVSymbol message, const VVValue& input) {
        VVValue output;
        return handler.instance()->sendMessage(message, input, output);
    }
    // A single symbol as input makes this a top-level call with that path; any other input would
    // ask for a nested one.
    VVErr write(const fs::path& path) {
        return send(kVVSym_Write, VVValue(VVSymbol(path.c_str())));
    }
    VVErr read(const fs::path& path) { return send(kVVSym_Read, VVValue(VVSymbol(path.c_str()))); }
    fs::path file(const char* name) const { return folder / name; }
    // The temporary stream is closed at the end of the statement, so the text is on file before
    // the handler opens it. Existing content is replaced.
    void put(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    // Counts direct entries, links and folders included, without following links. It catches
    // temporary files under any name, so the tests need not know how the handler names them.
    std::size_t entriesInFolder() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
    }

    fs::path folder;
    VVObject handler{VVSymbol("XmlHandler")};
};

} // namespace

TEST_F(VVXmlHandlerTest, WritesTheHeaderThenEachObjectInOrderAsUtf16) {
    VVObject alpha = VVXmlRecorder::make("alpha");
    VVObject beta = VVXmlRecorder::make("beta");
    serve(VVValue(alpha, 7, beta)); // the number is skipped
    ASSERT_EQ(write(file("out.xml")), kVVErrNone);

    const std::string text = readUtf16(file("out.xml"));
    ASSERT_FALSE(text.empty()) << "not UTF-16 with a byte-order mark";
    EXPECT_EQ(text.find("<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\"?>"), 0u);
    EXPECT_NE(text.find("<zelmio version=\"0.6\" "
                        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                        "xsi:schemaLocation=\""),
              std::string::npos);
    EXPECT_NE(text.find("file:zelmio.xsd\">"), std::string::npos);
    // Matching the whole start tag also fixes the order of the attributes and shows that the blank
    // inside label is kept.
    const auto alphaAt = text.find("<alpha count=\"3\" label=\"two words\">");
    const auto betaAt = text.find("<beta ");
    ASSERT_NE(alphaAt, std::string::npos);
    ASSERT_NE(betaAt, std::string::npos);
    EXPECT_LT(alphaAt, betaAt);
    EXPECT_NE(text.find("\n <alpha"), std::string::npos)
        << "indented (one blank, libxml2's default)";
    EXPECT_EQ(entriesInFolder(), 1u) << "no temporary file left";
    // The checks above have run by now; without the tool the test is reported as skipped although
    // they passed.
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    // An independent parser reads it through its declared encoding and finds
    // the root, its attributes and the prefix bound to the schema instance.
    const std::string check = "xmllint --noout '" + file("out.xml").string() + "'";
    EXPECT_EQ(std::system(check.c_str()), 0);
    const std::pair<const char*, const char*> queries[] = {
        {"name(/*)", "zelmio"},
        {"string(/*/@version)", "0.6"},
        {"namespace-uri(/*/@*[local-name()='schemaLocation'])",
         "http://www.w3.org/2001/XMLSchema-instance"},
        {"substring-after(string(/*/@*[local-name()='schemaLocation']), ' ')", "file:zelmio.xsd"},
        {"count(/*/*)", "2"},
        {"name(/*/*[2])", "beta"},
    };
    for (const auto& [query, answer] : queries)
        EXPECT_EQ(xpathOf(file("out.xml"), query), answer) << query;
}

TEST_F(VVXmlHandlerTest, WriteThenReadGivesEveryObjectTheSameEventsAndNestsInner) {
    VVObject alpha = VVXmlRecorder::make("alpha");
    VVObject beta = VVXmlRecorder::make("beta");
    VVObject inner = VVXmlRecorder::make("inner");
    VVXmlRecorder::of(alpha).inner = inner;
    serve(VVValue(alpha, beta));
    ASSERT_EQ(write(file("trip.xml")), kVVErrNone);
    // One answer, because alpha is written once and forwards once. On the read it will forward
    // every event and get an answer for each.
    EXPECT_EQ(VVXmlRecorder::of(alpha).nestedAnswers, std::vector<VVErr>{kVVErrNone});
    VVValue objects;
    ASSERT_EQ(handler.instance()->getAttributeValue(kVVSym_object, objects), kVVErrNone);
    EXPECT_EQ(objects, VVValue(alpha, beta)) << "the nested write's object is put back";

    for (const VVObject& o : {alpha, beta, inner})
        VVXmlRecorder::of(o).events.clear();
    ASSERT_EQ(read(file("trip.xml")), kVVErrNone);

    // The letter before each value is its type: i integer, f float, s symbol, so "stwo swords" is
    // the two symbols two and words. The zelmio root appears under the names for start and end of
    // reading. A comment has no start or end of its own: its letter is that of the element event
    // before it, S after the root's start and E after "E level".
    const std::vector<std::string> expected = {
        "S xmlHandlerReadingStarts [] xmlns:xsi=shttp://www.w3.org/2001/XMLSchema-instance "
        "version=f0.600000 xsi:schemaLocation=shttps://zelmio.org/schema/zelmio.xsd "
        "sfile:zelmio.xsd",
        "S xmlHandlerReadingComment [swritten by the recorder]",
        "S alpha [] count=i3 label=stwo swords",
        "S level [f0.500000 stwo swords]",
        "E level []",
        "E xmlHandlerReadingComment [swritten by the recorder]",
        "S inner [] count=i3 label=stwo swords",
        "S level [f0.500000 stwo swords]",
        "E level []",
        "E inner []",
        "E alpha []",
        "E xmlHandlerReadingComment [swritten by the recorder]",
        "S beta [] count=i3 label=stwo swords",
        "S level [f0.500000 stwo swords]",
        "E level []",
        "E beta []",
        "E xmlHandlerReadingEnds []",
    };
    EXPECT_EQ(VVXmlRecorder::of(alpha).events, expected);
    EXPECT_EQ(VVXmlRecorder::of(beta).events, expected);
    EXPECT_EQ(VVXmlRecorder::of(inner).events, expected) << "forwarded by alpha, node by node";
    ASSERT_EQ(handler.instance()->getAttributeValue(kVVSym_object, objects), kVVErrNone);
    EXPECT_EQ(objects, VVValue(alpha, beta));
    EXPECT_EQ(xml().getFilePath(), VVSymbol(file("trip.xml").c_str()));
}

TEST_F(VVXmlHandlerTest, ReaderEventsOfAForeignRootTextCommentsAndEmptyElements) {
    // The root is not zelmio, so it keeps its own name in the events. The blank lines and
    // indentation between the elements must give neither events nor values.
    put(file("in.xml"), "<?xml version=\"1.0\"?>\n"
                        "<other>\n"
                        "  <half>0.5</half>\n"
                        "  <words>two words</words>\n"
                        "  <!--two words-->\n"
                        "  <!---->\n"
                        "  <holder>\n"
                        "    <leaf/>\n"
                        "  </holder>\n"
                        "  <mixed>a<b>c</b>d</mixed>\n"
                        "</other>\n");
    VVObject probe = VVXmlRecorder::make("none");
    serve(VVValue(probe));
    ASSERT_EQ(read(file("in.xml")), kVVErrNone);
    // An empty element gives a single start marked "empty" and no end, so leaf is followed
    // directly by the end of holder. The value of mixed joins "a" and "d", although "d" comes
    // after the inner element and the value is already given at the start.
    const std::vector<std::string> expected = {
        "S other []",
        "S half [f0.500000]",
        "E half []",
        "S words [stwo swords]",
        "E words []",
        "E xmlHandlerReadingComment [stwo words]",
        "E xmlHandlerReadingComment []",
        "S holder []",
        "S leaf [] empty",
        "E holder []",
        "S mixed [sad]", // its own text, not its inner element's
        "S b [sc]",
        "E b []",
        "E mixed []",
        "E other []",
    };
    EXPECT_EQ(VVXmlRecorder::of(probe).events, expected);
}

// Covers both directions: one object's error neither stops the others nor gets lost, since the
// call answers it at the end.
TEST_F(VVXmlHandlerTest, AnObjectThatFailsGetsNothingMoreAndTheCallAnswersItsError) {
    VVObject alpha = VVXmlRecorder::make("alpha");
    VVObject beta = VVXmlRecorder::make("beta");
    serve(VVValue(alpha, beta));
    VVXmlRecorder::of(alpha).failWrite = true;
    EXPECT_EQ(write(file("f.xml")), kVVErrInvalidValue) << "the object's own code";
    // An object's error does not discard the file: the target is written with beta in it, unlike
    // when the handler itself fails to finish the document.
    EXPECT_NE(readUtf16(file("f.xml")).find("<beta "), std::string::npos) << "the others go on";
    VVXmlRecorder::of(alpha).failWrite = false;
    ASSERT_EQ(write(file("f.xml")), kVVErrNone);
    VVXmlRecorder::of(alpha).failAt = 0; // the root's start
    ASSERT_EQ(read(file("f.xml")), kVVErrGeneric);
    EXPECT_EQ(VVXmlRecorder::of(alpha).events.size(), 1u);
    // Twelve is the full run: start and end of reading, two comments, and for both alpha and beta
    // the start and end of the element and of its level.
    EXPECT_EQ(VVXmlRecorder::of(beta).events.size(), 12u);
    EXPECT_EQ(VVXmlRecorder::of(beta).events.back(), "E xmlHandlerReadingEnds []");
}

TEST_F(VVXmlHandlerTest, AnInnerObjectsErrorGoesToItsForwarderNotToTheCall) {
    // The forwarder decides what an inner failure means (a sub-script routinely
    // answers an error for a node that is not its own); the nested call
    // answers kVVErrNone and the inner object keeps receiving nodes.
    VVObject outer = VVXmlRecorder::make("outer");
    VVObject inner = VVXmlRecorder::make("inner");
    VVXmlRecorder::of(outer).inner = inner;
    VVXmlRecorder::of(inner).failWrite = true;
    VVXmlRecorder::of(inner).failAt = 0;
    serve(VVValue(outer));
    EXPECT_EQ(write(file("in.xml")), kVVErrNone);
    EXPECT_NE(readUtf16(file("in.xml")).find("<inner "), std::string::npos);
    EXPECT_EQ(read(file("in.xml")), kVVErrNone);
    // The inner object fails its first event, yet its list equals the outer's: an error does not
    // exclude it from later nested reads, as it would exclude an object served directly.
    EXPECT_EQ(VVXmlRecorder::of(inner).events, VVXmlRecorder::of(outer).events)
        << "each nested read is a new delivery";
    // One answer comes from the nested write and one from each event read, all kVVErrNone despite
    // the inner errors.
    EXPECT_EQ(VVXmlRecorder::of(outer).nestedAnswers,
              std::vector<VVErr>(1 + VVXmlRecorder::of(outer).events.size(), kVVErrNone));
}

TEST_F(VVXmlHandlerTest, WriteAgainAndReadAgainUseTheLastPath) {
    VVObject probe = VVXmlRecorder::make("first");
    serve(VVValue(probe));
    ASSERT_EQ(write(file("again.xml")), kVVErrNone);
    // Changing the tag shows that WriteAgain calls the object again and does not repeat the
    // earlier text.
    VVXmlRecorder::of(probe).tag = VVSymbol("second");
    ASSERT_EQ(send(kVVSym_WriteAgain, VVValue()), kVVErrNone);
    EXPECT_NE(readUtf16(file("again.xml")).find("<second "), std::string::npos);
    EXPECT_EQ(entriesInFolder(), 1u);
    ASSERT_EQ(send(kVVSym_ReadAgain, VVValue()), kVVErrNone);
    ASSERT_GE(VVXmlRecorder::of(probe).events.size(), 3u);
    // Index 2 is the element itself, after the root's start at 0 and the comment at 1. The writes
    // before it added no events.
    EXPECT_EQ(VVXmlRecorder::of(probe).events[2], "S second [] count=i3 label=stwo swords");

    // A failed read keeps the path it tried: ReadAgain tries the same.
    ASSERT_EQ(read(file("gone.xml")), kVVErrGeneric);
    EXPECT_EQ(xml().getFilePath(), VVSymbol(file("gone.xml").c_str()));
    EXPECT_EQ(send(kVVSym_ReadAgain, VVValue()), kVVErrGeneric);
}

TEST_F(VVXmlHandlerTest, DeepUnindentedElementsEachGiveTheirOwnText) {
    // Every element holds its number, then the next element: each start's
    // value is its own text, not the text of everything inside it.
    constexpr int kDepth = 200;
    std::string content = "<zelmio>";
    for (int i = 0; i < kDepth; ++i)
        content += "<d>" + std::to_string(i);
    for (int i = 0; i < kDepth; ++i)
        content += "</d>";
    put(file("deep.xml"), content + "</zelmio>");
    VVObject probe = VVXmlRecorder::make("none");
    serve(VVValue(probe));
    ASSERT_EQ(read(file("deep.xml")), kVVErrNone);
    const auto& events = VVXmlRecorder::of(probe).events;
    // The root gives two events and each of the 200 elements a start and an end, 402 in all. As
    // the elements are nested, all starts come before the first end, so the start holding number i
    // is at 1 + i.
    ASSERT_EQ(events.size(), 2u + 2u * kDepth);
    for (int i = 0; i < kDepth; ++i)
        ASSERT_EQ(events[1 + i], "S d [i" + std::to_string(i) + "]");
}

TEST_F(VVXmlHandlerTest, AMalformedFileStopsAtTheFaultAndAnswersAnError) {
    const std::string cases[] = {
        "<zelmio><a>1</a>",          // ends early
        "<zelmio><a>1</b></zelmio>", // mismatched end
        "<zelmio><a x=1/></zelmio>", // unquoted attribute
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        put(file("bad.xml"), text);
        VVObject probe = VVXmlRecorder::make("none");
        serve(VVValue(probe));
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(read(file("bad.xml")), kVVErrGeneric);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the answer is the only report";
        const auto& events = VVXmlRecorder::of(probe).events;
        // Nodes before the fault may already have been delivered, so events need not be empty.
        // What must not arrive is the end of reading, which an object could take for a complete
        // file.
        EXPECT_TRUE(events.empty() || events.back() != "E xmlHandlerReadingEnds []");
        // The reader is released and its pointer cleared after a failed read too, so nothing is
        // left pointing at it.
        EXPECT_EQ(xml().xmlReader, nullptr);
    }
}

TEST_F(VVXmlHandlerTest, RefusedCallsSendNothingAndTouchNoFile) {
    struct Case {
        const char* what;
        VVSymbol message;
        VVValue input;
        bool withObject;
    };
    // The last two cases have an input that is not one symbol, which asks for a nested call; with
    // no top-level call running there is nothing to nest in.
    const Case cases[] = {
        {"write without object", kVVSym_Write, VVValue(VVSymbol(file("x.xml").c_str())), false},
        {"read without object", kVVSym_Read, VVValue(VVSymbol(file("x.xml").c_str())), false},
        {"write again before any call", kVVSym_WriteAgain, VVValue(), true},
        {"read of a missing file", kVVSym_Read, VVValue(VVSymbol(file("x.xml").c_str())), true},
        {"write into a missing folder", kVVSym_Write, VVValue(VVSymbol(file("no/x.xml").c_str())),
         true},
        {"read of a folder", kVVSym_Read, VVValue(VVSymbol(fs::temp_directory_path().c_str())),
         true},
        {"nested write while idle", kVVSym_Write, VVValue(), true},
        {"nested read while idle", kVVSym_Read, VVValue(2, 3), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new handler for each case, so that no path remembered from an earlier case makes
        // "write again before any call" succeed.
        handler = VVObject(VVSymbol("XmlHandler"));
        VVObject probe = VVXmlRecorder::make("probe");
        serve(c.withObject ? VVValue(probe) : VVValue());
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(send(c.message, c.input), kVVErrGeneric);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the answer is the only report";
        EXPECT_TRUE(VVXmlRecorder::of(probe).events.empty());
        // Holds for reads and writes alike: a refused write leaves neither its target nor a
        // temporary file.
        EXPECT_EQ(entriesInFolder(), 0u);
    }
    // A list without any object would only replace a file by an empty root.
    put(file("kept.xml"), "old");
    // Neither value is an object, so the call is refused before the existing file is touched.
    serve(VVValue(3, VVSymbol("x")));
    EXPECT_EQ(write(file("kept.xml")), kVVErrGeneric);
    std::ifstream in(file("kept.xml"));
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "old");
    EXPECT_EQ(entriesInFolder(), 1u);
}

TEST_F(VVXmlHandlerTest, AFailedWriteKeepsTheOldFile) {
    const fs::path target = file("keep.xml");
    put(target, "old content");
    VVObject probe = VVXmlRecorder::make("probe");
    // The recorder ends the root early, leaving the handler nothing to end. Its own closing step
    // fails after output has been produced, which is the moment when the old file must still be
    // intact.
    VVXmlRecorder::of(probe).overClose = true; // the handler's end of the root then fails
    serve(VVValue(probe));
    EXPECT_EQ(write(target), kVVErrGeneric);
    std::ifstream in(target);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "old content");
    EXPECT_EQ(entriesInFolder(), 1u) << "the unfinished file is removed";

    // A target that cannot be replaced (a folder) stays, with no file beside it.
    fs::create_directory(file("folder.xml"));
    VVXmlRecorder::of(probe).overClose = false;
    EXPECT_EQ(write(file("folder.xml")), kVVErrGeneric);
    EXPECT_TRUE(fs::is_directory(file("folder.xml")));
    // Two entries are the old file and the folder; a third would be a temporary file left after
    // the failed replacement.
    EXPECT_EQ(entriesInFolder(), 2u);
}

TEST_F(VVXmlHandlerTest, ADiskThatFillsUpKeepsTheOldFile) {
    // A file size limit makes the writes past it fail as a full disk would.
    const fs::path target = file("full.xml");
    put(target, "old content");
    VVValue objects;
    // Each object writes at least 99 characters, 198 bytes in UTF-16, so 200 of them come to over
    // 39,000 bytes, far beyond the limit of 4096 set below.
    for (int i = 0; i < 200; ++i)
        objects.append(VVXmlRecorder::make("many"));
    serve(objects);
    {
        // Lives in a block of its own so that the limit ends before the old content is read back
        // and before the last write, which has to succeed with the same objects.
        const VVFileSizeLimit limit(4096);
        EXPECT_EQ(write(target), kVVErrGeneric);
    }
    std::ifstream in(target);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "old content");
    EXPECT_EQ(entriesInFolder(), 1u) << "the unfinished file is removed";
    EXPECT_EQ(write(target), kVVErrNone) << "without the limit";
}

TEST_F(VVXmlHandlerTest, NestedCallsOnlyWithinTheirOwnTopLevelCall) {
    // A nested read inside a write, and a second top-level call, are refused.
    class Intruder : public VVObjectBase {
    public:
        explicit Intruder(const VVValue& a) : VVObjectBase(a) {
            checkSetUp(registerMessage(VVSymbol("WriteAsXml"), &Intruder::writeAsXml));
        }
        static VVObjectBase* instantiate(VVSymbol, VVValue a) { return new Intruder(a); }
        VVErr writeAsXml(const VVValue& input, VVValue&) {
            // Stops the recursion: without it each nested write would start three more. It also
            // makes the count exact: one call from the top-level write and three from the nested
            // ones, 4 in all.
            if (++calls > 1)
                return kVVErrNone; // the nested write below reaches this object again
            VVObjectBase* h = input[0].object();
            VVValue out;
            answers.push_back(h->sendMessage(kVVSym_Read, VVValue(), out));
            answers.push_back(h->sendMessage(kVVSym_Write, VVValue(VVSymbol("/nowhere")), out));
            // Anything but one symbol is a nested write to the current objects.
            for (const VVValue& nested : {VVValue(1.5), VVValue(), VVValue(1, 2)})
                answers.push_back(h->sendMessage(kVVSym_Write, nested, out));
            return kVVErrNone;
        }
        int calls = 0;
        std::vector<VVErr> answers;
    };
    EXPECT_EQ(kVVErrNone, VVClassRegister(VVSymbol("XmlIntruder"), "test", &Intruder::instantiate));
    VVObject handle{VVSymbol("XmlIntruder")};
    auto* intruder = dynamic_cast<Intruder*>(handle.instance());
    serve(VVValue(handle));
    EXPECT_EQ(write(file("n.xml")), kVVErrNone);
    EXPECT_EQ(intruder->calls, 4);
    // In the order sent: the read inside a write and the write with a path are refused, then the
    // three nested writes succeed. The refusals do not spoil the outer write, which still answers
    // kVVErrNone.
    EXPECT_EQ(intruder->answers, (std::vector<VVErr>{kVVErrGeneric, kVVErrGeneric, kVVErrNone,
                                                     kVVErrNone, kVVErrNone}));
    EXPECT_FALSE(fs::exists("/nowhere"));
}

TEST(VVXmlHandlerFromXmlChar, ConvertsAndReleasesTheText) {
    struct Case {
        const char* text;
        bool quote;
        VVErr answer;
        const char* described;
    };
    // With quote set the whole text becomes one symbol, "stwo words"; without it the text is split
    // at the blank and each part gets its own type, so "12 x" gives an integer and a symbol.
    // Quotes and backslashes inside must come through unchanged. Empty text, null and text that
    // begins with a line feed are answered with an error.
    const Case cases[] = {
        {"0.5", false, kVVErrNone, "f0.500000"},
        {"two words", false, kVVErrNone, "stwo swords"},
        {"12 x", false, kVVErrNone, "i12 sx"},
        {"two words", true, kVVErrNone, "stwo words"},
        {"say \"hi\" now", true, kVVErrNone, "ssay \"hi\" now"},
        {"back\\slash", true, kVVErrNone, "sback\\slash"},
        {"\nindented", false, kVVErrGeneric, ""},
        {"", true, kVVErrGeneric, ""},
        {nullptr, false, kVVErrGeneric, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "null");
        // Starts with old content so that the error cases, which expect an empty description,
        // prove that a failed conversion clears the value.
        VVValue value(VVSymbol("stale"));
        // xmlStrdup: the conversion frees the copy (ASan sees a leak or a bad free).
        const void* text = c.text ? xmlStrdup(BAD_CAST c.text) : nullptr;
        EXPECT_EQ(VVXmlHandler::fromXmlChar(text, value, c.quote, false), c.answer);
        EXPECT_EQ(describe(value), c.described);
    }
}

TEST_F(VVXmlHandlerTest, ReadsOnlyRegularFilesAndReplacesOnlyThemOrNothing) {
    const fs::path fifo = file("fifo.xml");
    const fs::path dangling = file("dangling.xml");
    const fs::path toFifo = file("to-fifo.xml");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(file("missing.xml"), dangling);
    // A link to the FIFO checks that the kind of file is judged by what the link leads to, not by
    // the link itself.
    fs::create_symlink(fifo, toFifo);
    struct Case {
        const char* what;
        VVSymbol message;
        fs::path path;
    };
    // Reading a FIFO would wait for a writer; a write would put a plain file
    // in place of the FIFO or of the link.
    const Case cases[] = {
        {"read of a FIFO", kVVSym_Read, fifo},
        {"read of a device", kVVSym_Read, "/dev/zero"},
        {"read through a link to a FIFO", kVVSym_Read, toFifo},
        {"write over a FIFO", kVVSym_Write, fifo},
        {"write through a dangling link", kVVSym_Write, dangling},
        {"write through a link to a FIFO", kVVSym_Write, toFifo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VVObject probe = VVXmlRecorder::make("probe");
        serve(VVValue(probe));
        EXPECT_EQ(send(c.message, VVValue(VVSymbol(c.path.c_str()))), kVVErrGeneric);
        EXPECT_TRUE(VVXmlRecorder::of(probe).events.empty());
        // Checked after every case, reads included: the FIFO and both links must still be what
        // they were, and the dangling link's target must not have been created.
        EXPECT_TRUE(fs::is_fifo(fifo));
        EXPECT_TRUE(fs::is_symlink(dangling));
        EXPECT_FALSE(fs::exists(file("missing.xml")));
        EXPECT_TRUE(fs::is_symlink(toFifo));
        // The three entries are the FIFO and the two links, each link counted as itself.
        EXPECT_EQ(entriesInFolder(), 3u) << "no file made beside them";
    }
}

TEST_F(VVXmlHandlerTest, WritesATargetWhoseNameHasTheLongestLengthAllowed) {
    // 255 bytes is the longest file name on the usual Linux file systems, so a temporary file
    // named by adding to the target's name could not be created.
    const std::string name(255, 'n');
    const fs::path target = folder / name;
    VVObject probe = VVXmlRecorder::make("probe");
    serve(VVValue(probe));
    for (int round = 0; round < 2; ++round) { // made, then replaced
        SCOPED_TRACE(round);
        ASSERT_EQ(write(target), kVVErrNone);
        EXPECT_EQ(entriesInFolder(), 1u);
        // Cleared in each round, so that the check below proves that this round's read delivered
        // events and does not pass on those of the first.
        VVXmlRecorder::of(probe).events.clear();
        ASSERT_EQ(read(target), kVVErrNone);
        EXPECT_FALSE(VVXmlRecorder::of(probe).events.empty());
    }
}
