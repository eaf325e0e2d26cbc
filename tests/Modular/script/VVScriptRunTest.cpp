// Running and dumping scripts against the local application's namespace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVScriptTestSupport.h"

namespace {

VVSymbol s(const char* text) {
    return VVSymbol(text);
}

// Gives each test a local application of its own, made in SetUp and released in TearDown, so that
// nodes placed by one test are gone before the next. The directory is a plain pointer taken from
// that application and must not be used after the release.
class VVScriptRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        VVStartModularForTests(nullptr, &VVScriptParameter::registerClasses);
    }
    void SetUp() override {
        manager = VVObject(s("ApplicationManager"));
        VVValue output;
        ASSERT_EQ(manager.send(s("ApplicationInstantiateLocal"), VVValue(s("local")), output),
                  kVVErrNone);
        directory = applicationOf(output)->getDirectory();
        ASSERT_NE(directory, nullptr);
        // The event list outlives a single test, so events of an earlier one would otherwise turn
        // up in this one's comparison.
        scriptEvents().clear();
    }
    void TearDown() override {
        VVValue output;
        EXPECT_EQ(kVVErrNone, manager.send(s("ApplicationRelease"), VVValue(s("local")), output));
        manager = VVObject();
    }
    /// A new object of className at address, recording under its address.
    void place(const char* address, const char* className = "ScriptParameter") {
        VVObject object(s(className));
        // The cast gives null for a class such as Container, which therefore gets no label and
        // records no events under its own address.
        if (auto* parameter = dynamic_cast<VVScriptParameter*>(object.instance()))
            parameter->label = address;
        VVNode* node = nullptr;
        bool newInstance = false;
        // A failed ASSERT leaves this helper but not the test that called it, so the test would go
        // on without the node.
        ASSERT_EQ(directory->VVNodeCreate(VVAddress(address), object, nullptr, &node, &newInstance),
                  kVVErrNone);
    }
    /// Binds the container placed at address to that address, so that it
    /// caches the nodes below it.
    void bindContainer(const char* address) {
        VVNode* node = nullptr;
        ASSERT_EQ(directory->getVVNode(VVAddress(address), &node), kVVErrNone);
        ASSERT_EQ(node->getObject().instance()->setAttributeValue(kVVSym_address,
                                                                  VVValue(VVSymbol(address))),
                  kVVErrNone);
    }
    VVObject manager;
    VVNodeDirectory* directory = nullptr;
};

/// A script of lines, with a sub-script of subLines at subAddress appended
/// after them (none for a null address).
VVObject scriptWith(const std::vector<VVValue>& lines, const char* subAddress = nullptr,
                    const std::vector<VVValue>& subLines = {}) {
    VVObject script = makeScript(lines);
    if (subAddress != nullptr) {
        VVValue output;
        // EXPECT is used because the ASSERT macros return without a value, which a function
        // returning VVObject cannot do.
        EXPECT_EQ(kVVErrNone, scriptOf(script).AppendScript(VVValue(s(subAddress)), output));
        // Taken before the loop, because each Append below overwrites output, which until then
        // points at the sub-script line.
        VVScript& sub = *VVScript::subScriptOf(*VVScriptLineOf(output));
        for (const VVValue& words : subLines)
            EXPECT_EQ(kVVErrNone, sub.Append(words, output));
    }
    return script;
}

} // namespace

