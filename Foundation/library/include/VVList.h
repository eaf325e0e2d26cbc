/// The framework's ordered list of values. Its main use is the observer list
/// of every object and dictionary: each item is a value whose first element
/// is an object, and a notification sends a message to each valid object of
/// the list. It also serves as a general sequence (sorting, merging,
/// searching by predicate or by equality) and as the base of address items.
///
/// Protection is on at construction: the locked operations then serialise
/// on the list's own plain mutex. The unlocked queries and the cursor take no
/// lock; they are for the owner's thread, or for lists no other thread
/// changes at the same time.
///
/// Deliveries (iterate, iterateObjectsSendingMessage) copy the items under the
/// lock (the objects of items removed during a pass are kept alive until it ends) and then send
/// with the item lock released, while a second, recursive lock (the delivery lock) is held for the
/// whole pass. Every operation that changes the list takes the delivery lock too:
/// - an edit from another thread waits until the pass in progress has ended, so once an
///   unregistration has returned no pass reaches the removed receiver any more;
/// - a receiver may change the very list that is delivering to it, on the delivering thread
///   (unregister itself or another observer, register a new one), without blocking: the pass in
///   progress still reaches exactly the receivers the list held when it started, and the change
///   shows from the next pass. No receiver is freed during a pass that is delivering to it.
/// A receiver that waits for another thread which is editing or delivering this list deadlocks;
/// so does a pair of lists whose receivers edit each other from two threads at once.
#pragma once

#include <atomic>
#include <list>
#include <mutex>
#include <thread>

#include "VVBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVObjectBase;

class VVList {
public:
    /// Orders two items: true when a comes before b.
    using Comparison = bool (*)(VVValue& a, VVValue& b);
    /// Sets found when item is the one searched for.
    using Test = void (*)(const VVValue& item, void* baton, bool& found);
    /// Called once per item by iterate; baton is one pointer element (the target).
    using Callback = VVErr (*)(const VVValue& baton, const VVValue& item);

    /// Empty, protection on, cursor unset.
    VVList();
    /// A copy of every item of other, in order; protection on, cursor unset.
    /// other is locked while it is copied when its protection is on.
    VVList(const VVList& other);
    VVList& operator=(const VVList&) = delete;
    virtual ~VVList();

    /// Switches protection on or off. Call it before the list is shared or
    /// while no other thread uses it.
    void setThreadProtection(bool isOn) noexcept;
    /// True while protection is on.
    bool getThreadProtection() const noexcept;

    //==========================================================================
    // Unlocked queries and the cursor.

    /// The number of items. Takes no lock.
    unsigned int getSize() const noexcept { return mSize.load(std::memory_order_acquire); }
    /// True when the list has no item. Takes no lock.
    bool isEmpty() const noexcept { return getSize() == 0; }
    /// The first item. Only on a non-empty list (else an empty scratch value).
    VVValue& getHead();
    /// The last item. Only on a non-empty list (else an empty scratch value).
    VVValue& getTail();

    /// Puts the cursor on the first item. A pass reads: begin(), then while
    /// end() is true use current() and call next().
    void begin() noexcept;
    /// True while the cursor is on an item; false once it passed the last one.
    bool end() const noexcept;
    /// Moves the cursor to the following item (or past the last one).
    void next() noexcept;
    /// Moves the cursor to the preceding item; from the first item it leaves
    /// the list (end() turns false).
    void prev() noexcept;
    /// The item under the cursor. Only while end() is true (else an empty
    /// scratch value). Removing that item moves the cursor to the one after.
    VVValue& current();

    //==========================================================================
    // Locked operations: each holds the lock for its whole run while
    // protection is on; those that change the list (clear, append, insert,
    // remove, appendUnique, sort, merge) first wait for a pass of another
    // thread to end. Those answering VVErr answer kVVErrAllocFailed when
    // memory ran out, the list then unchanged.

    /// Destroys every item.
    VVErr clear();
    /// Adds a copy of item at the end.
    VVErr append(const VVValue& item);
    /// Adds a copy of item before the item at position (0 is the front); a
    /// position at or beyond the size appends.
    VVErr insert(unsigned int position, const VVValue& item);
    /// Removes every item equal to item (value equality); none: nothing happens.
    VVErr remove(const VVValue& item);
    /// Copies the item at index (from 0): kVVErrNone, or kVVErrValueNotFound
    /// when the index is beyond the end.
    VVErr getIndex(unsigned int index, VVValue& item) const;
    /// Calls test on each item in order with found first false; copies out the
    /// first item for which test sets found: kVVErrNone; kVVErrGeneric when
    /// none does. test runs under the lock: it must not use this list.
    VVErr find(Test test, void* baton, VVValue& item) const;
    /// Copies out the first item equal to value: kVVErrNone, or
    /// kVVErrValueNotFound.
    VVErr findEquals(const VVValue& value, VVValue& item) const;
    /// Appends a copy of item unless an equal item is present, in one step.
    VVErr appendUnique(const VVValue& item);
    /// Stable sort by comparison, or by the value ordering when it is null.
    /// comparison runs under the lock: it must not use this list.
    VVErr sort(Comparison comparison = nullptr);
    /// Sorts this list and other by the value ordering, then merges other's
    /// items into this one in order; other is left empty. Both lists are
    /// locked (those with protection on). Merging a list into itself sorts it.
    VVErr merge(VVList& other);
    /// Empties value, then appends every element of every item in list order.
    VVErr assignToValue(VVValue& value) const;

