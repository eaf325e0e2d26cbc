// Messages converted to values on several threads at once: Pd's symbols are
// looked up through a cache that threads fill and read without a lock.
#include "ZelmioAtoms.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ZelmioInit.h"

namespace {

class ZelmioAtomsConcurrencyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zelmio_init(); }
};

} // namespace

TEST_F(ZelmioAtomsConcurrencyTest, ThreadsMeetingNewSymbolsEachGetTheirOwnText) {
    // More words than the cache has places, made on Pd's thread (gensym is
    // Pd's); each thread walks them from another start, so threads fill and
    // read the same places at once, and some words find theirs taken.
    constexpr int kWords = 3001; // prime: each walk below meets every word
    constexpr int kThreads = 4;
    std::vector<t_atom> atoms(kWords);
    for (int i = 0; i < kWords; ++i)
        SETSYMBOL(&atoms[i], gensym(("w" + std::to_string(i)).c_str()));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            VVValue value;
            for (int round = 0; round < 2; ++round)
                for (int k = 0; k < kWords; ++k) {
                    const int i = (k * (2 * t + 1) + t * kWords / kThreads) % kWords;
                    // The word, a number and the word again, as one message.
                    t_atom message[] = {atoms[i], atoms[i], atoms[i]};
                    SETFLOAT(&message[1], static_cast<t_float>(i));
                    zelmio_vvvalue_from_Atom(value, &s_list, 3, message);
                    const std::string word = "w" + std::to_string(i);
                    if (value.size() != 3 || value[0].symbol().view() != word ||
                        value[1].as<double>() != i || value[2].symbol().view() != word)
                        wrong.fetch_add(1);
                }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
