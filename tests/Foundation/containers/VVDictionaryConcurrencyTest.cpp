// The dictionary table under concurrent creation, copying and release of
// handles: shared names must end up unregistered exactly when their last
// handle goes, and a name stored in an element must stay registered.
#include "VVDictionary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "VVElement.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

constexpr int kThreadCount = 8;
constexpr int kIterations = 400;

// A name no earlier run of the test has pinned: a pinned name stays in the
// table for the rest of the process, so each run needs its own.
VVSymbol freshPinnedName() {
    static std::atomic<int> runs{0};
    return VVSymbol(("concurrent.pinned." + std::to_string(runs.fetch_add(1))).c_str());
}

TEST(VVDictionaryConcurrencyTest, HandlesOfSharedNamesComeAndGoFromManyThreads) {
    const std::vector<VVSymbol> shared = {VVSymbol("concurrent.a"), VVSymbol("concurrent.b"),
                                          VVSymbol("concurrent.c")};
    const VVSymbol pinned = freshPinnedName();
    ASSERT_FALSE(gVVDictionaryTable.contains(pinned));
    const std::size_t before = gVVDictionaryTable.size();

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreadCount; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kIterations; ++i) {
                VVDictionary d(shared[static_cast<std::size_t>(i + t) % shared.size()]);
                VVDictionary copy(d);
                VVDictionary moved(std::move(copy));
                EXPECT_EQ(moved, d);

                // A dictionary of this thread alone may be changed freely.
                VVDictionary own;
                EXPECT_EQ(kVVErrNone, own.append(VVSymbol("index"), VVValue(std::int32_t{i})));

                if (i % 50 == 0) {
                    VVElement element;
                    element = VVDictionary(pinned);
                    const VVDictionary back = element;
                    EXPECT_EQ(back.name(), pinned);
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    for (const VVSymbol& name : shared)
        EXPECT_FALSE(gVVDictionaryTable.contains(name)) << name.c_str();
    EXPECT_TRUE(gVVDictionaryTable.contains(pinned));
    EXPECT_EQ(gVVDictionaryTable.size(), before + 1);
    const VVDictionary survivor(pinned);
    EXPECT_EQ(survivor.base()->getReferenceCount(), 2u); // the pin and this handle
}

} // namespace
