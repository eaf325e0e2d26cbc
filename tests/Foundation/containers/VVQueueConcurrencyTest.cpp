#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "VVQueue.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

// One producer and one consumer pass a million values through the ring; the
// consumer checks that every value arrives once, in order, whole.
TEST(VVQueueConcurrencyTest, AMillionValuesPassInOrder) {
    constexpr std::int32_t kCount = 1000000;
    const VVSymbol tag("tag");
    VVQueue queue;

    std::thread producer([&] {
        for (std::int32_t i = 0; i < kCount; ++i) {
            // Two elements: a torn copy would show as a mismatched pair.
            const VVValue value(i, static_cast<double>(i) * 0.5, tag);
            while (queue.insert(value) != kVVErrNone)
                std::this_thread::yield();
        }
    });

    std::int32_t expected = 0;
    std::int64_t mismatches = 0;
    VVValue value;
    while (expected < kCount) {
        if (queue.read(value) != kVVErrNone) {
            std::this_thread::yield();
            continue;
        }
        if (value.size() != 3 || static_cast<std::int32_t>(value[0]) != expected ||
            static_cast<double>(value[1]) != static_cast<double>(expected) * 0.5 ||
            value[2].symbol() != tag)
            ++mismatches;
        ++expected;
    }
    producer.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(queue.read(value), kVVErrGeneric);
}

} // namespace
