// Audio signals: creation states, sizing, allocation, borrowing, the copy
// forms, referencing, and staying inside the table and the vectors whatever
// counts and lengths the caller passes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "VVAudioSignal.h"
#include "VVDSPTestSupport.h"
#include "VVGlobalsCache.h"
#include "VVValue.h"

namespace {

// Drives audio signals through their whole life: a signal has a table with one sample vector per
// channel, and those vectors may be its own, borrowed from the caller or shared with another
// signal. The tests create signals with VVMakeSignal, fill them with VVFillRamp and read them back
// with VVSamples. The ramp gives sample i of channel c the value start + 100 * c + i, so 103 is
// sample 3 of channel 1 when the start is 0, and a misplaced sample shows at once. Comparing
// vector pointers tells whether an operation kept, replaced or shared the memory.
class VVAudioSignalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VVStartDSPForTests(); }

    static std::uint16_t attribute(VVAudioSignal& signal, const VVSymbol& name) {
        VVValue value;
        EXPECT_EQ(signal.getAttributeValue(name, value), kVVErrNone);
        // An empty answer becomes 0xFFFF, so that it cannot pass for a count of 0.
        return value.empty() ? 0xFFFF : value[0].as<std::uint16_t>();
    }
};

TEST_F(VVAudioSignalTest, CreationStates) {
    VVAudioSignal* bare = nullptr;
    ASSERT_EQ(VVObjectBaseInstantiate(kVVSym_audiosignal, &bare, VVValue()), kVVErrNone);
    VVOwned<VVAudioSignal> owner(bare);
    EXPECT_EQ(bare->getMaxNumChannels(), 1);
    // Without an argument the table has one entry but no channel is in use. With a count, as for
    // the next signal, both numbers start equal.
    EXPECT_EQ(bare->getNumChannels(), 0);
    EXPECT_EQ(bare->getVectorSize(), 0);
    EXPECT_FALSE(bare->isOwned());
    EXPECT_EQ(bare->getSampleVector(0), nullptr);

    auto two = VVMakeSignal(2);
    EXPECT_EQ(attribute(*two, kVVSym_maxNumChannels), 2);
    EXPECT_EQ(attribute(*two, kVVSym_numChannels), 2);
    // Asking for more channels than the table has is no error: the 5 is accepted and cut to 2.
    EXPECT_EQ(two->setAttributeValue(kVVSym_numChannels, VVValue(std::uint16_t{5})), kVVErrNone);
    EXPECT_EQ(two->getNumChannels(), 2);
    EXPECT_EQ(two->getAttributeType(kVVSym_vectorSize), kVVSym_uint16);

    EXPECT_EQ(two->setAttributeValue(VVSymbol("bitdepth"), VVValue(std::int32_t{32})),
              kVVErrReadOnly);
}

TEST_F(VVAudioSignalTest, AllocClearAndMaxNumChannels) {
    auto s = VVMakeSignal(2);
    // Setting the size only records it; the vectors come with the alloc message that follows.
    ASSERT_EQ(s->setAttributeValue(kVVSym_vectorSize, VVValue(std::uint16_t{64})), kVVErrNone);
    ASSERT_EQ(s->sendMessage(kVVSym_alloc), kVVErrNone);
    ASSERT_TRUE(s->isOwned());
    // Starting at 1 leaves no sample at zero, so the check after clear proves that each one was
    // written.
    VVFillRamp(*s, 1.0);
    EXPECT_EQ(s->sendMessage(kVVSym_clear), kVVErrNone);
    for (unsigned short c = 0; c < 2; ++c) {
        const auto samples = VVSamples(*s, c);
        ASSERT_EQ(samples.size(), 64u);
        EXPECT_EQ(samples, std::vector<double>(64, 0.0));
    }

    // The same channel count keeps the samples; 0 means 1.
    VVFillRamp(*s);
    EXPECT_EQ(s->setAttributeValue(kVVSym_maxNumChannels, VVValue(std::uint16_t{2})), kVVErrNone);
    EXPECT_EQ(VVSamples(*s, 1)[3], 103.0);
    EXPECT_EQ(s->setAttributeValue(kVVSym_maxNumChannels, VVValue(std::uint16_t{0})), kVVErrNone);
    EXPECT_EQ(s->getMaxNumChannels(), 1);
    // numChannels never stays above the table.
    EXPECT_EQ(s->getNumChannels(), 1);
    // Shrinking the table does not give up the remaining channel: it still has an owned vector of
    // 64 samples, while channel 1 now reads as null.
    EXPECT_TRUE(s->isOwned());
    EXPECT_EQ(s->getSampleCount(0), 64);
    EXPECT_EQ(s->getSampleVector(1), nullptr);

    // Set by name with an empty value: the default.
    EXPECT_EQ(s->setAttributeValue(kVVSym_maxNumChannels, VVValue()), kVVErrNone);
    EXPECT_EQ(s->getMaxNumChannels(), 1);
}

