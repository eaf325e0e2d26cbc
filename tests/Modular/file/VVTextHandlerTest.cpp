/*
 * Checks how the text handler cuts files and buffers into lines, passes them to an object and
 * writes that object's text back. A recorder class plays the object: the handler sends it
 * WriteAsText or ReadFromText with itself as the argument, and the recorder works on the handler's
 * public fields. Through nested calls it hands deeper lines to an inner recorder. The fixture
 * gives each test a new handler and an empty folder, and an object has to be served before a call
 * can succeed. Many tests also count the folder's entries, which shows up temporary files left
 * behind.
 */
#include "VVTextHandler.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "VVFileSizeLimit.h"
#include "VVModularTestSupport.h"
#include "VVString.h"

namespace {

namespace fs = std::filesystem;

/// A registered test class ("TextRecorder"): writes its lines at the
/// handler's depth, then its inner object one level deeper through a nested
/// write; records every line it reads as "<tabCount> <first><last> [value]"
/// and hands indented lines to its inner object through a nested read (one
/// level shallower). It answers kVVErrGeneric to the line numbered failAt.
class VVTextRecorder : public VVObjectBase {
public:
    // Binds the two messages the handler sends to the object it serves; without them the recorder
    // would be neither written nor read.
    explicit VVTextRecorder(const VVValue& arguments) : VVObjectBase(arguments) {
        checkSetUp(registerMessage(VVSymbol("WriteAsText"), &VVTextRecorder::writeAsText));
        checkSetUp(registerMessage(VVSymbol("ReadFromText"), &VVTextRecorder::readFromText));
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new VVTextRecorder(arguments);
    }
    // The class has to be registered before an object can be made by its name. It is registered
    // anew on each call, so a repeated registration is expected to answer kVVErrNone too.
    static VVObject make(std::vector<std::string> lines = {}) {
        EXPECT_EQ(kVVErrNone,
                  VVClassRegister(VVSymbol("TextRecorder"), "test", &VVTextRecorder::instantiate));
        VVObject object{VVSymbol("TextRecorder")};
        of(object).lines = std::move(lines);
        return object;
    }
    // The object has to hold a recorder, because the cast is dereferenced unchecked. The reference
    // lasts as long as the object's instance does.
    static VVTextRecorder& of(const VVObject& object) {
        return *dynamic_cast<VVTextRecorder*>(object.instance());
    }

