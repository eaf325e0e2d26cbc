// The operator changed from a control thread while another thread processes
// and calculates: every call runs one whole operation with one operand, never
// a torn mixture (ThreadSanitizer watches the accesses).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "VVAudioSignal.h"
#include "VVDSPTestSupport.h"
#include "VVGlobalsCache.h"
#include "VVOperator.h"
#include "VVValue.h"

namespace {

constexpr unsigned short kFrames = 64;

/// The four results a sample x may have: "+" or "*" with the operand 2 or 3.
/// Samples from 10 upward keep them apart.
int combinationOf(double x, double y) {
    const double results[] = {x + 2.0, x + 3.0, x * 2.0, x * 3.0};
    for (int i = 0; i < 4; ++i)
        if (y == results[i])
            return i;
    return -1;
}

TEST(VVOperatorConcurrencyTest, CallsNeverMixOperationsOrOperands) {
    VVStartDSPForTests();
    auto object = VVMakeProcessor(kVVSym_operator, VVValue());
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->setAttributeValue(VVSymbol("operand"), VVValue(2.0)), kVVErrNone);
    auto in = VVMakeSignal(1, kFrames);
    auto out = VVMakeSignal(1, kFrames);
    for (unsigned short j = 0; j < kFrames; ++j)
        in->getSampleVector(0)[j] = 10.0 + j;

    const VVSymbol operand("operand");
    const VVSymbol plus("+");
    const VVSymbol times("*");
    std::atomic<bool> done{false};
    std::thread control([&] {
        for (int i = 0; !done.load(std::memory_order_relaxed) && i < 20000; ++i) {
            EXPECT_EQ(kVVErrNone, object->setAttributeValue(kVVSym_operator,
                                                            VVValue(i % 2 == 0 ? times : plus)));
            EXPECT_EQ(kVVErrNone,
                      object->setAttributeValue(operand, VVValue(i % 3 == 0 ? 3.0 : 2.0)));
        }
        done.store(true, std::memory_order_relaxed);
    });

    int mixedCalls = 0;
    int calls = 0;
    while (!done.load(std::memory_order_relaxed) || calls < 100) {
        ASSERT_EQ(object->process(*in, *out), kVVErrNone);
        const double* y = out->getSampleVector(0);
        const int first = combinationOf(10.0, y[0]);
        bool consistent = first >= 0;
        for (unsigned short j = 1; consistent && j < kFrames; ++j)
            consistent = combinationOf(10.0 + j, y[j]) == first;
        mixedCalls += consistent ? 0 : 1;

        double result = 0.0;
        ASSERT_EQ(object->calculate(10.0, result), kVVErrNone);
        mixedCalls += combinationOf(10.0, result) >= 0 ? 0 : 1;
        ++calls;
    }
    done.store(true, std::memory_order_relaxed);
    control.join();
    EXPECT_EQ(mixedCalls, 0) << "of " << calls << " calls";
}

} // namespace