TEST_F(VVAudioSignalTest, ClearWithoutTableAndChuck) {
    auto s = VVMakeSignal(2, 8);
    EXPECT_EQ(s->chuck(), kVVErrNone);
    EXPECT_EQ(s->getMaxNumChannels(), 0);
    EXPECT_EQ(s->getNumChannels(), 0);
    EXPECT_FALSE(s->hasVectorTable());
    // Without a table clear reports an error, whereas alloc succeeds and simply allocates nothing.
    EXPECT_EQ(s->clear(), kVVErrGeneric);
    EXPECT_EQ(s->alloc(), kVVErrNone);
    EXPECT_FALSE(s->isOwned());
    // A new channel count brings a table back.
    EXPECT_EQ(s->allocWithNewChannelCount(0), kVVErrNone);
    EXPECT_EQ(s->getMaxNumChannels(), 1);
    // The vector size outlives chuck, so the new table gets vectors of 8 samples without being
    // told the size again.
    EXPECT_EQ(s->getSampleCount(0), 8);
}

TEST_F(VVAudioSignalTest, BorrowedVectorsAreNeverFreed) {
    std::vector<double> host(16, 0.5);
    {
        auto s = VVMakeSignal(2, 8);
        // The double form stores the caller's pointer instead of copying. The signal stops owning
        // its vectors, which is why channel 1, allocated before, is null afterwards.
        ASSERT_EQ(s->setVector(0, 16, host.data()), kVVErrNone);
        EXPECT_FALSE(s->isOwned());
        EXPECT_EQ(s->getSampleVector(0), host.data());
        EXPECT_EQ(s->getSampleVector(1), nullptr);
        EXPECT_EQ(s->getVectorSize(), 16);
        EXPECT_EQ(s->getBitdepth(), 64);
        // clear writes through the borrowed pointer, so the caller's own buffer goes from 0.5 to
        // 0.
        EXPECT_EQ(s->clear(), kVVErrNone);
        EXPECT_EQ(host[15], 0.0);
        // A channel beyond the table is refused.
        EXPECT_EQ(s->setVector(2, 16, host.data()), kVVErrInvalidValue);
        // The next allocation replaces the borrowed entry with an owned one.
        EXPECT_EQ(s->allocWithVectorSize(4), kVVErrNone);
        EXPECT_NE(s->getSampleVector(0), host.data());
    }
    host[0] = 1.0; // still ours (AddressSanitizer would object otherwise)
    EXPECT_EQ(host[0], 1.0);
}