    std::vector<std::string> lines;
    VVObject inner;
    // Counts from 0 over the recorded lines; lines handed to the inner object are not counted. -1
    // matches no line.
    int failAt = -1;
    bool replaceLine = false;
    std::vector<std::string> events;
    // Answers of nested writes and nested reads alike, in the order of the calls.
    std::vector<VVErr> nestedAnswers;

private:
    static VVTextHandler& handlerOf(const VVValue& input) {
        return *dynamic_cast<VVTextHandler*>(input[0].object());
    }
    // Appends to the handler's text writer. The recorder makes its own indentation from tabCount,
    // which is why the depth has to be right before the nested call.
    VVErr writeAsText(const VVValue& input, VVValue&) {
        VVTextHandler& handler = handlerOf(input);
        for (const std::string& line : lines) {
            *handler.textWriter += std::string(handler.tabCount, '\t').c_str();
            *handler.textWriter += (line + "\n").c_str();
        }
        if (inner.valid()) {
            // Raised for the inner object and lowered again below, so the caller finds the depth
            // it passed in.
            ++handler.tabCount;
            EXPECT_EQ(kVVErrNone, handler.setAttributeValue(kVVSym_object, VVValue(inner)));
            VVValue output;
            // An empty input asks for a nested write into the text already under way, not for a
            // new file or buffer.
            nestedAnswers.push_back(handler.sendMessage(kVVSym_Write, VVValue(), output));
            --handler.tabCount;
        }
        return kVVErrNone;
    }
    VVErr readFromText(const VVValue& input, VVValue&) {
        VVTextHandler& handler = handlerOf(input);
        // The closing call is kept for this recorder even when the depth is above 0: it marks the
        // end of the text and carries no line for the inner object.
        if (inner.valid() && handler.tabCount > 0 && !handler.lastLine) {
            // Not raised again afterwards, unlike in writing: the handler sets the depth anew for
            // the next line, so two lines in a row with one tab both reach the inner object at
            // depth 0.
            --handler.tabCount;
            EXPECT_EQ(kVVErrNone, handler.setAttributeValue(kVVSym_object, VVValue(inner)));
            VVValue output;
            nestedAnswers.push_back(handler.sendMessage(kVVSym_Read, VVValue(), output));
            // The inner answer is only noted, not passed on, so an error of the inner object does
            // not become one of the outer object.
            return kVVErrNone;
        }
        events.push_back(std::to_string(handler.tabCount) + " " + (handler.firstLine ? "F" : "-") +
                         (handler.lastLine ? "L" : "-") + " [" + describe(*handler.textLine) + "]");
        if (replaceLine) {
            delete handler.textLine; // as the protocol allows
            // The line belongs to the handler, which deletes whatever it finds here after the
            // call. A replacement therefore has to come from new.
            handler.textLine = new VVValue(VVSymbol("mine"));
        }
        // The line was just added, so size - 1 is its own index: with failAt 0 the first recorded
        // line answers the error.
        return static_cast<int>(events.size()) - 1 == failAt ? kVVErrGeneric : kVVErrNone;
    }
};

class VVTextHandlerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VVStartModularForTests(nullptr, &VVProbe::registerClasses); }
    void SetUp() override {
        // The process id and the test's name keep runs side by side apart. Leftovers under the
        // same name are removed first, since entriesInFolder() expects an empty start.
        folder = fs::temp_directory_path() /
                 ("zelmio-text-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    VVTextHandler& text() { return *dynamic_cast<VVTextHandler*>(handler.instance()); }
    // Some tests pass a temporary, so the handler's attribute is then all that holds the object. A
    // failed ASSERT leaves only this helper, not the test that called it.
    void serve(const VVObject& object) {
        ASSERT_EQ(handler.instance()->setAttributeValue(kVVSym_object, VVValue(object)),
                  kVVErrNone);
    }
    VVErr send(VVSymbol message, const VVValue& input) {
        VVValue output;
        return handler.instance()->sendMessage(message, input, output);
    }
    // The kind of the input chooses the target: a symbol names a file, a pointer means a VVString
    // buffer, and an empty value means a nested call.
    VVErr onFile(VVSymbol message, const fs::path& path) {
        return send(message, VVValue(VVSymbol(path.c_str())));
    }
    VVErr onBuffer(VVSymbol message, VVString* buffer) {
        return send(message, VVValue(static_cast<void*>(buffer)));
    }
    /// The events of a fresh recorder that read text from a buffer.
    std::vector<std::string> readBuffer(const char* content) {
        VVObject recorder = VVTextRecorder::make();
        serve(recorder);
        VVString buffer(content);
        // EXPECT and not ASSERT, because GoogleTest's fatal checks cannot be used in a function
        // that returns a value.
        EXPECT_EQ(onBuffer(kVVSym_Read, &buffer), kVVErrNone);
        return VVTextRecorder::of(recorder).events;
    }
    /// The same from a file holding content.
    std::vector<std::string> readFile(const std::string& content) {
        const fs::path path = folder / "in.txt";
        // Binary, so the bytes arrive as given. The stream is a temporary and closes at the end of
        // the statement, so the content is on disk before the handler opens the file.
        std::ofstream(path, std::ios::binary) << content;
        VVObject recorder = VVTextRecorder::make();
        serve(recorder);
        EXPECT_EQ(onFile(kVVSym_Read, path), kVVErrNone);
        return VVTextRecorder::of(recorder).events;
    }
    // A file that cannot be opened gives an empty string, just like an empty file.
    static std::string contentOf(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    // Does not go into subfolders; a link or a folder counts as one entry.
    std::size_t entriesInFolder() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
    }

    fs::path folder;
    VVObject handler{VVSymbol("TextHandler")};
};

using Events = std::vector<std::string>;

} // namespace

