/*
 * Pins down how the hash behaves from a single thread: insert-only appends, key identity, listing
 * and sorting of keys, copies, and callbacks that use the hash they run in. Keys are symbols,
 * symbol entries or plain pointers, and the overload chosen at the call decides which, hence the
 * many casts to void*. Tests that list keys do not rely on the hash's own order: they sort, count
 * by kind, or ask for a sorted listing. Results come back through a VVValue output, so the code is
 * asserted before the output is read wherever a failure would make the next checks meaningless.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "VVAddress.h"
#include "VVAddressBase.h"
#include "VVHash.h"
#include "VVSymbol.h"
#include "VVSymbolBase.h"
#include "VVValue.h"

namespace {

/// The texts of a value of symbol elements, in order.
std::vector<std::string> textsOf(const VVValue& value) {
    std::vector<std::string> texts;
    for (const auto& element : value) {
        // A wrong type is reported but does not stop the loop, since an ASSERT cannot be used in a
        // function that returns a value.
        EXPECT_EQ(element.type(), kVVDataTypeSymbol);
        texts.emplace_back(element.symbol().c_str());
    }
    return texts;
}

TEST(VVHashTest, AppendInsertsOnlyNewKeys) {
    int pointerKey = 0;
    // Captureless lambdas convert to these function pointers, so one test body runs for all three
    // kinds of key. The last void* carries the pointer key and is ignored by the other two rows.
    struct KeyCase {
        const char* name;
        VVErr (*append)(VVHash&, const VVValue&, void*);
        VVErr (*lookup)(const VVHash&, VVValue&, void*);
        VVErr (*remove)(VVHash&, void*);
    };
    const KeyCase cases[] = {
        {"symbol", [](VVHash& h, const VVValue& v, void*) { return h.append(VVSymbol("k"), v); },
         [](const VVHash& h, VVValue& v, void*) { return h.lookup(VVSymbol("k"), v); },
         [](VVHash& h, void*) { return h.remove(VVSymbol("k")); }},
        {"entry",
         [](VVHash& h, const VVValue& v, void*) { return h.append(VVSymbol("k").base(), v); },
         [](const VVHash& h, VVValue& v, void*) { return h.lookup(VVSymbol("k").base(), v); },
         [](VVHash& h, void*) { return h.remove(VVSymbol("k").base()); }},
        {"pointer", [](VVHash& h, const VVValue& v, void* k) { return h.append(k, v); },
         [](const VVHash& h, VVValue& v, void* k) { return h.lookup(k, v); },
         [](VVHash& h, void* k) { return h.remove(k); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VVHash hash;
        VVValue found;
        EXPECT_EQ(c.append(hash, VVValue(1), &pointerKey), kVVErrNone);
        // The second append answers no error although it stores nothing; the size of 1 and the
        // value 1 below are what show that it was ignored.
        EXPECT_EQ(c.append(hash, VVValue(2), &pointerKey), kVVErrNone);
        EXPECT_EQ(hash.getSize(), 1u);
        ASSERT_EQ(c.lookup(hash, found, &pointerKey), kVVErrNone);
        EXPECT_EQ(found, VVValue(1));

        EXPECT_EQ(c.remove(hash, &pointerKey), kVVErrNone);
        EXPECT_TRUE(hash.isEmpty());
        // After the removal the key counts as new, so the value 2 that was ignored above is now
        // stored.
        EXPECT_EQ(c.append(hash, VVValue(2), &pointerKey), kVVErrNone);
        ASSERT_EQ(c.lookup(hash, found, &pointerKey), kVVErrNone);
        EXPECT_EQ(found, VVValue(2));
    }
}

TEST(VVHashTest, LookupOfAnAbsentKeyAnswers9AndLeavesTheOutput) {
    VVHash hash;
    EXPECT_EQ(kVVErrNone, hash.append(VVSymbol("present"), VVValue(1)));
    VVValue out(7, VVSymbol("kept"));
    EXPECT_EQ(hash.lookup(VVSymbol("absent"), out), kVVErrValueNotFound);
    // The cast selects the pointer overload. The address of out is merely a pointer that was never
    // used as a key here.
    EXPECT_EQ(hash.lookup(static_cast<void*>(&out), out), kVVErrValueNotFound);
    EXPECT_EQ(out, VVValue(7, VVSymbol("kept")));
}

TEST(VVHashTest, KeysAreEntriesNotTexts) {
    // An entry of another table with the same text is another key.
    VVSymbolBase foreign(VVString("same"), 12345, 0);
    // The foreign entry is declared before the hash, so it is destroyed after the hash that has
    // its address as a key.
    VVHash hash;
    EXPECT_EQ(kVVErrNone, hash.append(VVSymbol("same"), VVValue(1)));
    EXPECT_EQ(kVVErrNone, hash.append(&foreign, VVValue(2)));
    EXPECT_EQ(hash.getSize(), 2u);
    VVValue found;
    ASSERT_EQ(hash.lookup(&foreign, found), kVVErrNone);
    EXPECT_EQ(found, VVValue(2));
    ASSERT_EQ(hash.lookup(VVSymbol("same"), found), kVVErrNone);
    EXPECT_EQ(found, VVValue(1));
}

TEST(VVHashTest, KeysComeBackInTheirOwnKind) {
    int target = 0;
    VVHash hash;
    EXPECT_EQ(kVVErrNone, hash.append(VVSymbol("name"), VVValue(1)));
    EXPECT_EQ(kVVErrNone, hash.append(static_cast<void*>(&target), VVValue(2)));
    VVValue keys;
    ASSERT_EQ(hash.getKeys(keys), kVVErrNone);
    ASSERT_EQ(keys.size(), 2u);
    int symbols = 0, pointers = 0;
    // The order of the listing is not assumed, so the keys are counted by kind instead of being
    // checked by index.
    for (const auto& key : keys) {
        if (key.type() == kVVDataTypeSymbol) {
            ++symbols;
            EXPECT_EQ(key.symbol(), VVSymbol("name"));
        } else {
            // This must be an ASSERT: reading the element as a pointer makes sense only once its
            // type is known.
            ASSERT_EQ(key.type(), kVVDataTypePointer);
            ++pointers;
            EXPECT_EQ(key.pointer(), &target);
        }
    }
    EXPECT_EQ(symbols, 1);
    EXPECT_EQ(pointers, 1);
}

TEST(VVHashTest, AddressKeysAreSymbolKeys) {
    // An address handle and its entry pointer (not taken as a plain pointer)
    // reach the same entry, and come back as a symbol.
    const VVAddress address("/a/b");
    VVHash hash;
    EXPECT_EQ(kVVErrNone, hash.append(address, VVValue(1)));
    // The same key in its other form, so this append changes nothing: the size stays 1 and the
    // lookup finds 1, not 2.
    EXPECT_EQ(kVVErrNone, hash.append(address.base(), VVValue(2)));
    EXPECT_EQ(hash.getSize(), 1u);
    VVValue found;
    ASSERT_EQ(hash.lookup(address.base(), found), kVVErrNone);
    EXPECT_EQ(found, VVValue(1));
    VVValue keys;
    ASSERT_EQ(hash.getKeys(keys), kVVErrNone);
    ASSERT_EQ(keys.size(), 1u);
    ASSERT_EQ(keys[0].type(), kVVDataTypeSymbol);
    EXPECT_EQ(keys[0].symbol().base(), address.base());
}

TEST(VVHashTest, GetKeysSortedOrdersByTheKeyTexts) {
    VVHash hash;
    for (const char* name : {"b", "a", "c", "ab", "B"})
        EXPECT_EQ(kVVErrNone, hash.append(VVSymbol(name), VVValue(0)));
    VVValue keys;
    ASSERT_EQ(hash.getKeys(keys), kVVErrNone);
    // The plain listing may come in any order, so its texts are sorted here and only the set of
    // keys is compared.
    auto inMapOrder = textsOf(keys);
    std::sort(inMapOrder.begin(), inMapOrder.end());
    EXPECT_EQ(inMapOrder, (std::vector<std::string>{"B", "a", "ab", "b", "c"}));

    ASSERT_EQ(hash.getKeysSorted(keys), kVVErrNone);
    // Upper case sorts first because the comparison goes by character code: 'B' is 66 and 'a' is
    // 97. A text also comes before its own extensions, so "a" precedes "ab".
    EXPECT_EQ(textsOf(keys), (std::vector<std::string>{"B", "a", "ab", "b", "c"}));

    VVHash empty;
    // A leftover element shows that an empty hash empties the output instead of leaving it as it
    // was.
    keys = VVValue(1);
    ASSERT_EQ(empty.getKeysSorted(keys), kVVErrNone);
    EXPECT_EQ(keys.size(), 0u);
}

TEST(VVHashTest, AComparisonOrdersByWhatTheEntriesPointTo) {
    // The hash stores only the addresses of these ranks, so the array must outlive the sorting
    // below.
    int ranks[] = {3, 1, 2};
    VVHash hash;
    EXPECT_EQ(kVVErrNone, hash.append(VVSymbol("third"), VVValue(static_cast<void*>(&ranks[0]))));
    EXPECT_EQ(kVVErrNone, hash.append(VVSymbol("first"), VVValue(static_cast<void*>(&ranks[1]))));
    EXPECT_EQ(kVVErrNone, hash.append(VVSymbol("second"), VVValue(static_cast<void*>(&ranks[2]))));
    // Not a pointer: the comparison sees a null pointer.
    EXPECT_EQ(kVVErrNone, hash.append(VVSymbol("none"), VVValue(99)));

    // The comparison is handed one pair per key: element 0 is the key and element 1 the stored
    // pointer. The listing that comes out holds the keys alone.
    const auto byRank = [](VVValue& a, VVValue& b) {
        EXPECT_EQ(a.size(), 2u);
        EXPECT_EQ(a[0].type(), kVVDataTypeSymbol);
        EXPECT_EQ(a[1].type(), kVVDataTypePointer);
        const auto rank = [](const VVValue& item) {
            const int* r = static_cast<const int*>(item[1].pointer());
            // The null pointer standing for the value 99 ranks as 0, ahead of the real ranks, so
            // the order is 0, 1, 2, 3: none, first, second, third.
            return r ? *r : 0;
        };
        return rank(a) < rank(b);
    };
    VVValue keys;
    ASSERT_EQ(hash.getKeysSorted(keys, byRank), kVVErrNone);
    EXPECT_EQ(textsOf(keys), (std::vector<std::string>{"none", "first", "second", "third"}));
}

TEST(VVHashTest, RemoveAndClearOfAnEmptyHashAnswer0) {
    VVHash hash;
    EXPECT_EQ(hash.remove(VVSymbol("x")), kVVErrNone);
    EXPECT_EQ(hash.clear(), kVVErrNone);
    // With two entries in place the second clear has something to drop, unlike the one above on an
    // empty hash.
    EXPECT_EQ(kVVErrNone, hash.append(VVSymbol("x"), VVValue(1)));
    EXPECT_EQ(kVVErrNone, hash.append(VVSymbol("y"), VVValue(2)));
    EXPECT_EQ(hash.clear(), kVVErrNone);
    EXPECT_TRUE(hash.isEmpty());
    VVValue found;
    EXPECT_EQ(hash.lookup(VVSymbol("x"), found), kVVErrValueNotFound);
}

TEST(VVHashTest, ACopyIsUnprotectedAndIndependent) {
    VVHash hash;
    hash.setThreadProtection(true);
    EXPECT_EQ(kVVErrNone, hash.append(VVSymbol("a"), VVValue(1)));
    VVHash copy(hash);
    EXPECT_TRUE(hash.getThreadProtection());
    EXPECT_FALSE(copy.getThreadProtection());
    // The copy is edited both ways, one key added and one removed, so sharing in either direction
    // would show in the original's size or lookups.
    EXPECT_EQ(kVVErrNone, copy.append(VVSymbol("b"), VVValue(2)));
    EXPECT_EQ(kVVErrNone, copy.remove(VVSymbol("a")));
    EXPECT_EQ(hash.getSize(), 1u);
    VVValue found;
    EXPECT_EQ(hash.lookup(VVSymbol("a"), found), kVVErrNone);
    EXPECT_EQ(hash.lookup(VVSymbol("b"), found), kVVErrValueNotFound);
}

/// A hash whose callbacks use the very hash they are called from.
struct SelfEditing {
    // The callback captures nothing, so the hash and the counter travel together through the
    // baton.
    VVHash hash;
    int calls = 0;
};

TEST(VVHashTest, IterateCallbacksMayUseTheHashEvenWhenProtected) {
    for (bool isProtected : {false, true}) {
        SCOPED_TRACE(isProtected ? "protected" : "unprotected");
        SelfEditing state;
        state.hash.setThreadProtection(isProtected);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(kVVErrNone, state.hash.append(VVSymbol(i), VVValue(i)));
        // Every callback looks up, removes and appends on the hash that is calling it. With
        // protection on, this returns only if the pass lets the same thread back into the hash.
        ASSERT_EQ(state.hash.iterate(
                      &state,
                      [](void* baton, const VVKeyValuePair& entry) {
                          auto& s = *static_cast<SelfEditing*>(baton);
                          ++s.calls;
                          VVValue found;
                          // The entry is a copy of what was stored.
                          EXPECT_EQ(
                              s.hash.lookup(reinterpret_cast<VVSymbolBase*>(entry.first), found),
                              kVVErrNone);
                          EXPECT_EQ(found, entry.second);
                          EXPECT_EQ(kVVErrNone,
                                    s.hash.remove(reinterpret_cast<VVSymbolBase*>(entry.first)));
                          // Five calls append the same key, and the first one wins, so only one
                          // "added" entry results.
                          EXPECT_EQ(kVVErrNone, s.hash.append(VVSymbol("added"), VVValue(0)));
                      }),
                  kVVErrNone);
        // Every entry present at the start was visited once; the one added
        // during the pass was not.
        EXPECT_EQ(state.calls, 5);
        // The five original keys were each removed by their own callback, which leaves just
        // "added".
        EXPECT_EQ(state.hash.getSize(), 1u);
    }
}

TEST(VVHashTest, AComparisonMayReadAProtectedHash) {
    // A static can be used by a lambda without captures, which is how the comparison reaches the
    // hash.
    static VVHash* sHash;
    VVHash hash;
    sHash = &hash;
    hash.setThreadProtection(true);
    for (const char* name : {"b", "a", "c"})
        EXPECT_EQ(kVVErrNone, hash.append(VVSymbol(name), VVValue(static_cast<void*>(nullptr))));
    VVValue keys;
    ASSERT_EQ(hash.getKeysSorted(keys,
                                 [](VVValue& a, VVValue& b) {
                                     VVValue ignored;
                                     EXPECT_EQ(kVVErrNone, sHash->lookup(a[0].symbol(), ignored));
                                     // Swapping the operands reverses the order. The stored
                                     // pointers are all null and play no part in it.
                                     return b[0] < a[0]; // reverse text order
                                 }),
              kVVErrNone);
    EXPECT_EQ(textsOf(keys), (std::vector<std::string>{"c", "b", "a"}));
}

TEST(VVHashTest, ManyKeysSurviveRehashing) {
    // Sized once and never grown, so the element addresses used as keys stay valid and distinct.
    std::vector<int> targets(2000);
    VVHash hash;
    for (std::size_t i = 0; i < targets.size(); ++i)
        EXPECT_EQ(kVVErrNone,
                  hash.append(static_cast<void*>(&targets[i]), VVValue(static_cast<int>(i))));
    EXPECT_EQ(hash.getSize(), targets.size());
    // Steps of 97 sample 21 keys, from index 0 to 1940, spread over the whole insertion order.
    for (std::size_t i = 0; i < targets.size(); i += 97) {
        VVValue found;
        ASSERT_EQ(hash.lookup(static_cast<void*>(&targets[i]), found), kVVErrNone);
        EXPECT_EQ(found, VVValue(static_cast<int>(i)));
    }
}

} // namespace
