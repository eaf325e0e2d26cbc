/*
 * Checks the comparison that puts an explorer's results into priority order, first through a whole
 * sort and then on single pairs. For the sort, sortedBelow registers nodes, stores them in a hash
 * under their relative addresses and returns the keys as getKeysSorted orders them. The single
 * pairs cover what a sort does not show, such as the root, entries without a node and an entry
 * compared with itself. The hash holds plain node pointers, so the nodes must stay registered
 * until the sort is done.
 */
#include "VVExplorerPriority.h"

#include <gtest/gtest.h>

#include <utility>

#include "VVExplorerTestSupport.h"
#include "VVHash.h"

namespace {

// An empty priority stands for a node whose object gives none.
struct Registration {
    const char* address;
    VVValue priority;
};

class VVExplorerPriorityTest : public VVExplorerTest {
protected:
    /// Registers each address with its priority, then answers the keys
    /// relative to from, sorted the way an explorer sorts them: a hash of
    /// key -> [node] through getKeysSorted with the priority comparison.
    Texts sortedBelow(const char* from, const std::vector<Registration>& registrations) {
        VVHash table;
        for (const Registration& registration : registrations) {
            VVNode* node = registerAt(registration.address, VVHolder::make(registration.priority));
            // The key is the address as seen from the starting node: /m/b/y seen from /m becomes
            // b/y, which is the text the cases expect.
            VVAddress key;
            EXPECT_EQ(node->getAddress(key, VVAddress(from)), kVVErrNone);
            EXPECT_EQ(table.append(key, VVValue(static_cast<void*>(node))), kVVErrNone);
        }
        VVValue keys;
        // The comparison receives entries made of the key followed by the node pointer, the shape
        // that entry() builds by hand further down.
        EXPECT_EQ(table.getKeysSorted(keys, &VVExplorerCompareNodePriority), kVVErrNone);
        return textsOf(keys);
    }
};

// In the first case the priorities are c 0, a 2 and b 1, and the result is b, a, c: a lower number
// comes earlier, but 0 counts as no priority and goes last.
TEST_F(VVExplorerPriorityTest, OrdersByPriorityThenNameThenInstance) {
    struct Case {
        const char* name;
        std::vector<Registration> registrations;
        Texts expected;
    };
    const Case cases[] = {
        {"priorities first, none last",
         {{"/m/c", VVValue(0)}, {"/m/a", VVValue(2)}, {"/m/b", VVValue(1)}},
         {"b", "a", "c"}},
        {"numeric names", {{"/m/10", VVValue()}, {"/m/2", VVValue()}}, {"2", "10"}},
        {"instances",
         {{"/m/track.2", VVValue()}, {"/m/track.1", VVValue()}},
         {"track.1", "track.2"}},
        // 2.7 counts as 2: it ties with 2.1 (names decide) and stays before 3.
        {"fractions truncated",
         {{"/m/b", VVValue(3.0)}, {"/m/c", VVValue(2.7)}, {"/m/a", VVValue(2.1)}},
         {"a", "c", "b"}},
        {"booleans as 0 and 1",
         {{"/m/a", VVValue(false)}, {"/m/b", VVValue(true)}, {"/m/c", VVValue(2)}},
         {"b", "c", "a"}},
        {"not a number counts as none",
         {{"/m/a", VVValue(VVSymbol("high"))}, {"/m/b", VVValue(5)}},
         {"b", "a"}},
        // Deeper entries first; each depth by the priorities of its branches.
        {"branches",
         {{"/m/a", VVValue(5)}, {"/m/a/x", VVValue()}, {"/m/b", VVValue(1)}, {"/m/b/y", VVValue()}},
         {"b/y", "a/x", "b", "a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sortedBelow("/m", c.registrations), c.expected);
        // Clears the tree for the next case, which reuses addresses such as /m/a with other
        // priorities. The hash with its node pointers is gone by then.
        removeAt("/m");
    }
}

// With no node there is no priority to ask for, so the text decides. Upper case sorts before lower
// case, which puts "Type" first.
TEST_F(VVExplorerPriorityTest, EntriesWithoutNodesComeInTextOrder) {
    VVHash table;
    for (const char* name : {"value", "priority", "description", "Type"})
        ASSERT_EQ(table.append(VVSymbol(name), VVValue()), kVVErrNone);
    VVValue keys;
    ASSERT_EQ(table.getKeysSorted(keys, &VVExplorerCompareNodePriority), kVVErrNone);
    EXPECT_EQ(textsOf(keys), (Texts{"Type", "description", "priority", "value"}));
}

// Calls the comparison directly, so each answer belongs to one order of the two arguments.
TEST_F(VVExplorerPriorityTest, AnswersAtTheEdgesOfTheTree) {
    VVNode* root = directory().getRoot();
    VVNode* a = registerAt("/a", VVHolder::make(VVValue(1)));
    VVNode* number = registerAt("/7");
    VVNode* word = registerAt("/w");
    auto entry = [](const char* key, VVNode* node) {
        return VVValue(VVSymbol(key), static_cast<void*>(node));
    };
    struct Case {
        const char* name;
        VVValue a;
        VVValue b;
        bool expected;
    };
    // A number against a word answers true both ways round, so the position of such a pair depends
    // on which one is passed first. An entry against itself must answer false, as a sort requires
    // of its comparison.
    Case cases[] = {
        {"the root is never first", entry("r", root), entry("a", a), false},
        {"anything before the root", entry("a", a), entry("r", root), true},
        {"a node with priority before an entry without node", entry("a", a), entry("k", nullptr),
         true},
        {"an entry without node after one with priority", entry("k", nullptr), entry("a", a),
         false},
        {"number against word", entry("7", number), entry("w", word), true},
        {"word against number", entry("w", word), entry("7", number), true},
        {"an entry against itself", entry("w", word), entry("w", word), false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VVExplorerCompareNodePriority(c.a, c.b), c.expected);
    }
}

} // namespace