TEST_F(VVTextHandlerTest, BuffersAndFilesCutIntoLinesWithTheirFlags) {
    struct Case {
        const char* what;
        std::string content;
        Events fromBuffer;
        Events fromFile;
    };
    // In the events s, i, u and f mark a symbol, an integer, an unsigned integer and a float. For
    // "alpha\n\tbeta\n" the buffer drops the empty piece after the last line feed, and its closing
    // call still shows depth 1 from beta. The file gives that piece as an empty line at depth 0,
    // so its closing call shows 0. Without a final line feed both agree.
    const Case cases[] = {
        {"two lines, the second indented",
         "alpha\n\tbeta\n",
         {"0 F- [salpha]", "1 -- [sbeta]", "1 -L []"},
         {"0 F- [salpha]", "1 -- [sbeta]", "0 -- []", "0 -L []"}},
        {"empty", "", {"0 F- []", "0 -L []"}, {"0 F- []", "0 -L []"}},
        {"no final line feed",
         "alpha 1\n  beta 2u 0.5",
         {"0 F- [salpha i1]", "0 -- [sbeta u2 f0.500000]", "0 -L []"},
         {"0 F- [salpha i1]", "0 -- [sbeta u2 f0.500000]", "0 -L []"}},
        {"empty pieces",
         "\n\nalpha\n\n\"two words\"\n",
         {"0 F- [salpha]", "0 -- [stwo words]", "0 -L []"},
         {"0 F- []", "0 -- []", "0 -- [salpha]", "0 -- []", "0 -- [stwo words]", "0 -- []",
          "0 -L []"}},
        {"carriage returns before line feeds",
         "alpha\r\n\tbeta\r\n\r\n",
         {"0 F- [salpha]", "1 -- [sbeta]", "1 -L []"},
         {"0 F- [salpha]", "1 -- [sbeta]", "0 -- []", "0 -- []", "0 -L []"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readBuffer(c.content.c_str()), c.fromBuffer);
        EXPECT_EQ(readFile(c.content), c.fromFile);
    }
}

TEST_F(VVTextHandlerTest, CountsIndentationWithinItsLimits) {
    struct Case {
        int spaceNumberForTab;
        std::string lead;
        int tabCount;
    };
    // Spaces count in whole groups: 7 by 4 gives 1, and 3 give 0. In "   \t" the group is broken
    // off before it is full, and the tab behind it no longer counts. The depth stops at 255, where
    // 300 would wrap to 44 in eight bits; 1000 spaces by 4 stay below that with 250.
    const Case cases[] = {
        {4, std::string(8, ' '), 2},
        {4, "   \t", 0},
        {4, std::string(7, ' '), 1},
        {4, std::string(3, ' '), 0},
        {4, "\t\t  ", 2},
        {2, std::string(5, ' '), 2},
        {1, std::string(300, ' '), 255},
        {4, std::string(300, '\t'), 255},
        {4, std::string(1000, ' '), 250},
        {127, std::string(127, ' '), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.spaceNumberForTab) + " / " + std::to_string(c.lead.size()));
        ASSERT_EQ(handler.instance()->setAttributeValue(VVSymbol("spaceNumberForTab"),
                                                        c.spaceNumberForTab),
                  kVVErrNone);
        // Checked twice, by the direct call and through a whole reading, so that both ways give
        // the same depth.
        EXPECT_EQ(text().indentationOf(c.lead + "word"), c.tabCount);
        const std::string line = c.lead + "word";
        EXPECT_EQ(readBuffer(line.c_str()).front(), std::to_string(c.tabCount) + " F- [sword]");
    }
}

TEST_F(VVTextHandlerTest, RefusesASpaceNumberForTabBelowOne) {
    const VVSymbol name("spaceNumberForTab");
    // Zero could not serve as a group size, and 200 does not fit the signed 8-bit value the
    // attribute is kept in, whose top is 127.
    for (const VVValue& refused : {VVValue(0), VVValue(-3), VVValue(200), VVValue(VVSymbol("x"))}) {
        EXPECT_EQ(handler.instance()->setAttributeValue(name, refused), kVVErrInvalidValue);
        VVValue kept;
        ASSERT_EQ(handler.instance()->getAttributeValue(name, kept), kVVErrNone);
        EXPECT_EQ(kept, VVValue(std::int8_t{4}));
    }
    // Eight spaces give 2, so the handler still counts by 4 and has not merely answered the old
    // value.
    EXPECT_EQ(text().indentationOf("        x"), 2);
}

