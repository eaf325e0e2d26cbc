#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "VVEnvironment.h"
#include "VVFoundation.h"
#include "VVFoundationTestStart.h"
#include "VVList.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

/// Shared record of every delivery: which pass reached which observer.
struct DeliveryLog {
    std::mutex mutex;
    std::vector<int> passes; ///< the pass id of each delivery, in delivery order
};

/// Answers "hello" by logging the pass id it was given; may unregister itself
/// from the list when told to.
class Counter : public VVObjectBase {
public:
    explicit Counter(const VVValue& arguments) : VVObjectBase(arguments) {
        checkSetUp(registerMessage(VVSymbol("hello"), &Counter::hello));
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) { return new Counter(arguments); }

    VVErr hello(const VVValue& input, VVValue&) {
        calls.fetch_add(1, std::memory_order_relaxed);
        if (log) {
            std::scoped_lock lock(log->mutex);
            log->passes.push_back(static_cast<int>(input[0]));
        }
        if (leaveFrom) {
            EXPECT_EQ(kVVErrNone, leaveFrom->remove(VVValue(VVObject(this))));
        }
        return kVVErrNone;
    }

    std::atomic<int> calls{0};
    DeliveryLog* log = nullptr;
    VVList* leaveFrom = nullptr; ///< unregister from this list when reached
};

class VVListConcurrencyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        VVStartFoundationForTests();
        ASSERT_EQ(VVClassRegister(VVSymbol("test.counter"), "test", Counter::instantiate),
                  kVVErrNone);
    }
    static VVObject makeCounter() { return VVObject(VVSymbol("test.counter")); }
    static Counter& counterOf(const VVObject& handle) {
        return *static_cast<Counter*>(handle.instance());
    }
};

// Passes of different threads never interleave: the log is runs of one pass
// id, each as long as the list.
TEST_F(VVListConcurrencyTest, PassesOfDifferentThreadsAreSerialised) {
    constexpr int kObservers = 5, kThreads = 4, kPassesEach = 200;
    DeliveryLog log;
    VVList list;
    std::vector<VVObject> observers;
    for (int i = 0; i < kObservers; ++i) {
        observers.push_back(makeCounter());
        counterOf(observers.back()).log = &log;
        EXPECT_EQ(kVVErrNone, list.append(VVValue(observers.back())));
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&list, t] {
            for (int p = 0; p < kPassesEach; ++p) {
                VVValue pass(t * kPassesEach + p);
                EXPECT_EQ(kVVErrNone, list.iterateObjectsSendingMessage(VVSymbol("hello"), pass));
            }
        });
    for (auto& thread : threads)
        thread.join();

    ASSERT_EQ(log.passes.size(), static_cast<std::size_t>(kObservers * kThreads * kPassesEach));
    for (std::size_t i = 0; i < log.passes.size(); i += kObservers)
        for (int k = 1; k < kObservers; ++k)
            ASSERT_EQ(log.passes[i + k], log.passes[i]) << "interleaved at delivery " << i + k;
}

// One thread notifies while another registers and unregisters observers, and
// observers unregister themselves when reached: nothing deadlocks, no
// observer is freed under a pass (AddressSanitizer / ThreadSanitizer watch).
TEST_F(VVListConcurrencyTest, EditsRaceWithDeliveries) {
    VVList list;
    std::atomic<bool> done{false};
    std::atomic<int> passes{0};

    std::thread notifier([&] {
        VVValue value(0);
        while (!done.load()) {
            EXPECT_EQ(kVVErrNone, list.iterateObjectsSendingMessage(VVSymbol("hello"), value));
            passes.fetch_add(1);
        }
    });
    std::thread registrar([&] {
        for (int i = 0; i < 2000; ++i) {
            VVObject observer = makeCounter();
            if (i % 2 == 0)
                counterOf(observer).leaveFrom = &list; // leaves when reached
            EXPECT_EQ(kVVErrNone, list.appendUnique(VVValue(observer)));
            if (i % 3 == 0) {
                EXPECT_EQ(kVVErrNone, list.remove(VVValue(observer)));
            }
            // The handle goes here: the list (or a pass) may hold the last
            // reference, and whoever drops it last frees the observer.
        }
        // Let the notifier run a few passes over what is left.
        const int seen = passes.load();
        while (passes.load() < seen + 3)
            std::this_thread::yield();
        done.store(true);
    });
    registrar.join();
    notifier.join();
    EXPECT_EQ(kVVErrNone, list.clear());
    EXPECT_TRUE(list.isEmpty());
}

// The plain operations of a protected list from several threads at once.
TEST_F(VVListConcurrencyTest, LockedOperationsFromManyThreads) {
    constexpr int kThreads = 4, kEach = 2000;
    VVList list;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&list, t] {
            for (int i = 0; i < kEach; ++i) {
                const VVValue item(t, i);
                EXPECT_EQ(kVVErrNone, list.append(item));
                EXPECT_EQ(kVVErrNone, list.appendUnique(VVValue(t, -1)));
                VVValue found;
                EXPECT_EQ(list.findEquals(item, found), kVVErrNone);
                if (i % 2) {
                    EXPECT_EQ(kVVErrNone, list.remove(item));
                }
                (void)list.getSize();
            }
        });
    for (auto& thread : threads)
        thread.join();
    // Per thread: kEach / 2 items kept, plus its one unique marker.
    EXPECT_EQ(list.getSize(), static_cast<unsigned int>(kThreads * (kEach / 2 + 1)));
    EXPECT_EQ(kVVErrNone, list.sort());
    VVValue first;
    ASSERT_EQ(list.getIndex(0, first), kVVErrNone);
    EXPECT_EQ(first, VVValue(0, -1));
}

} // namespace
