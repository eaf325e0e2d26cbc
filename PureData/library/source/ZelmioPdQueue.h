/// The road from other threads to Pd's thread. Pd's objects are touched only
/// on Pd's thread, and a thread that waits for Pd's lock while it holds a
/// lock of its own (a clock stepping under its field lock) is half of a
/// deadlock; so a result made on another thread (a clock's timer, a
/// protocol's thread) is copied into this queue, never waiting for Pd, and
/// Pd's thread runs what was posted in the order it was posted.
///
/// Pd's thread drains the queue from a Pd clock, every millisecond of
/// logical time, once start() has run (the binding's start-up runs it). A
/// clock, not a file descriptor for Pd's poll: in batch mode Pd's scheduler
/// runs clocks but polls nothing.
///
/// A delivery to an external carries the external's kit serial number
/// (ZelmioKit.h) from the moment it was posted: when the external was freed
/// since, or another object now lives at its address, the delivery is
/// dropped. A delivery posted for an external that is not live is refused.
///
/// Steady state costs no allocation: the slots are reused, and a value of up
/// to VVValue::kInlineCapacity elements is copied into a slot's own room.
///
/// Threads: post from any thread; drain and start on Pd's thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "VVValue.h"
#include "m_pd.h"

/// One piece of work for Pd's thread: a delivery to an external's method,
/// or a task on something the delivery keeps alive (owner).
struct ZelmioPdDelivery {
    /// What Pd's thread does with the delivery; called only while object,
    /// when there is one, is still the live object it was at the post.
    using Run = void (*)(ZelmioPdDelivery& delivery);

    Run run = nullptr;
    void* object = nullptr;    ///< the external; null for a task
    std::uint64_t serial = 0;  ///< the external's serial when posted (the queue sets it)
    t_symbol* method = nullptr;
    bool flag = false;         ///< the run function's own switch
    VVValue data;
    std::shared_ptr<void> owner; ///< kept alive until the run has returned
};

class ZelmioPdQueue {
public:
    /// The process's queue; built on first use, never destroyed (Pd may
    /// still drain it while the process exits).
    static ZelmioPdQueue& instance();

    /// Copies delivery, with data as its data (delivery.data is not read),
    /// into the queue. false when it names an object that is not live, has
    /// no run function, or memory ran out (nothing is queued). Any thread;
    /// never waits for Pd.
    bool post(const ZelmioPdDelivery& delivery, const VVValue& data);

    /// Runs, in order, the deliveries posted before the call (ones posted
    /// meanwhile wait for the next drain), dropping those whose external is
    /// gone; answers how many ran. A drain started from inside a run does
    /// nothing. Pd's thread.
    std::size_t drain();

    /// Starts the Pd clock that drains the queue every millisecond of
    /// logical time. Later calls do nothing. Pd's thread.
    void start();

    /// How many deliveries wait. Any thread.
    std::size_t size() const;

private:
    ZelmioPdQueue();
    /// Moves every waiting delivery (as many as mBatch can hold) into
    /// mBatch, oldest first; answers how many.
    std::size_t takeAll();
    /// Doubles the ring; under mMutex. false when memory ran out.
    bool grow() noexcept;
    static void drainTick(ZelmioPdQueue* queue);

    mutable std::mutex mMutex; ///< guards the ring; never held while a delivery runs
    std::vector<ZelmioPdDelivery> mRing;
    std::size_t mHead = 0;
    std::size_t mCount = 0;
    std::vector<ZelmioPdDelivery> mBatch; ///< the deliveries being run; Pd's thread
    bool mDraining = false;    ///< Pd's thread
    t_clock* mClock = nullptr; ///< Pd's thread
};