TEST_F(VVTextHandlerTest, ReadsLinesOfAnyLength) {
    // A reader that took the file in pieces of fixed size would split this word into several
    // events. The carriage return behind it has to go as well.
    const std::string word(200000, 'w');
    const Events expected = {"0 F- [s" + word + "]", "0 -- [send]", "0 -- []", "0 -L []"};
    EXPECT_EQ(readFile(word + "\r\nend\n"), expected);
}

TEST_F(VVTextHandlerTest, WritesNestedObjectsOneTabDeeperAndReadsThemBack) {
    VVObject outer = VVTextRecorder::make({"alpha 1", "beta"});
    VVObject inner = VVTextRecorder::make({"gamma 0.5"});
    // From here the outer recorder writes its own lines first and then the inner object's, and
    // while reading it passes indented lines on.
    VVTextRecorder::of(outer).inner = inner;
    serve(outer);
    const fs::path path = folder / "nested.txt";
    ASSERT_EQ(onFile(kVVSym_Write, path), kVVErrNone);
    EXPECT_EQ(contentOf(path), "alpha 1\nbeta\n\tgamma 0.5\n");
    EXPECT_EQ(entriesInFolder(), 1u) << "no temporary file left";
    VVValue object;
    ASSERT_EQ(handler.instance()->getAttributeValue(kVVSym_object, object), kVVErrNone);
    EXPECT_EQ(object, VVValue(outer)) << "put back after the nested write";

    // The line after the inner one still goes to the outer object.
    std::ofstream(path) << "alpha 1\n\tgamma 0.5\nbeta\n";
    // No reading has named a file yet, so the path comes from the write before: reading again and
    // writing share the last file.
    ASSERT_EQ(send(kVVSym_ReadAgain, VVValue()), kVVErrNone);
    EXPECT_EQ(VVTextRecorder::of(outer).events,
              (Events{"0 F- [salpha i1]", "0 -- [sbeta]", "0 -- []", "0 -L []"}));
    // The line stood one tab deep in the file, but the inner object sees depth 0, relative to its
    // own place.
    EXPECT_EQ(VVTextRecorder::of(inner).events, Events{"0 -- [sgamma f0.500000]"});
    // The first answer is from the nested write, the second from the single nested read.
    EXPECT_EQ(VVTextRecorder::of(outer).nestedAnswers,
              (std::vector<VVErr>{kVVErrNone, kVVErrNone}));

    // A handler that read an indented text starts writing at depth 0.
    VVString buffer("kept\n");
    // Without an inner object only the two outer lines are written, so any tab in the result would
    // come from a depth left over.
    VVTextRecorder::of(outer).inner = VVObject();
    ASSERT_EQ(onBuffer(kVVSym_Write, &buffer), kVVErrNone);
    EXPECT_STREQ(buffer.c_str(), "kept\nalpha 1\nbeta\n") << "appended, at depth 0";
}

TEST_F(VVTextHandlerTest, WritingThroughASymbolicLinkKeepsTheLink) {
    const fs::path real = folder / "real.txt";
    const fs::path link = folder / "link.txt";
    std::ofstream(real) << "old";
    fs::create_symlink(real, link);
    serve(VVTextRecorder::make({"new"}));
    ASSERT_EQ(onFile(kVVSym_Write, link), kVVErrNone);
    // Putting a new file in place of the path given would have turned the link into a plain file;
    // the new text has to arrive at the link's target.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(contentOf(real), "new\n");
    EXPECT_EQ(entriesInFolder(), 2u);
}

TEST_F(VVTextHandlerTest, AnObjectErrorIsAnsweredAfterEveryLine) {
    VVObject recorder = VVTextRecorder::make();
    VVTextRecorder::of(recorder).failAt = 0;
    VVTextRecorder::of(recorder).replaceLine = true; // ASan checks the handler frees it
    serve(recorder);
    VVString buffer("one\ntwo\n");
    EXPECT_EQ(onBuffer(kVVSym_Read, &buffer), kVVErrGeneric);
    // "one", "two" and the closing call: the error of the first line is kept until the end and
    // does not cut the reading short.
    EXPECT_EQ(VVTextRecorder::of(recorder).events.size(), 3u);
}

