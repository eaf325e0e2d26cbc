// Signal arrays: slot counts, the references setSignal takes and drops, and
// indexes and empty slots that must not be read or written.
#include <gtest/gtest.h>

#include "VVAudioSignal.h"
#include "VVAudioSignalArray.h"
#include "VVDSPTestSupport.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVValue.h"

namespace {

// Builds signal arrays by class name, fills their slots with signals and follows each signal's
// reference count to see what the array holds. A signal that only the test owns counts 1, so a
// count of 2 means exactly one slot holds it too. The suite set-up starts the audio library first,
// because the arrays are instantiated by name and the class must be registered by then.
class VVAudioSignalArrayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VVStartDSPForTests(); }

    // Instantiation hands back a base pointer; the cast gives null if the object is of another
    // class, so a caller can test the result before using it.
    static VVOwned<VVAudioSignalArray> makeArray(const VVValue& arguments) {
        VVObjectBase* object = nullptr;
        EXPECT_EQ(VVObjectBaseInstantiate(kVVSym_audiosignalarray, &object, arguments), kVVErrNone);
        return VVOwned<VVAudioSignalArray>(dynamic_cast<VVAudioSignalArray*>(object));
    }
};

TEST_F(VVAudioSignalArrayTest, SlotCountsFromArguments) {
    struct Case {
        const char* name;
        VVValue arguments;
        std::uint16_t slots;
    };
    // The fraction is cut off, so 3.7 gives 3 slots. Zero and a symbol both end at one slot, as
    // with no argument, so an array is not created without a slot here.
    const Case cases[] = {
        {"none", VVValue(), 1},
        {"int32 2", VVValue(std::int32_t{2}), 2},
        {"zero", VVValue(std::int32_t{0}), 1},
        {"float 3.7", VVValue(3.7), 3},
        {"symbol", VVValue(kVVSym_gain), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto array = makeArray(c.arguments);
        ASSERT_NE(array, nullptr);
        EXPECT_EQ(array->getSlotCount(), c.slots);
        EXPECT_EQ(array->getNumSignals(), c.slots);
        // The loop runs one index past the last slot on purpose: an index out of range must read
        // as null, just like an empty slot.
        for (std::uint16_t i = 0; i <= c.slots; ++i)
            EXPECT_EQ(array->getSignal(i), nullptr);
    }
}

TEST_F(VVAudioSignalArrayTest, SetSignalTakesAndDropsOneReference) {
    auto array = makeArray(VVValue(std::int32_t{2}));
    auto s = VVMakeSignal(1);
    auto t = VVMakeSignal(1);
    ASSERT_EQ(array->setSignal(0, s.get()), kVVErrNone);
    // Storing the signal already in the slot must not add up: one reference for the test and one
    // for the slot make 2, not 3.
    ASSERT_EQ(array->setSignal(0, s.get()), kVVErrNone);
    EXPECT_EQ(s->getReferenceCount(), 2u);
    ASSERT_EQ(array->setSignal(0, t.get()), kVVErrNone);
    EXPECT_EQ(s->getReferenceCount(), 1u);
    EXPECT_EQ(t->getReferenceCount(), 2u);
    ASSERT_EQ(array->setSignal(1, s.get()), kVVErrNone);
    ASSERT_EQ(array->setSignal(1, nullptr), kVVErrNone);
    EXPECT_EQ(array->getSignal(1), nullptr);
    EXPECT_EQ(s->getReferenceCount(), 1u);

    // Out of range: refused, nothing written, no reference taken.
    EXPECT_EQ(array->setSignal(2, s.get()), kVVErrInvalidValue);
    // The largest 16-bit index: a bounds check that added one in 16 bits would wrap to 0 and let
    // it through.
    EXPECT_EQ(array->setSignal(65535, s.get()), kVVErrInvalidValue);
    EXPECT_EQ(s->getReferenceCount(), 1u);

    // The number of signals is held to the slot count, so 9 becomes 2.
    array->setNumSignals(9);
    EXPECT_EQ(array->getNumSignals(), 2);

    EXPECT_EQ(array->releaseAll(), kVVErrNone);
    EXPECT_EQ(array->getSignal(0), nullptr);
    EXPECT_EQ(t->getReferenceCount(), 1u);
    array.reset(); // destroying the array releases nothing more
    EXPECT_EQ(t->getReferenceCount(), 1u);
}

TEST_F(VVAudioSignalArrayTest, ChuckThenInit) {
    auto array = makeArray(VVValue(std::int32_t{3}));
    auto s = VVMakeSignal(1);
    ASSERT_EQ(array->setSignal(2, s.get()), kVVErrNone);
    // Gives back the references and drops the table as well, so later writes to a slot are refused
    // until init.
    EXPECT_EQ(array->chuck(), kVVErrNone);
    EXPECT_EQ(s->getReferenceCount(), 1u);
    EXPECT_EQ(array->getSignal(2), nullptr);
    EXPECT_EQ(array->setSignal(0, s.get()), kVVErrInvalidValue) << "no table";
    EXPECT_EQ(array->getVectorSize(), 0);
    EXPECT_EQ(array->init(), kVVErrNone);
    EXPECT_EQ(array->getSlotCount(), 3);
    // init restores the three slots, but the number of signals starts at 0, unlike after creation.
    // Slot 2 can still be set, since setSignal goes by the slot count.
    EXPECT_EQ(array->getNumSignals(), 0);
    EXPECT_EQ(array->setSignal(2, s.get()), kVVErrNone);
    // init on a table still held gives its references back first.
    EXPECT_EQ(array->init(), kVVErrNone);
    EXPECT_EQ(s->getReferenceCount(), 1u);
}

TEST_F(VVAudioSignalArrayTest, BulkOperationsSkipEmptySlots) {
    auto array = makeArray(VVValue(std::int32_t{3}));
    auto two = VVMakeSignal(2);
    auto four = VVMakeSignal(4);
    ASSERT_EQ(array->setSignal(0, two.get()), kVVErrNone);
    ASSERT_EQ(array->setSignal(2, four.get()), kVVErrNone); // slot 1 stays empty
    // Each signal limits the count to its own table: 3 becomes 2 on the two-channel signal and
    // stays 3 on the four-channel one.
    EXPECT_EQ(array->setAllNumChannels(3), kVVErrNone);
    EXPECT_EQ(two->getNumChannels(), 2);
    EXPECT_EQ(four->getNumChannels(), 3);
    EXPECT_EQ(array->allocAllWithVectorSize(16), kVVErrNone);
    EXPECT_EQ(array->getVectorSize(), 16);
    // Channel 3 lies beyond the three channels in use, yet it has samples: allocation covers the
    // whole table.
    EXPECT_EQ(four->getSampleCount(3), 16);
    // Zero is raised to 1, and the channels in use shrink with the table, from 3 to 1.
    EXPECT_EQ(array->setAllMaxNumChannels(0), kVVErrNone);
    EXPECT_EQ(two->getMaxNumChannels(), 1);
    EXPECT_EQ(four->getMaxNumChannels(), 1);
    EXPECT_EQ(four->getNumChannels(), 1);
}

} // namespace
