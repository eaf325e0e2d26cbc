// Address-item trees: two items per level, options per attribute, find,
// remove with pruning, destroy, merge, copy, selection and handlers.
#include "VVAddressItem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VVNodeTestSupport.h"

using namespace vvtest;

namespace {

// The tests build small trees with append() and check them through getItem(), find() and the
// helpers that list child symbols and options. Each address level becomes two nested items, a name
// and below it an instance, where the empty symbol stands for no instance. The attribute is
// recorded as an option on the last instance item, again as the empty symbol if there is none.
// Children are walked with a cursor kept in the item itself, so two walks over one item must not
// be nested; end() is true while there is still a current child.
std::vector<std::string> childSymbols(VVAddressItem& item) {
    std::vector<std::string> symbols;
    for (item.begin(); item.end(); item.next())
        symbols.push_back(item.current()->getSymbol().c_str());
    return symbols;
}

// An address appended without an attribute shows up here as an empty string, which differs from an
// empty list, where nothing was recorded.
std::vector<std::string> options(VVAddressItem* item) {
    VVValue all;
    EXPECT_EQ(kVVErrNone, item->getOptions()->assignToValue(all));
    std::vector<std::string> texts;
    for (const VVElement& element : all)
        texts.push_back(element.symbol().c_str());
    return texts;
}

// The attribute counts in the search: an item whose only option is "x" is found as "/a/b:x" but
// gives null for "/a/b".
VVAddressItem* itemAt(VVAddressItem& root, const char* text) {
    VVAddressItem* item = nullptr;
    return root.find(VVAddress(text), &item) == kVVErrNone ? item : nullptr;
}

TEST(VVAddressItemTest, EveryLevelTakesANameAndAnInstanceItem) {
    VVAddressItem root;
    VVAddressItem* last = nullptr;
    // The four items are "a", "", "b" and "2", each the child of the one before. The pointer
    // handed back is the deepest, instance "2", which holds the option "gain".
    ASSERT_EQ(root.append(VVAddress("/a/b.2:gain"), &last), kVVErrNone);
    ASSERT_EQ(childSymbols(root), std::vector<std::string>{"a"});
    VVAddressItem* a = root.getItem(VVSymbol("a"));
    EXPECT_EQ(childSymbols(*a), std::vector<std::string>{""});
    VVAddressItem* aInstance = a->getItem(kVVSymEmpty);
    VVAddressItem* b = aInstance->getItem(VVSymbol("b"));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getItem(VVSymbol("2")), last);
    EXPECT_EQ(last->getParent(), b);
    EXPECT_EQ(options(last), std::vector<std::string>{"gain"});
    EXPECT_FALSE(last->getSelection());

    // A directory part adds its own two levels in front.
    VVAddressItem withDirectory;
    EXPECT_EQ(kVVErrNone, withDirectory.append(VVAddress("app:/a"), &last));
    EXPECT_EQ(childSymbols(withDirectory), std::vector<std::string>{"app"});
}

TEST(VVAddressItemTest, InstancesOfOneNameShareTheNameItem) {
    VVAddressItem root;
    VVAddressItem* item = nullptr;
    for (const char* text : {"/parent/name", "/parent/name.instance", "/parent/name.other"})
        EXPECT_EQ(kVVErrNone, root.append(VVAddress(text), &item));
    VVAddressItem* name =
        root.getItem(VVSymbol("parent"))->getItem(kVVSymEmpty)->getItem(VVSymbol("name"));
    // Three addresses give one "name" item with three instance children; the plain "/parent/name"
    // is the one with the empty symbol.
    EXPECT_EQ(childSymbols(*name), (std::vector<std::string>{"", "instance", "other"}));
    // Appending again records nothing twice.
    EXPECT_EQ(kVVErrNone, root.append(VVAddress("/parent/name"), &item));
    EXPECT_EQ(options(item), std::vector<std::string>{""});
}

