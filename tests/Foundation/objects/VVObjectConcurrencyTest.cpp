#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "VVEnvironment.h"
#include "VVList.h"
#include "VVLogCapture.h"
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
        checkSetUp(registerMessage("calculate", &Worker::calculate));
    }
    ~Worker() override { sDestroyed.store(true); }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) { return new Worker(arguments); }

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
    std::atomic<bool> mayLeave{true};
    std::atomic<bool> left{false};
    std::atomic<int> calls{0};
    static inline std::atomic<bool> sDestroyed{false};
};

/// Tries "calculate" on the object being freed, from its own "objectFreeing".
class LateCaller : public VVObjectBase {
public:
    explicit LateCaller(const VVValue& arguments) : VVObjectBase(arguments) {
        checkSetUp(registerMessage("objectFreeing", &LateCaller::objectFreeing));
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new LateCaller(arguments);
    }
    VVErr objectFreeing(const VVValue& input, VVValue&) {
        VVObject handle = input[0];
        VVValue output;
        answer = handle.instance()->sendMessage("calculate", VVValue(), output);
        return kVVErrNone;
    }
    VVErr answer = kVVErrNone;
};

/// An observer that lets go of the reference it was given on "ping".
class Dropper : public VVObjectBase {
public:
    explicit Dropper(const VVValue& arguments) : VVObjectBase(arguments) {
        checkSetUp(registerMessage("ping", &Dropper::ping));
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) { return new Dropper(arguments); }
    VVErr ping(const VVValue&, VVValue&) {
        VVObjectBase* object = held.exchange(nullptr);
        EXPECT_EQ(kVVErrNone, VVObjectBaseRelease(&object));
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

/// A processing object whose "release" lets go of a reference it was given
/// from inside its own processing call.
class SelfReleaser : public VVObjectBase {
public:
    explicit SelfReleaser(const VVValue& arguments) : VVObjectBase(arguments) {
        checkSetUp(registerMessage("release", &SelfReleaser::release));
    }
    ~SelfReleaser() override { sDestroyed.fetch_add(1); }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new SelfReleaser(arguments);
    }
    VVErr release(const VVValue&, VVValue&) {
        VVObjectInUse use(*this);
        if (!use)
            return kVVErrGeneric;
        VVObjectBase* reference = held;
        answer = VVObjectBaseRelease(&reference);
        heldAfter = reference;
        stillValid = isValid();
        return kVVErrNone;
    }
    VVObjectBase* held = nullptr;
    VVObjectBase* heldAfter = nullptr;
    VVErr answer = kVVErrNone;
    bool stillValid = false;
    static inline std::atomic<int> sDestroyed{0};
};

/// From inside "objectFreeing" of the object being freed, lets another thread
/// call it: every call is refused. The probe learns that the calls are over
/// through a relaxed flag only, so nothing but the release itself orders those
/// refused calls before the delete; ThreadSanitizer reports any access of the
/// refused calls to the object that the release does not wait for. The caller
/// thread ends after the release (see joinCaller).
class FreeingProbe : public VVObjectBase {
public:
    explicit FreeingProbe(const VVValue& arguments) : VVObjectBase(arguments) {
        checkSetUp(registerMessage("objectFreeing", &FreeingProbe::objectFreeing));
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new FreeingProbe(arguments);
    }
    VVErr objectFreeing(const VVValue& input, VVValue&) {
        VVObjectBase* freeing = VVObject(input[0]).instance();
        mCaller = std::thread([this, freeing] {
            for (int i = 0; i < kCalls; ++i) {
                VVObjectInUse use(*freeing);
                if (!use)
                    ++mRefused;
            }
            mDone.store(true, std::memory_order_relaxed);
        });
        while (!mDone.load(std::memory_order_relaxed))
            std::this_thread::yield();
        return kVVErrNone;
    }
    /// The number of refused calls, once the caller thread has ended.
    int joinCaller() {
        mCaller.join();
        return mRefused;
    }
    static constexpr int kCalls = 1000;

private:
    std::thread mCaller;
    std::atomic<bool> mDone{false};
    int mRefused = 0;
};

/// One order of events shared by the observers of a test and the test itself.
inline std::atomic<int> sSequence{0};

/// An observer whose "ping" records when it ran; while `hold` is set it waits
/// there until the test lets it go, and it may edit its subject's observers
/// from inside the delivery.
class Gatekeeper : public VVObjectBase {
public:
    explicit Gatekeeper(const VVValue& arguments) : VVObjectBase(arguments) {
        checkSetUp(registerMessage("ping", &Gatekeeper::ping));
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new Gatekeeper(arguments);
    }
    VVErr ping(const VVValue&, VVValue&) {
        calls.fetch_add(1);
        reachedAt.store(++sSequence);
        entered.store(true);
        while (hold.load())
            std::this_thread::yield();
        if (subject != nullptr) {
            if (toRemove != nullptr) {
                EXPECT_EQ(kVVErrNone, subject->unregisterObserverForNotifications(*toRemove));
            }
            if (toAdd != nullptr) {
                EXPECT_EQ(kVVErrNone, subject->registerObserverForNotifications(*toAdd));
            }
        }
        return kVVErrNone;
    }

