// The sample-matrix self-test at the environment's 44100 Hz, as it is meant
// to run: its 1500-second stereo matrix takes about 1 GB, so this suite is
// labelled "optional" and left out of the default runs.

#include <gtest/gtest.h>

#include "VVDSP.h"
#include "VVDSPTestStart.h"
#include "VVGlobalsCache.h"
#include "VVObject.h"
#include "VVSampleMatrix.h"
#include "VVValue.h"

namespace {

TEST(VVSampleMatrixOptionalTest, SelfTestPassesAtTheDefaultSampleRate) {
    VVStartDSPForTests();
    VVObject handle(kVVSym_samplematrix, VVValue(static_cast<void*>(nullptr)));
    auto& matrix = *static_cast<VVSampleMatrix*>(handle.instance());
    ASSERT_EQ(matrix.getSampleRate(), 44100u);
    VVValue report;
    EXPECT_EQ(matrix.sendMessage(VVSymbol("test"), VVValue(), report), kVVErrNone);
    EXPECT_EQ(matrix.getFrameCount(), 1500 * 44100);
    EXPECT_EQ(matrix.getDataSize(), 1500 * 44100 * 16);
}

} // namespace