TEST(VVAddressItemTest, FindRequiresTheAttributeAmongTheOptions) {
    VVAddressItem root;
    VVAddressItem* item = nullptr;
    EXPECT_EQ(kVVErrNone, root.append(VVAddress("/parent/name"), &item));
    EXPECT_EQ(kVVErrNone, root.append(VVAddress("/parent/gain:value"), &item));
    struct Case {
        const char* address;
        VVErr result;
    };
    // An item without options matches only an address without an attribute. Once it has options,
    // the attribute must be among them, so "/parent/gain" fails because that item lists only
    // "value", while "/parent/name" succeeds through its recorded empty symbol.
    const Case cases[] = {
        {"/parent", kVVErrNone}, // no options, no attribute
        {"/parent:value", kVVErrValueNotFound},
        {"/parent/name", kVVErrNone},
        {"/parent/name:value", kVVErrValueNotFound},
        {"/parent/gain:value", kVVErrNone},
        {"/parent/gain", kVVErrValueNotFound},
        {"/parent/other", kVVErrValueNotFound},
        {"/", kVVErrGeneric},
        {"", kVVErrGeneric},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        VVAddressItem* found = nullptr;
        EXPECT_EQ(root.find(VVAddress(c.address), &found), c.result);
        // A failed search must leave the caller's pointer null.
        EXPECT_EQ(found != nullptr, c.result == kVVErrNone);
    }
    // An address without levels records (the absence of) its attribute on
    // the item itself.
    EXPECT_EQ(kVVErrNone, root.append(kVVAdrsRoot, &item));
    EXPECT_EQ(item, &root);
    EXPECT_EQ(options(&root), std::vector<std::string>{""});
}

TEST(VVAddressItemTest, RemovePrunesEmptiedItemsUpToTheRoot) {
    VVAddressItem root;
    VVAddressItem* item = nullptr;
    EXPECT_EQ(kVVErrNone, root.append(VVAddress("/a/b:x"), &item));
    EXPECT_EQ(kVVErrNone, root.append(VVAddress("/a/b:y"), &item));
    EXPECT_EQ(kVVErrNone, root.append(VVAddress("/c"), &item));

    EXPECT_EQ(root.remove(VVAddress("/a/b:x")), kVVErrNone);
    EXPECT_NE(itemAt(root, "/a/b:y"), nullptr); // one option left: the item stays
    // Removing the last option empties the instance item, and the pruning then climbs through "b",
    // the empty instance of "a" and "a" itself. It stops at the root, which still holds "c".
    EXPECT_EQ(root.remove(VVAddress("/a/b:y")), kVVErrNone);
    EXPECT_EQ(root.getItem(VVSymbol("a")), nullptr); // emptied ancestors went too
    EXPECT_EQ(childSymbols(root), std::vector<std::string>{"c"});
    // Removing an address that is no longer there is reported as an error, not ignored.
    EXPECT_EQ(root.remove(VVAddress("/a/b:y")), kVVErrValueNotFound);
    EXPECT_EQ(root.remove(VVAddress("/c")), kVVErrNone);
    EXPECT_TRUE(root.isEmpty());
}

TEST(VVAddressItemTest, DestroyAndClear) {
    VVAddressItem root;
    VVAddressItem test(VVSymbol("test"));
    VVAddressItem* item = nullptr;
    EXPECT_EQ(kVVErrNone, test.append(VVAddress("/deep/er"), &item));
    // merge() adds a copy of test as a child under test's own symbol, so paths inside it are then
    // searched from that child, without "test" in the address.
    ASSERT_EQ(root.merge(&test), kVVErrNone);
    EXPECT_EQ(childSymbols(root), std::vector<std::string>{"test"});
    EXPECT_EQ(itemAt(*root.getItem(VVSymbol("test")), "/deep/er") != nullptr, true);

    VVAddressItem stranger(VVSymbol("stranger"));
    EXPECT_EQ(root.destroy(nullptr), kVVErrGeneric);
    EXPECT_EQ(root.destroy(&stranger), kVVErrValueNotFound);
    // The child is matched by symbol, not by pointer: root holds a copy, yet passing the original
    // removes it.
    EXPECT_EQ(root.destroy(&test), kVVErrNone); // the child with test's symbol
    EXPECT_TRUE(root.isEmpty());
    EXPECT_FALSE(test.isEmpty()); // the merged-from tree is untouched

    EXPECT_EQ(kVVErrNone, root.append(VVAddress("/a:x"), &item));
    // With no level in the address, "top" becomes an option of root itself, so clear() has both
    // children and options to empty.
    EXPECT_EQ(kVVErrNone, root.append(VVAddress(":top"), &item));
    EXPECT_EQ(root.clear(), kVVErrNone);
    EXPECT_TRUE(root.isEmpty());
    EXPECT_TRUE(root.getOptions()->isEmpty());
}