    std::atomic<int> calls{0};
    std::atomic<int> reachedAt{0};
    std::atomic<bool> entered{false};
    std::atomic<bool> hold{false};
    VVObjectBase* subject = nullptr;
    const VVObject* toRemove = nullptr;
    const VVObject* toAdd = nullptr;
};

/// Runs body on its own thread and fails the whole run (instead of hanging
/// it) when body has not returned within the limit.
template <class Body> void runWithWatchdog(const char* what, Body body) {
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        body();
        finished.store(true);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!finished.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!finished.load()) {
        std::fprintf(stderr, "watchdog: %s did not return within 10 s\n", what);
        std::fflush(stderr);
        std::_Exit(1);
    }
    worker.join();
}

class VVObjectConcurrencyTest : public ::testing::Test {
protected:
    std::atomic<bool> benchmark{false};
    static void SetUpTestSuite() {
        if (!vvEnvironment)
            vvEnvironment = new VVEnvironment(VVValue());
        EXPECT_EQ(kVVErrNone, VVClassRegister("concurrency.worker", "test", &Worker::instantiate));
        EXPECT_EQ(kVVErrNone,
                  VVClassRegister("concurrency.late", "test", &LateCaller::instantiate));
        EXPECT_EQ(kVVErrNone,
                  VVClassRegister("concurrency.dropper", "test", &Dropper::instantiate));
        EXPECT_EQ(kVVErrNone,
                  VVClassRegister("concurrency.counted", "test", &Counted::instantiate));
        EXPECT_EQ(kVVErrNone,
                  VVClassRegister("concurrency.gatekeeper", "test", &Gatekeeper::instantiate));
        EXPECT_EQ(kVVErrNone,
                  VVClassRegister("concurrency.selfreleaser", "test", &SelfReleaser::instantiate));
        EXPECT_EQ(kVVErrNone,
                  VVClassRegister("concurrency.freeingprobe", "test", &FreeingProbe::instantiate));
    }
};

TEST_F(VVObjectConcurrencyTest, FinalReleaseWaitsForARunningCalculation) {
    Worker::sDestroyed.store(false);
    VVObjectBase* object = nullptr;
    ASSERT_EQ(vvEnvironment->createInstance("concurrency.worker", &object, VVValue()), kVVErrNone);
    auto* worker = static_cast<Worker*>(object);
    worker->mayLeave.store(false);

    std::thread processing([worker] {
        VVValue output;
        EXPECT_EQ(kVVErrNone, worker->sendMessage("calculate", VVValue(), output));
    });
    while (!worker->entered.load())
        std::this_thread::yield();

    std::atomic<bool> released{false};
    std::thread releasing([&] {
        EXPECT_EQ(kVVErrNone, VVObjectBaseRelease(&object));
        released.store(true);
    });
    // The release cannot finish while the calculation is inside the object.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(released.load());
    EXPECT_FALSE(Worker::sDestroyed.load());
    EXPECT_FALSE(worker->isValid()); // already refused to new calls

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
    EXPECT_EQ(kVVErrNone, object->registerObserverForNotifications(late));
    EXPECT_EQ(kVVErrNone, VVObjectBaseRelease(&object));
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
                const VVObject& observer = observers[(t * 4 + round) % observers.size()];
                EXPECT_EQ(kVVErrNone, subject.registerObserverForNotifications(observer));
                VVValue value(round);
                EXPECT_EQ(kVVErrNone, subject.instance()->sendNotification("calculate", value));
                // Another thread may have unregistered the same observer first.
                (void)subject.unregisterObserverForNotifications(observer);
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
        EXPECT_EQ(kVVErrNone, subject->registerObserverForNotifications(dropper));
        VVObject bystander("concurrency.worker");
        EXPECT_EQ(kVVErrNone, subject->registerObserverForNotifications(bystander));
        VVObjectBaseReference(subject);
        static_cast<Dropper*>(dropper.instance())->held.store(subject);
        VVObjectBase* other = subject;
        std::atomic<bool> go{false};
        std::thread releasing([&] {
            while (!go.load())
                std::this_thread::yield();
            EXPECT_EQ(kVVErrNone, VVObjectBaseRelease(&other));
        });
        go.store(true);
        VVValue value(round);
        EXPECT_EQ(kVVErrNone,
                  subject->sendNotification("ping", value)); // subject may be gone after this
        releasing.join();
    }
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
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(kVVErrNone, vvEnvironment->setAttributeValue("benchmarking", i % 2));
        EXPECT_EQ(kVVErrNone, vvEnvironment->setAttributeValue("debugBasic", 0));
    }
    stop.store(true);
    reader.join();
    EXPECT_EQ(kVVErrNone, vvEnvironment->setAttributeValue("benchmarking", 0));
}

