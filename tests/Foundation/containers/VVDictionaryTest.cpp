// Dictionaries: content shared by name, the "change" notifications, schema and
// value conventions, dictionaries carried by elements, and observers.
#include "VVDictionary.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VVDictionaryBase.h"
#include "VVElement.h"
#include "VVEnvironment.h"
#include "VVFoundation.h"
#include "VVFoundationTestStart.h"
#include "VVGlobalsCache.h"
#include "VVLogCapture.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

/// Counts the "change" notifications it receives; may run a test's action
/// from inside the notification.
class ChangeCounter : public VVObjectBase {
public:
    // Without this registration a "change" sent to the object would not reach the method below.
    explicit ChangeCounter(const VVValue& arguments) : VVObjectBase(arguments) {
        checkSetUp(registerMessage(VVSymbol("change"), &ChangeCounter::change));
    }
    ~ChangeCounter() override { ++sDestroyed; }

    VVErr change(const VVValue& input, VVValue&) {
        ++mChanges;
        mLastInput = input;
        // The action runs after the count and the input are recorded, so it already sees the state
        // of the current notification.
        if (mOnChange)
            mOnChange(*this);
        return kVVErrNone;
    }

    int mChanges = 0;
    // Starts with one element, so a test that expects an empty input cannot pass merely because no
    // notification came.
    VVValue mLastInput{std::int32_t{-1}};
    std::function<void(ChangeCounter&)> mOnChange;
    // Static because the tests read it after the instance is gone. It adds up over the whole
    // process, so compare it with a value taken earlier.
    static inline int sDestroyed = 0;
};

VVObjectBase* instantiateChangeCounter(VVSymbol, VVValue arguments) {
    return new ChangeCounter(arguments);
}

const VVSymbol kKey("key");
const VVSymbol kOther("other");

class VVDictionaryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        VVLogCapture quiet;
        VVStartFoundationForTests();
        // Registered once for the suite, since makeObserver creates its objects by this class
        // name.
        ASSERT_EQ(
            VVClassRegister(VVSymbol("test.changecounter"), "test", &instantiateChangeCounter),
            kVVErrNone);
    }

    static VVObject makeObserver() { return VVObject(VVSymbol("test.changecounter")); }
    // The cast is unchecked and the instance is dereferenced: pass only non-empty handles that
    // come from makeObserver.
    static ChangeCounter& counter(const VVObject& observer) {
        return static_cast<ChangeCounter&>(*observer.instance());
    }
    /// A name no other test uses.
    static VVSymbol uniqueName(const char* suffix) {
        // The running test's name is part of the result, so two tests may both use a suffix such
        // as "other". Within one test the same suffix gives the same name, and therefore the same
        // shared content.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        return VVSymbol((std::string("dictionary.") + info->name() + "." + suffix).c_str());
    }
};

//==============================================================================
// Sharing by name

TEST_F(VVDictionaryTest, HandlesOfOneNameShareOneContentUntilTheLastGoes) {
    const VVSymbol name = uniqueName("shared");
    {
        VVDictionary first(name);
        {
            VVDictionary second(name);
            EXPECT_EQ(first, second);
            // Only the two handles are counted; being listed in the table adds no reference.
            EXPECT_EQ(first.base()->getReferenceCount(), 2u);
            ASSERT_EQ(first.append(kKey, VVValue(42.0)), kVVErrNone);
            VVValue seen;
            ASSERT_EQ(second.lookup(kKey, seen), kVVErrNone);
            EXPECT_EQ(seen, VVValue(42.0));
        }
        EXPECT_TRUE(gVVDictionaryTable.contains(name));
        EXPECT_EQ(first.base()->getReferenceCount(), 1u);
        EXPECT_EQ(first.getSize(), 2u); // "schema" and "key"
    }
    EXPECT_FALSE(gVVDictionaryTable.contains(name));
    // A new handle starts from scratch: only the default schema.
    VVDictionary again(name);
    // The key appended through the earlier handles is gone, because the content went with the last
    // of them.
    EXPECT_EQ(again.getSize(), 1u);
    EXPECT_EQ(again.getSchema(), kVVSym_none);
}