TEST_F(VVTextHandlerTest, AnInnerObjectsErrorGoesToItsForwarderNotToTheCall) {
    VVObject outer = VVTextRecorder::make({"alpha"});
    VVObject inner = VVTextRecorder::make({"gamma"});
    VVTextRecorder::of(outer).inner = inner;
    VVTextRecorder::of(inner).failAt = 0;
    serve(outer);
    VVString buffer("alpha\n\tgamma\n\tdelta\n");
    // The inner object refuses gamma, but its forwarder answers kVVErrNone, and that is the answer
    // that counts for the call. delta is still delivered.
    EXPECT_EQ(onBuffer(kVVSym_Read, &buffer), kVVErrNone);
    EXPECT_EQ(VVTextRecorder::of(inner).events, (Events{"0 -- [sgamma]", "0 -- [sdelta]"}));
    EXPECT_EQ(VVTextRecorder::of(outer).nestedAnswers,
              (std::vector<VVErr>{kVVErrGeneric, kVVErrNone}))
        << "the forwarder sees the inner answer";
}

TEST_F(VVTextHandlerTest, EveryTopLevelCallStartsAtDepthZeroAndWriteAgainRewrites) {
    VVObject recorder = VVTextRecorder::make({"one"});
    serve(recorder);
    // Stands for a depth left by an earlier call, which a new top-level call must not take over.
    text().tabCount = 3;
    // A null buffer has no lines to give and is no error, yet the depth is reset all the same.
    EXPECT_EQ(onBuffer(kVVSym_Read, nullptr), kVVErrNone);
    EXPECT_EQ(text().tabCount, 0);
    const fs::path path = folder / "again.txt";
    ASSERT_EQ(onFile(kVVSym_Write, path), kVVErrNone);
    VVTextRecorder::of(recorder).lines = {"two"};
    text().tabCount = 2;
    ASSERT_EQ(send(kVVSym_WriteAgain, VVValue()), kVVErrNone);
    // The file holds the new line alone, without the two tabs of the depth set above: it was
    // replaced, not appended to.
    EXPECT_EQ(contentOf(path), "two\n");
    EXPECT_EQ(entriesInFolder(), 1u);
}

TEST_F(VVTextHandlerTest, ADiskThatFillsUpKeepsTheOldFile) {
    const fs::path target = folder / "full.txt";
    std::ofstream(target) << "old";
    // 2000 lines of 22 bytes with their line feeds make 44000 bytes, more than ten times the limit
    // below.
    serve(VVTextRecorder::make(std::vector<std::string>(2000, "a line of some length")));
    {
        const VVFileSizeLimit limit(4096); // writes past it fail as on a full disk
        EXPECT_EQ(onFile(kVVSym_Write, target), kVVErrGeneric);
    }
    // Holds because the text goes to another file first, which takes the target's place only once
    // it is complete.
    EXPECT_EQ(contentOf(target), "old");
    EXPECT_EQ(entriesInFolder(), 1u) << "the unfinished file is removed";
}

