/*
 * Checks how a symbol table interns text: which lookups share an entry, how ids are handed out,
 * and how entries compare, survive growth and get destroyed. Most tests build a local table, look
 * texts up and compare the returned pointers, since one text must lead to one entry. Two derived
 * tables override createEntry, so the tests can watch entries being made, including lookups made
 * from inside createEntry. Their entries report destruction through a counter owned by the test,
 * which must therefore outlive the table. Some tests also touch the process-wide table, whose
 * contents other tests share.
 */
#include "VVSymbolTable.h"
#include "VVGlobalsCache.h"
#include "VVLogCapture.h"
#include "VVSymbolBase.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(VVSymbolTableTest, InterningTheSameTextGivesTheSameEntry) {
    VVSymbolTable table(true);
    VVSymbolBase* first = table.lookup("gain");
    EXPECT_EQ(table.lookup("gain"), first);
    EXPECT_EQ(table.lookup(VVString("gain")), first);
    EXPECT_EQ(table.lookup(std::string_view("gain")), first);
    EXPECT_STREQ(first->c_str(), "gain");
    EXPECT_EQ(first->getTableId(), table.getTableId());
    EXPECT_EQ(table.entryCount(), 1u);
}

TEST(VVSymbolTableTest, IdsCountEntriesFromZero) {
    // The constructor flag decides whether the table starts out bare. With true it holds nothing
    // and the first text gets id 0; with false the empty text already occupies id 0, so "next"
    // gets 1.
    VVSymbolTable empty(true);
    EXPECT_EQ(empty.entryCount(), 0u);
    EXPECT_EQ(empty.lookup("first")->getSymbolId(), 0);
    EXPECT_EQ(empty.lookup("second")->getSymbolId(), 1);
    EXPECT_EQ(empty.lookup("first")->getSymbolId(), 0);

    VVSymbolTable withEmptyText(false);
    EXPECT_EQ(withEmptyText.entryCount(), 1u);
    EXPECT_EQ(withEmptyText.lookup("")->getSymbolId(), 0);
    // A null C string is looked up as the empty text, not refused.
    EXPECT_EQ(withEmptyText.lookup(static_cast<const char*>(nullptr))->getSymbolId(), 0);
    EXPECT_EQ(withEmptyText.lookup("next")->getSymbolId(), 1);

    EXPECT_EQ(gVVSymbolTable.lookup("")->getSymbolId(), 0);
    EXPECT_EQ(gVVSymbolTable.lookup(""), kVVSymEmpty.base());
}

TEST(VVSymbolTableTest, TextsDifferingAfterAnEmbeddedNulAreDifferentKeys) {
    VVSymbolTable table(true);
    // The length is passed explicitly because a plain C string would stop at the NUL. Both texts
    // would then shrink to "ab" and share one entry with the third lookup.
    VVSymbolBase* abc = table.lookup(std::string_view("ab\0c", 4));
    VVSymbolBase* abd = table.lookup(std::string_view("ab\0d", 4));
    VVSymbolBase* ab = table.lookup("ab");
    EXPECT_NE(abc, abd);
    EXPECT_NE(abc, ab);
    EXPECT_EQ(table.lookup(VVString(std::string_view("ab\0c", 4))), abc);
    EXPECT_EQ(abc->getString().length(), 4u);
    EXPECT_TRUE(*abc != *abd);
}