TEST_F(VVDictionaryTest, CopiesShareAndMovedFromHandlesAnswerErrors) {
    const VVSymbol name = uniqueName("copied");
    VVDictionary original(name);
    VVDictionary copy(original);
    EXPECT_EQ(original.base()->getReferenceCount(), 2u);

    VVDictionary moved(std::move(copy));
    // A move hands over the reference instead of adding one, so the count stays at two: original
    // and moved.
    EXPECT_EQ(moved.base()->getReferenceCount(), 2u);
    EXPECT_EQ(copy.base(), nullptr); // NOLINT(bugprone-use-after-move): the state is documented
    EXPECT_EQ(copy.append(kKey, VVValue(1.0)), kVVErrGeneric);
    EXPECT_EQ(copy.getSchema(), VVSymbol());
    EXPECT_TRUE(copy.isEmpty());

    // Assigning another dictionary releases the old one; the last release
    // unregisters it.
    const VVSymbol otherName = uniqueName("other");
    VVDictionary other(otherName);
    // Original and moved already hold the dictionary, so this handle brings the count to three. It
    // was also the only handle of its old name, which therefore leaves the table.
    other = original;
    EXPECT_FALSE(gVVDictionaryTable.contains(otherName));
    EXPECT_EQ(other, original);
    EXPECT_EQ(original.base()->getReferenceCount(), 3u);
    // Self-assignment must not release the reference before taking it again, nor count it twice.
    other = other;
    EXPECT_EQ(original.base()->getReferenceCount(), 3u);
}

TEST_F(VVDictionaryTest, UnnamedDictionaryGetsAGeneratedNameAndTheSchemaNone) {
    // A missing name, a default symbol and the empty symbol are all treated as a request for a
    // generated name.
    for (const VVDictionary& d :
         {VVDictionary(), VVDictionary(VVSymbol()), VVDictionary(kVVSymEmpty)}) {
        const std::string name = d.name().c_str();
        SCOPED_TRACE(name);
        ASSERT_GE(name.size(), 2u);
        // Eleven characters leave room for the leading 'z' and at most ten digits.
        EXPECT_LE(name.size(), 11u);
        EXPECT_EQ(name[0], 'z');
        EXPECT_EQ(name.find_first_not_of("0123456789", 1), std::string::npos);
        EXPECT_TRUE(gVVDictionaryTable.contains(d.name()));
        EXPECT_EQ(d.getSchema(), kVVSym_none);
        VVValue keys;
        ASSERT_EQ(d.getKeys(keys), kVVErrNone);
        EXPECT_EQ(keys, VVValue(kVVSym_schema));
    }
}

//==============================================================================
// Content and notifications

TEST_F(VVDictionaryTest, EachOperationNotifiesAsOftenAsItChanges) {
    // Holds one operation, the number of "change" notifications it must cause and the error code
    // it must return.
    struct NotificationCase {
        const char* name;
        std::function<VVErr(VVDictionary&)> operation;
        int changes;
        VVErr answer;
    };
    // Every case starts from a dictionary holding the default schema and kKey. Storing a value
    // counts as two changes, the removal of the old entry and the arrival of the new one, even
    // when the key was absent before. A removal notifies once even if there was nothing to remove,
    // and reads do not notify.
    const NotificationCase cases[] = {
        {"append notifies twice", [](VVDictionary& d) { return d.append(kOther, VVValue(2.0)); }, 2,
         kVVErrNone},
        {"append over a key", [](VVDictionary& d) { return d.append(kKey, VVValue(3.0)); }, 2,
         kVVErrNone},
        {"remove of a present key", [](VVDictionary& d) { return d.remove(kKey); }, 1, kVVErrNone},
        {"remove of an absent key", [](VVDictionary& d) { return d.remove(kOther); }, 1,
         kVVErrNone},
        {"clear", [](VVDictionary& d) { return d.clear(); }, 1, kVVErrNone},
        {"setSchema", [](VVDictionary& d) { return d.setSchema(VVSymbol("record")); }, 2,
         kVVErrNone},
        {"setValue", [](VVDictionary& d) { return d.setValue(VVValue(1.0, 2.0)); }, 2, kVVErrNone},
        {"lookup of an absent key",
         [](VVDictionary& d) {
             VVValue v;
             return d.lookup(kOther, v);
         },
         0, kVVErrValueNotFound},
        {"getKeys",
         [](VVDictionary& d) {
             VVValue v;
             return d.getKeys(v);
         },
         0, kVVErrNone},
    };
    for (const NotificationCase& c : cases) {
        SCOPED_TRACE(c.name);
        VVDictionary d(uniqueName(c.name));
        // Done before the observer is registered, so the two notifications of this append are not
        // counted.
        EXPECT_EQ(kVVErrNone, d.append(kKey, VVValue(1.0)));
        VVObject observer = makeObserver();
        ASSERT_EQ(d.registerObserverForNotifications(observer), kVVErrNone);
        EXPECT_EQ(c.operation(d), c.answer);
        EXPECT_EQ(counter(observer).mChanges, c.changes);
        // With no notification the observer still holds its initial one-element input, so the size
        // check would fail for the reading cases.
        if (c.changes > 0) {
            EXPECT_EQ(counter(observer).mLastInput.size(), 0u); // "change" carries nothing
        }
    }
}

