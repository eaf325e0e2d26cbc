// The preset against data objects proper and the unit converter of the build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VVPresetTestSupport.h"
#include "VVScriptAlgorithms.h"
#include "VVString.h"
#include "VVTextHandler.h"

namespace {

using Lines = std::vector<std::string>;

// Tests presets over real data objects by comparing script lines, parameter values and host events
// with literal text. Store writes the parameters below the address as relative command lines.
// Recall, Output and Update then work on that script, or on one filled by hand with AppendCommand,
// and Recall leaves it flattened, with targets resolved to absolute addresses. The free functions
// for interpolating, mixing and copying take stored presets as their input.
class VVPresetTest : public VVPresetFixture {};

/// The lines of a stored preset named name with the given command lines.
Lines storedLines(const char* name, const Lines& commands) {
    // Four header lines come before the commands and two footer lines after them, so a preset
    // without commands has six lines and the first command is at index 4.
    Lines lines{presetFlagLine(name), kDescriptionLine, kRuleLine, kEmptyComment};
    lines.insert(lines.end(), commands.begin(), commands.end());
    lines.push_back(kEmptyComment);
    lines.push_back(kRuleLine);
    return lines;
}

// The type letter of the address is added here, but the value must bring its own: "a" and
// "f1.000000" give command address=[sa] value=[f1.000000].
std::string commandLine(const char* address, const char* value) {
    return std::string("command address=[s") + address + "] value=[" + value + "]";
}

} // namespace

TEST_F(VVPresetTest, StoreWritesTheParametersBelowTheAddressBetweenHeaderAndFooter) {
    const VVObject voice = dataAt("/voice", 9.0); // exactly at the address: not stored
    const VVObject b = dataAt("/voice/sub/b", 2.0);
    // b is made before a, yet a's line comes first: the order does not follow creation.
    const VVObject a = dataAt("/voice/a", 1.0);
    // A message and a return are data below the address too, but only parameters are stored.
    const VVObject message = dataAt("/voice/go", 3.0, "message");
    const VVObject ret = dataAt("/voice/level", 4.0, "return");
    const VVObject outside = dataAt("/other/c", 5.0);
    // The container at /voice/sub gets no line of its own and does not keep Store from reaching
    // sub/b below it.
    const VVObject model = containerAt("/voice/sub");
    VVObject preset = presetAt("/voice");
    ASSERT_EQ(preset.instance()->setAttributeValue(s("name"), VVValue(s("warm"))), kVVErrNone);

    ASSERT_EQ(preset.send(s("Store")), kVVErrNone);
    EXPECT_EQ(presetLines(preset),
              storedLines("warm", {commandLine("a", "f1.000000"), commandLine("sub/b", "f2.000000")}));
    EXPECT_FALSE(scriptOf(VVPreset::of(preset)->getScript()).isFlattened());
}

TEST_F(VVPresetTest, StoreOrdersSiblingsByPriorityThenNameThenInstance) {
    const VVObject z = dataAt("/voice/z", 1.0);
    const VVObject y = dataAt("/voice/y", 2.0);
    const VVObject x2 = dataAt("/voice/x.2", 3.0);
    const VVObject x1 = dataAt("/voice/x.1", 4.0);
    ASSERT_EQ(z.instance()->setAttributeValue(s("priority"), VVValue(1)), kVVErrNone);
    VVObject preset = presetAt("/voice");
    ASSERT_EQ(preset.send(s("Store")), kVVErrNone);
    // z leads because of its priority, although its name sorts last. The others go by name, x
    // before y, and the two x by instance, although x.2 was made before x.1.
    EXPECT_EQ(presetLines(preset),
              storedLines("", {commandLine("z", "f1.000000"), commandLine("x.1", "f4.000000"),
                               commandLine("x.2", "f3.000000"), commandLine("y", "f2.000000")}));
}