TEST_F(VVAudioSignalTest, Vector64CopyAndFloatForms) {
    auto s = VVMakeSignal(2);
    const double in[4] = {1, 2, 3, 4};
    ASSERT_EQ(s->setVector64Copy(1, 4, in), kVVErrNone);
    // Kept to show that a second copy of the same length, into the other channel, does not
    // re-allocate: that would move this vector and lose its samples.
    const double* first = s->getSampleVector(1);
    ASSERT_NE(first, nullptr);
    const double again[4] = {5, 6, 7, 8};
    ASSERT_EQ(s->setVector64Copy(0, 4, again), kVVErrNone);
    EXPECT_EQ(s->getSampleVector(1), first) << "same size: copy only";
    EXPECT_EQ(VVSamples(*s, 1), (std::vector<double>{1, 2, 3, 4}));

    // These values are exact in both float and double, so the round trip can be compared with
    // plain equality.
    const float f[3] = {0.5f, -0.25f, 2.0f};
    ASSERT_EQ(s->setVector(0, 3, f), kVVErrNone);
    EXPECT_EQ(s->getBitdepth(), 32);
    EXPECT_EQ(s->getVectorSize(), 3);
    float back[3] = {};
    EXPECT_EQ(s->getVector(0, 3, back), kVVErrNone);
    EXPECT_EQ(back[1], -0.25f);

    // Reading more than the channel holds: the tail is silence, and it says so.
    double longer[6] = {9, 9, 9, 9, 9, 9};
    // The channel holds 3 samples and 6 are asked for: the first three are copied and the last
    // three are set to 0, over the 9s put there beforehand.
    EXPECT_EQ(s->getVectorCopy(0, 6, longer), kVVErrOutOfBounds);
    EXPECT_EQ(longer[2], 2.0);
    EXPECT_EQ(longer[5], 0.0);
    // A channel outside the table gives a different error from a read that is merely too long.
    EXPECT_EQ(s->getVectorCopy(7, 3, longer), kVVErrInvalidValue);
    EXPECT_EQ(s->setVector64Copy(2, 4, in), kVVErrInvalidValue);
    EXPECT_EQ(s->setVector64Copy(0, 4, nullptr), kVVErrInvalidValue);
}

// "vectorSize" alone does not re-allocate: a copy of the new size must not
// stop at the old vectors' end.
TEST_F(VVAudioSignalTest, Vector64CopyAfterANewVectorSizeTakesEverySample) {
    struct Case {
        const char* name;
        // The length the vectors are allocated with, then the length set by attribute and copied.
        unsigned short owned, n;
    };
    const Case cases[] = {{"longer", 4, 8}, {"shorter", 8, 4}};
    const double in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = VVMakeSignal(1, c.owned);
        // From here the recorded size and the real vectors disagree. In the longer case 4 samples
        // are allocated and 8 announced, so the copy has to bring new vectors before it writes.
        ASSERT_EQ(s->setAttributeValue(kVVSym_vectorSize, VVValue(std::uint16_t{c.n})), kVVErrNone);
        ASSERT_EQ(s->setVector64Copy(0, c.n, in), kVVErrNone);
        // The vector must have exactly the new length: in the shorter case the last four of the
        // eight old samples must not show.
        EXPECT_EQ(VVSamples(*s, 0), std::vector<double>(in, in + c.n));
        double out[8] = {};
        EXPECT_EQ(s->getVectorCopy(0, c.n, out), kVVErrNone);
        EXPECT_EQ(std::vector<double>(out, out + c.n), std::vector<double>(in, in + c.n));
    }
}