static Gatekeeper& gatekeeperOf(const VVObject& handle) {
    return *static_cast<Gatekeeper*>(handle.instance());
}

TEST_F(VVObjectConcurrencyTest, UnregisteringFromAnotherThreadWaitsForThePassInProgress) {
    // The pass reaches first (held inside its handler), then second. Another
    // thread unregisters second meanwhile: it must not return before the pass
    // has ended, so that nothing reaches second once the call has returned.
    VVObject subject("concurrency.worker");
    VVObject first("concurrency.gatekeeper");
    VVObject second("concurrency.gatekeeper");
    EXPECT_EQ(kVVErrNone, subject.registerObserverForNotifications(first));
    EXPECT_EQ(kVVErrNone, subject.registerObserverForNotifications(second));
    gatekeeperOf(first).hold.store(true);

    std::thread delivering(
        [&] { EXPECT_EQ(kVVErrNone, subject.instance()->sendNotification("ping", VVValue())); });
    while (!gatekeeperOf(first).entered.load())
        std::this_thread::yield();
    std::atomic<int> unregisteredAt{0};
    std::atomic<VVErr> answer{kVVErrGeneric};
    std::thread editing([&] {
        answer.store(subject.unregisterObserverForNotifications(second));
        unregisteredAt.store(++sSequence);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(unregisteredAt.load(), 0) << "the edit did not wait for the pass";

    gatekeeperOf(first).hold.store(false);
    delivering.join();
    editing.join();
    EXPECT_EQ(answer.load(), kVVErrNone);
    // The pass reached second before the unregistration returned, never after.
    ASSERT_EQ(gatekeeperOf(second).calls.load(), 1);
    EXPECT_LT(gatekeeperOf(second).reachedAt.load(), unregisteredAt.load());
    EXPECT_EQ(kVVErrNone, subject.instance()->sendNotification("ping", VVValue()));
    EXPECT_EQ(gatekeeperOf(second).calls.load(), 1);
    EXPECT_EQ(gatekeeperOf(first).calls.load(), 2);
}

TEST_F(VVObjectConcurrencyTest, RegisteringFromAnotherThreadWaitsForThePassInProgress) {
    VVObject subject("concurrency.worker");
    VVObject first("concurrency.gatekeeper");
    VVObject late("concurrency.gatekeeper");
    EXPECT_EQ(kVVErrNone, subject.registerObserverForNotifications(first));
    gatekeeperOf(first).hold.store(true);

    std::thread delivering(
        [&] { EXPECT_EQ(kVVErrNone, subject.instance()->sendNotification("ping", VVValue())); });
    while (!gatekeeperOf(first).entered.load())
        std::this_thread::yield();
    std::atomic<bool> registered{false};
    std::thread editing([&] {
        EXPECT_EQ(kVVErrNone, subject.registerObserverForNotifications(late));
        registered.store(true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(registered.load()) << "the edit did not wait for the pass";
    gatekeeperOf(first).hold.store(false);
    delivering.join();
    editing.join();
    EXPECT_EQ(gatekeeperOf(late).calls.load(), 0); // joined after the pass
    EXPECT_EQ(kVVErrNone, subject.instance()->sendNotification("ping", VVValue()));
    EXPECT_EQ(gatekeeperOf(late).calls.load(), 1);
}

TEST_F(VVObjectConcurrencyTest, ReceiverEditingTheListOnTheDeliveringThreadDoesNotBlock) {
    // The first receiver unregisters the second and registers a third during
    // the pass: no deadlock; the pass still reaches the receivers it started
    // with, and the next pass reaches the list as edited.
    VVObject subject("concurrency.worker");
    VVObject first("concurrency.gatekeeper");
    VVObject second("concurrency.gatekeeper");
    VVObject third("concurrency.gatekeeper");
    EXPECT_EQ(kVVErrNone, subject.registerObserverForNotifications(first));
    EXPECT_EQ(kVVErrNone, subject.registerObserverForNotifications(second));
    Gatekeeper& editor = gatekeeperOf(first);
    editor.subject = subject.instance();
    editor.toRemove = &second;
    editor.toAdd = &third;

    runWithWatchdog("a pass whose receiver edits the list", [&] {
        EXPECT_EQ(kVVErrNone, subject.instance()->sendNotification("ping", VVValue()));
    });
    EXPECT_EQ(gatekeeperOf(second).calls.load(), 1);
    EXPECT_EQ(gatekeeperOf(third).calls.load(), 0);
    editor.toRemove = nullptr;
    editor.toAdd = nullptr;
    runWithWatchdog("the pass after the edit", [&] {
        EXPECT_EQ(kVVErrNone, subject.instance()->sendNotification("ping", VVValue()));
    });
    EXPECT_EQ(gatekeeperOf(first).calls.load(), 2);
    EXPECT_EQ(gatekeeperOf(second).calls.load(), 1);
    EXPECT_EQ(gatekeeperOf(third).calls.load(), 1);
}

TEST_F(VVObjectConcurrencyTest, RefusedCallsLeaveTheCounterOfTheObjectBeingFreedAlone) {
    VVObject probe("concurrency.freeingprobe");
    VVObjectBase* object = nullptr;
    ASSERT_EQ(vvEnvironment->createInstance("concurrency.worker", &object, VVValue()), kVVErrNone);
    EXPECT_EQ(kVVErrNone, object->registerObserverForNotifications(probe));
    EXPECT_EQ(kVVErrNone, VVObjectBaseRelease(&object));
    EXPECT_EQ(static_cast<FreeingProbe*>(probe.instance())->joinCaller(), FreeingProbe::kCalls);
}

TEST_F(VVObjectConcurrencyTest, ReleasingTheLastReferenceFromInsideItsOwnProcessingCallIsRefused) {
    const int destroyedBefore = SelfReleaser::sDestroyed.load();
    VVObjectBase* object = nullptr;
    ASSERT_EQ(vvEnvironment->createInstance("concurrency.selfreleaser", &object, VVValue()),
              kVVErrNone);
    auto* releaser = static_cast<SelfReleaser*>(object);
    releaser->held = object;
    VVLogCapture log;
    runWithWatchdog("a release from inside the object's own processing call", [&] {
        VVValue output;
        EXPECT_EQ(kVVErrNone, releaser->sendMessage("release", VVValue(), output));
    });
    EXPECT_EQ(releaser->answer, kVVErrInUse);
    EXPECT_EQ(releaser->heldAfter, object); // the caller's pointer is kept
    EXPECT_TRUE(releaser->stillValid);
    EXPECT_NE(log.text().find("inside one of its own processing calls"), std::string::npos)
        << log.text();
    EXPECT_EQ(SelfReleaser::sDestroyed.load(), destroyedBefore);
    ASSERT_EQ(object->getReferenceCount(), 1u);

    // A release that is not the last one goes through from inside the call.
    VVObjectBaseReference(object);
    runWithWatchdog("a release of a second reference from inside the call", [&] {
        VVValue output;
        EXPECT_EQ(kVVErrNone, releaser->sendMessage("release", VVValue(), output));
    });
    EXPECT_EQ(releaser->answer, kVVErrNone);
    EXPECT_EQ(object->getReferenceCount(), 1u);

    // Outside the call the last release frees it as usual.
    EXPECT_EQ(kVVErrNone, VVObjectBaseRelease(&object));
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(SelfReleaser::sDestroyed.load(), destroyedBefore + 1);
}

} // namespace