TEST_F(VVDictionaryTest, AKeySetAgainBecomesTheNewestKey) {
    // On a plain base (no observers, set in place) and on a named one.
    VVDictionaryBase plain;
    VVDictionary named(uniqueName("order"));
    for (VVDictionaryBase* d : {&plain, named.base()}) {
        SCOPED_TRACE(d == &plain ? "plain" : "named");
        // The named dictionary starts with a default schema entry and the plain one with none;
        // clearing both gives them the same starting point.
        EXPECT_EQ(kVVErrNone, d->clear());
        EXPECT_EQ(kVVErrNone, d->append(kKey, VVValue(1.0)));
        EXPECT_EQ(kVVErrNone, d->append(kOther, VVValue(2.0)));
        EXPECT_EQ(kVVErrNone, d->append(kVVSym_value, VVValue(3.0)));
        // The keys stand at value, other, key before this line. Setting kOther again moves it to
        // the front, giving other, value, key, and the size stays at three.
        EXPECT_EQ(kVVErrNone, d->append(kOther, VVValue(4.0, 5.0)));
        VVValue keys;
        ASSERT_EQ(d->getKeys(keys), kVVErrNone);
        EXPECT_EQ(keys, VVValue(kOther, kVVSym_value, kKey));
        VVValue value;
        ASSERT_EQ(d->lookup(kOther, value), kVVErrNone);
        EXPECT_EQ(value, VVValue(4.0, 5.0));
        EXPECT_EQ(d->getSize(), 3u);
    }
}

TEST_F(VVDictionaryTest, AppendReplacesAndLookupOfAnAbsentKeyLeavesTheValue) {
    VVDictionary d(uniqueName("content"));
    EXPECT_EQ(kVVErrNone, d.append(kKey, VVValue(1.0, 2.0)));
    EXPECT_EQ(kVVErrNone, d.append(kKey, VVValue(VVSymbol("three"))));
    VVValue value;
    ASSERT_EQ(d.lookup(kKey, value), kVVErrNone);
    EXPECT_EQ(value, VVValue(VVSymbol("three")));
    // The second append replaced the first value, so only "schema" and kKey are counted.
    EXPECT_EQ(d.getSize(), 2u);

    // A recognisable value is put in beforehand to show that a failed lookup does not clear or
    // overwrite its output.
    VVValue untouched(7.0);
    EXPECT_EQ(d.lookup(kOther, untouched), kVVErrValueNotFound);
    EXPECT_EQ(untouched, VVValue(7.0));

    EXPECT_EQ(kVVErrNone, d.remove(kKey));
    EXPECT_EQ(d.lookup(kKey, value), kVVErrValueNotFound);
    EXPECT_EQ(kVVErrNone, d.clear());
    EXPECT_TRUE(d.isEmpty());
    EXPECT_EQ(d.getSchema(), VVSymbol()); // clear removes the schema too
}

TEST_F(VVDictionaryTest, SchemaIsTheFirstElementUnderSchemaWhenItIsASymbol) {
    struct SchemaCase {
        const char* name;
        VVValue stored;
        VVSymbol expected;
    };
    // Only the first stored element decides: a symbol followed by 3.0 counts as a schema, while
    // 3.0 followed by a symbol gives the empty symbol, as does an empty value.
    const SchemaCase cases[] = {
        {"symbol", VVValue(VVSymbol("record")), VVSymbol("record")},
        {"symbol first of several", VVValue(VVSymbol("record"), 3.0), VVSymbol("record")},
        {"int", VVValue(std::int32_t{3}), VVSymbol()},
        {"symbol second", VVValue(3.0, VVSymbol("record")), VVSymbol()},
        {"empty", VVValue(), VVSymbol()},
    };
    for (const SchemaCase& c : cases) {
        SCOPED_TRACE(c.name);
        VVDictionary d(uniqueName(c.name));
        // Stores through append instead of setSchema, because only append accepts values that are
        // not symbols. It replaces the default schema of the new dictionary.
        EXPECT_EQ(kVVErrNone, d.append(kVVSym_schema, c.stored));
        EXPECT_EQ(d.getSchema(), c.expected);
    }
    VVDictionary d(uniqueName("replaced"));
    EXPECT_EQ(kVVErrNone, d.setSchema(VVSymbol("first")));
    EXPECT_EQ(kVVErrNone, d.setSchema(VVSymbol("second")));
    EXPECT_EQ(d.getSchema(), VVSymbol("second"));
    // Removing the key yields the empty symbol, not the default schema "none", which is only given
    // at creation.
    EXPECT_EQ(kVVErrNone, d.remove(kVVSym_schema));
    EXPECT_EQ(d.getSchema(), VVSymbol());
}