TEST_F(VVPresetTest, StoreWithoutMatchWritesTheSixLinesAndWithoutDirectoryNothing) {
    VVObject preset = presetAt("/nowhere");
    ASSERT_EQ(preset.send(s("Store")), kVVErrNone);
    // Finding no parameter is not an error: header and footer are written with nothing between
    // them.
    EXPECT_EQ(presetLines(preset), storedLines("", {}));

    VVObject unset(s("Preset"));
    EXPECT_EQ(unset.send(s("Store")), kVVErrGeneric);
    // A Store that fails for want of an address writes no header either, so the script stays
    // empty.
    EXPECT_TRUE(presetLines(unset).empty());

    // An application the manager does not hold: the address stays, Store fails.
    VVObject ghost(s("Preset"));
    EXPECT_EQ(ghost.instance()->setAttributeValue(s("address"), VVValue(s("ghost:/voice"))),
              kVVErrGeneric);
    EXPECT_EQ(get(ghost, "address"), "sghost:/voice");
    EXPECT_EQ(ghost.send(s("Store")), kVVErrGeneric);

    // Setting the address, even to the same one, empties the script.
    ASSERT_EQ(preset.instance()->setAttributeValue(s("address"), VVValue(s("/nowhere"))),
              kVVErrNone);
    EXPECT_TRUE(presetLines(preset).empty());
}

TEST_F(VVPresetTest, RecallRestoresTheStoredValuesThroughTheCommandRoad) {
    const VVObject a = dataAt("/voice/a", 1.0);
    const VVObject b = dataAt("/voice/sub/b", 2.0);
    VVObject preset = presetAt("/voice");
    ASSERT_EQ(preset.send(s("Store")), kVVErrNone);
    ASSERT_EQ(command(a, 10.0), kVVErrNone);
    ASSERT_EQ(command(b, 20.0), kVVErrNone);
    // The list compared below must hold only what Recall sends, so whatever was recorded before is
    // dropped.
    hostEvents().clear();

    VVValue output;
    ASSERT_EQ(preset.send(s("Recall"), VVValue(), output), kVVErrNone);
    EXPECT_TRUE(output.empty());
    EXPECT_EQ(get(a, "value"), "f1.000000");
    EXPECT_EQ(get(b, "value"), "f2.000000");
    // One event per command line, in script order.
    EXPECT_EQ(hostEvents(), (Lines{"/voice/a [f1.000000]", "/voice/sub/b [f2.000000]"}));
    // Recall leaves the script flattened, so code that writes or compares lines afterwards may
    // meet targets that Store did not put there.
    EXPECT_TRUE(scriptOf(VVPreset::of(preset)->getScript()).isFlattened());
}