TEST(VVSymbolTableTest, NumbersInternTheirDecimalText) {
    VVSymbolTable table(true);
    struct NumberCase {
        int number;
        const char* text;
    };
    // INT_MIN is listed because its magnitude, 2147483648, does not fit in an int: a conversion
    // that simply negates the number would overflow.
    constexpr NumberCase kCases[] = {{-7, "-7"}, {42, "42"}, {0, "0"}, {INT_MIN, "-2147483648"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        VVSymbolBase* entry = table.lookup(c.number);
        EXPECT_STREQ(entry->c_str(), c.text);
        EXPECT_EQ(table.lookup(c.text), entry);
    }
}

TEST(VVSymbolTableTest, EntriesOfDifferentTablesCompareByText) {
    VVSymbolTable other(true);
    VVSymbolBase* value = other.lookup("value");
    VVSymbolBase* gain = other.lookup("gain");
    // The two tables own separate objects, so the pointers differ even though the entries compare
    // equal by text.
    EXPECT_NE(value, kVVSym_value.base());
    EXPECT_TRUE(*value == *kVVSym_value.base());
    EXPECT_TRUE(VVSymbol(value) == kVVSym_value);
    EXPECT_FALSE(*gain == *kVVSym_value.base());
    // Within one table distinct entries are never equal.
    EXPECT_TRUE(*value != *gain);
    EXPECT_FALSE(kVVSym_gain == kVVSym_value);
}

TEST(VVSymbolTableTest, EntriesNeverMoveAsTheTableGrows) {
    VVSymbolTable table(true);
    VVSymbolBase* early = table.lookup("early");
    // The text's address is kept as well as the entry's, because callers may hold on to either one
    // while the table grows.
    const char* text = early->c_str();
    for (int i = 0; i < 5000; ++i)
        table.lookup(i); // many rehashes
    EXPECT_EQ(table.lookup("early"), early);
    EXPECT_EQ(early->c_str(), text);
    EXPECT_STREQ(text, "early");
    EXPECT_EQ(table.entryCount(), 5001u);
}

// A derived table whose entries carry more, and whose createEntry interns
// again (in itself and in the global table), as the address table does.
struct CountedEntry : VVSymbolBase {
    CountedEntry(const VVString& text, std::intptr_t tableId, int id, int* destroyed)
        : VVSymbolBase(text, tableId, id), mDestroyed(destroyed) {}
    // Runs when the table deletes the entry through a VVSymbolBase pointer, and writes to the
    // test's counter, so that counter must still exist then.
    ~CountedEntry() override { ++*mDestroyed; }
    int* mDestroyed;
    VVSymbolBase* parent = nullptr;
};

class NestingTable : public VVSymbolTable {
public:
    explicit NestingTable(int* destroyed) : VVSymbolTable(true), mDestroyed(destroyed) {}
    // The id arrives before any parent exists, and the nested lookups below add entries to this
    // same table before the outer entry is returned. The table must cope with its contents
    // changing during this call.
    VVSymbolBase* createEntry(const VVString& text, int id) override {
        auto* entry = new CountedEntry(text, getTableId(), id, mDestroyed);
        gVVSymbolTable.lookup("nested global text");
        const int slash = text.find_last_of('/');
        // Ends the recursion. "/a/b/c" has its last slash at 4 and asks for "/a/b", which has it
        // at 2 and asks for "/a"; there the slash is at 0, so no parent is made.
        if (slash > 0)
            entry->parent = lookup(text.substr(0, static_cast<unsigned int>(slash)));
        return entry;
    }

private:
    int* mDestroyed;
};

TEST(VVSymbolTableTest, NestedLookupsFromCreateEntryKeepIdsUnique) {
    int destroyed = 0;
    {
        NestingTable table(&destroyed);
        VVSymbolBase* leaf = table.lookup("/a/b/c");
        auto* counted = dynamic_cast<CountedEntry*>(leaf);
        ASSERT_NE(counted, nullptr);
        ASSERT_NE(counted->parent, nullptr);
        EXPECT_STREQ(counted->parent->c_str(), "/a/b");
        EXPECT_EQ(table.lookup("/a/b"), counted->parent);
        EXPECT_EQ(table.entryCount(), 3u); // "/a", "/a/b", "/a/b/c"

        // The parents were made while the leaf was being made; every entry
        // still has its own id, so no two different texts compare equal.
        const VVSymbolBase* entries[] = {table.lookup("/a"), table.lookup("/a/b"), leaf};
        std::vector<int> ids;
        for (const VVSymbolBase* entry : entries)
            ids.push_back(entry->getSymbolId());
        // Ids follow the order in which entries are completed: "/a" is finished first and gets 0,
        // while the leaf that started it all comes last with 2.
        EXPECT_EQ(ids, (std::vector<int>{0, 1, 2}));
        EXPECT_TRUE(*entries[0] != *entries[2]);
    }
    EXPECT_EQ(destroyed, 3); // the table deleted each entry through its virtual destructor
}

class CountingTable : public VVSymbolTable {
public:
    explicit CountingTable(int* destroyed) : VVSymbolTable(true), mDestroyed(destroyed) {}
    VVSymbolBase* createEntry(const VVString& text, int id) override {
        return new CountedEntry(text, getTableId(), id, mDestroyed);
    }

private:
    int* mDestroyed;
};

// The table grows by moving its entries a few at a time into a larger array;
// stopped before, during and after such moves, every entry is still found,
// listed and destroyed exactly once.
TEST(VVSymbolTableTest, EveryEntryIsFoundListedAndDeletedOnceWhileTheTableGrows) {
    // Several counts sit at or just past a power of two (16, 17, 18, 33, 65, 1025, 4097), so the
    // checks also run shortly after a growth may have begun.
    const int kCounts[] = {1, 16, 17, 18, 20, 33, 40, 65, 300, 1025, 4097, 20000};
    for (const int count : kCounts) {
        SCOPED_TRACE(count);
        int destroyed = 0;
        {
            CountingTable table(&destroyed);
            std::vector<VVSymbolBase*> entries;
            for (int i = 0; i < count; ++i)
                entries.push_back(table.lookup(i));
            ASSERT_EQ(table.entryCount(), static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i) {
                ASSERT_EQ(table.lookup(i), entries[i]) << i;
                ASSERT_EQ(entries[i]->getSymbolId(), i);
            }
            // Counted again after the second round of lookups: a missed entry would have been
            // added anew and raised the count.
            EXPECT_EQ(table.entryCount(), static_cast<std::size_t>(count));
            VVLogCapture capture;
            table.dump();
            const auto writes = capture.writes();
            ASSERT_EQ(writes.size(), static_cast<std::size_t>(count) + 2);
            // The first and last writes are the markers, hence the + 2 above. A set drops repeated
            // lines, so 17 entries must leave 17 distinct lines; an entry listed twice in place of
            // another would leave 16.
            const std::set<std::string> lines(writes.begin() + 1, writes.end() - 1);
            EXPECT_EQ(lines.size(), static_cast<std::size_t>(count));
        }
        EXPECT_EQ(destroyed, count);
    }
}

TEST(VVSymbolTableTest, DumpListsEveryEntryBetweenMarkers) {
    VVSymbolTable table(true);
    table.lookup("alpha");
    table.lookup("beta");
    VVLogCapture capture;
    table.dump();
    auto writes = capture.writes();
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes.front(), "---- DUMPING SYMBOL TABLE -- BEGIN ----\n");
    EXPECT_EQ(writes.back(), "---- DUMPING SYMBOL TABLE -- END ----\n");
    std::vector<std::string> lines(writes.begin() + 1, writes.end() - 1);
    // Sorting keeps the test independent of the order in which the table lists its entries.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines,
              (std::vector<std::string>{"KEY:alpha   VALUE:alpha\n", "KEY:beta   VALUE:beta\n"}));
}

TEST(VVSymbolTableTest, TheSharedMutexIsRecursiveAndShared) {
    VVSymbolTable first(true);
    VVSymbolTable second(true);
    VVMutex& mutex = VVSymbolTable::sharedMutex();
    EXPECT_TRUE(mutex.isRecursive());
    // Held across the lookups below. With a mutex that is not recursive, a lookup that locks it
    // again on this thread would block forever.
    std::scoped_lock lock(mutex);
    // Held by this thread: lookups of every table may still enter.
    EXPECT_NE(first.lookup("under the lock"), nullptr);
    EXPECT_NE(second.lookup("under the lock"), nullptr);
}

} // namespace
