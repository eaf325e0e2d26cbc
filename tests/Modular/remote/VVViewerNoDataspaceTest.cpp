// A viewer in a process without the unit converter class: it is made
// without an exception and shows and sends values as they are.
#include "VVViewer.h"

#include <gtest/gtest.h>

#include "../../DSP/VVDSPTestStart.h"
#include "VVDSP.h"
#include "VVEnvironment.h"
#include "VVModularTestSupport.h"
#include "VVNodeDirectory.h"

namespace {

// The macro is a string literal, joined with the folder name at compile time. Both start calls
// below load from this folder.
const char* const kPlugins = ZELMIO_TEST_PLUGINS_DIR "/data-nodataspace";

// The baton carries a bare pointer to the test's vector, so the vector must live as long as the
// viewer may call this.
VVErr record(const VVValue& baton, const VVValue& data) {
    static_cast<std::vector<VVValue>*>(baton[0].pointer())->push_back(data);
    return kVVErrNone;
}

TEST(VVViewerNoDataspaceTest, ShowsAndSendsValuesUnconverted) {
    VVStartDSPForTests(kPlugins);
    VVStartModularForTests(kPlugins);
    // A precondition: if the converter class were registered after all, the checks below would not
    // cover its absence.
    ASSERT_NE(vvEnvironment->isClassRegistered(kVVSym_dataspace), kVVErrNone);
    VVObject manager{VVSymbol("ApplicationManager")};
    VVValue output;
    ASSERT_EQ(manager.send(VVSymbol("ApplicationInstantiateLocal"), VVValue(VVSymbol("L")), output),
              kVVErrNone);
    VVObject application = static_cast<VVObject>(output[0]);
    VVObject gain(kVVSym_Data, VVValue(kVVSym_parameter));
    VVValue ignored;
    ASSERT_EQ(gain.send(kVVSym_Command, VVValue(0.5), ignored), kVVErrNone);
    VVNode* node = nullptr;
    bool renamed = false;
    ASSERT_EQ(static_cast<VVApplication*>(application.instance())
                  ->getDirectory()
                  ->VVNodeCreate(VVAddress("/gain"), gain, nullptr, &node, &renamed),
              kVVErrNone);

    std::vector<VVValue> shown;
    VVObject viewer;
    ASSERT_NO_THROW(viewer = VVObject(kVVSym_Viewer));
    ASSERT_TRUE(viewer.valid());
    // Function and baton are set before the address, because binding already fetches and shows the
    // current 0.5.
    viewer.instance()->setAttributeValue(kVVSym_function,
                                         VVValue(reinterpret_cast<void*>(&record)));
    viewer.instance()->setAttributeValue(kVVSym_baton, VVValue(static_cast<void*>(&shown)));
    EXPECT_EQ(viewer.instance()->setAttributeValue(kVVSym_address, VVValue(VVSymbol("/gain"))),
              kVVErrNone);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(describe(shown[0]), "f0.500000");
    EXPECT_EQ(viewer.send(kVVSym_Send, VVValue(0.25), ignored), kVVErrNone);
    VVValue value;
    ASSERT_EQ(gain.instance()->getAttributeValue(kVVSym_value, value), kVVErrNone);
    EXPECT_EQ(describe(value), "f0.250000");
    // The sent 0.25 comes back through the parameter's value as a second output, unchanged.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(describe(shown[1]), "f0.250000");
    EXPECT_EQ(viewer.instance()->setAttributeValue(kVVSym_dataspaceUnit, VVValue(VVSymbol("dB"))),
              kVVErrGeneric)
        << "no converter to take it";

    // The viewer and the parameter are let go while their application is still registered, and
    // before the vector the viewer writes to is destroyed.
    viewer = VVObject();
    gain = VVObject();
    (void)manager.send(VVSymbol("ApplicationRelease"), VVValue(VVSymbol("L")), output);
}

} // namespace
