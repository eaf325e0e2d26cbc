#include "VVList.h"

#include <deque>
#include <iterator>
#include <vector>

#include "VVAnswerOf.h"
#include "VVEnvironment.h"
#include "VVObjectBase.h"

namespace {
/// What the precondition-breaking accessors answer instead of reading past
/// the list: an empty value of the calling thread, emptied on every use.
VVValue& scratchValue() {
    thread_local VVValue scratch;
    scratch.clear();
    return scratch;
}

/// The receivers of one pass, as plain pointers: the list's own items keep
/// them alive, and items removed while a pass runs are kept aside until the
/// last pass ends (VVList::discard), so no receiver is freed under a pass and
/// a pass costs no reference counting. A few receivers (the common case) are
/// kept in the object itself; more live in storage the calling thread keeps
/// between passes, one vector per nesting level (a receiver may start
/// another pass), so steady-state deliveries do not allocate.
class VVReceivers {
public:
    VVReceivers() = default;
    VVReceivers(const VVReceivers&) = delete;
    VVReceivers& operator=(const VVReceivers&) = delete;
    ~VVReceivers() {
        if (mSpill) {
            mSpill->clear();
            --sDepth;
        }
    }

    /// Makes room for count receivers at once. May throw.
    void reserve(std::size_t count) {
        if (count <= kInline || mSpill)
            return;
        mSpill = &spareStorage(sDepth);
        ++sDepth;
        mSpill->clear();
        mSpill->reserve(count);
    }
    /// Adds instance (not null), after reserve made room for it.
    void add(VVObjectBase* instance) {
        if (mSpill)
            mSpill->push_back(instance);
        else
            mInline[mCount++] = instance;
    }
    template <class Visit> void forEach(Visit&& visit) const {
        if (mSpill) {
            for (auto* receiver : *mSpill)
                visit(*receiver);
            return;
        }
        for (std::size_t i = 0; i < mCount; ++i)
            visit(*mInline[i]);
    }

private:
    static constexpr std::size_t kInline = 4;

    /// The vector of nesting level `level` on this thread; a deque keeps the
    /// outer levels' vectors in place while a nested pass adds a level.
    static std::vector<VVObjectBase*>& spareStorage(std::size_t level) {
        thread_local std::deque<std::vector<VVObjectBase*>> spares;
        while (spares.size() <= level)
            spares.emplace_back();
        return spares[level];
    }

    /// The levels in use on this thread by passes with more receivers.
    static thread_local std::size_t sDepth;
    VVObjectBase* mInline[kInline] = {};
    std::size_t mCount = 0;
    std::vector<VVObjectBase*>* mSpill = nullptr;
};

thread_local std::size_t VVReceivers::sDepth = 0;
} // namespace

VVList::VVList() : mCursor(mItems.end()) {}

VVList::VVList(const VVList& other) : mCursor(mItems.end()) {
    auto lock = other.guard();
    mItems = other.mItems;
    mCursor = mItems.end();
    updateSize();
}

VVList::~VVList() = default;

void VVList::setThreadProtection(bool isOn) noexcept {
    mIsProtected.store(isOn, std::memory_order_release);
}

bool VVList::getThreadProtection() const noexcept {
    return mIsProtected.load(std::memory_order_acquire);
}

std::unique_lock<std::mutex> VVList::guard() const {
    if (mIsProtected.load(std::memory_order_acquire))
        return std::unique_lock<std::mutex>(mMutex);
    return std::unique_lock<std::mutex>();
}

std::unique_lock<VVList::DeliveryMutex> VVList::editGuard() {
    if (!mIsProtected.load(std::memory_order_acquire))
        return std::unique_lock<VVList::DeliveryMutex>();
    std::unique_lock<VVList::DeliveryMutex> lock(mDeliveryMutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        mEditsWaiting.fetch_add(1, std::memory_order_acq_rel);
        lock.lock();
        mEditsWaiting.fetch_sub(1, std::memory_order_acq_rel);
    }
    return lock;
}

VVList::PassGuard::PassGuard(VVList& list) : mList(list) {
    if (!mList.mIsProtected.load(std::memory_order_acquire))
        return;
    // Only this thread can have stored its own id here, so a relaxed read
    // tells whether this pass is nested in one of ours. A nested pass must
    // not hold back: the edit it would wait for waits for the outer pass.
    const std::thread::id self = std::this_thread::get_id();
    if (mList.mPassThread.load(std::memory_order_relaxed) != self)
        while (mList.mEditsWaiting.load(std::memory_order_acquire) > 0)
            std::this_thread::yield();
    mList.mDeliveryMutex.lock(self);
    mLock = std::unique_lock<VVList::DeliveryMutex>(mList.mDeliveryMutex, std::adopt_lock);
    if (mList.mPassDepth++ == 0)
        mList.mPassThread.store(self, std::memory_order_relaxed);
}

VVList::PassGuard::~PassGuard() {
    if (!mLock.owns_lock())
        return;
    if (--mList.mPassDepth == 0)
        mList.mPassThread.store(std::thread::id(), std::memory_order_relaxed);
}

