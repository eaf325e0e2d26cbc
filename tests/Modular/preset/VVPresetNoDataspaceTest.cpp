// Update in a process without the unit converter class "dataspace".
#include <gtest/gtest.h>

#include "VVEnvironment.h"
#include "VVLogCapture.h"
#include "VVPresetTestSupport.h"

namespace {

// Checks what Update does to a preset when no unit converter class is registered: a line with a
// unit keeps its value, and the other lines are still refreshed. The plug-in folder is loaded once
// for the suite, before the fixture of its first test is set up.
class VVPresetNoDataspaceTest : public VVPresetFixture {
protected:
    static void SetUpTestSuite() {
        // The data suites' folder of plug-ins without a unit converter.
        VVStartModularForTests(ZELMIO_TEST_PLUGINS_DIR "/data-nodataspace");
        VVStartDSPForTests();
    }
};

} // namespace

TEST_F(VVPresetNoDataspaceTest, UpdatePassesOverALineWithAUnitWithALogLine) {
    ASSERT_NE(vvEnvironment->isClassRegistered(kVVSym_dataspace), kVVErrNone);
    const VVObject length = dataAt("/voice/length", 2.0);
    const VVObject a = dataAt("/voice/a", 1.0);
    VVObject preset = presetAt("/voice");
    VVScript& script = scriptOf(VVPreset::of(preset)->getScript());
    VVValue output;
    ASSERT_EQ(script.AppendCommand(VVValue(s("length"), 100, s("cm")), output), kVVErrNone);
    ASSERT_EQ(script.AppendCommand(VVValue(s("a"), 5.0), output), kVVErrNone);

    VVLogCapture log;
    EXPECT_EQ(preset.send(s("Update")), kVVErrNone);
    // The first line keeps its 100 cm although the parameter stands at 2, while the second goes
    // from 5 to the present 1. Update still answers without an error.
    EXPECT_EQ(storedLinesOf(preset),
              (std::vector<std::string>{"command address=[slength] value=[i100] unit=[scm]",
                                        "command address=[sa] value=[f1.000000]"}));
    EXPECT_NE(log.text().find("no unit converter \"dataspace\""), std::string::npos) << log.text();
}
