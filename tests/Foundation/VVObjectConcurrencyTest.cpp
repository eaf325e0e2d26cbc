/*
 * Checks what an object promises when several threads share it: it is deleted once, not before a
 * calculation running inside it has ended, and it refuses calculations once its freeing has begun.
 * Four small classes, created by name through the environment, play the parts and report through
 * flags and counters, static where the instance may be gone when the test looks. A flag that holds
 * a thread back has to be opened before that thread is joined. Further tests stress reference
 * counts, observer lists and environment settings.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "VVEnvironment.h"
#include "VVList.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

/// A processing object: "calculate" runs under the in-use guard and, when
/// asked, stays inside until released by the test.
class Worker : public VVObjectBase {
public:
    explicit Worker(const VVValue& arguments) : VVObjectBase(arguments) {
        registerMessage("calculate", &Worker::calculate);
    }
    ~Worker() override { sDestroyed.store(true); }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) { return new Worker(arguments); }

    // The guard is taken first and lasts until the return, so a release on another thread has to
    // wait for the whole call. A guard that tests false means the object is being freed, and the
    // call then answers kVVErrGeneric without touching the state.
    VVErr calculate(const VVValue&, VVValue&) {
        VVObjectInUse use(*this);
        if (!use)
            return kVVErrGeneric;
        entered.store(true);
        while (!mayLeave.load())
            std::this_thread::yield();
        // Touch the object's own state: freed memory would show here.
        ++calls;
        left.store(true);
        return kVVErrNone;
    }

    std::atomic<bool> entered{false};
    // True from the start, so "calculate" returns at once unless a test closes the gate first.
    std::atomic<bool> mayLeave{true};
    std::atomic<bool> left{false};
    std::atomic<int> calls{0};
    static inline std::atomic<bool> sDestroyed{false};
};

/// Tries "calculate" on the object being freed, from its own "objectFreeing".
class LateCaller : public VVObjectBase {
public:
    explicit LateCaller(const VVValue& arguments) : VVObjectBase(arguments) {
        registerMessage("objectFreeing", &LateCaller::objectFreeing);
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new LateCaller(arguments);
    }
    VVErr objectFreeing(const VVValue& input, VVValue&) {
        // The notification carries the object being freed as its first element; calling it from
        // here puts the call in the middle of the freeing.
        VVObject handle = input[0];
        VVValue output;
        answer = handle.instance()->sendMessage("calculate", VVValue(), output);
        return kVVErrNone;
    }
    // Starts as success, so the test that expects kVVErrGeneric also fails when "objectFreeing"
    // never arrives.
    VVErr answer = kVVErrNone;
};

/// An observer that lets go of the reference it was given on "ping".
class Dropper : public VVObjectBase {
public:
    explicit Dropper(const VVValue& arguments) : VVObjectBase(arguments) {
        registerMessage("ping", &Dropper::ping);
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) { return new Dropper(arguments); }
    VVErr ping(const VVValue&, VVValue&) {
        // Taken and cleared in one step, so the stored reference can be given up only once.
        VVObjectBase* object = held.exchange(nullptr);
        VVObjectBaseRelease(&object);
        return kVVErrNone;
    }
    std::atomic<VVObjectBase*> held{nullptr};
};

/// Counts its own deletions, so a second delete or a leak shows.
class Counted : public VVObjectBase {
public:
    explicit Counted(const VVValue& arguments) : VVObjectBase(arguments) {}
    ~Counted() override { sDeleted.fetch_add(1); }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) { return new Counted(arguments); }
    static inline std::atomic<int> sDeleted{0};
};

class VVObjectConcurrencyTest : public ::testing::Test {
protected:
    std::atomic<bool> benchmark{false};
    static void SetUpTestSuite() {
        if (!vvEnvironment)
            vvEnvironment = new VVEnvironment(VVValue());
        VVClassRegister("concurrency.worker", "test", &Worker::instantiate);
        VVClassRegister("concurrency.late", "test", &LateCaller::instantiate);
        VVClassRegister("concurrency.dropper", "test", &Dropper::instantiate);
        VVClassRegister("concurrency.counted", "test", &Counted::instantiate);
    }
};

TEST_F(VVObjectConcurrencyTest, FinalReleaseWaitsForARunningCalculation) {
    Worker::sDestroyed.store(false);
    VVObjectBase* object = nullptr;
    ASSERT_EQ(vvEnvironment->createInstance("concurrency.worker", &object, VVValue()), kVVErrNone);
    auto* worker = static_cast<Worker*>(object);
    // Closed before the thread starts; otherwise the calculation could be over before the release
    // begins.
    worker->mayLeave.store(false);

    std::thread processing([worker] {
        VVValue output;
        worker->sendMessage("calculate", VVValue(), output);
    });
    while (!worker->entered.load())
        std::this_thread::yield();

    std::atomic<bool> released{false};
    std::thread releasing([&] {
        VVObjectBaseRelease(&object);
        released.store(true);
    });
    // The release cannot finish while the calculation is inside the object.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Deletion waits for the calculation, so worker may still be read here; after the joins only
    // the static flag may be.
    EXPECT_FALSE(released.load());
    EXPECT_FALSE(Worker::sDestroyed.load());
    EXPECT_FALSE(worker->isValid()); // already refused to new calls

    // Must come before both joins: the calculation spins until this is set, and the release waits
    // for the calculation.
    worker->mayLeave.store(true);
    processing.join();
    releasing.join();
    EXPECT_TRUE(released.load());
    EXPECT_TRUE(Worker::sDestroyed.load());
    EXPECT_EQ(object, nullptr);
}

TEST_F(VVObjectConcurrencyTest, CalculationStartedDuringFreeingIsRefused) {
    VVObject late("concurrency.late");
    VVObjectBase* object = nullptr;
    ASSERT_EQ(vvEnvironment->createInstance("concurrency.worker", &object, VVValue()), kVVErrNone);
    object->registerObserverForNotifications(late);
    // createInstance gave the only reference, so this release frees the object and notifies late,
    // whose "calculate" must be refused.
    VVObjectBaseRelease(&object);
    EXPECT_EQ(static_cast<LateCaller*>(late.instance())->answer, kVVErrGeneric);
}

TEST_F(VVObjectConcurrencyTest, HandlesCopiedOnManyThreadsFreeTheInstanceOnce) {
    Worker::sDestroyed.store(false);
    VVObject original("concurrency.worker");
    constexpr int kThreads = 8;
    constexpr int kCopies = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&original] {
            for (int i = 0; i < kCopies; ++i) {
                // Eight threads with 2000 rounds each make 16000 handle copies, besides the
                // values. All are gone at the end of their round, so the count must come back to
                // 1, the reference of original.
                VVObject copy(original);
                VVValue value(copy); // an element reference too
                VVValue second(value);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(original.instance()->getReferenceCount(), 1u);
    EXPECT_FALSE(Worker::sDestroyed.load());
    original = VVObject();
    EXPECT_TRUE(Worker::sDestroyed.load());
}

TEST_F(VVObjectConcurrencyTest, ObserversRegisterAndNotifyFromSeveralThreads) {
    VVObject subject("concurrency.worker");
    std::vector<VVObject> observers;
    for (int i = 0; i < 16; ++i)
        observers.emplace_back(VVSymbol("concurrency.worker"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                // The threads start at observers 0, 4, 8 and 12 and step by one, wrapping at 16:
                // thread 1 in round 13 uses (4 + 13) % 16 = 1. Two threads can therefore meet on
                // the same observer.
                const VVObject& observer = observers[(t * 4 + round) % observers.size()];
                subject.registerObserverForNotifications(observer);
                VVValue value(round);
                subject.instance()->sendNotification("calculate", value);
                subject.unregisterObserverForNotifications(observer);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(subject.instance()->getObservers().isEmpty());
    for (const VVObject& observer : observers)
        EXPECT_EQ(observer.instance()->getReferenceCount(), 1u);
}

TEST_F(VVObjectConcurrencyTest, LastReferenceDroppedByAnObserverOrAnotherThreadFreesOnce) {
    // The subject's two references: one an observer lets go of during a
    // notification, one another thread releases at the same time. Whichever
    // is last, the subject is deleted exactly once, after the pass.
    constexpr int kRounds = 300;
    const int deletedBefore = Counted::sDeleted.load();
    for (int round = 0; round < kRounds; ++round) {
        VVObjectBase* subject = nullptr;
        ASSERT_EQ(vvEnvironment->createInstance("concurrency.counted", &subject, VVValue()),
                  kVVErrNone);
        VVObject dropper("concurrency.dropper");
        subject->registerObserverForNotifications(dropper);
        VVObject bystander("concurrency.worker");
        subject->registerObserverForNotifications(bystander);
        // The second reference, beside the one from createInstance. It belongs to the dropper and
        // keeps the subject alive until "ping" arrives, even if the other thread releases first.
        VVObjectBaseReference(subject);
        static_cast<Dropper*>(dropper.instance())->held.store(subject);
        // A variable of its own, because the release writes to the pointer it is given while this
        // thread still reads subject.
        VVObjectBase* other = subject;
        std::atomic<bool> go{false};
        std::thread releasing([&] {
            while (!go.load())
                std::this_thread::yield();
            VVObjectBaseRelease(&other);
        });
        go.store(true);
        VVValue value(round);
        subject->sendNotification("ping", value); // subject may be gone after this
        releasing.join();
    }
    // Exactly 300 more: fewer would mean a leak, more a second delete.
    EXPECT_EQ(Counted::sDeleted.load(), deletedBefore + kRounds);
}

TEST_F(VVObjectConcurrencyTest, SettingsMayChangeWhileOtherThreadsReadThem) {
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) {
            VVLogDebug("%s", ""); // reads "debugBasic" through the gate
            benchmark = vvEnvironment->isBenchmarking();
        }
    });
    // The benchmarking value alternates between 0 and 1 and ends at 499 % 2 = 1, so the last line
    // of the test sets it back.
    for (int i = 0; i < 500; ++i) {
        vvEnvironment->setAttributeValue("benchmarking", i % 2);
        vvEnvironment->setAttributeValue("debugBasic", 0);
    }
    stop.store(true);
    reader.join();
    vvEnvironment->setAttributeValue("benchmarking", 0);
}

} // namespace
