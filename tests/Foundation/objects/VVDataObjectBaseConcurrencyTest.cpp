// A data object released on one thread while another thread is inside its
// calculate: the release waits until the calculation has left, and nothing of
// the object is used after it is freed. Also: bypass and the installed method
// switched while calculations run. Run under ThreadSanitizer and
// AddressSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "VVDataObjectBase.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVMatrixArray.h"
#include "VVMatrixBase.h"
#include "VVMatrixTestSupport.h"
#include "VVObject.h"
#include "VVValue.h"

namespace {

/// Shared between the test and one object: where the calculation stands and
/// in which order the calculation left and the destructor ran.
struct Gate {
    std::atomic<bool> entered{false};
    std::atomic<bool> proceed{false};
    std::atomic<int> spin{0};
    std::atomic<int> sequence{0};
    std::atomic<int> methodLeft{0};
    std::atomic<int> destroyed{0};
    std::atomic<int> payloadSeen{0};
};

/// A data object whose method waits at the gate, then reads its own state.
class GatedObject : public VVDataObjectBase {
public:
    explicit GatedObject(const VVValue& arguments)
        : VVDataObjectBase(arguments), mGate(static_cast<Gate*>(static_cast<void*>(arguments[0]))) {
        EXPECT_EQ(kVVErrNone, setMatrixCalculate(&GatedObject::waitAtGate));
    }
    ~GatedObject() override {
        mPayload.store(0);
        mGate->destroyed.store(++mGate->sequence);
    }

    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new GatedObject(arguments);
    }

    VVErr waitAtGate(const VVMatrixArray*, VVMatrixArray*) {
        mGate->entered.store(true);
        while (!mGate->proceed.load())
            std::this_thread::yield();
        for (int i = mGate->spin.load(); i > 0; --i)
            std::this_thread::yield();
        // Touch the object after the release began: it must still be alive.
        mGate->payloadSeen.store(mPayload.load());
        mGate->methodLeft.store(++mGate->sequence);
        return kVVErrNone;
    }

private:
    Gate* mGate;
    std::atomic<int> mPayload{1234};
};

/// A data object with two cheap methods for the switching test.
class SwitchingObject : public VVDataObjectBase {
public:
    explicit SwitchingObject(const VVValue& arguments) : VVDataObjectBase(arguments) {}
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new SwitchingObject(arguments);
    }
    VVErr first(const VVMatrixArray*, VVMatrixArray*) {
        mFirstCalls.fetch_add(1, std::memory_order_relaxed);
        return kVVErrNone;
    }
    VVErr second(const VVMatrixArray*, VVMatrixArray*) {
        mSecondCalls.fetch_add(1, std::memory_order_relaxed);
        return kVVErrNone;
    }
    std::atomic<int> mFirstCalls{0};
    std::atomic<int> mSecondCalls{0};
};

const VVSymbol& gatedClass() {
    static const VVSymbol name("dataobject.gated");
    return name;
}
const VVSymbol& switchingClass() {
    static const VVSymbol name("dataobject.switching");
    return name;
}

class VVDataObjectBaseConcurrencyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        VVMatrixTestStartFoundation();
        EXPECT_EQ(kVVErrNone, VVClassRegister(gatedClass(), "test", &GatedObject::instantiate));
        EXPECT_EQ(kVVErrNone,
                  VVClassRegister(switchingClass(), "test", &SwitchingObject::instantiate));
    }

    static GatedObject* createGated(Gate& gate) {
        VVObjectBase* object = nullptr;
        const VVValue arguments(static_cast<void*>(&gate));
        EXPECT_EQ(vvEnvironment->createInstance(gatedClass(), &object, arguments), kVVErrNone);
        return static_cast<GatedObject*>(object);
    }
};

