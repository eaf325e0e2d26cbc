#include "VVQueue.h"

#include <new>

namespace {
constexpr std::uint32_t kInitialSlotCount = 32;
// Twice the slot count must fit the 32-bit counter arithmetic.
constexpr std::uint32_t kLargestSlotCount = std::uint32_t{1} << 30;
} // namespace

VVQueue::VVQueue()
    : mSlots(kInitialSlotCount), mSlotCount(kInitialSlotCount),
      mTwiceSlotCount(2 * kInitialSlotCount) {}

VVQueue::~VVQueue() = default;

VVErr VVQueue::insert(const VVValue& value) {
    const std::uint32_t write = mWriteCount.load(std::memory_order_relaxed);
    // Acquire: the consumer's copy out of a slot is complete before we reuse it.
    const std::uint32_t read = mReadCount.load(std::memory_order_acquire);
    const std::uint32_t queued = write - read; // modulo 2^32: right across the wrap
    if (queued == mTwiceSlotCount)
        return kVVErrGeneric;
    if (queued == mTwiceSlotCount - 1)
        return kVVErrAllocFailed;
    mWriteCount.fetch_add(1, std::memory_order_acq_rel);
    try {
        mSlots[(write / 2) & (mSlotCount - 1)] = value;
    } catch (const std::bad_alloc&) {
        // Undo the start mark: the slot was never published, and an odd
        // counter left behind would stall the consumer for good.
        mWriteCount.fetch_sub(1, std::memory_order_release);
        return kVVErrAllocFailed;
    }
    // Release: the copy is visible before the consumer sees the slot as filled.
    mWriteCount.fetch_add(1, std::memory_order_release);
    return kVVErrNone;
}

VVErr VVQueue::read(VVValue& value) {
    const std::uint32_t read = mReadCount.load(std::memory_order_relaxed);
    // Acquire: the producer's copy into the slot is complete before we read it.
    const std::uint32_t write = mWriteCount.load(std::memory_order_acquire);
    const std::uint32_t queued = write - read;
    if (queued == 0)
        return kVVErrGeneric;
    if (queued == 1)
        return kVVErrAllocFailed;
    mReadCount.fetch_add(1, std::memory_order_acq_rel);
    try {
        value = mSlots[(read / 2) & (mSlotCount - 1)];
    } catch (const std::bad_alloc&) {
        // The slot stays queued; undo the start mark so the producer is not
        // kept out of it for good.
        mReadCount.fetch_sub(1, std::memory_order_release);
        return kVVErrAllocFailed;
    }
    // Release: our copy is complete before the producer may overwrite the slot.
    mReadCount.fetch_add(1, std::memory_order_release);
    return kVVErrNone;
}

VVErr VVQueue::size(unsigned int& count) const {
    count = mSlotCount;
    return kVVErrNone;
}

VVErr VVQueue::resize(unsigned int count) {
    const bool isPowerOfTwo = count != 0 && (count & (count - 1)) == 0;
    if (!isPowerOfTwo || count == mSlotCount)
        return kVVErrNone;
    if (count > kLargestSlotCount)
        return kVVErrInvalidValue;
    try {
        mSlots.resize(count);
    } catch (const std::bad_alloc&) {
        return kVVErrAllocFailed;
    }
    mSlotCount = count;
    mTwiceSlotCount = 2 * count;
    return kVVErrNone;
}
