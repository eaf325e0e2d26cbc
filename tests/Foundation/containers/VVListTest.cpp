/*
 * Covers the list in two halves: first plain values, with positions, equality, sorting, merging,
 * the cursor and copies, then messages delivered to objects held as items. The rule running
 * through the second half is that a pass works on the items present when it starts, so edits made
 * by a callback or receiver take effect for the next pass, and a receiver dropped meanwhile lives
 * until the pass ends. Receivers count their own instances, which lets the tests see when the last
 * reference goes. Delivery tests need the suite set-up, which starts the foundation and registers
 * the receiver class, before they make any receiver.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VVList.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

/// A list of one-element int values.
VVList listOf(std::initializer_list<int> numbers) {
    VVList list;
    // Append order is list order, so the expected vectors in the tests can be read straight off
    // the arguments.
    for (int n : numbers)
        EXPECT_EQ(kVVErrNone, list.append(VVValue(n)));
    return list;
}

/// The items of a list of one-element int values, read with the cursor.
std::vector<int> numbersOf(VVList& list) {
    // Despite its name, end() answers true while the cursor stands on an item, so it is the
    // condition for going on. The cursor belongs to the list, so this walk moves it, and the
    // parameter cannot be const.
    std::vector<int> numbers;
    for (list.begin(); list.end(); list.next())
        numbers.push_back(static_cast<int>(list.current()[0]));
    return numbers;
}

TEST(VVListTest, InsertPlacesBeforeThePositionOrAppends) {
    struct Case {
        unsigned int position;
        std::vector<int> expected;
    };
    // The list is {1, 2}. Positions 0 and 1 insert before an item, 2 is just past the last one,
    // and 7 is far beyond it; both of the latter append.
    const Case cases[] = {
        {0, {9, 1, 2}},
        {1, {1, 9, 2}},
        {2, {1, 2, 9}},
        {7, {1, 2, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        VVList list = listOf({1, 2});
        EXPECT_EQ(list.insert(c.position, VVValue(9)), kVVErrNone);
        EXPECT_EQ(numbersOf(list), c.expected);
        EXPECT_EQ(list.getSize(), 3u);
    }
    VVList empty;
    // An empty list has no item to insert before, so position 5 appends too.
    EXPECT_EQ(kVVErrNone, empty.insert(5, VVValue(9)));
    EXPECT_EQ(numbersOf(empty), std::vector<int>{9});
}

TEST(VVListTest, RemoveTakesEveryEqualItem) {
    VVList list = listOf({1, 2, 1, 3, 1});
    EXPECT_EQ(kVVErrNone, list.remove(VVValue(1)));
    EXPECT_EQ(numbersOf(list), (std::vector<int>{2, 3}));
    // Removing a value that is not there is no error and leaves the list alone.
    EXPECT_EQ(kVVErrNone, list.remove(VVValue(7)));
    EXPECT_EQ(numbersOf(list), (std::vector<int>{2, 3}));
    // Equality is by value: a float64 2 is not the int32 2.
    EXPECT_EQ(kVVErrNone, list.remove(VVValue(2.0)));
    EXPECT_EQ(list.getSize(), 2u);
}

TEST(VVListTest, AppendUniqueSkipsAnEqualItem) {
    VVList list = listOf({1, 2});
    // A skipped duplicate still answers no error, so only the size tells the two outcomes apart.
    EXPECT_EQ(kVVErrNone, list.appendUnique(VVValue(2)));
    EXPECT_EQ(list.getSize(), 2u);
    EXPECT_EQ(kVVErrNone, list.appendUnique(VVValue(3)));
    EXPECT_EQ(numbersOf(list), (std::vector<int>{1, 2, 3}));
}

TEST(VVListTest, LookupsAnswerTheirCodes) {
    VVList list = listOf({10, 20});
    VVValue item(0);
    EXPECT_EQ(list.getIndex(1, item), kVVErrNone);
    EXPECT_EQ(item, VVValue(20));
    // A marker value: index 2 is one past the last of two items, and the failed call must leave
    // the 5 in place.
    item = 5;
    EXPECT_EQ(list.getIndex(2, item), kVVErrValueNotFound);
    EXPECT_EQ(item, VVValue(5));

    // This callback never touches its flag, so the search comes up empty only if the flag starts
    // out false. A failed find answers the generic error, whereas getIndex and findEquals answer
    // value-not-found.
    EXPECT_EQ(list.find([](const VVValue&, void*, bool&) {}, nullptr, item), kVVErrGeneric);
    int wanted = 20;
    // The callback has no captures, so the number sought reaches it as the baton.
    EXPECT_EQ(list.find(
                  [](const VVValue& candidate, void* baton, bool& found) {
                      found = static_cast<int>(candidate[0]) == *static_cast<int*>(baton);
                  },
                  &wanted, item),
              kVVErrNone);
    EXPECT_EQ(item, VVValue(20));
    VVList empty;
    // The callback would accept anything, but an empty list has no item to offer it, so the search
    // still fails.
    EXPECT_EQ(empty.find([](const VVValue&, void*, bool& found) { found = true; }, nullptr, item),
              kVVErrGeneric);

    EXPECT_EQ(list.findEquals(VVValue(10), item), kVVErrNone);
    EXPECT_EQ(item, VVValue(10));
    EXPECT_EQ(list.findEquals(VVValue(30), item), kVVErrValueNotFound);
}

TEST(VVListTest, AssignToValueConcatenatesTheItems) {
    VVList list;
    EXPECT_EQ(kVVErrNone, list.append(VVValue(1, 2)));
    EXPECT_EQ(kVVErrNone, list.append(VVValue(VVSymbol("a"))));
    EXPECT_EQ(kVVErrNone, list.append(VVValue()));
    // The starting 99 must be replaced, not extended. The items of two, one and no elements join
    // into three, so the empty item leaves no trace.
    VVValue value(99);
    EXPECT_EQ(list.assignToValue(value), kVVErrNone);
    EXPECT_EQ(value, VVValue(1, 2, VVSymbol("a")));
}

TEST(VVListTest, SortIsStableAndDefaultsToTheValueOrdering) {
    VVList list;
    for (const char* name : {"b", "c", "a"})
        EXPECT_EQ(kVVErrNone, list.append(VVValue(VVSymbol(name))));
    // Without a comparison, symbols order by their text.
    EXPECT_EQ(kVVErrNone, list.sort());
    std::vector<std::string> texts;
    for (list.begin(); list.end(); list.next())
        texts.emplace_back(list.current()[0].symbol().c_str());
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "c"}));

    // Ordered by the first element only: equal keys keep their order.
    VVList pairs;
    // The second number is the position of the pair in the input. Sorting by the first gives
    // {0,4}, {1,1}, {1,3}, {2,0}, {2,2}, so the seconds read 4, 1, 3, 0, 2; an unstable sort could
    // swap 1 with 3 or 0 with 2.
    const int input[][2] = {{2, 0}, {1, 1}, {2, 2}, {1, 3}, {0, 4}};
    for (const auto& p : input)
        EXPECT_EQ(kVVErrNone, pairs.append(VVValue(p[0], p[1])));
    EXPECT_EQ(kVVErrNone, pairs.sort([](VVValue& a, VVValue& b) { return a[0] < b[0]; }));
    std::vector<int> seconds;
    for (pairs.begin(); pairs.end(); pairs.next())
        seconds.push_back(static_cast<int>(pairs.current()[1]));
    EXPECT_EQ(seconds, (std::vector<int>{4, 1, 3, 0, 2}));
}

TEST(VVListTest, MergeSortsBothAndEmptiesTheOther) {
    VVList list = listOf({2});
    // Deliberately out of order: merge has to sort the items itself and cannot rely on sorted
    // input.
    VVList other = listOf({3, 1});
    EXPECT_EQ(list.merge(other), kVVErrNone);
    EXPECT_EQ(numbersOf(list), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(other.isEmpty());
    EXPECT_EQ(other.getSize(), 0u);

    // Merging a list with itself must not empty it as it empties another list: the three items
    // stay, once each, and are sorted.
    VVList self = listOf({3, 1, 2});
    EXPECT_EQ(self.merge(self), kVVErrNone);
    EXPECT_EQ(numbersOf(self), (std::vector<int>{1, 2, 3}));
}

TEST(VVListTest, TheCursorVisitsEveryItemOnce) {
    VVList empty;
    empty.begin();
    // On an empty list begin() finds no item to stand on, so the walking loops run zero times.
    EXPECT_FALSE(empty.end());
    // Misuse reads no item: an empty scratch value.
    EXPECT_EQ(empty.current().size(), 0u);
    EXPECT_EQ(empty.getHead().size(), 0u);
    EXPECT_EQ(empty.getTail().size(), 0u);

    VVList list = listOf({1, 2, 3});
    EXPECT_EQ(numbersOf(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.getHead(), VVValue(1));
    EXPECT_EQ(list.getTail(), VVValue(3));

    // Backwards from the last item, leaving the list at the first.
    list.begin();
    // Two steps from item 1 put the cursor on item 3.
    list.next();
    list.next();
    std::vector<int> backwards;
    // Stepping back from the first item leaves the cursor on no item, which makes end() false and
    // stops the loop.
    for (; list.end(); list.prev())
        backwards.push_back(static_cast<int>(list.current()[0]));
    EXPECT_EQ(backwards, (std::vector<int>{3, 2, 1}));
}

TEST(VVListTest, RemovingTheCurrentItemMovesTheCursorOn) {
    // The walk sees 1, then the first 2, whose removal takes both 2s and moves the cursor to 3,
    // then 3 and 4. The second 2 is therefore never seen.
    VVList list = listOf({1, 2, 3, 2, 4});
    std::vector<int> seen;
    for (list.begin(); list.end();) {
        const int n = static_cast<int>(list.current()[0]);
        seen.push_back(n);
        // Only one branch may advance: a next() after the removal would skip the 3.
        if (n == 2)
            EXPECT_EQ(kVVErrNone, list.remove(VVValue(2))); // the cursor is now on the item after
        else
            list.next();
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(numbersOf(list), (std::vector<int>{1, 3, 4}));

    list.begin();
    EXPECT_EQ(kVVErrNone, list.clear());
    // Clearing while the cursor stands on an item leaves it on none, so a loop over the list would
    // stop here.
    EXPECT_FALSE(list.end());
    EXPECT_TRUE(list.isEmpty());
}

TEST(VVListTest, ACopyIsProtectedAndIndependent) {
    VVList list = listOf({1, 2});
    // Protection is switched off in the source to show that the copy does not take over the
    // setting but starts out protected.
    list.setThreadProtection(false);
    VVList copy(list);
    EXPECT_TRUE(copy.getThreadProtection());
    EXPECT_FALSE(list.getThreadProtection());
    EXPECT_EQ(kVVErrNone, copy.append(VVValue(3)));
    EXPECT_EQ(numbersOf(list), (std::vector<int>{1, 2}));
    EXPECT_EQ(numbersOf(copy), (std::vector<int>{1, 2, 3}));
}

TEST(VVListTest, IterateWithACallbackPassesTheTargetAsBaton) {
    // The callback captures nothing, so what it saw is kept in statics. They outlive the test,
    // hence the clear() before use.
    static std::vector<int> seen;
    static void* baton;
    seen.clear();
    VVList list = listOf({1, 2, 3});
    int target = 0;
    // The target here is a plain int, not an object. In this form of iterate its address is only
    // handed on to the callback as a pointer element, so the cast is never followed by a use as an
    // object.
    EXPECT_EQ(list.iterate(reinterpret_cast<VVObjectBase*>(&target),
                           [](const VVValue& b, const VVValue& item) {
                               EXPECT_EQ(b.size(), 1u);
                               baton = b[0].pointer();
                               seen.push_back(static_cast<int>(item[0]));
                               return kVVErrGeneric; // ignored
                           }),
              kVVErrNone);
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(baton, &target);
}

TEST(VVListTest, ACallbackMayEditTheListItIsCalledFrom) {
    // The callback reaches its own list through this static; the first argument of iterate is
    // null, as no target is needed.
    static VVList* sList;
    static std::vector<int> seen;
    seen.clear();
    VVList list = listOf({1, 2, 3});
    sList = &list;
    EXPECT_EQ(list.iterate(nullptr,
                           [](const VVValue&, const VVValue& item) {
                               const int n = static_cast<int>(item[0]);
                               seen.push_back(n);
                               // Remove itself and the next one, add another.
                               EXPECT_EQ(kVVErrNone, sList->remove(item));
                               // The first call removes 1 and 2 and appends 10. The second finds 2
                               // gone, removes 3 and appends 20. The third finds nothing to remove
                               // and appends 30. Items 2 and 3 are still visited, while 10, 20 and
                               // 30 are not.
                               EXPECT_EQ(kVVErrNone, sList->remove(VVValue(n + 1)));
                               EXPECT_EQ(kVVErrNone, sList->append(VVValue(10 * n)));
                               return kVVErrNone;
                           }),
              kVVErrNone);
    // The pass reaches the items the list held when it started.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(numbersOf(list), (std::vector<int>{10, 20, 30}));
}

} // namespace

//==============================================================================
// Deliveries to objects.

#include <functional>

#include "VVEnvironment.h"
#include "VVFoundation.h"
#include "VVFoundationTestStart.h"
#include "VVObject.h"
#include "VVObjectBase.h"

namespace {

// Raised by the constructor and lowered by the destructor below. Tests compare it with a count
// taken at their start, since receivers held elsewhere may be alive too.
int sReceiversAlive = 0;

/// Records what it receives under "hello" (with a value) and "ping" (without),
/// and runs an optional action from inside the message.
class Receiver : public VVObjectBase {
public:
    explicit Receiver(const VVValue& arguments) : VVObjectBase(arguments) {
        ++sReceiversAlive;
        // The messages are registered during construction, so an instance can answer them as soon
        // as it exists.
        checkSetUp(registerMessage(VVSymbol("hello"), &Receiver::hello));
        checkSetUp(registerMessage(VVSymbol("ping"), &Receiver::ping));
    }
    ~Receiver() override { --sReceiversAlive; }

    // The factory given to the class registration: it allocates a receiver and hands the pointer
    // over to the caller.
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new Receiver(arguments);
    }

    VVErr hello(const VVValue& input, VVValue& output) {
        ++calls;
        // Recorded before the action runs, so an action can read the input of the very message it
        // is called from.
        lastInput = input;
        output = 42; // discarded by the list
        if (onMessage)
            onMessage();
        return kVVErrGeneric; // ignored by the list
    }
    VVErr ping() {
        // Counted before the action runs; the nested pass test relies on this to tell the first
        // message from later ones.
        ++pings;
        if (onMessage)
            onMessage();
        return kVVErrNone;
    }

    int calls = 0;
    int pings = 0;
    // Stays an empty value until the first "hello" arrives, and "ping" does not change it.
    VVValue lastInput;
    // Empty means no action. The tests' actions refer to their local variables, so a receiver must
    // not be sent a message after those are gone.
    std::function<void()> onMessage;
};

class VVListDeliveryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The foundation has to be running before a class can be registered, and the registration
        // is what lets makeReceiver() create instances by name.
        VVStartFoundationForTests();
        ASSERT_EQ(VVClassRegister(VVSymbol("test.receiver"), "test", Receiver::instantiate),
                  kVVErrNone);
    }

    /// A new registered receiver (valid, one reference held by the handle).
    static VVObject makeReceiver() { return VVObject(VVSymbol("test.receiver")); }
    static Receiver& receiverOf(const VVObject& handle) {
        // The cast is unchecked, so the handle must hold a Receiver. The reference returned does
        // not keep it alive.
        return *static_cast<Receiver*>(handle.instance());
    }
    /// The list item of an observer: one object element.
    static VVValue itemOf(const VVObject& handle) { return VVValue(handle); }
};

TEST_F(VVListDeliveryTest, SendsToEveryValidObjectInOrder) {
    std::vector<int> order;
    VVObject a = makeReceiver(), b = makeReceiver();
    ASSERT_TRUE(a.valid() && b.valid());
    receiverOf(a).onMessage = [&] { order.push_back(1); };
    receiverOf(b).onMessage = [&] { order.push_back(2); };

    // An object that never became valid (not made by the environment).
    VVObject invalid(new Receiver(VVValue()));
    // Creation gives the receiver one reference and the handle adds its own, so the first is
    // released here. The release takes the address of a pointer, hence the local variable.
    VVObjectBase* invalidBase = invalid.instance();
    EXPECT_EQ(kVVErrNone, VVObjectBaseRelease(&invalidBase)); // the handle keeps the only reference
    ASSERT_FALSE(invalid.valid());

    VVList list;
    EXPECT_EQ(kVVErrNone, list.append(itemOf(a)));
    EXPECT_EQ(kVVErrNone, list.append(VVValue(7))); // not an object: skipped
    EXPECT_EQ(kVVErrNone, list.append(itemOf(invalid)));
    EXPECT_EQ(kVVErrNone, list.append(itemOf(b)));

    VVValue value(3, VVSymbol("x"));
    EXPECT_EQ(list.iterateObjectsSendingMessage(VVSymbol("hello"), value), kVVErrNone);
    // Only the two valid receivers were reached, in list order; the number and the invalid object
    // between them did not stop the pass.
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(receiverOf(a).lastInput, value);
    EXPECT_EQ(receiverOf(b).calls, 1);
    EXPECT_EQ(receiverOf(invalid).calls, 0);
    // Each "hello" wrote 42 to its output and answered an error, yet neither the caller's value
    // nor the result of the pass shows it.
    EXPECT_EQ(value, VVValue(3, VVSymbol("x")));

    EXPECT_EQ(list.iterateObjectsSendingMessage(VVSymbol("ping")), kVVErrNone);
    EXPECT_EQ(receiverOf(a).pings, 1);
    EXPECT_EQ(receiverOf(b).pings, 1);
    EXPECT_EQ(receiverOf(invalid).pings, 0);
    // An unknown message is not an error of the pass.
    EXPECT_EQ(list.iterateObjectsSendingMessage(VVSymbol("unknown")), kVVErrNone);
}

TEST_F(VVListDeliveryTest, AnEmptyListDeliversNothing) {
    VVList list;
    VVValue value(1);
    EXPECT_EQ(list.iterateObjectsSendingMessage(VVSymbol("hello"), value), kVVErrNone);
    EXPECT_EQ(list.iterateObjectsSendingMessage(VVSymbol("hello")), kVVErrNone);
}

// The roles are reversed here: the items are the inputs and one object outside the list receives
// them all.
TEST_F(VVListDeliveryTest, IterateSendsEachItemToTheTarget) {
    VVObject target = makeReceiver();
    std::vector<VVValue> inputs;
    // lastInput is overwritten by each message, so the action saves it as it arrives.
    receiverOf(target).onMessage = [&] { inputs.push_back(receiverOf(target).lastInput); };
    VVList list;
    EXPECT_EQ(kVVErrNone, list.append(VVValue(1)));
    EXPECT_EQ(kVVErrNone, list.append(VVValue(2, 3)));
    EXPECT_EQ(list.iterate(target.instance(), VVSymbol("hello")), kVVErrNone);
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0], VVValue(1));
    EXPECT_EQ(inputs[1], VVValue(2, 3));
}

/// Observers that change the list delivering to them, from inside the message.
struct EditCase {
    const char* name;
    /// What observer index does to the list (observers are 0, 1, 2).
    void (*edit)(VVList& list, std::vector<VVValue>& items, std::size_t index);
    // All rows expect {1, 1, 1}: an edit made during a pass does not change whom that pass
    // reaches. Only the sizes differ.
    std::vector<int> expectedCalls; ///< of each observer, in this pass
    unsigned int expectedSize;      ///< list size after the pass
};

const EditCase kEditCases[] = {
    {"first unregisters itself",
     [](VVList& l, std::vector<VVValue>& items, std::size_t i) {
         if (i == 0) {
             EXPECT_EQ(kVVErrNone, l.remove(items[0]));
         }
     },
     {1, 1, 1},
     2},
    {"first unregisters the next one",
     [](VVList& l, std::vector<VVValue>& items, std::size_t i) {
         if (i == 0) {
             // Observer 1 is off the list before its turn comes, yet it is still reached, because
             // it was listed when the pass began.
             EXPECT_EQ(kVVErrNone, l.remove(items[1]));
         }
     },
     {1, 1, 1},
     2},
    {"each unregisters itself",
     [](VVList& l, std::vector<VVValue>& items, std::size_t i) {
         EXPECT_EQ(kVVErrNone, l.remove(items[i]));
     },
     {1, 1, 1},
     0},
    {"middle clears the list",
     [](VVList& l, std::vector<VVValue>&, std::size_t i) {
         if (i == 1) {
             EXPECT_EQ(kVVErrNone, l.clear());
         }
     },
     {1, 1, 1},
     0},
    {"last registers the first again and a copy of itself",
     [](VVList& l, std::vector<VVValue>& items, std::size_t i) {
         if (i == 2) {
             // Observer 0 is still listed, so appendUnique adds nothing, while the plain append
             // lists observer 2 a second time: 3 + 1 = 4 items.
             EXPECT_EQ(kVVErrNone, l.appendUnique(items[0]));
             EXPECT_EQ(kVVErrNone, l.append(items[2]));
         }
     },
     {1, 1, 1},
     4},
};

TEST_F(VVListDeliveryTest, ReceiversMayEditTheListDeliveringToThem) {
    for (const auto& c : kEditCases) {
        SCOPED_TRACE(c.name);
        const int aliveBefore = sReceiversAlive;
        VVList list;
        // These values hold references of their own, so the raw pointers in receivers stay good
        // even when an edit drops an observer from the list.
        std::vector<VVValue> items;
        std::vector<Receiver*> receivers;
        for (std::size_t i = 0; i < 3; ++i) {
            VVObject handle = makeReceiver();
            Receiver& receiver = receiverOf(handle);
            receivers.push_back(&receiver);
            items.push_back(itemOf(handle));
            EXPECT_EQ(kVVErrNone, list.append(items.back()));
        }
        // Set after the loop above so that all three items exist before an edit can use them. The
        // index is captured by value because it changes.
        for (std::size_t i = 0; i < 3; ++i)
            receivers[i]->onMessage = [&list, &items, &c, i] { c.edit(list, items, i); };
        // Every observer present when the pass starts is reached once.
        EXPECT_EQ(list.iterateObjectsSendingMessage(VVSymbol("ping")), kVVErrNone);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(receivers[i]->pings, c.expectedCalls[i]) << i;
        EXPECT_EQ(list.getSize(), c.expectedSize);

        // A second pass reaches what the list holds now.
        for (auto* r : receivers)
            r->onMessage = nullptr;
        EXPECT_EQ(list.iterateObjectsSendingMessage(VVSymbol("ping")), kVVErrNone);
        int secondPass = 0;
        for (auto* r : receivers)
            secondPass += r->pings;
        // The first pass gave 3 pings and the second gives one per item, repeats included. With
        // observer 2 listed twice the total is 3 + 4 = 7; after each unregisters itself it is 3 +
        // 0 = 3.
        EXPECT_EQ(secondPass, 3 + static_cast<int>(c.expectedSize));

        // Both holders of references let go, and then the count must be back at its starting
        // value. The pointers in receivers are not used after this.
        items.clear();
        EXPECT_EQ(kVVErrNone, list.clear());
        EXPECT_EQ(sReceiversAlive, aliveBefore);
    }
}

/// A list of one receiver delivers by a road of its own while protected;
/// unprotected it takes the general one. Either way an edit made by the
/// receiver shows from the next pass, and a receiver whose last reference was
/// the list's lives until the pass ends. "hello" carries its input.
TEST_F(VVListDeliveryTest, TheOnlyReceiverMayEditTheListDeliveringToIt) {
    struct Case {
        const char* name;
        /// What the receiver does: self is its own item, other another's.
        void (*edit)(VVList& list, const VVValue& self, const VVValue& other);
        // The next pass uses this list, so size and otherReached go together: a size of 2 means
        // both receivers are listed, 1 means only the other, and 0 means neither.
        unsigned int size; ///< after the pass
        int otherReached;  ///< by the next pass (never by this one)
    };
    const Case cases[] = {
        {"it unregisters itself",
         [](VVList& l, const VVValue& self, const VVValue&) {
             EXPECT_EQ(kVVErrNone, l.remove(self));
         },
         0, 0},
        {"it registers another",
         [](VVList& l, const VVValue&, const VVValue& other) {
             EXPECT_EQ(kVVErrNone, l.append(other));
         },
         2, 1},
        {"it clears the list and registers the other",
         [](VVList& l, const VVValue&, const VVValue& other) {
             EXPECT_EQ(kVVErrNone, l.clear());
             EXPECT_EQ(kVVErrNone, l.append(other));
         },
         1, 1},
    };
    for (const bool isProtected : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (isProtected ? "" : ", unprotected"));
            const int aliveBefore = sReceiversAlive;
            VVList list;
            list.setThreadProtection(isProtected);
            VVObject other = makeReceiver();
            // A raw pointer, because a handle kept in this scope would be a second reference and
            // hide the moment the receiver is freed.
            Receiver* only = nullptr;
            {
                VVObject handle = makeReceiver();
                only = &receiverOf(handle);
                EXPECT_EQ(kVVErrNone, list.append(itemOf(handle)));
                only->onMessage = [&list, &c, &other, &aliveBefore, only] {
                    EXPECT_EQ(only->lastInput, VVValue(7));
                    // The handle made here from the raw pointer is a temporary and is gone after
                    // this statement, so the count that follows is checked without its help.
                    c.edit(list, VVValue(VVObject(only)), itemOf(other));
                    // Still whole, whatever the edit let go of.
                    EXPECT_EQ(sReceiversAlive, aliveBefore + 2);
                };
            } // the list holds its only reference now
            VVValue input(7);
            EXPECT_EQ(list.iterateObjectsSendingMessage(VVSymbol("hello"), input), kVVErrNone);
            EXPECT_EQ(receiverOf(other).calls, 0); // not in this pass
            EXPECT_EQ(list.getSize(), c.size);
            // Once no longer listed, it is freed when the pass has ended.
            const bool stillListed = c.size == 2;
            // The other receiver is held by its handle throughout. The one under test adds to the
            // count only while it is still listed, which is the case just when it registered
            // another.
            EXPECT_EQ(sReceiversAlive, aliveBefore + (stillListed ? 2 : 1));
            // Once unlisted, the receiver has been freed and the raw pointer must not be followed.
            if (stillListed) {
                EXPECT_EQ(only->calls, 1);
                // Otherwise the second pass would run the edit again and append the other receiver
                // once more.
                only->onMessage = nullptr;
            }
            EXPECT_EQ(list.iterateObjectsSendingMessage(VVSymbol("hello"), input), kVVErrNone);
            EXPECT_EQ(receiverOf(other).calls, c.otherReached);
            // In the first case the list is empty by now, so the other receiver never got a
            // message and its input is still the empty value.
            EXPECT_EQ(receiverOf(other).lastInput, c.otherReached ? VVValue(7) : VVValue());
            EXPECT_EQ(kVVErrNone, list.clear());
        }
}

TEST_F(VVListDeliveryTest, AReceiverRemovedDuringThePassIsFreedAfterIt) {
    const int aliveBefore = sReceiversAlive;
    VVList list;
    {
        VVObject first = makeReceiver(), second = makeReceiver();
        EXPECT_EQ(kVVErrNone, list.append(itemOf(first)));
        EXPECT_EQ(kVVErrNone, list.append(itemOf(second)));
        // The first removes both: the list's references were the last ones.
        receiverOf(first).onMessage = [&list, f = first.instance(), s = second.instance()] {
            // The captured f and s are raw pointers. Captured handles would count as references
            // held by the first receiver itself, and the final count could not return to its
            // starting value.
            EXPECT_EQ(kVVErrNone, list.remove(VVValue(VVObject(f))));
            EXPECT_EQ(kVVErrNone, list.remove(VVValue(VVObject(s))));
        };
        receiverOf(second).onMessage = [&] {
            // Still alive and valid while the pass reaches it.
            EXPECT_EQ(sReceiversAlive, aliveBefore + 2);
        };
    } // the handles go: the list holds the only references
    EXPECT_EQ(list.iterateObjectsSendingMessage(VVSymbol("ping")), kVVErrNone);
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(sReceiversAlive, aliveBefore);
}

TEST_F(VVListDeliveryTest, AReceiverMayStartANestedPass) {
    VVList list;
    VVObject outer = makeReceiver(), inner = makeReceiver();
    EXPECT_EQ(kVVErrNone, list.append(itemOf(outer)));
    EXPECT_EQ(kVVErrNone, list.append(itemOf(inner)));
    receiverOf(outer).onMessage = [&] {
        // True only for the message of the first pass, as the nested pass raises the count to 2
        // before this runs again. Without the check the passes would nest without end.
        if (receiverOf(outer).pings == 1) {
            EXPECT_EQ(kVVErrNone, list.iterateObjectsSendingMessage(VVSymbol("ping")));
        }
    };
    EXPECT_EQ(list.iterateObjectsSendingMessage(VVSymbol("ping")), kVVErrNone);
    EXPECT_EQ(receiverOf(outer).pings, 2);
    // The inner receiver is pinged by the nested pass first and then by the outer pass when that
    // resumes.
    EXPECT_EQ(receiverOf(inner).pings, 2);
}

TEST_F(VVListDeliveryTest, ObserversOfAnObjectMayUnregisterDuringANotification) {
    VVObject subject = makeReceiver();
    VVObject a = makeReceiver(), b = makeReceiver();
    ASSERT_EQ(subject.registerObserverForNotifications(a), kVVErrNone);
    ASSERT_EQ(subject.registerObserverForNotifications(b), kVVErrNone);
    // The first observer removes both itself and the one still waiting. The notification under way
    // reaches b all the same, so each has one call.
    receiverOf(a).onMessage = [&] {
        EXPECT_EQ(kVVErrNone, subject.unregisterObserverForNotifications(a));
        EXPECT_EQ(kVVErrNone, subject.unregisterObserverForNotifications(b));
    };
    VVValue value(1);
    EXPECT_EQ(subject.instance()->sendNotification(VVSymbol("hello"), value), kVVErrNone);
    EXPECT_EQ(receiverOf(a).calls, 1);
    EXPECT_EQ(receiverOf(b).calls, 1);
    EXPECT_TRUE(subject.instance()->getObservers().isEmpty());
    // Nobody is registered any more: sending is still no error, and the counts stay at 1.
    EXPECT_EQ(subject.instance()->sendNotification(VVSymbol("hello"), value), kVVErrNone);
    EXPECT_EQ(receiverOf(a).calls, 1);
    EXPECT_EQ(receiverOf(b).calls, 1);
}

} // namespace