//==============================================================================
// Unlocked queries and the cursor.

VVValue& VVList::getHead() {
    return mItems.empty() ? scratchValue() : mItems.front();
}

VVValue& VVList::getTail() {
    return mItems.empty() ? scratchValue() : mItems.back();
}

void VVList::begin() noexcept {
    mCursor = mItems.begin();
}

bool VVList::end() const noexcept {
    return mCursor != mItems.end();
}

void VVList::next() noexcept {
    if (mCursor != mItems.end())
        ++mCursor;
}

void VVList::prev() noexcept {
    if (mCursor == mItems.begin())
        mCursor = mItems.end();
    else
        --mCursor;
}

VVValue& VVList::current() {
    return mCursor == mItems.end() ? scratchValue() : *mCursor;
}

//==============================================================================
// Locked operations. Items leave the list by being spliced into a local list
// that dies after the lock is released: destroying an item may release the
// last reference of an object, whose freeing may well call back into this
// list (an observer that unregisters from its subject as it goes).
//
// The operations that change the list first take the delivery lock, so an
// edit from another thread waits until the pass in progress has ended: once
// an unregistration has returned, no pass can still reach the receiver it
// removed. On the delivering thread the lock is already held (it is
// recursive), so a receiver's own edit goes through at once and shows from
// the next pass.

VVErr VVList::clear() {
    Items removed;
    auto passes = editGuard();
    auto lock = guard();
    removed.splice(removed.end(), mItems);
    mCursor = mItems.end();
    updateSize();
    discard(removed);
    return kVVErrNone;
}

VVErr VVList::append(const VVValue& item) {
    auto passes = editGuard();
    auto lock = guard();
    return VVAnswerOf([&] {
        mItems.push_back(item);
        updateSize();
    });
}

VVErr VVList::insert(unsigned int position, const VVValue& item) {
    auto passes = editGuard();
    auto lock = guard();
    return VVAnswerOf([&] {
        auto before = mItems.begin();
        for (unsigned int i = 0; i < position && before != mItems.end(); ++i)
            ++before;
        mItems.insert(before, item);
        updateSize();
    });
}

VVErr VVList::remove(const VVValue& item) {
    Items removed;
    auto passes = editGuard();
    auto lock = guard();
    for (auto position = mItems.begin(); position != mItems.end();) {
        if (*position == item) {
            const auto doomed = position++;
            if (doomed == mCursor)
                ++mCursor;
            removed.splice(removed.end(), mItems, doomed);
        } else {
            ++position;
        }
    }
    updateSize();
    discard(removed);
    return kVVErrNone;
}

VVErr VVList::getIndex(unsigned int index, VVValue& item) const {
    auto lock = guard();
    if (index >= mItems.size())
        return kVVErrValueNotFound;
    return VVAnswerOf([&] { item = *std::next(mItems.begin(), index); });
}

VVErr VVList::find(Test test, void* baton, VVValue& item) const {
    if (test == nullptr)
        return kVVErrGeneric;
    auto lock = guard();
    for (const auto& candidate : mItems) {
        bool found = false;
        test(candidate, baton, found);
        if (found)
            return VVAnswerOf([&] { item = candidate; });
    }
    return kVVErrGeneric;
}

VVErr VVList::findEquals(const VVValue& value, VVValue& item) const {
    auto lock = guard();
    for (const auto& candidate : mItems)
        if (candidate == value)
            return VVAnswerOf([&] { item = candidate; });
    return kVVErrValueNotFound;
}

VVErr VVList::appendUnique(const VVValue& item) {
    auto passes = editGuard();
    auto lock = guard();
    for (const auto& candidate : mItems)
        if (candidate == item)
            return kVVErrNone;
    return VVAnswerOf([&] {
        mItems.push_back(item);
        updateSize();
    });
}

VVErr VVList::sort(Comparison comparison) {
    auto passes = editGuard();
    auto lock = guard();
    // std::list::sort is stable and keeps the cursor on its item.
    return VVAnswerOf([&] {
        if (comparison)
            mItems.sort([comparison](VVValue& a, VVValue& b) { return comparison(a, b); });
        else
            mItems.sort([](const VVValue& a, const VVValue& b) { return a < b; });
    });
}

VVErr VVList::merge(VVList& other) {
    if (&other == this)
        return sort();
    // Lock in address order so two opposite merges cannot deadlock.
    VVList& first = this < &other ? *this : other;
    VVList& second = this < &other ? other : *this;
    auto firstPasses = first.editGuard();
    auto secondPasses = second.editGuard();
    auto firstLock = first.guard();
    auto secondLock = second.guard();
    return VVAnswerOf([&] {
        const auto byValue = [](const VVValue& a, const VVValue& b) { return a < b; };
        mItems.sort(byValue);
        other.mItems.sort(byValue);
        mItems.merge(other.mItems, byValue);
        other.mCursor = other.mItems.end();
        updateSize();
        other.updateSize();
    });
}

VVErr VVList::assignToValue(VVValue& value) const {
    auto lock = guard();
    return VVAnswerOf([&] {
        VVValue result;
        for (const auto& item : mItems)
            for (const auto& element : item)
                result.append(element);
        value = result;
    });
}

