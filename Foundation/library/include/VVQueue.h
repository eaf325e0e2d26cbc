/// A fixed-capacity ring of values that hands values from exactly one
/// producer thread to exactly one consumer thread without a lock. Neither side
/// blocks: an operation that cannot proceed answers an error code at once and
/// the caller tries again later.
///
/// Each side advances its own counter by one when it starts an operation and
/// by one more when it has finished, so an odd counter means that side is
/// busy and counter / 2 counts its completed operations. The counters are
/// unsigned 32-bit and may wrap: their difference and the slot index
/// ((counter / 2) masked by the power-of-two slot count) stay right across
/// the wrap.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "VVBase.h"
#include "VVValue.h"

class VVQueue {
public:
    /// 32 empty slots, both counters 0.
    VVQueue();
    VVQueue(const VVQueue&) = delete;
    VVQueue& operator=(const VVQueue&) = delete;
    virtual ~VVQueue();

    /// Producer thread only. Copies value into the next slot: kVVErrNone;
    /// kVVErrGeneric when the queue is full; kVVErrAllocFailed when the
    /// consumer is still reading the slot that would be written, or when copying
    /// the value ran out of memory (try again).
    VVErr insert(const VVValue& value);

    /// Consumer thread only. Copies the oldest queued value into value:
    /// kVVErrNone; kVVErrGeneric when the queue is empty; kVVErrAllocFailed
    /// when the producer is still writing the slot that would be read (try
    /// again), also when copying the value ran out of memory.
    VVErr read(VVValue& value);

    /// count becomes the slot count (the capacity, not the number queued).
    VVErr size(unsigned int& count) const;

    /// Changes the slot count to count. Nothing changes when count is 0, not
    /// a power of two or the present count (kVVErrNone); counts above 2^30
    /// would overflow the counter arithmetic and answer kVVErrInvalidValue;
    /// kVVErrAllocFailed when memory runs out. The counters are not touched:
    /// call it only while the queue is empty and neither side is working.
    VVErr resize(unsigned int count);

protected:
    std::atomic<std::uint32_t> mWriteCount{0}; ///< producer's counter
    std::atomic<std::uint32_t> mReadCount{0};  ///< consumer's counter
    std::vector<VVValue> mSlots;
    std::uint32_t mSlotCount;      ///< a power of two
    std::uint32_t mTwiceSlotCount; ///< counter difference of a full queue
};