TEST_F(VVDictionaryTest, ValueIsStoredUnderTheKeyValue) {
    VVDictionary d(uniqueName("value"));
    VVValue out;
    // A new dictionary has a schema but no entry under "value", so the first read reports it as
    // not found.
    EXPECT_EQ(d.getValue(out), kVVErrValueNotFound);
    EXPECT_EQ(kVVErrNone, d.setValue(VVValue(1.0, VVSymbol("two"))));
    ASSERT_EQ(d.getValue(out), kVVErrNone);
    EXPECT_EQ(out, VVValue(1.0, VVSymbol("two")));
    ASSERT_EQ(d.lookup(kVVSym_value, out), kVVErrNone);
    EXPECT_EQ(out, VVValue(1.0, VVSymbol("two")));
}

TEST_F(VVDictionaryTest, AStandaloneBaseIsAPlainRecordOutsideTheTable) {
    // Taken before the base is created, to show later that creating and filling it registers
    // nothing.
    const std::size_t registered = gVVDictionaryTable.size();
    auto* command = new VVDictionaryBase;
    EXPECT_TRUE(command->isEmpty());
    EXPECT_EQ(command->getSchema(), VVSymbol());
    // No handle refers to this base, so no release will ever destroy it and the test has to delete
    // it itself.
    EXPECT_EQ(command->getReferenceCount(), 0u);
    EXPECT_EQ(kVVErrNone, command->setSchema(VVSymbol("command")));
    EXPECT_EQ(kVVErrNone, command->setValue(VVValue(0.5)));
    VVValue value;
    ASSERT_EQ(command->getValue(value), kVVErrNone);
    EXPECT_EQ(value, VVValue(0.5));
    EXPECT_EQ(gVVDictionaryTable.size(), registered);
    delete command;
}

//==============================================================================
// Dictionaries in elements

TEST_F(VVDictionaryTest, AnElementKeepsItsDictionaryAfterTheLastHandle) {
    const VVSymbol name = uniqueName("stored");
    // Declared outside the block so that its elements outlive every handle to the dictionary.
    VVValue carried;
    {
        VVDictionary d(name);
        EXPECT_EQ(kVVErrNone, d.setSchema(VVSymbol("record")));
        EXPECT_EQ(kVVErrNone, d.append(kKey, VVValue(5.0)));
        carried = VVValue(d);
        carried.append(d); // a second store pins nothing more
        VVElement element;
        element = d;
        // Three elements hold the dictionary by now, two in carried and one local, yet together
        // they account for a single reference.
        EXPECT_EQ(d.base()->getReferenceCount(), 2u); // the handle and the one pin
    }
    ASSERT_EQ(carried.size(), 2u);
    EXPECT_EQ(carried[0].type(), kVVDataTypeDictionary);
    EXPECT_EQ(carried[0].dictionaryName(), name.base());
    EXPECT_TRUE(gVVDictionaryTable.contains(name));

    // The element carries the name, and the conversion finds the registered dictionary under it,
    // with the content written before the last handle went.
    const VVDictionary back = carried[0];
    EXPECT_EQ(back.name(), name);
    EXPECT_EQ(back.getSchema(), VVSymbol("record"));
    VVValue value;
    ASSERT_EQ(back.lookup(kKey, value), kVVErrNone);
    EXPECT_EQ(value, VVValue(5.0));
    EXPECT_EQ(static_cast<VVDictionary>(carried[1]), back);
}

