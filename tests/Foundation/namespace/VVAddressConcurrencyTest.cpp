// Addresses used from several threads at once: the same new address parsed
// by every thread, new addresses sharing unparsed parents, operations that
// intern while others parse, and the expressions compiled and used
// concurrently. Run under ThreadSanitizer by the test script.

#include "VVAddress.h"
#include "VVGlobalsCache.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each test passes a lambda to together(), which releases kThreads threads at once and joins them
// before returning. A thread writes only to its own slot of the arrays the lambda captures by
// reference, and the main thread checks those slots after the join, so the results need no lock.
// The address text changes from round to round, because a race to create or parse an entry needs
// text that no earlier round has used.
constexpr int kThreads = 8;

/// Everything a thread saw of one address.
struct Seen {
    const VVSymbolBase* entry = nullptr;
    const VVSymbolBase* directory = nullptr;
    const VVAddressBase* parent = nullptr;
    const VVSymbolBase* name = nullptr;
    const VVSymbolBase* instance = nullptr;
    const VVSymbolBase* attribute = nullptr;
    VVAddressType type = kVVAddressRelative;
    const VVAddressBase* normalized = nullptr;
    // The pointers are compared by identity, so two threads agree only if both were given the very
    // same interned objects, not merely equal text.
    bool operator==(const Seen&) const = default;
};

// The values must follow the field order of Seen. Several fields share a pointer type, so a
// swapped pair would still compile.
Seen look(const VVAddress& address) {
    return {address.base(),           address.getDirectory().base(), address->getParent(),
            address.getName().base(), address.getInstance().base(),  address.getAttribute().base(),
            address.getType(),        address->normalize()};
}

/// Runs body(thread) on kThreads threads released together.
template <typename Body> void together(Body body) {
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&start, &body, t] {
            start.arrive_and_wait();
            body(t);
        });
    // The threads hold references to start and body, so they must finish before this function
    // returns. The join also makes their writes visible to the caller.
    for (std::thread& thread : threads)
        thread.join();
}

TEST(VVAddressConcurrencyTest, EveryThreadSeesTheSamePartsOfANewAddress) {
    for (int round = 0; round < 200; ++round) {
        const std::string text = "app" + std::to_string(round) + ":/model" + std::to_string(round) +
                                 "/voice.3/gain.0:value";
        // Each thread interns the text itself: creating the entry races too.
        std::array<Seen, kThreads> seen;
        together([&](int t) { seen[t] = look(VVAddress(text.c_str())); });
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(seen[t], seen[0]) << "thread " << t << " round " << round;
        // Agreement between threads does not prove the parts right, so the content is checked once
        // more here.
        const VVAddress address(text.c_str());
        EXPECT_EQ(address.getName().view(), "gain");
        EXPECT_EQ(address.getParent().view(),
                  "app" + std::to_string(round) + ":/model" + std::to_string(round) + "/voice.3");
    }
}

TEST(VVAddressConcurrencyTest, SiblingsParsedTogetherShareTheirParents) {
    for (int round = 0; round < 100; ++round) {
        const std::string parent = "/shared" + std::to_string(round) + "/level";
        std::array<const VVAddressBase*, kThreads> parents{};
        std::array<VVAddressType, kThreads> grandTypes{};
        together([&](int t) {
            // Each thread parses its own child; all race on the same parent
            // chain, which none of them has parsed yet.
            const VVAddress child(parent + "/child" + std::to_string(t));
            // The pointer is kept after child is gone; later it is only compared with the table's
            // entry, never dereferenced.
            parents[t] = child->getParent();
            grandTypes[t] = child.getParent().getParent().getType();
        });
        for (int t = 0; t < kThreads; ++t) {
            EXPECT_EQ(parents[t], gVVAddressTable.lookupAddress(parent));
            EXPECT_EQ(grandTypes[t], kVVAddressAbsolute);
        }
    }
}

TEST(VVAddressConcurrencyTest, OperationsInternWhileOthersParse) {
    std::array<std::int8_t, kThreads> depths{};
    std::array<VVAddressComparisonFlag, kThreads> flags{};
    std::array<std::string, kThreads> tails;
    together([&](int t) {
        for (int i = 0; i < 300; ++i) {
            // The path is common to all threads while the attribute differs, for instance v3 for
            // thread 3, so distinct addresses are created over shared parents.
            const VVAddress address("/ops/" + std::to_string(i) + "/x.*:v" + std::to_string(t));
            VVAddress head;
            VVAddress tail;
            (void)address.splitAt(1, head, tail);
            // Cutting at the colon drops the thread's own attribute, so every slot can be compared
            // with one text. Each pass overwrites the slot, which leaves the result for i = 299.
            tails[t] = std::string(tail.view().substr(0, tail.view().find(':')));
            flags[t] =
                address.compare(VVAddress("/ops/" + std::to_string(i) + "/x.2/deeper"), depths[t]);
            (void)address.appendInstance(VVSymbol("1")).appendAttribute(VVSymbol("w"));
            (void)address.getNameInstance();
        }
    });
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(tails[t], "299/x.*");
        // "/ops/299/x.*" lies one level above "/ops/299/x.2/deeper" and its wildcard accepts
        // instance 2, hence upper with depth -1.
        EXPECT_EQ(flags[t], kVVAddressUpper);
        EXPECT_EQ(depths[t], -1);
    }
}

TEST(VVAddressConcurrencyTest, ExpressionsCompileOnceAndSerialiseTheirSearches) {
    // Array elements are separate bool objects, so threads may write neighbouring slots without a
    // race; the packed bits of std::vector<bool> would not allow that.
    std::array<bool, kThreads> same{};
    together([&](int t) {
        VVAddressCompileExpressions();
        bool allSame = true;
        for (int i = 0; i < 50; ++i) {
            const std::string text = "d" + std::to_string(t) + ":/a/b" + std::to_string(i) + ".1:x";
            VVAddressTextParts hand;
            VVAddressTextParts expressions;
            VVAddressBase::parseText(text, hand);
            // The first mismatch makes allSame false for good, and the short circuit then skips
            // the remaining expression parses.
            allSame = allSame &&
                      VVAddressBase::parseTextWithExpressions(text, expressions) == kVVErrNone &&
                      hand == expressions;
        }
        same[t] = allSame;
    });
    EXPECT_TRUE(VVAddressExpressionsAreCompiled());
    for (int t = 0; t < kThreads; ++t)
        EXPECT_TRUE(same[t]) << "thread " << t;
}

} // namespace