TEST(VVAddressItemTest, MergeJoinsLevelByLevelAndKeepsExistingItems) {
    VVAddressItem mine(VVSymbol("root"));
    VVAddressItem* item = nullptr;
    EXPECT_EQ(kVVErrNone, mine.append(VVAddress("/a/b:x"), &item));
    // The selection marks this item, so that the merge below can be seen to keep it and not
    // replace it with the incoming one.
    item->setSelection(true, false);

    VVAddressItem other(VVSymbol("incoming"));
    VVAddressItem* theirs = nullptr;
    EXPECT_EQ(kVVErrNone, other.append(VVAddress("/a/b:y"), &theirs));
    EXPECT_EQ(kVVErrNone, other.append(VVAddress("/a/c:z"), &theirs));

    // Merged as the child "incoming": nothing to join, a copy with the
    // options of every item.
    VVAddressItem holder;
    ASSERT_EQ(holder.merge(&other), kVVErrNone);
    EXPECT_EQ(childSymbols(holder), std::vector<std::string>{"incoming"});
    VVAddressItem* incoming = holder.getItem(VVSymbol("incoming"));
    EXPECT_EQ(incoming->getParent(), &holder);
    EXPECT_NE(itemAt(*incoming, "/a/b:y"), nullptr);
    EXPECT_NE(itemAt(*incoming, "/a/c:z"), nullptr);

    // Merging other's child "a" into mine: "a" exists, so level by level.
    ASSERT_EQ(mine.merge(other.getItem(VVSymbol("a"))), kVVErrNone);
    VVAddressItem* b = itemAt(mine, "/a/b:x");
    ASSERT_NE(b, nullptr);
    // Both trees have "/a/b", so mine keeps its option "x" and the incoming "y" is not added.
    EXPECT_EQ(options(b), std::vector<std::string>{"x"}); // existing items keep theirs
    EXPECT_TRUE(b->getSelection());
    VVAddressItem* c = itemAt(mine, "/a/c:z");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(options(c), std::vector<std::string>{"z"}); // new items bring theirs
    // The item found is the empty instance, so its parent is the name item "c".
    EXPECT_EQ(c->getParent()->getSymbol(), VVSymbol("c"));
    EXPECT_EQ(mine.merge(nullptr), kVVErrGeneric);
    // other still holds its own options.
    EXPECT_NE(itemAt(other, "/a/c:z"), nullptr);
}

TEST(VVAddressItemTest, CopyTakesSymbolsAndSelectionsOnly) {
    VVAddressItem root(VVSymbol("r"), nullptr, true);
    VVAddressItem* item = nullptr;
    EXPECT_EQ(kVVErrNone, root.append(VVAddress("/a/b:x"), &item));
    item->setSelection(true, false);
    EXPECT_EQ(kVVErrNone, root.append(VVAddress("/c"), &item));
    EXPECT_EQ(kVVErrNone, root.registerHandler(VVObject(VVSymbol("callback"))));

    VVAddressItem* copied = nullptr;
    ASSERT_EQ(root.copy(&copied), kVVErrNone);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->getSymbol(), VVSymbol("r"));
    EXPECT_TRUE(copied->getSelection());
    EXPECT_EQ(childSymbols(*copied), (std::vector<std::string>{"a", "c"}));
    // Options are not copied, so a search for "/a/b:x" would fail in the copy; the items are
    // reached by symbol instead.
    VVAddressItem* b2 = copied->getItem(VVSymbol("a"))
                            ->getItem(kVVSymEmpty)
                            ->getItem(VVSymbol("b"))
                            ->getItem(kVVSymEmpty);
    ASSERT_NE(b2, nullptr);
    EXPECT_TRUE(b2->getSelection());
    EXPECT_TRUE(b2->getOptions()->isEmpty());
    // Four steps up lead from the instance of "b" through "b", the instance of "a" and "a" to the
    // copied root.
    EXPECT_EQ(b2->getParent()->getParent()->getParent()->getParent(), copied);
    // The caller owns the tree that copy() returns.
    delete copied;
}