//==============================================================================
// Deliveries. The delivery lock is taken before the copy, so the receivers
// of a pass are the list as it was when the pass started, and passes of
// different threads never interleave. It is recursive so that a receiver may
// start a nested pass of the same list on its own thread. The item lock is
// held only while copying; items removed while a pass runs are kept aside
// until the last pass ends, so no receiver is freed under the loop even when
// it unregisters during the pass.

VVErr VVList::iterate(VVObjectBase* target, VVSymbol message) {
    if (isEmpty() || target == nullptr)
        return kVVErrNone;
    PassGuard delivery(*this);
    std::vector<VVValue> items;
    const VVErr err = VVAnswerOf([&] {
        auto lock = guard();
        items.assign(mItems.begin(), mItems.end());
    });
    if (err != kVVErrNone)
        return err;
    for (const auto& item : items) {
        VVValue output;
        // Each target's answer is its own: the pass goes on.
        (void)target->sendMessage(message, item, output);
    }
    return kVVErrNone;
}

VVErr VVList::iterate(VVObjectBase* target, Callback callback) {
    if (isEmpty() || callback == nullptr)
        return kVVErrNone;
    PassGuard delivery(*this);
    std::vector<VVValue> items;
    VVValue baton;
    const VVErr err = VVAnswerOf([&] {
        baton.append(static_cast<void*>(target));
        auto lock = guard();
        items.assign(mItems.begin(), mItems.end());
    });
    if (err != kVVErrNone)
        return err;
    for (const auto& item : items)
        (void)callback(baton, item); // each callback's answer is its own: the pass goes on
    return kVVErrNone;
}

void VVList::discard(Items& removed) {
    if (mActivePasses > 0)
        mDeferred.splice(mDeferred.end(), removed);
}

VVErr VVList::deliver(VVSymbol message, const VVValue* input) {
    if (isEmpty())
        return kVVErrNone;
    PassGuard delivery(*this);
    // Holding the delivery lock, the pass owns the items: no other thread
    // edits them (and this one only through a receiver, after the read).
    if (delivery.holdsEdits() && mItems.size() == 1)
        return deliverToOne(message, input);
    VVReceivers receivers;
    // Holding the delivery mutex, the pass shares the items only with other
    // readers: the item mutex is needed only by an unprotected pass.
    const bool exclusive = delivery.holdsEdits();
    const VVErr err = VVAnswerOf([&] {
        auto lock = exclusive ? std::unique_lock<std::mutex>() : guard();
        receivers.reserve(mItems.size());
        for (const auto& item : mItems)
            if (item.size() > 0 && item[0].object() != nullptr)
                receivers.add(item[0].object());
        ++mActivePasses;
    });
    if (err != kVVErrNone)
        return err;
    // Ends the pass on every way out; the items removed during it die here,
    // after the lock is released, once no pass can reach them any more.
    struct PassEnd {
        VVList& list;
        bool exclusive;
        ~PassEnd() {
            Items finished; // declared first: destroyed after the lock is released
            auto lock = exclusive ? std::unique_lock<std::mutex>() : list.guard();
            if (--list.mActivePasses == 0)
                finished.splice(finished.end(), list.mDeferred);
        }
    } passEnd{*this, exclusive};
    receivers.forEach([&](VVObjectBase& receiver) {
        // Validity is read at the receiver's turn, not when the copy was
        // taken: an object whose final release began since is skipped.
        if (!receiver.isValid())
            return;
        if (input == nullptr) {
            (void)receiver.sendMessage(message); // receivers' answers are discarded, as documented
        } else {
            VVValue output;
            // Receivers' answers are discarded, as documented.
            (void)receiver.sendMessage(message, *input, output);
        }
    });
    return kVVErrNone;
}

VVErr VVList::deliverToOne(VVSymbol message, const VVValue* input) {
    const VVValue& item = mItems.front();
    VVObjectBase* receiver = item.size() > 0 ? item[0].object() : nullptr;
    if (receiver == nullptr)
        return kVVErrNone;
    // As deliver's: the item, were the receiver to remove it, is kept until
    // the pass ends, and so is the receiver.
    ++mActivePasses;
    struct PassEnd {
        VVList& list;
        ~PassEnd() {
            if (--list.mActivePasses == 0 && !list.mDeferred.empty()) {
                Items finished;
                finished.splice(finished.end(), list.mDeferred);
            }
        }
    } passEnd{*this};
    if (!receiver->isValid())
        return kVVErrNone;
    if (input == nullptr) {
        (void)receiver->sendMessage(message); // receivers' answers are discarded, as documented
    } else {
        VVValue output;
        (void)receiver->sendMessage(message, *input, output); // as above
    }
    return kVVErrNone;
}

VVErr VVList::iterateObjectsSendingMessage(VVSymbol message) {
    return deliver(message, nullptr);
}

VVErr VVList::iterateObjectsSendingMessage(VVSymbol message, VVValue& value) {
    return deliver(message, &value);
}
