// The binding's symbol caches past their first table: a patch uses more
// symbols than the first table holds, readers on other threads look symbols
// up while Pd's thread (or another) adds more and the table grows.
#include "ZelmioSymbolCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ZelmioAtoms.h"
#include "ZelmioInit.h"

namespace {

using zelmio_symbol_cache::Cache;

/// count distinct key addresses and as many distinct symbol addresses. The
/// cache never reads through them.
struct Pairs {
    explicit Pairs(std::size_t count) : keys(count), symbols(count) {}
    const char* key(std::size_t i) const { return &keys[i]; }
    char* symbol(std::size_t i) { return &symbols[i]; }
    std::vector<char> keys;
    std::vector<char> symbols;
};

class ZelmioSymbolCacheConcurrencyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zelmio_init(); }
};

} // namespace

TEST_F(ZelmioSymbolCacheConcurrencyTest, KeepsEverySymbolOfAPatchLargerThanItsFirstTable) {
    struct Case {
        const char* name;
        std::size_t count;
    };
    const Case cases[] = {
        {"the first table", zelmio_symbol_cache::kFirstSlots / 2},
        {"ten times the first table", zelmio_symbol_cache::kFirstSlots * 10},
        {"a hundred thousand", 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cache = std::make_unique<Cache<char, char>>();
        Pairs pairs(c.count);
        for (std::size_t i = 0; i < c.count; ++i)
            cache->remember(pairs.key(i), pairs.symbol(i));
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < c.count; ++i)
            wrong += cache->find(pairs.key(i)) != pairs.symbol(i);
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(cache->size(), c.count);
        // A key remembered again keeps its first symbol.
        cache->remember(pairs.key(0), pairs.symbol(1));
        EXPECT_EQ(cache->find(pairs.key(0)), pairs.symbol(0));
    }
}

TEST_F(ZelmioSymbolCacheConcurrencyTest, KeysPastAFullBucketAreFoundInTheNextOnesAndAcrossTheEnd) {
    // Six keys whose search begins in the last bucket of the first table (it
    // holds four: two go on, past the end, into the first bucket) and three
    // that begin in the first bucket (behind those two, the last one in the
    // second bucket). Each is found with its own symbol; a key not remembered
    // whose search begins in either bucket is not found.
    using zelmio_symbol_cache::bucketOf;
    constexpr std::size_t kMask = zelmio_symbol_cache::kFirstSlots / zelmio_symbol_cache::kBucketSlots - 1;
    Pairs pairs(200000);
    std::vector<std::size_t> last;
    std::vector<std::size_t> first;
    for (std::size_t i = 0; i < pairs.keys.size() && (last.size() < 7 || first.size() < 4); ++i) {
        const std::size_t bucket = bucketOf(pairs.key(i), kMask);
        if (bucket == kMask && last.size() < 7)
            last.push_back(i);
        else if (bucket == 0 && first.size() < 4)
            first.push_back(i);
    }
    ASSERT_EQ(last.size(), 7u);
    ASSERT_EQ(first.size(), 4u);
    auto cache = std::make_unique<Cache<char, char>>();
    std::vector<std::size_t> remembered(last.begin(), last.begin() + 6);
    remembered.insert(remembered.end(), first.begin(), first.begin() + 3);
    for (std::size_t i : remembered)
        cache->remember(pairs.key(i), pairs.symbol(i));
    EXPECT_EQ(cache->size(), remembered.size());
    for (std::size_t n = 0; n < remembered.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(cache->find(pairs.key(remembered[n])), pairs.symbol(remembered[n]));
    }
    EXPECT_EQ(cache->find(pairs.key(last[6])), nullptr);
    EXPECT_EQ(cache->find(pairs.key(first[3])), nullptr);
}

