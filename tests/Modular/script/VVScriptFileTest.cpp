// The XML and text forms of scripts, through the two handlers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "VVScriptTestSupport.h"
#include "VVString.h"

namespace {

namespace fs = std::filesystem;

VVSymbol s(const char* text) {
    return VVSymbol(text);
}

/// Decodes a UTF-16 little-endian file with its byte-order mark (ASCII text).
std::string readUtf16(const fs::path& path) {
    // Binary mode keeps the bytes as they are on disk, which the pairing below depends on. A file
    // that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::string text;
    // Starting at 2 skips the byte-order mark, and the i + 1 test ignores an odd last byte. The
    // low byte comes first: FF FE 3C 00 41 01 gives "<?", because the high byte 01 lies outside
    // ASCII.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += bytes[i + 1] == 0 ? bytes[i] : '?';
    return text;
}

// Gives each test its own folder for XML files and sends both forms through handle, which returns
// the handler's error code. The text form stays in memory and touches no file.
class VVScriptFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        VVStartModularForTests(nullptr, &VVScriptParameter::registerClasses);
    }
    void SetUp() override {
        // The process id and the test name together keep tests apart when several processes run
        // them at the same time, and fixed file names such as "script.xml" can then be reused.
        folder = fs::temp_directory_path() /
                 ("zelmio-script-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    std::string file(const char* name) const { return (folder / name).string(); }

    /// Sends message [argument] to a new handler of className serving object.
    static VVErr handle(const char* className, const VVObject& object, const char* message,
                        const VVValue& argument) {
        // A new handler for each call means that nothing held by a writer can reach the next
        // reader. The object must be set before the message is sent, because it tells the handler
        // which script to serve.
        VVObject handler(s(className));
        EXPECT_EQ(kVVErrNone, handler.instance()->setAttributeValue(s("object"), VVValue(object)));
        VVValue output;
        return handler.send(s(message), argument, output);
    }
    VVErr writeXml(const VVObject& script, const std::string& path) {
        return handle("XmlHandler", script, "Write", VVValue(s(path.c_str())));
    }
    VVErr readXml(const VVObject& script, const std::string& path) {
        return handle("XmlHandler", script, "Read", VVValue(s(path.c_str())));
    }
    static std::string writeText(const VVObject& script) {
        VVString text;
        // The handler receives the bare address of a local string and fills it before send
        // returns. The result is then copied, since a view into that local would dangle after the
        // return.
        EXPECT_EQ(handle("TextHandler", script, "Write", VVValue(static_cast<void*>(&text))),
                  kVVErrNone);
        return std::string(text.view());
    }
    static VVErr readText(const VVObject& script, const std::string& text) {
        // The message takes a pointer to a modifiable VVString, so the caller's constant text is
        // copied first. Passing c_str() means the copy ends at the first null character.
        VVString buffer(text.c_str());
        return handle("TextHandler", script, "Read", VVValue(static_cast<void*>(&buffer)));
    }
    static void put(const std::string& path, const std::string& content) {
        // The temporary stream is closed at the end of this statement, so the content is on disk
        // before a reader opens the path. An existing file is overwritten.
        std::ofstream(path) << content;
    }

    fs::path folder;
};

/// A script of every kind of line that both forms keep, with nested
/// sub-scripts, one of them empty.
VVObject everyKind() {
    // Each call builds an independent script, so a test can extend one and keep another as the
    // expected result. The number 3 and the symbol "3" both occur because a reader must keep them
    // apart.
    VVObject script = makeScript({
        VVValue(s("-"), s("name"), s("two words")),
        VVValue(s("-"), s("count"), 3, s("3")),
        VVValue(s("#"), s("store"), s("of"), s("the"), s("mixer")),
        VVValue(s("#"), s("one symbol")),
        VVValue(s("/mixer/gain"), 0.5, s("dB"), s("ramp"), 1000),
        VVValue(s("/name"), s("3")),
        VVValue(s("/words"), s("two words"), s("x")),
        VVValue(s("/numbers"), 1, 0.1234567, 7u, -2),
        VVValue(3, 4),
        // Names that would not read back alone: written in double quotes.
        VVValue(s("/a b"), 1, s("odd unit")),
        VVValue(s("-"), s("flag name"), 1),
        VVValue(s("\tsub script")),
        VVValue(s("/mixer")),
    });
    VVValue output;
    // The "/mixer" line must stay last in the list above, because the tail is taken as the
    // sub-script to fill.
    VVScript& mixer =
        *VVScript::subScriptOf(*VVScriptLineOf(scriptOf(script).getLines().getTail()));
    EXPECT_EQ(kVVErrNone, mixer.Append(VVValue(s("level"), 3, s("dB")), output));
    EXPECT_EQ(kVVErrNone, mixer.Append(VVValue(s("eq")), output));
    // The "eq" line is taken out of output before this Append overwrites it, which gives a second
    // level of nesting.
    EXPECT_EQ(
        kVVErrNone,
        VVScript::subScriptOf(*VVScriptLineOf(output))->Append(VVValue(s("low"), 0.25), output));
    // This sub-script gets no lines. A reader must leave it again at once, or "pan" would land
    // inside it instead of in "/mixer".
    EXPECT_EQ(kVVErrNone, mixer.Append(VVValue(s("empty")), output));
    EXPECT_EQ(kVVErrNone, mixer.Append(VVValue(s("pan"), 0.0), output));
    // Goes to the outer script, so a reader also has to climb out of "/mixer" to place it.
    EXPECT_EQ(kVVErrNone, scriptOf(script).Append(VVValue(s("after"), 1), output));
    return script;
}

} // namespace

