// Update in a process without the unit converter class "dataspace".
#include <gtest/gtest.h>

#include "VVEnvironment.h"
#include "VVLogCapture.h"
#include "VVCueTestSupport.h"

namespace {

// Checks that Update, in a process where the class "dataspace" is not registered, leaves a command
// with a unit unchanged, logs this, and still updates the others.
class VVCueNoDataspaceTest : public VVCueFixture {
protected:
    // Replaces the base version without calling it, so that the modular start uses this plug-in
    // folder.
    static void SetUpTestSuite() {
        // The data suites' folder of plug-ins without a unit converter.
        VVStartModularForTests(ZELMIO_TEST_PLUGINS_DIR "/data-nodataspace");
        VVStartDSPForTests();
    }
};

} // namespace

TEST_F(VVCueNoDataspaceTest, UpdateSkipsALineWithAUnitWithALogLine) {
    // The precondition: with the converter registered, the case below would not arise.
    ASSERT_NE(vvEnvironment->isClassRegistered(kVVSym_dataspace), kVVErrNone);
    data("/length", VVValue(2.0));
    data("/gain", VVValue(0.5));
    VVObject cue(sym("Cue"));
    VVValue output;
    ASSERT_EQ(cue.send(sym("Append"), VVValue(sym("/length"), 100, sym("cm")), output), kVVErrNone);
    ASSERT_EQ(cue.send(sym("Append"), VVValue(sym("/gain"), 0.1), output), kVVErrNone);
    VVLogCapture log;
    EXPECT_EQ(cue.send(sym("Update"), VVValue(), output), kVVErrNone);
    // The line in cm keeps its 100, while /gain changes from 0.1 to 0.5.
    EXPECT_EQ(cueLines(cue), "command address=[s/length] value=[i100] unit=[scm] | "
                             "command address=[s/gain] value=[f0.500000]");
    EXPECT_NE(log.text().find("no unit converter \"dataspace\""), std::string::npos) << log.text();
}