TEST_F(VVDictionaryTest, AnElementNamingAnUnregisteredDictionaryCreatesIt) {
    const VVSymbol name = uniqueName("unregistered");
    VVElement element;
    // Setting the name alone neither creates nor registers a dictionary; that happens in the
    // conversion below.
    element.setDictionaryName(name.base());
    ASSERT_FALSE(gVVDictionaryTable.contains(name));
    const VVDictionary d = element;
    EXPECT_EQ(d.name(), name);
    EXPECT_EQ(d.getSchema(), kVVSym_none);
    // The created dictionary holds just the default schema, like one opened by a new name.
    EXPECT_EQ(d.getSize(), 1u);
}

TEST_F(VVDictionaryTest, AnyOtherElementGivesAFreshDictionary) {
    for (const VVElement& element : {VVElement(), VVElement(3.0), VVElement(VVSymbol("name"))}) {
        SCOPED_TRACE(static_cast<int>(element.type()));
        // Each conversion makes another dictionary with a generated name, so two conversions of
        // the same element are not equal. That includes the symbol element: its symbol is not
        // taken as a dictionary name.
        const VVDictionary first = element;
        const VVDictionary second = element;
        EXPECT_EQ(first.name().c_str()[0], 'z');
        EXPECT_NE(first, second);
        EXPECT_EQ(first.getSchema(), kVVSym_none);
    }
}

//==============================================================================
// Observers

TEST_F(VVDictionaryTest, AnObserverRegisteredTwiceIsNotifiedOnce) {
    VVDictionary d(uniqueName("twice"));
    VVObject observer = makeObserver();
    ASSERT_EQ(d.registerObserverForNotifications(observer), kVVErrNone);
    // The same instance is registered again, this time directly instead of through its handle.
    // Both ways must be recognised as one observer.
    ASSERT_EQ(d.registerObserverForNotifications(*observer.instance()), kVVErrNone);
    // The key is absent, but a removal notifies exactly once regardless, which makes it a handy
    // trigger for a single notification here and in the tests below.
    EXPECT_EQ(kVVErrNone, d.remove(kKey));
    EXPECT_EQ(counter(observer).mChanges, 1);

    ASSERT_EQ(d.unregisterObserverForNotifications(observer), kVVErrNone);
    // One call undoes both registrations, so the second finds nothing to remove.
    EXPECT_EQ(d.unregisterObserverForNotifications(observer), kVVErrValueNotFound);
    EXPECT_EQ(kVVErrNone, d.remove(kKey));
    EXPECT_EQ(counter(observer).mChanges, 1);
}

TEST_F(VVDictionaryTest, UnregisteringAStrangerChangesNothing) {
    VVDictionary d(uniqueName("stranger"));
    VVObject observer = makeObserver();
    VVObject stranger = makeObserver();
    EXPECT_EQ(kVVErrNone, d.registerObserverForNotifications(observer));
    // The stranger is of the same class as the observer, so observers have to be matched by
    // instance, not by class.
    EXPECT_EQ(d.unregisterObserverForNotifications(stranger), kVVErrValueNotFound);
    EXPECT_EQ(kVVErrNone, d.remove(kKey));
    EXPECT_EQ(counter(observer).mChanges, 1);
    EXPECT_EQ(counter(stranger).mChanges, 0);
}

TEST_F(VVDictionaryTest, EmptyObserverHandlesAreRefused) {
    VVDictionary d(uniqueName("empty"));
    // A default-constructed handle refers to no object. The answer differs from
    // kVVErrValueNotFound, which is for a real object that was not registered.
    const VVObject empty;
    EXPECT_EQ(d.registerObserverForNotifications(empty), kVVErrGeneric);
    EXPECT_EQ(d.unregisterObserverForNotifications(empty), kVVErrGeneric);
}

TEST_F(VVDictionaryTest, SendNotificationDeliversTheMessageAndItsValue) {
    VVDictionary d(uniqueName("send"));
    VVObject observer = makeObserver();
    EXPECT_EQ(kVVErrNone, d.registerObserverForNotifications(observer));
    EXPECT_EQ(d.sendNotification(VVSymbol("change"), VVValue(1.0, 2.0)), kVVErrNone);
    EXPECT_EQ(counter(observer).mChanges, 1);
    EXPECT_EQ(counter(observer).mLastInput, VVValue(1.0, 2.0));
    // The observer has no such message, yet the sender still gets kVVErrNone: what an observer
    // does with a message does not decide the result of sending it.
    EXPECT_EQ(d.sendNotification(VVSymbol("unknownMessage"), VVValue()), kVVErrNone);
    EXPECT_EQ(counter(observer).mChanges, 1);
}