TEST_F(ZelmioSymbolCacheConcurrencyTest, PastItsLargestTableNewSymbolsAreLookedUpEachTime) {
    constexpr std::size_t kRoom = zelmio_symbol_cache::kMaximumSlots / 4 * 3;
    auto cache = std::make_unique<Cache<char, char>>();
    Pairs pairs(kRoom + 100);
    for (std::size_t i = 0; i < pairs.keys.size(); ++i)
        cache->remember(pairs.key(i), pairs.symbol(i));
    EXPECT_EQ(cache->size(), kRoom);
    EXPECT_EQ(cache->find(pairs.key(0)), pairs.symbol(0));
    EXPECT_EQ(cache->find(pairs.key(kRoom - 1)), pairs.symbol(kRoom - 1));
    EXPECT_EQ(cache->find(pairs.key(kRoom + 99)), nullptr);
}

TEST_F(ZelmioSymbolCacheConcurrencyTest, ReadersFindTheirOwnSymbolWhileWritersGrowTheTable) {
    // Two writers add pairs (each half of them), so the table grows several
    // times; readers walk every pair meanwhile: a key is found with its own
    // symbol or not yet found, never with another's.
    constexpr std::size_t kPairs = 40000;
    constexpr int kReaders = 3;
    auto cache = std::make_unique<Cache<char, char>>();
    Pairs pairs(kPairs);
    std::atomic<bool> writing{true};
    std::atomic<std::size_t> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r)
        readers.emplace_back([&, r] {
            do {
                for (std::size_t k = 0; k < kPairs; ++k) {
                    const std::size_t i = (k * 7 + r * 1000) % kPairs;
                    const char* found = cache->find(pairs.key(i));
                    if (found != nullptr && found != pairs.symbol(i))
                        wrong.fetch_add(1);
                }
            } while (writing.load());
        });
    // A writer that finds the lock taken gives up on that pair: each writer
    // goes over its half until all of it is in.
    auto write = [&](std::size_t first) {
        for (bool done = false; !done;) {
            done = true;
            for (std::size_t i = first; i < kPairs; i += 2) {
                if (cache->find(pairs.key(i)) == nullptr) {
                    cache->remember(pairs.key(i), pairs.symbol(i));
                    done = false;
                }
            }
        }
    };
    std::thread other(write, 1);
    write(0);
    other.join();
    writing.store(false);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0u);
    EXPECT_EQ(cache->size(), kPairs);
}

TEST_F(ZelmioSymbolCacheConcurrencyTest, AtomsOfManySymbolsComeBackAsTheirOwnWordsOnEveryThread) {
    // More words than the first table holds, made on Pd's thread (gensym is
    // Pd's). Pd's thread converts them to values and back (it adds to both
    // caches) while other threads convert them to values.
    constexpr int kWords = 5003;
    constexpr int kThreads = 3;
    std::vector<t_atom> atoms(kWords);
    for (int i = 0; i < kWords; ++i)
        SETSYMBOL(&atoms[i], gensym(("many" + std::to_string(i)).c_str()));
    std::atomic<int> wrong{0};
    std::atomic<bool> running{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            VVValue value;
            do {
                for (int k = 0; k < kWords; ++k) {
                    const int i = (k * (2 * t + 3)) % kWords;
                    zelmio_vvvalue_from_Atom(value, &s_list, 1, &atoms[i]);
                    if (value.size() != 1 ||
                        value[0].symbol().view() != atoms[i].a_w.w_symbol->s_name)
                        wrong.fetch_add(1);
                }
            } while (running.load());
        });
    VVValue value;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < kWords; ++i) {
            zelmio_vvvalue_from_Atom(value, &s_list, 1, &atoms[i]);
            t_atom back[1];
            long argc = 1;
            t_atom* argv = back;
            zelmio_vvvalue_to_Atom(value, &argc, &argv);
            if (argc != 1 || argv[0].a_type != A_SYMBOL ||
                argv[0].a_w.w_symbol != atoms[i].a_w.w_symbol)
                wrong.fetch_add(1);
        }
    }
    running.store(false);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