// Follows one run through both ways into a sub-script: /mixer has a container that passes lines on
// to the nodes it caches, while nothing was placed at /bus itself, so its line is applied by its
// joined address, /bus/level.
TEST_F(VVScriptRunTest, RunAppliesLinesAtTheRootAndSubScriptsThroughTheirContainer) {
    place("/gain");
    place("/plain");
    place("/mixer", "Container");
    place("/mixer/level");
    place("/bus/level");
    bindContainer("/mixer");
    // The lines cover what a run does with each kind: a relative command, a comment and a wait
    // that leave no event, an absolute command, an address without a node, and an address with an
    // attribute part. The unit and ramp of the first do not show in the event, which holds just
    // 0.5.
    VVObject script =
        scriptWith({VVValue(s("gain"), 0.5, s("dB"), s("ramp"), 100), VVValue(s("#"), s("note")),
                    VVValue(s("WAIT"), 1000), VVValue(s("/plain"), 7), VVValue(s("/nobody"), 1),
                    VVValue(s("/gain:active"), 0)},
                   "/mixer", {VVValue(s("level"), 3), VVValue(s("/gain"), 9)});
    VVValue output;
    // This second sub-script comes after the one at /mixer, so its event is expected last.
    EXPECT_EQ(kVVErrNone, scriptOf(script).AppendScript(VVValue(s("/bus")), output));
    EXPECT_EQ(
        kVVErrNone,
        VVScript::subScriptOf(*VVScriptLineOf(output))->Append(VVValue(s("level"), 4), output));

    // An empty input makes the root the parent, so "gain" reaches /gain. The line for /nobody
    // finds no node and is passed over without changing the answer.
    EXPECT_EQ(script.send(s("Run"), VVValue(), output), kVVErrNone);
    const std::vector<std::string> expected = {
        "/gain set value [f0.500000]",
        "/plain set value [i7]",
        // An attribute part sets that attribute.
        "/gain set active [i0]",
        // Through the container only relative commands go: it hands the
        // line to the object it caches at /mixer/level.
        "/mixer/level set value value=[i3]",
        "/bus/level set value [i4]",
    };
    EXPECT_EQ(scriptEvents(), expected);
}