TEST_F(VVDictionaryTest, ARegisteredObserverLivesUntilTheDictionaryGoesWithoutBeingNotified) {
    // Other tests also destroy counters, so only the difference from this value means anything.
    const int destroyedBefore = ChangeCounter::sDestroyed;
    ChangeCounter* instance = nullptr;
    {
        VVDictionary d(uniqueName("keeps"));
        {
            VVObject observer = makeObserver();
            // The plain pointer outlives the handle. It stays valid only because the dictionary
            // holds a reference of its own, and must not be used after the outer block.
            instance = &counter(observer);
            EXPECT_EQ(kVVErrNone, d.registerObserverForNotifications(observer));
            // One reference belongs to the handle and one to the dictionary.
            EXPECT_EQ(instance->getReferenceCount(), 2u);
        }
        EXPECT_EQ(ChangeCounter::sDestroyed, destroyedBefore);
        EXPECT_EQ(instance->getReferenceCount(), 1u);
        // Registration by itself sends nothing. The counter can only be read here, while the
        // instance still exists.
        EXPECT_EQ(instance->mChanges, 0);
    }
    // Releasing the dictionary releases its observer, and the instance is destroyed with that last
    // reference.
    EXPECT_EQ(ChangeCounter::sDestroyed, destroyedBefore + 1);
}

TEST_F(VVDictionaryTest, AnObserverMayUnregisterItselfWhileBeingNotified) {
    VVDictionary d(uniqueName("selfremoval"));
    VVObject observer = makeObserver();
    VVObject witness = makeObserver();
    EXPECT_EQ(kVVErrNone, d.registerObserverForNotifications(observer));
    EXPECT_EQ(kVVErrNone, d.registerObserverForNotifications(witness));
    // The action changes the list of observers while the dictionary is working through it. The
    // observer is registered before the witness, so a removal that shifted the list could make the
    // pass skip the witness.
    counter(observer).mOnChange = [&d](ChangeCounter& self) {
        EXPECT_EQ(d.unregisterObserverForNotifications(self), kVVErrNone);
    };
    EXPECT_EQ(kVVErrNone, d.remove(kKey)); // must neither deadlock nor skip the witness
    EXPECT_EQ(counter(observer).mChanges, 1);
    EXPECT_EQ(counter(witness).mChanges, 1);
    // The observer has left by now, so this second change raises only the witness's count, from
    // one to two.
    EXPECT_EQ(kVVErrNone, d.remove(kKey));
    EXPECT_EQ(counter(observer).mChanges, 1);
    EXPECT_EQ(counter(witness).mChanges, 2);
}

TEST_F(VVDictionaryTest, AnObserverMayDropTheLastHandleWhileBeingNotified) {
    const VVSymbol name = uniqueName("dropped");
    auto handle = std::make_unique<VVDictionary>(name);
    // Taken because the handle is destroyed in the middle of the append, which therefore has to be
    // called on the base. The pointer must not be used once that call has returned.
    VVDictionaryBase* base = handle->base();
    VVObject dropper = makeObserver();
    VVObject later = makeObserver();
    // An append notifies twice, so this may run a second time; resetting an already empty
    // unique_ptr does nothing.
    counter(dropper).mOnChange = [&](ChangeCounter&) { handle.reset(); };
    ASSERT_EQ(handle->registerObserverForNotifications(dropper), kVVErrNone);
    ASSERT_EQ(handle->registerObserverForNotifications(later), kVVErrNone);

    // The base outlives the pass: the observer after the dropper still hears
    // the change, and the dictionary goes only once the pass is over.
    ASSERT_EQ(base->append(kKey, VVValue(1.0)), kVVErrNone);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(counter(later).mChanges, 2); // remove, then the new value
    EXPECT_FALSE(gVVDictionaryTable.contains(name));
}

TEST_F(VVDictionaryTest, AnObserverMayReadTheDictionaryWhileBeingNotified) {
    VVDictionary d(uniqueName("reader"));
    VVObject observer = makeObserver();
    EXPECT_EQ(kVVErrNone, d.registerObserverForNotifications(observer));
    std::vector<bool> seen;
    // Calls lookup from inside the notification, which would hang if the dictionary held a
    // non-recursive lock on its content while notifying.
    counter(observer).mOnChange = [&](ChangeCounter&) {
        VVValue value;
        seen.push_back(d.lookup(kKey, value) == kVVErrNone);
    };
    EXPECT_EQ(kVVErrNone, d.append(kKey, VVValue(1.0)));
    // First after the removal (absent), then after the store (present).
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

} // namespace
