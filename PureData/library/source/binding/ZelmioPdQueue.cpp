#include "ZelmioPdQueue.h"

#include <algorithm>
#include <new>
#include <utility>

#include "ZelmioKit.h"

namespace {

/// Room for this many deliveries before the first growth; a power of two,
/// as every size of the ring is.
constexpr std::size_t kInitialSlots = 256;

/// The drain's period, in milliseconds of Pd's logical time.
constexpr double kDrainPeriodMilliseconds = 1.0;

} // namespace

ZelmioPdQueue& ZelmioPdQueue::instance() {
    // Never destroyed: Pd's clock may drain it while the process exits.
    static auto* sQueue = new ZelmioPdQueue;
    return *sQueue;
}

ZelmioPdQueue::ZelmioPdQueue() : mRing(kInitialSlots) {}

bool ZelmioPdQueue::post(const ZelmioPdDelivery& delivery, const VVValue& data) {
    if (delivery.run == nullptr)
        return false;
    std::uint64_t serial = 0;
    if (delivery.object != nullptr && (serial = eobj_serial(delivery.object)) == 0)
        return false;
    std::scoped_lock lock(mMutex);
    if (mCount == mRing.size() && !grow())
        return false;
    ZelmioPdDelivery& slot = mRing[(mHead + mCount) & (mRing.size() - 1)];
    slot.run = delivery.run;
    slot.object = delivery.object;
    slot.serial = serial;
    slot.method = delivery.method;
    slot.flag = delivery.flag;
    slot.owner = delivery.owner;
    try {
        slot.data = data; // in the slot's own room up to four elements
    } catch (const std::bad_alloc&) {
        slot.owner.reset();
        return false;
    }
    ++mCount;
    return true;
}

bool ZelmioPdQueue::grow() noexcept {
    try {
        std::vector<ZelmioPdDelivery> larger(mRing.size() * 2);
        for (std::size_t i = 0; i < mCount; ++i)
            larger[i] = std::move(mRing[(mHead + i) & (mRing.size() - 1)]);
        mRing.swap(larger);
        mHead = 0;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::size_t ZelmioPdQueue::takeAll() {
    std::scoped_lock lock(mMutex);
    if (mBatch.size() < mCount) {
        try {
            mBatch.resize(mRing.size()); // at most once per growth of the ring
        } catch (const std::bad_alloc&) {
            // Run what fits now; the rest waits for the next drain.
        }
    }
    const std::size_t taken = std::min(mCount, mBatch.size());
    for (std::size_t i = 0; i < taken; ++i) {
        // Swaps, so both the ring's slots and the batch keep their room.
        std::swap(mBatch[i], mRing[mHead]);
        mHead = (mHead + 1) & (mRing.size() - 1);
    }
    mCount -= taken;
    return taken;
}

std::size_t ZelmioPdQueue::drain() {
    if (mDraining)
        return 0;
    mDraining = true;
    // One lock for the whole batch, so that posting threads and Pd's thread
    // meet once per drain, not once per delivery; what is posted meanwhile
    // waits for the next drain.
    const std::size_t taken = takeAll();
    std::size_t ran = 0;
    for (std::size_t i = 0; i < taken; ++i) {
        ZelmioPdDelivery& delivery = mBatch[i];
        if (delivery.object == nullptr || eobj_serial(delivery.object) == delivery.serial) {
            delivery.run(delivery);
            ++ran;
        }
        delivery.owner.reset(); // on Pd's thread: a task's owner may hold Pd's things
    }
    mDraining = false;
    return ran;
}

void ZelmioPdQueue::start() {
    if (mClock != nullptr)
        return;
    mClock = clock_new(this, reinterpret_cast<t_method>(&ZelmioPdQueue::drainTick));
    clock_delay(mClock, kDrainPeriodMilliseconds);
}

void ZelmioPdQueue::drainTick(ZelmioPdQueue* queue) {
    queue->drain();
    clock_delay(queue->mClock, kDrainPeriodMilliseconds);
}

std::size_t ZelmioPdQueue::size() const {
    std::scoped_lock lock(mMutex);
    return mCount;
}