TEST_F(VVScriptFileTest, XmlWrittenAndReadBackGivesTheSameLines) {
    VVObject script = everyKind();
    VVValue output;
    // Neither the preset flag nor waits belong to the XML form.
    VVObject withExtras = everyKind();
    // The extra lines go into the second script alone, so the first one remains the expected
    // result of reading back.
    EXPECT_EQ(kVVErrNone,
              scriptOf(withExtras).Append(VVValue(s("-"), s("preset"), s("intro")), output));
    EXPECT_EQ(kVVErrNone, scriptOf(withExtras).Append(VVValue(s("WAIT"), 100), output));

    ASSERT_EQ(writeXml(withExtras, file("script.xml")), kVVErrNone);
    const std::string text = readUtf16(file("script.xml"));
    EXPECT_NE(
        text.find("<command address=\"/mixer/gain\" unit=\"dB\" ramp=\"1000\">0.500000</command>"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("<!--store of the mixer-->"), std::string::npos) << text;
    // No name or value from everyKind contains this word, nor "WAIT", so a hit could come only
    // from the two extra lines.
    EXPECT_EQ(text.find("preset"), std::string::npos) << text;
    EXPECT_EQ(text.find("WAIT"), std::string::npos) << text;

    VVObject read(s("Script"));
    ASSERT_EQ(readXml(read, file("script.xml")), kVVErrNone);
    // Compared with the script that lacks the extras, because the file does not carry them. The
    // expected strings show floats with six decimals, so 0.1234567 is compared as 0.123457.
    EXPECT_EQ(linesText(scriptOf(read).getLines()), linesText(scriptOf(script).getLines()));
    // The reading ends with no sub-script open.
    EXPECT_FALSE(scriptOf(read).getSubScript().valid());
}

TEST_F(VVScriptFileTest, AXmlCommentWithDoubleHyphensStaysWellFormed) {
    VVObject script = makeScript({VVValue(s("#"), s("a--b"), s("end-")), VVValue(s("/a"), 1)});
    // XML forbids two hyphens in a row inside a comment, and a hyphen right before the closing
    // mark. The two words break one rule each.
    ASSERT_EQ(writeXml(script, file("comment.xml")), kVVErrNone);
    VVObject read(s("Script"));
    ASSERT_EQ(readXml(read, file("comment.xml")), kVVErrNone);
    // The double hyphen comes back with a space in it, so "a--b" is read as the two symbols "a-"
    // and "-b". The final "end-" returns unchanged.
    EXPECT_EQ(linesText(scriptOf(read).getLines()),
              "comment value=[sa- s-b send-] | command address=[s/a] value=[i1]");
}

TEST_F(VVScriptFileTest, XmlReadingKeepsTheLinesOwnKeysAndIgnoresAStaleSubScript) {
    // The first command carries attributes that clash with a line's own keys, such as value="9"
    // beside the text 0.5. The second has a ramp and a unit of the wrong kind. The third has no
    // address, and valid elements follow it to show where reading ends.
    put(file("crafted.xml"), "<?xml version=\"1.0\"?>\n<zelmio>\n"
                             "<command address=\"/a\" schema=\"flag\" value=\"9\" target=\"/x\" "
                             "unit=\"dB\" ramp=\"25.7\""
                             " extra=\"1\">0.5</command>\n"
                             "<command address=\"42\" ramp=\"soon\" unit=\"7\"/>\n"
                             "<command>1</command>\n"
                             "<flag name=\"two words\">1</flag>\n"
                             "<script address=\"/empty\"/>\n"
                             "<command address=\"/b\">2</command>\n"
                             "</zelmio>\n");
    VVObject script(s("Script"));
    VVValue output;
    // A sub-script opened by editing before the reading does not divert it.
    EXPECT_EQ(kVVErrNone, scriptOf(script).AppendScript(VVValue(s("/old")), output));
    ASSERT_TRUE(scriptOf(script).getSubScript().valid());
    EXPECT_EQ(readXml(script, file("crafted.xml")), kVVErrGeneric); // the command without address
    // The element text wins over value="9", and 25.7 is cut to 25. The ramp "soon" and the unit
    // "7" are dropped, while the address 42 stays a symbol. Nothing after the failing command is
    // read, and "/old" is gone because reading replaces the earlier lines.
    EXPECT_EQ(linesText(scriptOf(script).getLines()),
              "command address=[s/a] value=[f0.500000] unit=[sdB] ramp=[i25] | "
              "command address=[s42] value=[]");
    VVDictionaryBase* first = lineAt(scriptOf(script).getLines(), 0);
    // The attribute is kept on the line although linesText does not show it, so it is looked up by
    // its key.
    EXPECT_EQ(keyText(*first, "extra"), "extra=[i1]");
}

TEST_F(VVScriptFileTest, XmlReadingGoesOnAfterAnEmptySubScriptElement) {
    // A self-closed element has to close its sub-script too. If "/empty" stayed open, "/full" and
    // "/b" would be read into it.
    put(file("empty.xml"), "<?xml version=\"1.0\"?>\n<zelmio>\n"
                           "<script address=\"/empty\"/>\n"
                           "<script address=\"/full\"><command address=\"a\">1</command></script>\n"
                           "<command address=\"/b\">2</command>\n"
                           "</zelmio>\n");
    VVObject script(s("Script"));
    ASSERT_EQ(readXml(script, file("empty.xml")), kVVErrNone);
    EXPECT_EQ(linesText(scriptOf(script).getLines()),
              "script address=[s/empty] {} | "
              "script address=[s/full] {command address=[sa] value=[i1]} | "
              "command address=[s/b] value=[i2]");
}

TEST_F(VVScriptFileTest, XmlNestingBeyondTheBoundIsRefused) {
    // Four times the bound puts the innermost command far beyond what may be kept. As many
    // elements are closed as opened, so the file is well formed and the refusal comes from its
    // depth.
    const int levels = static_cast<int>(kVVScriptMaxDepth) * 4;
    std::string content = "<?xml version=\"1.0\"?>\n<zelmio>\n";
    for (int i = 0; i < levels; ++i)
        content += "<script address=\"x\">";
    content += "<command address=\"a\">1</command>";
    for (int i = 0; i < levels; ++i)
        content += "</script>";
    content += "\n</zelmio>\n";
    put(file("deep.xml"), content);
    VVObject script(s("Script"));
    EXPECT_NE(readXml(script, file("deep.xml")), kVVErrNone);
    // What was read stays within the bound.
    unsigned int depth = 0;
    // Follows the first line of each script downwards and counts the scripts passed. It ends at a
    // script without lines or at a first line that is no sub-script, so a script holding one plain
    // command counts as 1.
    for (VVScript* current = &scriptOf(script); current != nullptr; ++depth) {
        VVDictionaryBase* line = lineAt(current->getLines(), 0);
        current = line == nullptr ? nullptr : VVScript::subScriptOf(*line);
    }
    // The extra one is the outermost script, which is counted but is not nested in anything.
    EXPECT_LE(depth, kVVScriptMaxDepth + 1);
}

TEST_F(VVScriptFileTest, TextFormOfASubScriptAndItsReading) {
    VVObject script(s("Script"));
    VVValue output;
    EXPECT_EQ(kVVErrNone, scriptOf(script).AppendScript(VVValue(s("/mixer")), output));
    EXPECT_EQ(
        kVVErrNone,
        VVScript::subScriptOf(*VVScriptLineOf(output))->Append(VVValue(s("gain"), 0.5), output));
    // A sub-script's address is preceded by a blank line, and its own lines are indented by one
    // tab.
    EXPECT_EQ(writeText(script), "\n/mixer\n\tgain 0.500000\n");

    VVObject read(s("Script"));
    // Reads a literal instead of the writer's result, so an error shared by writer and reader
    // cannot hide here.
    ASSERT_EQ(readText(read, "\n/mixer\n\tgain 0.500000\n"), kVVErrNone);
    EXPECT_EQ(linesText(scriptOf(read).getLines()),
              "script address=[s/mixer] {command address=[sgain] value=[f0.500000]}");
    EXPECT_EQ(writeText(read), "\n/mixer\n\tgain 0.500000\n");
}

TEST_F(VVScriptFileTest, TextFormOfEveryKindReadsBackAsTheSameLines) {
    VVObject script = everyKind();
    VVValue output;
    // Unlike the XML form, the text form keeps waits, so the script with this line is itself the
    // expected result.
    EXPECT_EQ(kVVErrNone, scriptOf(script).Append(VVValue(s("WAIT"), 100), output));
    const std::string text = writeText(script);
    // Without the quotes the value would read back as two symbols. The leading line break in these
    // searches ties each match to the start of a line, which also checks the indentation.
    EXPECT_NE(text.find("\n- name \"two words\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n# store of the mixer\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n/mixer/gain 0.500000 dB ramp 1000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nWAIT 100\n"), std::string::npos) << text;
    // One tab stands for each level: "eq" lies in "/mixer" and "low" lies in "eq".
    EXPECT_NE(text.find("\n\teq\n\t\tlow 0.250000\n"), std::string::npos) << text;

    VVObject read(s("Script"));
    ASSERT_EQ(readText(read, text), kVVErrNone);
    EXPECT_EQ(linesText(scriptOf(read).getLines()), linesText(scriptOf(script).getLines()));
}

TEST_F(VVScriptFileTest, FlattenedTextHasTargetsAndNoIndentation) {
    VVObject script = makeScript({VVValue(s("-"), s("name"), s("intro")), VVValue(s("gain"), 1)});
    VVValue output;
    EXPECT_EQ(kVVErrNone, scriptOf(script).AppendScript(VVValue(s("/mixer")), output));
    EXPECT_EQ(kVVErrNone, VVScript::subScriptOf(*VVScriptLineOf(output))
                              ->Append(VVValue(s("level"), 0.5, s("ramp"), 20), output));
    EXPECT_EQ(kVVErrNone, scriptOf(script).Append(VVValue(s("WAIT"), 5), output));
    // After this the writer puts out the flattened lines. "gain" becomes "/gain", "level" takes
    // its parent's address to become "/mixer/level", and the sub-script's own header line
    // disappears. The flag and the wait keep their places.
    EXPECT_EQ(kVVErrNone, script.send(s("Flatten"), VVValue(), output));
    EXPECT_EQ(writeText(script),
              "- name \"intro\"\n/gain 1\n/mixer/level 0.500000 ramp 20\nWAIT 5\n");
}

TEST_F(VVScriptFileTest, TextLinesWithoutASubScriptOrTooDeepAreDropped) {
    VVObject script(s("Script"));
    // The first line is indented although no sub-script is open yet. "/a" has no value and so
    // opens one.
    std::string text = "\tstray 1\n/a\n";
    // Far more tabs than the one open level allows, and more than the bound.
    text += std::string(kVVScriptMaxDepth + 3, '\t') + "deep 2\n";
    // One tab still means "/a", so this line shows that a dropped line does not close the open
    // sub-script.
    text += "\tb 3\n";
    // The error reports the dropped lines, but reading goes on past them and the good lines are
    // kept. The XML reader, in contrast, stops at a command without an address.
    EXPECT_EQ(readText(script, text), kVVErrGeneric);
    EXPECT_EQ(linesText(scriptOf(script).getLines()),
              "script address=[s/a] {command address=[sb] value=[i3]}");
}

TEST_F(VVScriptFileTest, AXmlWriteOfACharacterXmlCannotHoldKeepsTheOldFile) {
    // XML 1.0 holds no control character but tab, line feed and carriage
    // return, not even as a reference: a file holding one would not read
    // back, and its reading would empty the script.
    VVObject old = makeScript({VVValue(s("/kept"), 1)});
    const std::string path = file("script.xml");
    ASSERT_EQ(writeXml(old, path), kVVErrNone);
    struct Case {
        const char* what;
        VVValue words;
    };
    // A hex escape swallows every hex digit that follows it, so the next letter must lie outside a
    // to f, as the y does here. In the last case 0x08 is what forces the refusal, since XML 1.0
    // permits 0x7f.
    const Case cases[] = {
        {"in a value", VVValue(s("/a"), s("x\x01y"))},
        {"in an address", VVValue(s("/a\x1f"), 1)},
        {"in a unit", VVValue(s("/a"), 1, s("d\x02"))},
        {"in a comment", VVValue(s("#"), s("note\x01"))},
        {"in a flag", VVValue(s("-"), s("name"), s("\x7f\x08"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The valid line comes first, so the writer meets good content before the bad character
        // and must still leave the old file alone.
        VVObject script = makeScript({VVValue(s("/valid"), 2), c.words});
        // Makes sure the script accepted the bad line, since otherwise the writer would not be put
        // to the test.
        ASSERT_EQ(scriptOf(script).getLines().getSize(), 2u);
        EXPECT_EQ(writeXml(script, path), kVVErrGeneric);
        VVObject read(s("Script"));
        EXPECT_EQ(readXml(read, path), kVVErrNone);
        EXPECT_EQ(linesText(scriptOf(read).getLines()), "command address=[s/kept] value=[i1]");
        // The old script.xml is the one entry expected, so a temporary file left beside it would
        // raise the count to 2.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1)
            << "no unfinished file is left";
    }
    // Characters XML does hold are written and read back.
    VVObject fine = makeScript({VVValue(s("/a"), s("tab\there"), s("\xc3\xa9t\xc3\xa9"))});
    // This write succeeds on the same path, so it replaces the file that the refused writes had to
    // preserve.
    ASSERT_EQ(writeXml(fine, path), kVVErrNone);
    VVObject read(s("Script"));
    ASSERT_EQ(readXml(read, path), kVVErrNone);
    EXPECT_EQ(linesText(scriptOf(read).getLines()), linesText(scriptOf(fine).getLines()));
}

TEST_F(VVScriptFileTest, WritersAnswerWhenTheyLeaveOutALevelPastTheBound) {
    // A chain of scripts whose sub-script lines were pointed at the next
    // one afterwards (so no parent was recorded, and nothing bounded it).
    const auto chainOf = [](unsigned int levels) {
        // One more script than levels, because the last one holds the command and opens no further
        // level.
        std::vector<VVObject> chain(levels + 1);
        VVValue output;
        // Runs from the last script to the first, because each line is pointed at the script after
        // it, which must already exist. The test comes before the decrement, so the unsigned index
        // stops cleanly at 0: for levels 2 it takes 2, 1, 0.
        for (unsigned int i = levels + 1; i-- > 0;) {
            chain[i] = VVObject(s("Script"));
            if (i == levels) {
                EXPECT_EQ(kVVErrNone, scriptOf(chain[i]).Append(VVValue(s("gain"), 1), output));
                continue;
            }
            EXPECT_EQ(kVVErrNone, scriptOf(chain[i]).AppendScript(VVValue(s("x")), output));
            // Replaces the sub-script that AppendScript made with the next script in the chain.
            EXPECT_EQ(kVVErrNone, VVScriptLineOf(output)->setValue(VVValue(chain[i + 1])));
        }
        return chain;
    };
    struct Case {
        unsigned int levels;
        VVErr answer;
    };
    // The first two cases sit on either side of the limit: exactly the maximum depth is written in
    // full, and one level more is reported. The third lies well beyond it.
    const Case cases[] = {
        {kVVScriptMaxDepth, kVVErrNone},
        {kVVScriptMaxDepth + 1, kVVErrOutOfBounds},
        {kVVScriptMaxDepth + 20, kVVErrOutOfBounds},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels);
        const std::vector<VVObject> chain = chainOf(c.levels);
        EXPECT_EQ(writeXml(chain[0], file("deep.xml")), c.answer);
        VVString text;
        // Calls the handler directly because writeText expects success and does not return the
        // error code that is compared here.
        EXPECT_EQ(handle("TextHandler", chain[0], "Write", VVValue(static_cast<void*>(&text))),
                  c.answer);
    }
}