TEST_F(VVAudioSignalTest, AllocWithNewChannelCountKeepsSamples) {
    auto s = VVMakeSignal(2, 4);
    VVFillRamp(*s);
    ASSERT_EQ(s->allocWithNewChannelCount(4), kVVErrNone);
    EXPECT_EQ(s->getMaxNumChannels(), 4);
    EXPECT_EQ(s->getNumChannels(), 4);
    EXPECT_EQ(VVSamples(*s, 0), (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(VVSamples(*s, 1), (std::vector<double>{100, 101, 102, 103}));
    // A channel added by growing the table starts silent.
    EXPECT_EQ(VVSamples(*s, 3), (std::vector<double>{0, 0, 0, 0}));
    const double* kept = s->getSampleVector(0);
    // A smaller count does not shrink the table here: it stays at 4 with its vectors in place,
    // whereas setting maxNumChannels does cut it down.
    EXPECT_EQ(s->allocWithNewChannelCount(1), kVVErrNone);
    EXPECT_EQ(s->getSampleVector(0), kept);
    EXPECT_EQ(s->getMaxNumChannels(), 4);
}

TEST_F(VVAudioSignalTest, CopyForms) {
    auto mono = VVMakeSignal(1, 4);
    auto stereo = VVMakeSignal(2, 4);
    VVFillRamp(*mono, 1.0);
    VVFillRamp(*stereo, 50.0);
    // The dirty form leaves alone the destination channels that the source does not reach: channel
    // 1 keeps 150 = 50 + 100. The plain copy below sets them to zero.
    EXPECT_EQ(VVAudioSignal::copyDirty(*mono, *stereo, 0), kVVErrNone);
    EXPECT_EQ(VVSamples(*stereo, 0), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(VVSamples(*stereo, 1)[0], 150.0);
    EXPECT_EQ(VVAudioSignal::copy(*mono, *stereo, 0), kVVErrNone);
    EXPECT_EQ(VVSamples(*stereo, 1), (std::vector<double>{0, 0, 0, 0}));

    // The last destination channel absorbs the overflow of an offset.
    auto source = VVMakeSignal(2, 4);
    auto destination = VVMakeSignal(2, 4);
    VVFillRamp(*source);
    VVFillRamp(*destination, 7.0);
    // With offset 1, source channel 0 goes to destination channel 1. Source channel 1 would go to
    // channel 2, which does not exist, so it lands in channel 1 as well and, written last, wins:
    // 100 to 103.
    EXPECT_EQ(VVAudioSignal::copyDirty(*source, *destination, 1), kVVErrNone);
    EXPECT_EQ(VVSamples(*destination, 0)[0], 7.0);
    EXPECT_EQ(VVSamples(*destination, 1), (std::vector<double>{100, 101, 102, 103}));

    auto four = VVMakeSignal(4, 4);
    VVFillRamp(*four);
    // The range includes both ends: source channels 2 and 3 go to destination channels 0 and 1,
    // hence 201 and 301 at sample 1.
    EXPECT_EQ(VVAudioSignal::copySubset(*four, *destination, 2, 3), kVVErrNone);
    EXPECT_EQ(VVSamples(*destination, 0)[1], 201.0);
    EXPECT_EQ(VVSamples(*destination, 1)[1], 301.0);
    // Past either table: copies what exists and stops.
    EXPECT_EQ(VVAudioSignal::copySubset(*four, *destination, 3, 65535), kVVErrNone);
    // Only channel 3 exists in the range asked for. The end of 65535 also matters because a 16-bit
    // counter running up to and including it would never stop.
    EXPECT_EQ(VVSamples(*destination, 0)[1], 301.0);
    // A first channel above the last is an empty range, not an error.
    EXPECT_EQ(VVAudioSignal::copySubset(*four, *destination, 3, 2), kVVErrNone);

    auto three = VVMakeSignal(3);
    auto one = VVMakeSignal(1);
    EXPECT_EQ(VVAudioSignal::getMaxChannelCount(*one, *three), 3);
    EXPECT_EQ(VVAudioSignal::getMaxChannelCount(*one, *four, *three), 4);
    EXPECT_EQ(VVAudioSignal::getNumChannels(*three), 3);
}

// Lengths that disagree: the copy takes what both vectors hold, and a
// "vectorSize" raised without re-allocating touches nothing beyond them.
TEST_F(VVAudioSignalTest, CopiesStayInsideShortVectors) {
    auto longSignal = VVMakeSignal(2, 64);
    auto shortSignal = VVMakeSignal(3, 16);
    VVFillRamp(*longSignal);
    EXPECT_EQ(VVAudioSignal::copy(*longSignal, *shortSignal, 0), kVVErrNone);
    EXPECT_EQ(VVSamples(*shortSignal, 1)[15], 115.0);
    // The short source has 16 samples per channel, so sample 20 keeps its ramp value. Clearing
    // applies to channels the source lacks, not to the tail of a channel it fills in part.
    EXPECT_EQ(VVAudioSignal::copy(*shortSignal, *longSignal, 0), kVVErrNone);
    EXPECT_EQ(VVSamples(*longSignal, 0)[20], 20.0) << "beyond the short source stays";

    // The recorded size is now 4096 while the vectors still hold 16 samples. Whatever loops over
    // samples must go by the real length, which getFrameCount reports.
    ASSERT_EQ(shortSignal->setAttributeValue(kVVSym_vectorSize, VVValue(std::uint16_t{4096})),
              kVVErrNone);
    EXPECT_EQ(shortSignal->getFrameCount(0), 16);
    EXPECT_EQ(shortSignal->clear(), kVVErrNone);
    EXPECT_EQ(VVAudioSignal::copy(*shortSignal, *longSignal, 0), kVVErrNone);
    EXPECT_EQ(VVAudioSignal::copy(*longSignal, *shortSignal, 0), kVVErrNone);
    EXPECT_EQ(shortSignal->getSampleVector(3), nullptr);
    EXPECT_EQ(shortSignal->getSampleCount(3), 0);
}

TEST_F(VVAudioSignalTest, ReferenceThenReleaseLeavesTheSourceIntact) {
    auto source = VVMakeSignal(2, 8);
    VVFillRamp(*source);
    const double* vector = source->getSampleVector(1);
    {
        auto view = VVMakeSignal(1, 4);
        // The view takes on the source's table, so its own single channel of 4 samples gives way
        // to two channels of 8.
        ASSERT_EQ(VVAudioSignal::reference(*source, *view), kVVErrNone);
        EXPECT_TRUE(view->isReferencing());
        EXPECT_EQ(view->getMaxNumChannels(), 2);
        EXPECT_EQ(view->getSampleVector(1), vector);
        view->getSampleVector(1)[0] = -1.0; // lands in the source
        EXPECT_EQ(source->getSampleVector(1)[0], -1.0);

        // An allocation on the view gives it a table of its own.
        ASSERT_EQ(view->allocWithVectorSize(8), kVVErrNone);
        EXPECT_FALSE(view->isReferencing());
        EXPECT_NE(view->getSampleVector(1), vector);

        ASSERT_EQ(VVAudioSignal::reference(*source, *view), kVVErrNone);
        double borrowed[8] = {};
        // Borrowing a vector while referencing must first detach the view. Writing the pointer
        // into the shared table would change the source's channel 0, whose sample 1 is still the
        // ramp's 1.
        ASSERT_EQ(view->setVector(0, 8, borrowed), kVVErrNone);
        EXPECT_EQ(source->getSampleVector(0)[1], 1.0) << "the source's entry is not overwritten";
        // The view references again so that it is destroyed in that state: its end must leave the
        // source's vectors allocated.
        ASSERT_EQ(VVAudioSignal::reference(*source, *view), kVVErrNone);
    }
    EXPECT_EQ(source->getSampleVector(1), vector);
    EXPECT_EQ(VVSamples(*source, 1)[7], 107.0);
    EXPECT_TRUE(source->isOwned());
}

TEST_F(VVAudioSignalTest, CopyConstructorCopiesSamples) {
    auto source = VVMakeSignal(2, 4);
    VVFillRamp(*source);
    source->setSampleRate(48000);
    VVAudioSignal copied(*source);
    EXPECT_EQ(copied.getMaxNumChannels(), 2);
    EXPECT_EQ(copied.getNumChannels(), 2);
    EXPECT_EQ(copied.getSampleRate(), 48000u);
    EXPECT_TRUE(copied.isOwned());
    // Separate vectors with equal samples: the copy can be changed or destroyed without touching
    // the source.
    EXPECT_NE(copied.getSampleVector(1), source->getSampleVector(1));
    EXPECT_EQ(VVSamples(copied, 1), VVSamples(*source, 1));
}

TEST_F(VVAudioSignalTest, HandleHoldsASignal) {
    // A plain number gives the channel count, and both the table and the channels in use start at
    // 3.
    VVAudio audio(3);
    ASSERT_NE(audio.signal(), nullptr);
    EXPECT_EQ(audio.signal()->getMaxNumChannels(), 3);
    EXPECT_EQ(audio.signal()->getNumChannels(), 3);
}

TEST_F(VVAudioSignalTest, AllocWithNewVectorSizeMessage) {
    auto s = VVMakeSignal(1);
    VVValue out;
    // The fraction is dropped, so 32.9 gives 32. Unlike setting vectorSize, this message allocates
    // at once.
    ASSERT_EQ(s->sendMessage(VVSymbol("allocWithNewVectorSize"), VVValue(32.9), out), kVVErrNone);
    EXPECT_EQ(s->getVectorSize(), 32);
    EXPECT_EQ(s->getSampleCount(0), 32);
    const double* v = s->getSampleVector(0);
    ASSERT_EQ(s->allocWithVectorSize(32), kVVErrNone);
    EXPECT_EQ(s->getSampleVector(0), v) << "same size on an owning signal: nothing happens";
    VVValue names;
    // The message still works when sent by name, as other tests do; it is only left out of the
    // list.
    ASSERT_EQ(s->getMessageNames(names), kVVErrNone);
    for (const VVElement& name : names)
        EXPECT_NE(name.symbol(), kVVSym_alloc) << "alloc is hidden";
}

TEST_F(VVAudioSignalTest, CountsOutsideSixteenBitsAreRefusedAndChangeNothing) {
    auto s = VVMakeSignal(2);
    ASSERT_EQ(s->setAttributeValue(kVVSym_vectorSize, VVValue(std::uint16_t{64})), kVVErrNone);
    ASSERT_EQ(s->sendMessage(kVVSym_alloc), kVVErrNone);
    // The first two lie just outside the range on either side. Cut to 16 bits, -1 would turn into
    // 65535 and 65536 into 0, both of which look like ordinary counts, so the check must come
    // before the conversion.
    const VVValue refused[] = {VVValue(std::int32_t{-1}), VVValue(std::int32_t{65536}),
                               VVValue(-1.5), VVValue(std::nan("")), VVValue(1e12)};
    for (const VVValue& count : refused) {
        SCOPED_TRACE(count[0].as<double>());
        EXPECT_EQ(s->setAttributeValue(kVVSym_vectorSize, count), kVVErrInvalidValue);
        EXPECT_EQ(s->setAttributeValue(kVVSym_numChannels, count), kVVErrInvalidValue);
        EXPECT_EQ(s->setAttributeValue(kVVSym_maxNumChannels, count), kVVErrInvalidValue);
        VVValue out;
        EXPECT_EQ(s->sendMessage(VVSymbol("allocWithNewVectorSize"), count, out),
                  kVVErrInvalidValue);
        // Checked after each refused value: size, table, channels in use and vectors must all be
        // as they were.
        EXPECT_EQ(s->getVectorSize(), 64);
        EXPECT_EQ(s->getMaxNumChannels(), 2);
        EXPECT_EQ(s->getNumChannels(), 2);
        EXPECT_EQ(s->getSampleCount(1), 64);
    }
    // The largest count that fits in 16 bits is still accepted.
    EXPECT_EQ(s->setAttributeValue(kVVSym_vectorSize, VVValue(std::int32_t{65535})), kVVErrNone);
    EXPECT_EQ(s->getVectorSize(), 65535);
}

} // namespace
