#include <gtest/gtest.h>

#include <cstdint>

#include "VVQueue.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

/// A queue whose counters a test may place, to reach the busy states and the
/// wrap of the 32-bit counters without billions of operations.
class PlacedQueue : public VVQueue {
public:
    void placeCounters(std::uint32_t write, std::uint32_t read) {
        mWriteCount.store(write);
        mReadCount.store(read);
    }
};

unsigned int capacityOf(const VVQueue& queue) {
    unsigned int count = 0;
    EXPECT_EQ(queue.size(count), kVVErrNone);
    return count;
}

TEST(VVQueueTest, ANewQueueIsEmptyWith32Slots) {
    VVQueue queue;
    VVValue value(7);
    EXPECT_EQ(queue.read(value), kVVErrGeneric);
    EXPECT_EQ(value, VVValue(7));
    EXPECT_EQ(capacityOf(queue), 32u);
}

TEST(VVQueueTest, AFullQueueRefusesUntilOneIsRead) {
    VVQueue queue;
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(queue.insert(VVValue(i)), kVVErrNone) << i;
    EXPECT_EQ(queue.insert(VVValue(32)), kVVErrGeneric);
    VVValue value;
    ASSERT_EQ(queue.read(value), kVVErrNone);
    EXPECT_EQ(value, VVValue(0));
    EXPECT_EQ(queue.insert(VVValue(32)), kVVErrNone);
    for (int i = 1; i <= 32; ++i) {
        ASSERT_EQ(queue.read(value), kVVErrNone);
        EXPECT_EQ(value, VVValue(i));
    }
    EXPECT_EQ(queue.read(value), kVVErrGeneric);
}

TEST(VVQueueTest, ValuesKeepTheirOrderAcrossTheSlotWrap) {
    VVQueue queue;
    int next = 0, expected = 0;
    // Batches of 20 through 32 slots: the slot index wraps every few batches.
    for (int batch = 0; batch < 10; ++batch) {
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(queue.insert(VVValue(next++, VVSymbol("tag"))), kVVErrNone);
        VVValue value;
        while (queue.read(value) == kVVErrNone)
            EXPECT_EQ(value, VVValue(expected++, VVSymbol("tag")));
    }
    EXPECT_EQ(expected, 200);
}

TEST(VVQueueTest, ValuesKeepTheirOrderAcrossTheCounterWrap) {
    // 2^32 - 10: both counters pass 2^32 within five operations.
    const std::uint32_t start = 0xFFFFFFF6u;
    PlacedQueue queue;
    queue.placeCounters(start, start);
    VVValue value;
    EXPECT_EQ(queue.read(value), kVVErrGeneric);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(queue.insert(VVValue(i)), kVVErrNone) << i;
    EXPECT_EQ(queue.insert(VVValue(32)), kVVErrGeneric);
    for (int i = 0; i < 32; ++i) {
        ASSERT_EQ(queue.read(value), kVVErrNone) << i;
        EXPECT_EQ(value, VVValue(i));
    }
    EXPECT_EQ(queue.read(value), kVVErrGeneric);
}

TEST(VVQueueTest, ABusySideMakesTheOtherRetry) {
    PlacedQueue queue;
    VVValue value(5);
    // The producer has begun its first insert: nothing to read yet.
    queue.placeCounters(1, 0);
    EXPECT_EQ(queue.read(value), kVVErrAllocFailed);
    EXPECT_EQ(value, VVValue(5));
    // The consumer is reading slot 0 of a full ring: slot 0 cannot be written.
    queue.placeCounters(64, 1);
    EXPECT_EQ(queue.insert(VVValue(1)), kVVErrAllocFailed);
    // Once it has finished, the queue has one free slot.
    queue.placeCounters(64, 2);
    EXPECT_EQ(queue.insert(VVValue(1)), kVVErrNone);
    EXPECT_EQ(queue.insert(VVValue(2)), kVVErrGeneric);
}

TEST(VVQueueTest, ResizeTakesOnlyNewPowersOfTwo) {
    VVQueue queue;
    for (unsigned int count : {48u, 0u, 32u, 3u})
        EXPECT_EQ(queue.resize(count), kVVErrNone) << count;
    EXPECT_EQ(capacityOf(queue), 32u);
    EXPECT_EQ(queue.resize(1u << 31), kVVErrInvalidValue);
    EXPECT_EQ(capacityOf(queue), 32u);

    EXPECT_EQ(queue.resize(64), kVVErrNone);
    EXPECT_EQ(capacityOf(queue), 64u);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(queue.insert(VVValue(i)), kVVErrNone) << i;
    EXPECT_EQ(queue.insert(VVValue(64)), kVVErrGeneric);
    VVValue value;
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(queue.read(value), kVVErrNone);
        EXPECT_EQ(value, VVValue(i));
    }

    // Shrinking an empty queue: the smaller ring is used from its counters.
    EXPECT_EQ(queue.resize(2), kVVErrNone);
    EXPECT_EQ(queue.insert(VVValue(1)), kVVErrNone);
    EXPECT_EQ(queue.insert(VVValue(2)), kVVErrNone);
    EXPECT_EQ(queue.insert(VVValue(3)), kVVErrGeneric);
    ASSERT_EQ(queue.read(value), kVVErrNone);
    EXPECT_EQ(value, VVValue(1));
}

} // namespace