TEST(VVAddressItemTest, SelectingSelectsAncestorsClearingDoesNot) {
    VVAddressItem root;
    VVAddressItem* deep = nullptr;
    EXPECT_EQ(kVVErrNone, root.append(VVAddress("/a/b/c"), &deep));
    VVAddressItem* a = root.getItem(VVSymbol("a"));

    // The first argument is the new state and the second extends it to the items below. Selecting
    // also reaches every ancestor, whatever the second argument is.
    deep->setSelection(true, false);
    for (VVAddressItem* up = deep; up != nullptr; up = up->getParent())
        EXPECT_TRUE(up->getSelection());
    // Clearing without the second argument changes this item alone, so "a" stays selected.
    deep->setSelection(false, false);
    EXPECT_FALSE(deep->getSelection());
    EXPECT_TRUE(a->getSelection());

    // Selected again first, so that the recursive clear from the root has a whole chain to reset.
    deep->setSelection(true, false);
    root.setSelection(false, true);
    for (VVAddressItem* up = deep; up != nullptr; up = up->getParent())
        EXPECT_FALSE(up->getSelection());
    // Starting in the middle shows both directions: down to deep by recursion, and up to the root
    // as an ancestor.
    a->setSelection(true, true);
    EXPECT_TRUE(deep->getSelection());
    EXPECT_TRUE(root.getSelection());
}

// The baton carries the address of the test's counter as its first element, so the counter must
// outlive every message sent to the handler.
VVErr countCall(const VVValue& baton, const VVValue&) {
    ++*static_cast<int*>(baton[0].pointer());
    return kVVErrNone;
}

TEST(VVAddressItemTest, HandlersAreToldOnceEach) {
    int calls = 0;
    VVObject handler{VVSymbol("callback")};
    // The cast to void* hides the function's type, so the compiler cannot check that countCall has
    // the signature the sender expects.
    EXPECT_EQ(kVVErrNone, handler.instance()->setAttributeValue(
                              kVVSym_function, VVValue(reinterpret_cast<void*>(&countCall))));
    EXPECT_EQ(kVVErrNone, handler.instance()->setAttributeValue(
                              kVVSym_baton, VVValue(static_cast<void*>(&calls))));
    VVAddressItem root;
    EXPECT_EQ(kVVErrNone, root.registerHandler(handler));
    // The second registration of the same handler adds nothing: one message raises calls to 1, not
    // 2.
    EXPECT_EQ(kVVErrNone, root.registerHandler(handler));
    EXPECT_EQ(root.iterateHandlersSendingMessage(kVVSym_notify), kVVErrNone);
    EXPECT_EQ(calls, 1);
    VVValue value(1);
    EXPECT_EQ(kVVErrNone, root.iterateHandlersSendingMessage(kVVSym_notify, value));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(kVVErrNone, root.unregisterHandler(handler));
    // Sending with no handler left still succeeds, and the count stays at 2.
    EXPECT_EQ(kVVErrNone, root.iterateHandlersSendingMessage(kVVSym_notify));
    EXPECT_EQ(calls, 2);
}

TEST(VVAddressItemTest, ExistFindsTheMatchingLeaf) {
    VVAddressItem root;
    VVAddressItem* item = nullptr;
    EXPECT_EQ(kVVErrNone, root.append(VVAddress("/a/b"), &item));
    VVAddressItem probe;
    EXPECT_EQ(kVVErrNone, probe.append(VVAddress("/a/b"), &item));
    VVAddressItem* found = nullptr;
    EXPECT_EQ(root.exist(&probe, &found), kVVErrNone);
    // The result is the item in root's own tree, not the one in probe.
    EXPECT_EQ(found, itemAt(root, "/a/b"));
    VVAddressItem other(VVSymbol("other"));
    found = nullptr;
    // No match is not an error here: the call still returns kVVErrNone, so callers have to test
    // the pointer.
    EXPECT_EQ(root.exist(&other, &found), kVVErrNone);
    EXPECT_EQ(found, nullptr);
}

} // namespace