    //==========================================================================
    // Deliveries. Each takes a copy of the items under the lock, releases it,
    // and delivers over the copy while holding the (recursive) delivery lock,
    // so passes of different threads do not interleave and a receiver may use
    // this list, even start a nested pass, on its own thread. An empty list
    // returns at once without taking any lock. The receivers' answers are
    // ignored: these answer kVVErrNone, or kVVErrAllocFailed when the copy
    // could not be made (then nobody was called).

    /// Sends message to target once per item, with the item as input and a
    /// fresh output that is discarded.
    VVErr iterate(VVObjectBase* target, VVSymbol message);
    /// Calls callback once per item with a baton of one pointer element
    /// (target).
    VVErr iterate(VVObjectBase* target, Callback callback);
    /// For each item in order, sends message without arguments to the object
    /// in the item's first element when that object is valid. Items whose
    /// first element is not an object, and objects no longer valid when their
    /// turn comes, are skipped.
    VVErr iterateObjectsSendingMessage(VVSymbol message);
    /// The same, sending value as input (the replies are discarded).
    VVErr iterateObjectsSendingMessage(VVSymbol message, VVValue& value);

protected:
    using Items = std::list<VVValue>;

    /// The delivery lock: recursive, over a plain mutex. The owning thread and
    /// its nesting depth are kept beside the mutex, so a nested lock by the
    /// owner takes no lock and the outer one costs no more than a plain mutex.
    /// Only the owner ever stores its own id, so a relaxed read tells a thread
    /// whether it owns the lock.
    class DeliveryMutex {
    public:
        void lock() { lock(std::this_thread::get_id()); }
        /// lock for a caller that knows its id already.
        void lock(std::thread::id self) {
            if (mOwner.load(std::memory_order_relaxed) == self) {
                ++mDepth;
                return;
            }
            mMutex.lock();
            take(self);
        }
        bool try_lock() {
            const std::thread::id self = std::this_thread::get_id();
            if (mOwner.load(std::memory_order_relaxed) == self) {
                ++mDepth;
                return true;
            }
            if (!mMutex.try_lock())
                return false;
            take(self);
            return true;
        }
        /// Precondition: the calling thread owns the lock.
        void unlock() {
            if (--mDepth > 0)
                return;
            mOwner.store(std::thread::id(), std::memory_order_relaxed);
            mMutex.unlock();
        }

    private:
        void take(std::thread::id self) noexcept {
            mOwner.store(self, std::memory_order_relaxed);
            mDepth = 1;
        }
        std::mutex mMutex;
        std::atomic<std::thread::id> mOwner{};
        unsigned int mDepth = 0; ///< written only by the owner, under mMutex
    };

    /// A lock on the item mutex while protection is on, else an empty lock.
    std::unique_lock<std::mutex> guard() const;
    /// For an operation that changes the list: a lock on the delivery mutex
    /// while protection is on (else an empty lock), so it waits for a pass of
    /// another thread to end. While it waits, new passes hold back, so a
    /// stream of passes cannot starve it.
    std::unique_lock<DeliveryMutex> editGuard();

    /// Held by a pass for its whole run: the delivery mutex while protection
    /// is on. A pass that is not nested in a pass of its own thread first
    /// lets waiting edits go.
    class PassGuard {
    public:
        explicit PassGuard(VVList& list);
        ~PassGuard();
        PassGuard(const PassGuard&) = delete;
        PassGuard& operator=(const PassGuard&) = delete;
        /// Whether the pass holds the delivery mutex, which every edit takes:
        /// no other thread then changes the items or the pass count.
        bool holdsEdits() const noexcept { return mLock.owns_lock(); }

    private:
        VVList& mList;
        std::unique_lock<DeliveryMutex> mLock;
    };
    /// Keeps mSize equal to the number of items; called under the lock.
    void updateSize() noexcept {
        mSize.store(static_cast<unsigned int>(mItems.size()), std::memory_order_release);
    }
    /// Sends message (with input, or without when input is null) to the valid
    /// objects of the items.
    VVErr deliver(VVSymbol message, const VVValue* input);
    /// deliver's pass over a list of one item, under the delivery lock: no
    /// copy of the receivers to make, no item lock to take.
    VVErr deliverToOne(VVSymbol message, const VVValue* input);
    /// Called under the lock with items just taken out of the list: while a
    /// pass runs they are kept aside, since the pass may still reach their
    /// objects; otherwise removed is left to die with the caller.
    void discard(Items& removed);

    Items mItems;
    Items::iterator mCursor; ///< an item, or mItems.end() when unset or past the end
    std::atomic<unsigned int> mSize{0};
    std::atomic<bool> mIsProtected{true};
    mutable std::mutex mMutex;                  ///< guards mItems
    DeliveryMutex mDeliveryMutex;               ///< held by passes and by edits
    std::atomic<int> mEditsWaiting{0};          ///< edits of other threads waiting for a pass
    std::atomic<std::thread::id> mPassThread{}; ///< the thread running passes, if any
    unsigned int mPassDepth = 0;    ///< nesting of that thread's passes (under mDeliveryMutex)
    unsigned int mActivePasses = 0; ///< deliveries under way (guarded by mMutex)
    Items mDeferred;                ///< removed during a pass; destroyed when the last pass ends
};