TEST_F(VVTextHandlerTest, RefusedCallsSendNothingAndKeepTheOldFile) {
    const fs::path kept = folder / "kept.txt";
    std::ofstream(kept) << "old";
    fs::create_directory(folder / "folder.txt");
    struct Case {
        const char* what;
        VVSymbol message;
        VVValue input;
        // False leaves the handler without an object, so the refusal comes from that and not from
        // the input.
        bool withObject;
        VVErr answer;
    };
    const Case cases[] = {
        {"write without object", kVVSym_Write, VVValue(VVSymbol(kept.c_str())), false,
         kVVErrGeneric},
        {"read without object", kVVSym_Read, VVValue(VVSymbol(kept.c_str())), false, kVVErrGeneric},
        {"write again before any file", kVVSym_WriteAgain, VVValue(), true, kVVErrGeneric},
        {"read of a missing file", kVVSym_Read, VVValue(VVSymbol("/no/such/file")), true,
         kVVErrGeneric},
        {"read of a folder", kVVSym_Read, VVValue(VVSymbol((folder / "folder.txt").c_str())), true,
         kVVErrGeneric},
        {"write over a folder", kVVSym_Write, VVValue(VVSymbol((folder / "folder.txt").c_str())),
         true, kVVErrGeneric},
        {"write into a missing folder", kVVSym_Write,
         VVValue(VVSymbol((folder / "no/x.txt").c_str())), true, kVVErrGeneric},
        {"write of a number", kVVSym_Write, VVValue(3), true, kVVErrGeneric},
        {"read of a number", kVVSym_Read, VVValue(3), true, kVVErrGeneric},
        {"write to a null buffer", kVVSym_Write, VVValue(static_cast<void*>(nullptr)), true,
         kVVErrGeneric},
        {"read of a null buffer", kVVSym_Read, VVValue(static_cast<void*>(nullptr)), true,
         kVVErrNone},
        {"nested write while idle", kVVSym_Write, VVValue(), true, kVVErrGeneric},
        {"nested read while idle", kVVSym_Read, VVValue(1, 2), true, kVVErrGeneric},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A handler from the case before might still hold an object or a file's path, and "write
        // again before any file" would then find one.
        handler = VVObject(VVSymbol("TextHandler"));
        VVObject recorder = VVTextRecorder::make({"new"});
        if (c.withObject)
            serve(recorder);
        EXPECT_EQ(send(c.message, c.input), c.answer);
        // A refusal has to come before the object is asked for anything: no line, not even the
        // closing call, may reach it.
        EXPECT_TRUE(VVTextRecorder::of(recorder).events.empty());
        EXPECT_EQ(contentOf(kept), "old");
        EXPECT_TRUE(fs::is_directory(folder / "folder.txt"));
        // kept.txt and folder.txt themselves: a refused write leaves no temporary file either.
        EXPECT_EQ(entriesInFolder(), 2u);
    }
}

TEST_F(VVTextHandlerTest, ReadsOnlyRegularFilesAndReplacesOnlyThemOrNothing) {
    const fs::path fifo = folder / "fifo.txt";
    const fs::path dangling = folder / "dangling.txt";
    const fs::path toFifo = folder / "to-fifo.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The target is never made, so the link exists while what it names does not.
    fs::create_symlink(folder / "missing.txt", dangling);
    fs::create_symlink(fifo, toFifo);
    struct Case {
        const char* what;
        VVSymbol message;
        fs::path path;
    };
    // Reading a FIFO would wait for a writer and /dev/zero never ends; a
    // write would put a plain file in place of the FIFO or of the link.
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
        VVObject recorder = VVTextRecorder::make({"new"});
        serve(recorder);
        EXPECT_EQ(onFile(c.message, c.path), kVVErrGeneric);
        EXPECT_TRUE(VVTextRecorder::of(recorder).events.empty());
        // Checked after every case, as the three entries are shared by them all and one replaced
        // by a plain file would falsify the cases after it.
        EXPECT_TRUE(fs::is_fifo(fifo));
        EXPECT_TRUE(fs::is_symlink(dangling));
        // Opening the link for writing would have made this file.
        EXPECT_FALSE(fs::exists(folder / "missing.txt"));
        EXPECT_TRUE(fs::is_symlink(toFifo));
        EXPECT_EQ(entriesInFolder(), 3u) << "no file made beside them";
    }
}

TEST_F(VVTextHandlerTest, WritesATargetWhoseNameHasTheLongestLengthAllowed) {
    // 255 bytes is the usual limit for one file name. A temporary name made by adding to the
    // target's name would go past it, so the longest case fails if the handler builds one that
    // way.
    for (const std::size_t length : {std::size_t{1}, std::size_t{249}, std::size_t{255}}) {
        SCOPED_TRACE(length);
        const fs::path target = folder / std::string(length, 'n');
        for (const char* content : {"first", "second"}) { // made, then replaced
            serve(VVTextRecorder::make({content}));
            ASSERT_EQ(onFile(kVVSym_Write, target), kVVErrNone);
            EXPECT_EQ(contentOf(target), std::string(content) + "\n");
            EXPECT_EQ(entriesInFolder(), 1u);
        }
        // Removed so that the next length again finds an empty folder and the count of one entry
        // holds.
        fs::remove(target);
    }
}