TEST_F(VVPresetTest, RecallOfAnAddressRunsOnlyTheLinesAtOrBelowIt) {
    const VVObject a = dataAt("/voice/a", 1.0);
    const VVObject b = dataAt("/voice/sub/b", 2.0);
    VVObject preset = presetAt("/voice");
    ASSERT_EQ(preset.send(s("Store")), kVVErrNone);
    struct Case {
        const char* label;
        VVValue input;
        const char* a;
        const char* b;
    };
    // An address picks the lines at or below it: "/voice/sub" restores b to 2 and leaves a at 10.
    // Input that is not exactly one symbol is not taken as an address, so the whole preset runs.
    // An address that matches no line runs nothing and still succeeds.
    const Case cases[] = {
        {"absolute", VVValue(s("/voice/sub")), "f10.000000", "f2.000000"},
        {"relative, below the preset", VVValue(s("sub")), "f10.000000", "f2.000000"},
        {"instance zero", VVValue(s("/voice/sub.0")), "f10.000000", "f2.000000"},
        {"root", VVValue(s("/")), "f1.000000", "f2.000000"},
        {"not a symbol", VVValue(3.0), "f1.000000", "f2.000000"},
        {"two symbols", VVValue(s("sub"), s("a")), "f1.000000", "f2.000000"},
        {"elsewhere", VVValue(s("/other")), "f10.000000", "f20.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both parameters are moved off their stored values before each row, so a value of 10 or
        // 20 afterwards proves that its line did not run.
        ASSERT_EQ(command(a, 10.0), kVVErrNone);
        ASSERT_EQ(command(b, 20.0), kVVErrNone);
        VVValue output;
        EXPECT_EQ(preset.send(s("Recall"), c.input, output), kVVErrNone);
        EXPECT_EQ(get(a, "value"), c.a);
        EXPECT_EQ(get(b, "value"), c.b);
    }
}

TEST_F(VVPresetTest, ARunStoppedAtAMissingApplicationAnswersAnError) {
    const VVObject a = dataAt("/voice/a", 1.0);
    VVObject preset = presetAt("/voice");
    ASSERT_EQ(preset.send(s("Store")), kVVErrNone);
    VVValue output;
    ASSERT_EQ(scriptOf(VVPreset::of(preset)->getScript())
                  .AppendCommand(VVValue(s("ghost:/x"), 1.0), output),
              kVVErrNone);
    ASSERT_EQ(command(a, 10.0), kVVErrNone);

    // The same value was handed to AppendCommand, so it is emptied to make sure that the one
    // element counted below comes from Recall.
    output.clear();
    EXPECT_EQ(preset.send(s("Recall"), VVValue(), output), kVVErrGeneric);
    // A stopped run reports twice: in the returned error and as a single error element in the
    // output. After a complete run the output is empty.
    ASSERT_EQ(output.size(), 1u);
    EXPECT_EQ(output[0].error(), kVVErrGeneric);
    EXPECT_EQ(get(a, "value"), "f1.000000"); // the lines before the stop are applied
    // The reply form that a manager reads carries the error too.
    const VVValue reply = preset.send(s("Recall"), VVValue());
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(reply[0].error(), kVVErrGeneric);
}

TEST_F(VVPresetTest, OutputDumpsAbsoluteTargetsToTheReturnLineCallback) {
    const VVObject a = dataAt("/voice/a", 1.0);
    const VVObject b = dataAt("/voice/sub/b", 2.0);
    VVRecorder lines;
    // The callback given at construction is the one Output sends its lines to; the preset made
    // without one further down cannot output.
    VVObject preset(s("Preset"), VVValue(lines.object()));
    ASSERT_EQ(preset.instance()->setAttributeValue(s("address"), VVValue(s("/voice"))),
              kVVErrNone);
    ASSERT_EQ(preset.send(s("Store")), kVVErrNone);
    VVValue output;
    ASSERT_EQ(preset.send(s("Output"), VVValue(), output), kVVErrNone);
    ASSERT_EQ(preset.send(s("Output"), VVValue(s("sub")), output), kVVErrNone);
    std::vector<std::string> received;
    for (const VVValue& value : lines.received)
        received.push_back(describe(value));
    // The first Output gives both lines and the second only the one below "sub", three in all.
    // Targets are absolute, unlike the stored addresses.
    EXPECT_EQ(received, (Lines{"s/voice/a f1.000000", "s/voice/sub/b f2.000000",
                               "s/voice/sub/b f2.000000"}));
    EXPECT_EQ(get(a, "value"), "f1.000000");

    // Without a callback there is nowhere to dump to.
    VVObject silent = presetAt("/voice");
    ASSERT_EQ(silent.send(s("Store")), kVVErrNone);
    EXPECT_EQ(silent.send(s("Output"), VVValue(), output), kVVErrGeneric);
}

TEST_F(VVPresetTest, UpdateRefreshesValuesAndConvertsALineWithAUnit) {
    VVObject length = dataAt("/voice/length", 2.0);
    ASSERT_EQ(length.instance()->setAttributeValue(s("dataspace"), VVValue(s("distance"))),
              kVVErrNone);
    ASSERT_EQ(length.instance()->setAttributeValue(s("dataspaceUnit"), VVValue(s("m"))),
              kVVErrNone);
    const VVObject a = dataAt("/voice/a", 1.0);
    VVObject preset = presetAt("/voice");
    VVValue output;
    VVScript& script = scriptOf(VVPreset::of(preset)->getScript());
    // The line is in centimetres while the parameter is in metres, and it has a ramp, which Update
    // must leave alone.
    ASSERT_EQ(script.AppendCommand(VVValue(s("length"), 100, s("cm"), s("ramp"), 50), output),
              kVVErrNone);
    ASSERT_EQ(script.AppendCommand(VVValue(s("a"), 5.0), output), kVVErrNone);
    ASSERT_EQ(script.AppendCommand(VVValue(s("gone"), 7.0), output), kVVErrNone);
    ASSERT_EQ(command(length, 3.0), kVVErrNone);

    ASSERT_EQ(preset.send(s("Update")), kVVErrNone);
    const Lines lines = presetLines(preset);
    // The script was filled by hand and never stored, so it has no header or footer and the
    // indexes start at the first command.
    ASSERT_EQ(lines.size(), 3u);
    // The parameter stands at 3 m, and Update writes it in the line's own unit: 3 x 100 = 300 cm.
    // The integer 100 becomes a float, while unit and ramp stay.
    EXPECT_EQ(lines[0], "command address=[slength] value=[f300.000000] unit=[scm] ramp=[i50] "
                        "target=[s/voice/length]");
    EXPECT_EQ(lines[1], "command address=[sa] value=[f1.000000] target=[s/voice/a]");
    // No parameter stands at this address, so the line keeps its 7. It still gets a target, and
    // Update as a whole succeeds.
    EXPECT_EQ(lines[2], "command address=[sgone] value=[f7.000000] target=[s/voice/gone]");
}

TEST_F(VVPresetTest, FileMessagesRefuseAnInputWithoutHandler) {
    VVObject preset = presetAt("/voice");
    for (const char* message : {"WriteAsXml", "ReadFromXml", "WriteAsText", "ReadFromText"}) {
        SCOPED_TRACE(message);
        VVValue output;
        EXPECT_EQ(preset.send(s(message), VVValue(), output), kVVErrGeneric);
        // A symbol that merely reads "handler" is refused like no input at all.
        EXPECT_EQ(preset.send(s(message), VVValue(s("handler")), output), kVVErrGeneric);
    }
}

TEST_F(VVPresetTest, TextRoundTripKeepsTheLinesAndReadsTheDescription) {
    const VVObject a = dataAt("/voice/a", 1.0);
    VVObject preset = presetAt("/voice");
    ASSERT_EQ(preset.instance()->setAttributeValue(s("name"), VVValue(s("warm"))), kVVErrNone);
    ASSERT_EQ(preset.instance()->setAttributeValue(s("description"), VVValue(s("soft pad"))),
              kVVErrNone);
    ASSERT_EQ(preset.send(s("Store")), kVVErrNone);
    VVValue output;
    ASSERT_EQ(preset.send(s("Recall"), VVValue(), output), kVVErrNone); // flattened now

    VVObject handler(s("TextHandler"));
    VVString text;
    // The handler works on whatever its "object" attribute holds, so it must be pointed at the
    // preset before Write and at the copy before Read.
    ASSERT_EQ(handler.instance()->setAttributeValue(s("object"), VVValue(preset)), kVVErrNone);
    // The text is passed as a bare pointer, so the string has to stay alive through both messages.
    ASSERT_EQ(handler.send(s("Write"), VVValue(static_cast<void*>(&text)), output), kVVErrNone);
    // Write has undone the flattening that Recall left, so the text carries the relative lines and
    // not the resolved targets.
    EXPECT_FALSE(scriptOf(VVPreset::of(preset)->getScript()).isFlattened());

    VVObject copy = presetAt("/voice");
    ASSERT_EQ(handler.instance()->setAttributeValue(s("object"), VVValue(copy)), kVVErrNone);
    ASSERT_EQ(handler.send(s("Read"), VVValue(static_cast<void*>(&text)), output), kVVErrNone);
    EXPECT_EQ(presetLines(copy), storedLinesOf(preset));
    EXPECT_EQ(get(copy, "description"), "ssoft pad");
    EXPECT_EQ(get(copy, "name"), "s"); // the caller names a preset, not its text
}

TEST_F(VVPresetTest, InterpolateMixAndCopyWorkOnTheStoredParameters) {
    const VVObject a = dataAt("/voice/a", 0.0);
    VVObject low = presetAt("/voice");
    ASSERT_EQ(low.send(s("Store")), kVVErrNone);
    ASSERT_EQ(command(a, 10.0), kVVErrNone);
    VVObject high = presetAt("/voice");
    ASSERT_EQ(high.send(s("Store")), kVVErrNone);

    // low holds 0 and high holds 10, so a quarter of the way gives 0 + 0.25 x 10 = 2.5.
    EXPECT_EQ(VVPresetInterpolate(low, high, 0.25), kVVErrNone);
    EXPECT_EQ(get(a, "value"), "f2.500000");
    // The weights are divided by their sum: (3 x 0 + 1 x 10) / 4 = 2.5.
    EXPECT_EQ(VVPresetMix(VVValue(low, high), VVValue(3.0, 1.0)), kVVErrNone);
    EXPECT_EQ(get(a, "value"), "f2.500000");
    EXPECT_EQ(VVPresetMix(VVValue(), VVValue()), kVVErrGeneric);

    VVObject copy(s("Preset"));
    ASSERT_EQ(copy.instance()->setAttributeValue(s("description"), VVValue(s("mine"))),
              kVVErrNone);
    ASSERT_EQ(high.instance()->setAttributeValue(s("name"), VVValue(s("high"))), kVVErrNone);
    // The copy takes name, address and lines from the source but keeps its own description, which
    // is why one is set beforehand.
    EXPECT_EQ(VVPresetCopy(high, copy), kVVErrNone);
    EXPECT_EQ(get(copy, "name"), "shigh");
    EXPECT_EQ(get(copy, "address"), "s/voice");
    EXPECT_EQ(get(copy, "description"), "smine");
    EXPECT_EQ(presetLines(copy), storedLinesOf(high));
    EXPECT_EQ(VVPresetCopy(high, VVObject()), kVVErrGeneric);
}

// What a preset sends is found anew at each run: a parameter removed since
// Store (or since the last run) is passed over without an error, one put at
// its address in its place receives its value, and the rest are unaffected.
// Recall and Interpolate run twice each, so that whatever a first run keeps
// of the targets is put to the test by the second.
TEST_F(VVPresetTest, RunsAfterAParameterIsRemovedOrReplacedReachOnlyTheStandingOnes) {
    struct Case {
        const char* name;
        bool interpolate;
        bool replace;
    };
    const Case cases[] = {
        {"recall, removed", false, false},
        {"recall, replaced", false, true},
        {"interpolate, removed", true, false},
        {"interpolate, replaced", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VVObject a = dataAt("/voice/a", 1.0);
        const VVObject b = dataAt("/voice/b", 2.0);
        const VVObject z = dataAt("/voice/z", 3.0);
        VVObject low = presetAt("/voice");
        // low takes 1, 2 and 3 for a, b and z; high takes 11, 12 and 13 after the commands below.
        ASSERT_EQ(low.send(s("Store")), kVVErrNone);
        ASSERT_EQ(command(a, 11.0), kVVErrNone);
        ASSERT_EQ(command(b, 12.0), kVVErrNone);
        ASSERT_EQ(command(z, 13.0), kVVErrNone);
        VVObject high = presetAt("/voice");
        ASSERT_EQ(high.send(s("Store")), kVVErrNone);
        VVValue output;
        // A first run, which flattens and walks every target.
        const auto run = [&] {
            // The output is reused by every run, so it is emptied first; otherwise an error left
            // by one run would be counted against the next.
            output.clear();
            return c.interpolate ? VVPresetInterpolate(low, high, 0.5)
                                 : low.send(s("Recall"), VVValue(), output);
        };
        ASSERT_EQ(run(), kVVErrNone);

        // This takes b out of the directory but does not end the object: the handle still works,
        // so b can be set to 50 and read again below.
        ASSERT_EQ(directory->VVNodeRemove(VVAddress("/voice/b")), kVVErrNone);
        VVObject standIn;
        if (c.replace)
            standIn = dataAt("/voice/b", 0.0, "parameter", "/voice/b (new)");
        // 50 is neither a stored value nor a midpoint, so a parameter that still shows it was not
        // reached.
        ASSERT_EQ(command(a, 50.0), kVVErrNone);
        ASSERT_EQ(command(b, 50.0), kVVErrNone);
        ASSERT_EQ(command(z, 50.0), kVVErrNone);
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            hostEvents().clear();
            EXPECT_EQ(run(), kVVErrNone);
            EXPECT_TRUE(output.empty());
            // Recall brings back low's values. Interpolating halfway gives (1 + 11) / 2 = 6, (2 +
            // 12) / 2 = 7 and (3 + 13) / 2 = 8.
            const char* aValue = c.interpolate ? "f6.000000" : "f1.000000";
            const char* bValue = c.interpolate ? "f7.000000" : "f2.000000";
            const char* zValue = c.interpolate ? "f8.000000" : "f3.000000";
            EXPECT_EQ(get(a, "value"), aValue);
            EXPECT_EQ(get(b, "value"), "f50.000000"); // out of the namespace: untouched
            EXPECT_EQ(get(z, "value"), zValue);
            Lines expected{std::string("/voice/a [") + aValue + "]"};
            if (c.replace) {
                EXPECT_EQ(get(standIn, "value"), bValue);
                expected.push_back(std::string("/voice/b (new) [") + bValue + "]");
            }
            expected.push_back(std::string("/voice/z [") + zValue + "]");
            EXPECT_EQ(hostEvents(), expected);
        }
        // Each row puts parameters at the same addresses again, so the fixture is rebuilt by hand
        // between rows. GoogleTest calls SetUp and TearDown just once around the whole test body,
        // and its closing TearDown pairs with the last SetUp here.
        TearDown();
        SetUp();
    }
}
