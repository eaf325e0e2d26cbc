// The audio library started with no folder, as a host would: the shipped
// plug-ins beside the foundation library are found, so processor arrays get
// their default "gain" instances and sound files can be loaded.
#include <gtest/gtest.h>

#include <filesystem>

#include "VVAudioObjectBaseArray.h"
#include "VVDSPTestSupport.h"
#include "VVEnvironment.h"
#include "VVExtensionLoader.h"
#include "VVFoundation.h"
#include "VVGlobalsCache.h"
#include "VVValue.h"

namespace {

TEST(VVDSPInitWithoutFolderTest, FindsTheShippedPluginsBesideTheFoundationLibrary) {
    VVDSPInit(nullptr);
    EXPECT_EQ(vvEnvironment->isClassRegistered(kVVSym_gain), kVVErrNone);
    EXPECT_EQ(vvEnvironment->isClassRegistered(VVSymbol("soundfile.loader")), kVVErrNone);
    EXPECT_EQ(std::filesystem::path(VVFoundationBinaryPath.c_str()),
              std::filesystem::path(VVWinSpecific::computedRelativePath().c_str()));

    auto object = VVMakeProcessor(kVVSym_array, VVValue(std::uint16_t{2}));
    auto* array = dynamic_cast<VVAudioObjectBaseArray*>(object.get());
    ASSERT_NE(array, nullptr);
    EXPECT_NE(array->getProcessor(0), nullptr);
    EXPECT_NE(array->getProcessor(1), nullptr);
    EXPECT_EQ(array->getClassName(), kVVSym_gain);
}

} // namespace
