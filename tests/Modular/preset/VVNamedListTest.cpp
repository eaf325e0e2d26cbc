// The named list both managers keep: the clipped positions the cue manager
// uses, and the bookkeeping of a list-file reading.
#include <gtest/gtest.h>

#include "VVModularTestSupport.h"
#include "VVNamedList.h"

namespace {

VVSymbol s(const char* text) {
    return VVSymbol(text);
}

class VVNamedListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VVStartModularForTests(); }
    /// A list holding callbacks (any object will do) under names.
    static void fill(VVNamedList& list, std::initializer_list<const char*> names) {
        for (const char* name : names)
            ASSERT_EQ(list.add(s(name), VVObject(s("callback"))), kVVErrNone);
    }
};

} // namespace

TEST_F(VVNamedListTest, ClippedPositionsAddressTheFirstOrLastItem) {
    VVNamedList list(VVNamedList::Positions::clipped);
    EXPECT_EQ(list.resolve(VVElement(1), false), kVVErrGeneric); // empty: nothing to clip into
    fill(list, {"a", "b", "c"});
    const struct {
        VVElement reference;
        const char* current;
        std::uint32_t position;
    } cases[] = {
        {VVElement(9), "c", 3}, {VVElement(0), "a", 1}, {VVElement(-2.0), "a", 1},
        {VVElement(2), "b", 2}, {VVElement(0.5), "b", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(list.resolve(c.reference, false), kVVErrNone);
        EXPECT_STREQ(list.current().c_str(), c.current);
        EXPECT_EQ(list.currentPosition(), c.position);
    }
    // The destination of a move is never clipped.
    EXPECT_EQ(list.move(VVElement(4)), kVVErrGeneric);
}

TEST_F(VVNamedListTest, AReadingSkipsRefusedNamesAndReportsThemAtItsEnd) {
    VVNamedList list;
    list.beginReading();
    EXPECT_FALSE(list.readItem().valid()); // before the first item
    const VVObject first(s("callback"));
    EXPECT_EQ(list.openReadItem(s("a"), first), kVVErrNone);
    EXPECT_EQ(list.readItem(), first);
    EXPECT_EQ(list.currentPosition(), 0u); // a reading does not move the position
    EXPECT_EQ(list.openReadItem(s("a"), VVObject(s("callback"))), kVVErrGeneric);
    EXPECT_FALSE(list.readItem().valid()); // the duplicate's content goes nowhere
    EXPECT_EQ(list.find(s("a")), first);
    EXPECT_EQ(list.openReadItem(s(""), VVObject(s("callback"))), kVVErrGeneric);
    EXPECT_EQ(list.openReadItem(s("b"), VVObject(s("callback"))), kVVErrNone);
    EXPECT_EQ(list.endReading(), kVVErrGeneric);
    EXPECT_EQ(describe(list.names()), "sa sb");

    list.beginReading();
    EXPECT_EQ(list.endReading(), kVVErrNone);
}

TEST_F(VVNamedListTest, RenameToItsOwnNameKeepsTheItem) {
    VVNamedList list;
    fill(list, {"a", "b"});
    const VVObject b = list.find(s("b"));
    ASSERT_EQ(list.resolve(VVElement(s("b")), false), kVVErrNone);
    EXPECT_EQ(list.rename(s("b")), kVVErrNone);
    EXPECT_EQ(list.find(s("b")), b);
    EXPECT_EQ(describe(list.names()), "sa sb");
}