TEST_F(VVScriptRunTest, AnUnknownApplicationStopsTheRunAfterTheLinesBeforeIt) {
    place("/a");
    place("/c");
    struct Case {
        const char* what;
        VVObject script;
        bool flatten;
    };
    // The part before the colon names an application that does not exist here. The cases place it
    // in a line, in a line of a sub-script, in the address of a sub-script and in a flattened
    // list, since a run meets it by a different path in each.
    const Case cases[] = {
        {"top level",
         scriptWith({VVValue(s("/a"), 1), VVValue(s("other:/b"), 2), VVValue(s("/c"), 3)}), false},
        {"in a sub-script", scriptWith({VVValue(s("/a"), 1)}, "/x", {VVValue(s("other:/b"), 2)}),
         false},
        {"sub-script at an unknown application",
         scriptWith({VVValue(s("/a"), 1)}, "other:/x", {VVValue(s("b"), 2)}), false},
        {"flattened",
         scriptWith({VVValue(s("/a"), 1), VVValue(s("other:/b"), 2), VVValue(s("/c"), 3)}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scriptEvents().clear();
        VVValue output;
        // A line after the sub-script shows that the stop reaches the top.
        EXPECT_EQ(kVVErrNone, scriptOf(c.script).Append(VVValue(s("/c"), 3), output));
        // Flattening accepts the address, because it joins addresses without looking for the
        // application; the error appears when the script is run.
        if (c.flatten) {
            EXPECT_EQ(kVVErrNone, c.script.send(s("Flatten"), VVValue(), output));
        }
        // Unlike an address without a node, which a run passes over, an unknown application ends
        // the run with an error.
        EXPECT_EQ(c.script.send(s("Run"), VVValue(), output), kVVErrGeneric);
        // One event proves both halves of the rule: the line before the failure took effect and /c
        // after it did not.
        EXPECT_EQ(scriptEvents(), std::vector<std::string>{"/a set value [i1]"});
    }
}

TEST_F(VVScriptRunTest, FlattenedRunsApplyTargetsInOrderAndRunCommandOnlyBelowItsAddress) {
    place("/gain");
    place("/mixer/level");
    place("/mixer/pan");
    place("/mixerB/level");
    // The sub-script line stands last, so the flattened order is /gain, /mixerB/level,
    // /mixer/level, /mixer/pan. The flag is among the script's lines but sets nothing when run.
    VVObject script = scriptWith(
        {VVValue(s("gain"), 1), VVValue(s("-"), s("active")), VVValue(s("/mixerB/level"), 4)},
        "/mixer", {VVValue(s("level"), 2), VVValue(s("pan"), 3)});
    VVValue output;
    EXPECT_EQ(kVVErrNone, script.send(s("Flatten"), VVValue(), output));
    EXPECT_EQ(script.send(s("Run"), VVValue(), output), kVVErrNone);
    EXPECT_EQ(scriptEvents(), (std::vector<std::string>{
                                  "/gain set value [i1]", "/mixerB/level set value [i4]",
                                  "/mixer/level set value [i2]", "/mixer/pan set value [i3]"}));
    scriptEvents().clear();
    // The address is matched by whole nodes: /mixer/level and /mixer/pan lie below /mixer, while
    // /mixerB/level shares its first letters but is another node and must stay out.
    EXPECT_EQ(script.send(s("RunCommand"), VVValue(s("/mixer")), output), kVVErrNone);
    EXPECT_EQ(scriptEvents(), (std::vector<std::string>{"/mixer/level set value [i2]",
                                                        "/mixer/pan set value [i3]"}));
    // Without an address there is nothing to select by, and the message answers with an error
    // rather than running the whole list.
    EXPECT_EQ(script.send(s("RunCommand"), VVValue(), output), kVVErrGeneric);
}

TEST_F(VVScriptRunTest, DumpSendsEachLineInItsFormAndOnlyTheFlattenedDumpSendsWaits) {
    VVRecorder recorder;
    VVRecorder subRecorder;
    // The second argument is the script's return-line callback, so each dumped line ends up in
    // recorder.received. The sub-script made below gets no callback of its own and has to be
    // dumped through this one.
    VVObject script = makeScript({VVValue(s("-"), s("name"), s("intro")), VVValue(s("#")),
                                  VVValue(s("/mixer/gain"), 0.5, s("dB"), s("ramp"), 1000),
                                  VVValue(s("WAIT"), 500)},
                                 VVValue(recorder.object()));
    VVValue output;
    EXPECT_EQ(kVVErrNone, scriptOf(script).AppendScript(VVValue(s("sub")), output));
    VVScript& sub = *VVScript::subScriptOf(*VVScriptLineOf(output));
    EXPECT_EQ(kVVErrNone, sub.Append(VVValue(s("level"), 3), output));

    // The parent given here reaches just the relative addresses: "sub" and "level" join to
    // /show/sub/level, while /mixer/gain is absolute and stays as it is.
    EXPECT_EQ(script.send(s("Dump"), VVValue(s("/show")), output), kVVErrNone);
    std::vector<std::string> dumped;
    for (const VVValue& line : recorder.received)
        dumped.push_back(describe(line));
    // A flag goes out with its leading "-" and an empty comment as a lone "#". The wait of 500 is
    // missing from this form. The ramp, appended as 1000, comes back as u1000.
    EXPECT_EQ(dumped, (std::vector<std::string>{"s- sname sintro", "s#",
                                                "s/mixer/gain f0.500000 sdB sramp u1000",
                                                "s/show/sub/level i3"}));
    // The sub-script's own callback was not replaced.
    EXPECT_FALSE(sub.getReturnLineCallback().valid());
    // Asked directly, the sub-script has nowhere to send its lines, even though the parent has
    // just dumped them through its own callback.
    EXPECT_EQ(sub.Dump(VVValue(), output), kVVErrGeneric);

    recorder.received.clear();
    // Flattened without a parent, so the target of the nested line becomes /sub/level in place of
    // the /show/sub/level dumped above.
    EXPECT_EQ(kVVErrNone, script.send(s("Flatten"), VVValue(), output));
    EXPECT_EQ(script.send(s("Dump"), VVValue(), output), kVVErrNone);
    dumped.clear();
    for (const VVValue& line : recorder.received)
        dumped.push_back(describe(line));
    // The flattened form turns the choice around: the wait is sent, while the flag and the comment
    // are left out.
    EXPECT_EQ(dumped, (std::vector<std::string>{"s/mixer/gain f0.500000 sdB sramp u1000",
                                                "sWAIT i500", "s/sub/level i3"}));

    recorder.received.clear();
    // Picks from the flattened list by address, like RunCommand: /sub/level lies below /sub,
    // /mixer/gain does not, and the wait has no address to match.
    EXPECT_EQ(script.send(s("DumpLine"), VVValue(s("/sub")), output), kVVErrNone);
    ASSERT_EQ(recorder.received.size(), 1u);
    EXPECT_EQ(describe(recorder.received[0]), "s/sub/level i3");
    EXPECT_EQ(script.send(s("DumpLine"), VVValue(), output), kVVErrGeneric);
}

TEST_F(VVScriptRunTest, WithoutACallbackNothingIsDumped) {
    VVObject script = makeScript({VVValue(s("a"), 1)});
    VVValue output;
    // Asked before and after flattening, because the two forms of the dump read different lists
    // and both have to notice the missing callback.
    EXPECT_EQ(script.send(s("Dump"), VVValue(), output), kVVErrGeneric);
    EXPECT_EQ(kVVErrNone, script.send(s("Flatten"), VVValue(), output));
    EXPECT_EQ(script.send(s("Dump"), VVValue(), output), kVVErrGeneric);
    EXPECT_EQ(script.send(s("DumpLine"), VVValue(s("/a")), output), kVVErrGeneric);
}

TEST_F(VVScriptRunTest, RunAndDumpPassOverInvalidAndTooDeepSubScriptsWithAnError) {
    place("/a");
    place("/b");
    VVRecorder recorder;
    VVObject script = makeScript({VVValue(s("/a"), 1)}, VVValue(recorder.object()));
    VVValue output;
    EXPECT_EQ(kVVErrNone, scriptOf(script).AppendScript(VVValue(s("/x")), output));
    // Overwrites the sub-script with a symbol, which leaves a sub-script line at /x that leads to
    // no script.
    EXPECT_EQ(kVVErrNone, VVScriptLineOf(output)->setValue(VVValue(s("none"))));
    EXPECT_EQ(kVVErrNone, scriptOf(script).Append(VVValue(s("/b"), 2), output));
    // The error is kept for the answer while the walk goes on, so /b after the broken line is
    // still applied.
    EXPECT_EQ(script.send(s("Run"), VVValue(), output), kVVErrInvalidValue);
    EXPECT_EQ(scriptEvents(), (std::vector<std::string>{"/a set value [i1]", "/b set value [i2]"}));
    EXPECT_EQ(script.send(s("Dump"), VVValue(), output), kVVErrInvalidValue);
    EXPECT_EQ(recorder.received.size(), 2u);

    // A chain of sub-scripts deeper than the bound, made without parents.
    const int count = static_cast<int>(kVVScriptMaxDepth) + 5;
    std::vector<VVObject> chain(count);
    // Built from the deepest script upwards, because each one needs the handle of the next to
    // point at. The last script holds the sole command, kVVScriptMaxDepth + 4 levels below the
    // first.
    for (int i = count - 1; i >= 0; --i) {
        chain[i] = VVObject(s("Script"), VVValue(recorder.object()));
        if (i == count - 1) {
            EXPECT_EQ(kVVErrNone, scriptOf(chain[i]).Append(VVValue(s("/a"), 5), output));
            continue;
        }
        // AppendScript succeeds each time, since chain[i] has no parents to count. Pointing the
        // line at the next script afterwards is what makes the chain longer than appending level
        // by level would allow.
        EXPECT_EQ(kVVErrNone, scriptOf(chain[i]).AppendScript(VVValue(s("x")), output));
        EXPECT_EQ(kVVErrNone, VVScriptLineOf(output)->setValue(VVValue(chain[i + 1])));
    }
    scriptEvents().clear();
    recorder.received.clear();
    // The walk gives up at the bound, before the script that holds the command, so nothing is
    // applied and nothing is sent.
    EXPECT_EQ(chain[0].send(s("Run"), VVValue(), output), kVVErrOutOfBounds);
    EXPECT_EQ(chain[0].send(s("Dump"), VVValue(), output), kVVErrOutOfBounds);
    EXPECT_TRUE(scriptEvents().empty());
    EXPECT_TRUE(recorder.received.empty());
}

namespace {

/// A return-line callback's baton: the script's last handle, dropped at the
/// first line, and the lines received.
struct ReleasingReader {
    VVObject* script = nullptr;
    std::vector<std::string> lines;
};

VVErr readAndRelease(const VVValue& baton, const VVValue& line) {
    // The first element of the baton holds the address of the reader, as stored under kVVSym_baton
    // by the test below.
    auto* reader = static_cast<ReleasingReader*>(baton[0].pointer());
    // The line is turned into text before the handle is dropped, so nothing of the script is read
    // after the release.
    reader->lines.push_back(describe(line));
    *reader->script = VVObject();
    return kVVErrNone;
}

} // namespace

TEST_F(VVScriptRunTest, AHostReleasingTheScriptDuringADumpGetsEveryLineFirst) {
    for (const bool flattened : {false, true}) {
        SCOPED_TRACE(flattened ? "flattened" : "as written");
        ReleasingReader reader;
        VVObject callback(s("callback"));
        // The callback takes its function as a plain pointer inside a value, hence the cast. The
        // signature of readAndRelease has to match what the callback calls, since the compiler can
        // no longer check it.
        EXPECT_EQ(kVVErrNone,
                  callback.instance()->setAttributeValue(
                      kVVSym_function, VVValue(reinterpret_cast<void*>(&readAndRelease))));
        EXPECT_EQ(kVVErrNone, callback.instance()->setAttributeValue(
                                  kVVSym_baton, VVValue(static_cast<void*>(&reader))));
        VVObject script = makeScript({VVValue(s("/a"), 1), VVValue(s("/b"), 2)}, VVValue(callback));
        reader.script = &script;
        VVValue output;
        if (flattened) {
            EXPECT_EQ(kVVErrNone, script.send(s("Flatten"), VVValue(), output));
        }
        // Sent through the bare instance, so that the handle emptied by the reader is the last one
        // the test holds. The dump itself has to keep the script alive until its second line is
        // out; raw must not be used after that call.
        VVObjectBase* raw = script.instance();
        EXPECT_EQ(raw->sendMessage(s("Dump"), VVValue(), output), kVVErrNone);
        // The reader emptied this handle at the first line, yet both lines are expected below.
        EXPECT_FALSE(script.valid());
        EXPECT_EQ(reader.lines, (std::vector<std::string>{"s/a i1", "s/b i2"}));
    }
}

TEST_F(VVScriptRunTest, ASubScriptFlattenedOnItsOwnRunsAndDumpsItsFlattenedList) {
    // The parent is not flattened; its sub-script is, on its own, under
    // another parent address, and a relative line appended since is not in
    // its flattened list: run and dump in its place go by that list, as
    // "Run" and "Dump" sent to the sub-script would.
    place("/gain");
    // Nodes stand both where the flattened targets lead and where the parent address would lead. A
    // walk by the wrong addresses is then recorded, where a missing node would be passed over
    // unnoticed.
    place("/other/level");
    place("/show/sub/level");
    place("/show/sub/late");
    VVRecorder recorder;
    VVObject script = makeScript({VVValue(s("/gain"), 1)}, VVValue(recorder.object()));
    VVValue output;
    EXPECT_EQ(kVVErrNone, scriptOf(script).AppendScript(VVValue(s("sub")), output));
    VVScript& sub = *VVScript::subScriptOf(*VVScriptLineOf(output));
    EXPECT_EQ(kVVErrNone, sub.Append(VVValue(s("level"), 2), output));
    EXPECT_EQ(kVVErrNone, sub.Append(VVValue(s("WAIT"), 5), output));
    // Gives the level line the target /other/level. The order matters: "late" is appended after
    // this and, being relative, gets no target.
    ASSERT_EQ(sub.Flatten(VVValue(s("/other")), output), kVVErrNone);
    EXPECT_EQ(kVVErrNone, sub.Append(VVValue(s("late"), 3), output));

    // The parent address /show has no effect on the sub-script while it is flattened: its line
    // goes to /other/level, not to /show/sub/level.
    EXPECT_EQ(script.send(s("Run"), VVValue(s("/show")), output), kVVErrNone);
    EXPECT_EQ(scriptEvents(), (std::vector<std::string>{"/gain set value [i1]",
                                                        "/other/level set value [i2]"}));
    EXPECT_EQ(script.send(s("Dump"), VVValue(s("/show")), output), kVVErrNone);
    std::vector<std::string> dumped;
    for (const VVValue& line : recorder.received)
        dumped.push_back(describe(line));
    // The wait is sent although the parent is dumped as written, because the form follows the
    // sub-script's own flattened state.
    EXPECT_EQ(dumped, (std::vector<std::string>{"s/gain i1", "s/other/level i2", "sWAIT i5"}));
    EXPECT_FALSE(sub.getReturnLineCallback().valid()) << "its own callback stays as it was";

    // Once it is no longer flattened, its lines are walked under the parent.
    EXPECT_EQ(kVVErrNone, sub.Unflatten(VVValue(), output));
    scriptEvents().clear();
    // Now "sub" joins to /show, and "late" is reached too, as the walk goes through the lines
    // themselves.
    EXPECT_EQ(script.send(s("Run"), VVValue(s("/show")), output), kVVErrNone);
    EXPECT_EQ(scriptEvents(),
              (std::vector<std::string>{"/gain set value [i1]", "/show/sub/level set value [i2]",
                                        "/show/sub/late set value [i3]"}));
}

TEST_F(VVScriptRunTest, AFlattenedRunAppliesEachLineAtTheTargetItHasNow) {
    place("/gain");
    place("/x/gain");
    place("/pan");
    VVObject script = scriptWith({VVValue(s("gain"), 1)});
    VVValue output;
    EXPECT_EQ(kVVErrNone, script.send(s("Flatten"), VVValue(), output));
    // Flattened a second time, so that the run also covers lines that already carried a target
    // when they were listed.
    EXPECT_EQ(kVVErrNone, script.send(s("Flatten"), VVValue(), output));
    struct Case {
        const char* name;
        /// Done between the flattening and the run.
        void (*between)(VVObject& script);
        std::vector<std::string> expected;
    };
    // The cases share one script and build on each other, so their order counts: the third still
    // expects /x/gain, which the second has set.
    const Case cases[] = {
        {"nothing", [](VVObject&) {}, {"/gain set value [i1]"}},
        {"another script flattened the line below /x",
         [](VVObject& script) {
             VVObject other(s("Script"));
             VVValue output;
             // The input names a parent and then the script to flatten. Its lines are shared, not
             // copied, so the target of "gain" changes from /gain to /x/gain for the first script
             // as well.
             EXPECT_EQ(kVVErrNone, other.send(s("Flatten"), VVValue(s("/x"), script), output));
         },
         {"/x/gain set value [i1]"}},
        {"a line appended with an absolute address",
         [](VVObject& script) {
             VVValue output;
             // An absolute address needs no parent, so the line gets its target at once and joins
             // the flattened list without another Flatten.
             EXPECT_EQ(kVVErrNone, scriptOf(script).Append(VVValue(s("/pan"), 2), output));
         },
         {"/x/gain set value [i1]", "/pan set value [i2]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.between(script);
        scriptEvents().clear();
        EXPECT_EQ(script.send(s("Run"), VVValue(), output), kVVErrNone);
        EXPECT_EQ(scriptEvents(), c.expected);
    }
}
