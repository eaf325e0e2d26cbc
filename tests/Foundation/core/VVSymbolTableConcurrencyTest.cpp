#include "VVGlobalsCache.h"
#include "VVSymbolTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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
    std::vector<std::vector<VVSymbolBase*>> found(kThreads, std::vector<VVSymbolBase*>(kTexts));
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<int> order(kTexts);
            for (int i = 0; i < kTexts; ++i)
                order[i] = i;
            std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(t)));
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
    EXPECT_GE(*ids.begin(), static_cast<int>(countBefore));
    EXPECT_LT(*ids.rbegin(), static_cast<int>(countBefore + kTexts));
}

TEST(VVSymbolTableConcurrencyTest, EightThreadsInterningTheSameTextsMakeOneEntryEach) {
    // The global table keeps every text for the rest of the process: each run
    // interns texts no earlier run made.
    static std::atomic<int> runs{0};
    const auto texts =
        makeTexts(("concurrent text " + std::to_string(runs.fetch_add(1)) + ".").c_str());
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

// Readers look up texts the table already holds while writers make new ones,
// through several growths of the table: every reader always gets the entry
// made first, and the writers agree on one entry per new text.
TEST(VVSymbolTableConcurrencyTest, LookupsOfHeldTextsStayExactWhileOtherThreadsGrowTheTable) {
    VVSymbolTable table(true);
    const auto held = makeTexts("held text ");
    std::vector<VVSymbolBase*> heldEntries;
    for (const std::string& text : held)
        heldEntries.push_back(table.lookup(text));

    constexpr int kWriters = 4;
    constexpr int kReaders = 4;
    constexpr int kNewTexts = 30000; // grows the table from 4096 slots to 65536
    std::vector<std::string> fresh;
    for (int i = 0; i < kNewTexts; ++i)
        fresh.push_back("fresh text " + std::to_string(i));
    std::vector<std::vector<VVSymbolBase*>> made(kWriters, std::vector<VVSymbolBase*>(kNewTexts));
    std::atomic<int> writersLeft{kWriters};
    std::atomic<int> wrongHits{0};
    std::latch start(kWriters + kReaders);
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            start.arrive_and_wait();
            // Alternate directions so writers race on the same texts.
            for (int n = 0; n < kNewTexts; ++n) {
                const int i = w % 2 ? kNewTexts - 1 - n : n;
                made[w][i] = table.lookup(fresh[i]);
            }
            --writersLeft;
        });
    }
    for (int r = 0; r < kReaders; ++r) {
        threads.emplace_back([&, r] {
            start.arrive_and_wait();
            for (std::size_t i = static_cast<std::size_t>(r); writersLeft.load() > 0;
                 i = (i + 7) % held.size()) {
                if (table.lookup(held[i]) != heldEntries[i])
                    ++wrongHits;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ(wrongHits.load(), 0);
    EXPECT_EQ(table.entryCount(), held.size() + kNewTexts);
    for (int i = 0; i < kNewTexts; ++i) {
        ASSERT_NE(made[0][i], nullptr);
        ASSERT_EQ(made[0][i]->getString().view(), fresh[i]);
        for (int w = 1; w < kWriters; ++w)
            ASSERT_EQ(made[w][i], made[0][i]) << "writer " << w << " text " << fresh[i];
        ASSERT_EQ(table.lookup(fresh[i]), made[0][i]);
    }
    for (std::size_t i = 0; i < held.size(); ++i)
        ASSERT_EQ(table.lookup(held[i]), heldEntries[i]);
}

// A lookup of a text the table holds does not wait for the shared mutex: it
// returns while another thread holds it (the holder gives up after a few
// seconds, so a lookup that waits fails the test instead of hanging it).
TEST(VVSymbolTableConcurrencyTest, LookupsOfHeldTextsDoNotWaitForTheSharedMutex) {
    VVSymbolTable table(true);
    VVSymbolBase* entry = table.lookup("held while locked");
    std::atomic<bool> locked{false};
    std::atomic<bool> lookedUp{false};
    std::atomic<bool> gaveUp{false};
    std::thread holder([&] {
        std::scoped_lock lock(VVSymbolTable::sharedMutex());
        locked = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!lookedUp && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        gaveUp = !lookedUp;
    });
    while (!locked)
        std::this_thread::yield();
    EXPECT_EQ(table.lookup("held while locked"), entry);
    lookedUp = true;
    holder.join();
    EXPECT_FALSE(gaveUp.load());
}

} // namespace
