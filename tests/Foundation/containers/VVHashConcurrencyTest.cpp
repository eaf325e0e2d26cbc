/*
 * Stresses one protected hash with four writer threads while a reader keeps listing, sizing and
 * iterating it. Each writer works only on the addresses in its own row of a shared array, so no
 * other thread changes the keys it looks up or removes. The writers are joined before the reader
 * is told to stop, so the reads overlap the whole run and the closing count is taken when nothing
 * changes any more.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "VVHash.h"
#include "VVValue.h"

namespace {

// A protected hash used by writers and readers at once: every operation
// serialises on the hash's lock, getSize reads without it.
TEST(VVHashConcurrencyTest, AProtectedHashServesManyThreads) {
    constexpr int kWriters = 4, kKeysEach = 500;
    static int keys[kWriters][kKeysEach];
    VVHash hash;
    hash.setThreadProtection(true);
    std::atomic<bool> done{false};

    std::thread reader([&] {
        while (!done.load()) {
            VVValue all;
            EXPECT_EQ(hash.getKeys(all), kVVErrNone);
            EXPECT_LE(all.size(), static_cast<std::size_t>(kWriters * kKeysEach));
            EXPECT_LE(hash.getSize(), static_cast<unsigned int>(kWriters * kKeysEach));
            EXPECT_EQ(kVVErrNone, hash.iterate(nullptr, [](void*, const VVKeyValuePair& entry) {
                EXPECT_EQ(entry.second.size(), 1u);
            }));
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&hash, w] {
            for (int i = 0; i < kKeysEach; ++i) {
                void* key = &keys[w][i];
                EXPECT_EQ(hash.append(key, VVValue(i)), kVVErrNone);
                EXPECT_EQ(hash.append(key, VVValue(-1)), kVVErrNone); // kept: insert only
                VVValue found;
                EXPECT_EQ(hash.lookup(key, found), kVVErrNone);
                EXPECT_EQ(found, VVValue(i));
                if (i % 2) {
                    EXPECT_EQ(hash.remove(key), kVVErrNone);
                }
            }
        });
    for (auto& writer : writers)
        writer.join();
    done.store(true);
    reader.join();
    // Each writer removes its keys of odd i, 250 of its 500, so 4 * 500 / 2 = 1000 remain.
    EXPECT_EQ(hash.getSize(), static_cast<unsigned int>(kWriters * kKeysEach / 2));
}

} // namespace