TEST_F(VVDataObjectBaseConcurrencyTest, ReleaseWaitsForTheRunningCalculation) {
    Gate gate;
    GatedObject* raw = createGated(gate);
    ASSERT_NE(raw, nullptr);
    VVMatrixBase input{VVValue()};
    VVMatrixBase output{VVValue()};

    std::atomic<VVErr> answer{kVVErrGeneric};
    std::thread processing([&] { answer.store(raw->calculate(input, output)); });
    while (!gate.entered.load())
        std::this_thread::yield();

    std::atomic<bool> released{false};
    VVObjectBase* reference = raw;
    std::thread releasing([&] {
        EXPECT_EQ(kVVErrNone, VVObjectBaseRelease(&reference));
        released.store(true);
    });
    // The release has begun once the valid flag is clear; the calculation
    // inside keeps the object alive.
    while (raw->isValid())
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(released.load());
    EXPECT_EQ(gate.destroyed.load(), 0);
    EXPECT_EQ(raw->getInUseCount(), 1);

    gate.proceed.store(true);
    processing.join();
    releasing.join();
    EXPECT_EQ(answer.load(), kVVErrNone);
    EXPECT_TRUE(released.load());
    EXPECT_EQ(reference, nullptr);
    EXPECT_EQ(gate.payloadSeen.load(), 1234);
    EXPECT_GT(gate.destroyed.load(), gate.methodLeft.load());
    EXPECT_GT(gate.methodLeft.load(), 0);
}

TEST_F(VVDataObjectBaseConcurrencyTest, ReleaseRacingTheEndOfACalculationNeverFreesItEarly) {
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        Gate gate;
        gate.spin.store(round % 17);
        GatedObject* raw = createGated(gate);
        ASSERT_NE(raw, nullptr);
        VVMatrixArray inputs{VVValue()};
        VVMatrixArray outputs{VVValue()};
        std::thread processing([&] { EXPECT_EQ(kVVErrNone, raw->calculate(&inputs, &outputs)); });
        while (!gate.entered.load())
            std::this_thread::yield();
        VVObjectBase* reference = raw;
        std::thread releasing([&] { EXPECT_EQ(kVVErrNone, VVObjectBaseRelease(&reference)); });
        // Let the calculation go at about the moment the release starts.
        gate.proceed.store(true);
        processing.join();
        releasing.join();
        ASSERT_EQ(gate.payloadSeen.load(), 1234);
        ASSERT_GT(gate.destroyed.load(), gate.methodLeft.load());
    }
}

TEST_F(VVDataObjectBaseConcurrencyTest, BypassAndMethodSwitchWhileCalculating) {
    VVObject handle(switchingClass());
    auto& object = *static_cast<SwitchingObject*>(handle.instance());
    EXPECT_EQ(kVVErrNone, object.setMatrixCalculate(&SwitchingObject::first));
    VVMatrixBase input{VVValue()};
    VVMatrixBase output{VVValue()};

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::thread processing([&] {
        while (!stop.load(std::memory_order_relaxed))
            if (object.calculate(input, output) != kVVErrNone)
                failures.fetch_add(1);
    });
    for (int i = 0; i < 5000; ++i) {
        EXPECT_EQ(kVVErrNone, object.setAttributeValue(kVVSym_bypass, i % 2));
        if (i % 3 == 0)
            EXPECT_EQ(kVVErrNone, object.setMatrixCalculate(&SwitchingObject::second));
        else if (i % 3 == 1) {
            EXPECT_EQ(kVVErrNone, object.setMatrixCalculate(&SwitchingObject::first));
        }
    }
    EXPECT_EQ(kVVErrNone, object.setAttributeValue(kVVSym_bypass, 0));
    EXPECT_EQ(kVVErrNone, object.setMatrixCalculate(&SwitchingObject::second));
    const int before = object.mSecondCalls.load();
    while (object.mSecondCalls.load() == before)
        std::this_thread::yield();
    stop.store(true);
    processing.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(object.getInUseCount(), 0);
}

} // namespace
