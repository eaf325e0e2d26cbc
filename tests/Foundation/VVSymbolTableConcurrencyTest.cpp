/*
 * Lets eight threads intern the same 2000 texts into one table at the same moment and checks that
 * the table ends up with exactly one entry per text. One helper runs the threads and records the
 * entry pointer each got, and a second compares those pointers, the ids and the growth of the
 * table. The tests apply this to the global table and to a local one, the latter while another
 * thread fills the global table.
 */
#include "VVGlobalsCache.h"
#include "VVSymbolTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 8;
constexpr int kTexts = 2000;

std::vector<std::string> makeTexts(const char* prefix) {
    std::vector<std::string> texts;
    for (int i = 0; i < kTexts; ++i)
        texts.push_back(prefix + std::to_string(i));
    return texts;
}

// Each thread interns every text, in its own order, into the given table and
// records the entry it got for each text.
std::vector<std::vector<VVSymbolBase*>> internFromThreads(VVSymbolTable& table,
                                                          const std::vector<std::string>& texts) {
    // All rows are sized up front and thread t writes only row t, so the threads need no lock for
    // the results.
    std::vector<std::vector<VVSymbolBase*>> found(kThreads, std::vector<VVSymbolBase*>(kTexts));
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<int> order(kTexts);
            for (int i = 0; i < kTexts; ++i)
                order[i] = i;
            // The seed is the thread number, so the orders differ between threads but repeat from
            // run to run.
            std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(t)));
            // No thread passes until all eight have built their order, which makes the lookups
            // overlap.
            start.arrive_and_wait();
            for (int i : order) {
                found[t][i] = table.lookup(texts[i]);
                // Reading predefined entries needs no lock.
                if (found[t][i]->getSymbolId() < 0 || kVVSym_value.string().length() != 5)
                    found[t][i] = nullptr;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    return found;
}

// The texts must be new to the table and nobody else may add entries to it meanwhile, or the count
// would not grow by exactly kTexts.
void expectOneEntryPerText(VVSymbolTable& table, const std::vector<std::string>& texts,
                           std::size_t countBefore) {
    const auto found = internFromThreads(table, texts);
    std::set<int> ids;
    for (int i = 0; i < kTexts; ++i) {
        ASSERT_NE(found[0][i], nullptr);
        EXPECT_STREQ(found[0][i]->c_str(), texts[i].c_str());
        for (int t = 1; t < kThreads; ++t)
            ASSERT_EQ(found[t][i], found[0][i]) << "thread " << t << " text " << texts[i];
        ids.insert(found[0][i]->getSymbolId());
    }
    EXPECT_EQ(table.entryCount(), countBefore + kTexts);
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kTexts)); // ids unique
    // With 2000 distinct ids, the two bounds leave no gaps: a table that started empty must have
    // handed out exactly 0 to 1999.
    EXPECT_GE(*ids.begin(), static_cast<int>(countBefore));
    EXPECT_LT(*ids.rbegin(), static_cast<int>(countBefore + kTexts));
}

TEST(VVSymbolTableConcurrencyTest, EightThreadsInterningTheSameTextsMakeOneEntryEach) {
    const auto texts = makeTexts("concurrent text ");
    expectOneEntryPerText(gVVSymbolTable, texts, gVVSymbolTable.entryCount());
}

TEST(VVSymbolTableConcurrencyTest, TablesSharingTheMutexStayConsistent) {
    VVSymbolTable local(true);
    const auto texts = makeTexts("local text ");
    std::thread global([] {
        for (int i = 0; i < kTexts; ++i)
            VVSymbol{i};
    });
    expectOneEntryPerText(local, texts, 0);
    global.join();
}

} // namespace
