// The instances of a class share the records they registered alike; a change
// one instance makes to its records (a property, flags, an observer, a removal,
// a late registration) must never reach another instance, earlier or later.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "VVAttribute.h"
#include "VVEnvironment.h"
#include "VVList.h"
#include "VVMessage.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

const VVSymbol kGain("gain");
const VVSymbol kLevel("level");
const VVSymbol kBang("bang");
const VVSymbol kReadOnly("readOnly");
const VVSymbol kRange("range");
const VVSymbol kRangeChecking("rangeChecking");
const VVSymbol kHidden("hidden");

// Builds a two-element value with the low bound first, the order in which the range property takes
// its limits.
VVValue pair(double low, double high) {
    VVValue value(low);
    value.append(high);
    return value;
}

/// Two attributes on members (one with a range), one message with a hidden
/// property: the records every instance registers alike.
class Module : public VVObjectBase {
public:
    explicit Module(const VVValue& arguments) : VVObjectBase(arguments) {
        checkSetUp(registerAttribute(kGain, kVVDataTypeFloat64, &gain));
        // With the limits 0 and 10 and the checking set to clip, a gain of 20 is stored as 10.
        // expectPristine uses that to tell whether these properties are still the ones registered
        // here.
        checkSetUp(registerAttributeProperty(kGain, kRange, pair(0, 10), &VVAttribute::getRange,
                                             &VVAttribute::setRange));
        checkSetUp(registerAttributeProperty(kGain, kRangeChecking, VVValue(VVSymbol("clip")),
                                             &VVAttribute::getRangeChecking,
                                             &VVAttribute::setRangeChecking));
        checkSetUp(registerAttribute(kLevel, kVVDataTypeInt32, &level));
        checkSetUp(registerMessage(kBang, &Module::bang));
        // Registered with 0, so the message is listed at first and the property already exists
        // when a test sets it through the record.
        checkSetUp(registerMessageProperty(kBang, kHidden, VVValue(0), &VVMessage::gethidden,
                                           &VVMessage::sethidden));
    }
    VVErr bang(const VVValue&, VVValue&) {
        ++bangs;
        return kVVErrNone;
    }
    // Module registers neither setGain nor getGain for itself; Borrower passes them in as
    // accessors of a class it does not derive from.
    VVErr setGain(const VVValue& value) {
        gain = static_cast<double>(value[0]);
        return kVVErrNone;
    }
    VVErr getGain(VVValue& value) {
        value = VVValue(gain);
        return kVVErrNone;
    }

    double gain = 0;
    std::int32_t level = 0;
    int bangs = 0;
};

/// An attribute bound to a member outside the object: each instance's lies
/// elsewhere, so the instances cannot share that record.
class Outside : public VVObjectBase {
public:
    // The double is allocated in the initialiser list because the body registers its address,
    // which has to exist by then.
    explicit Outside(const VVValue& arguments)
        : VVObjectBase(arguments), value(std::make_unique<double>(0)) {
        checkSetUp(registerAttribute(kGain, kVVDataTypeFloat64, value.get()));
        // Level lies inside the object at the same offset in each instance, so one object mixes a
        // member of this kind with one on the heap.
        checkSetUp(registerAttribute(kLevel, kVVDataTypeInt32, &level));
    }
    std::unique_ptr<double> value;
    std::int32_t level = 0;
};

/// Registers its own records, then accessors and a method of Module, which
/// are not its own: those registrations are refused for every instance, the
/// first and the ones that follow the tables the first published.
class Borrower : public VVObjectBase {
public:
    explicit Borrower(const VVValue& arguments) : VVObjectBase(arguments) {
        // The four results are stored instead of going through checkSetUp, because three of these
        // registrations are expected to fail and the test compares each code by itself.
        own = registerAttribute(kLevel, kVVDataTypeInt32, &level,
                                VVAttributeSetter(&Borrower::setLevel));
        borrowedSetter = registerAttribute(kGain, kVVDataTypeFloat64, &gain,
                                           VVAttributeSetter(&Module::setGain));
        borrowedGetter = registerAttribute(kRange, kVVDataTypeFloat64, &gain,
                                           VVAttributeGetter(&Module::getGain));
        borrowedMethod = registerMessage(kBang, &Module::bang);
    }
    VVErr setLevel(const VVValue& value) {
        level = static_cast<std::int32_t>(value[0]);
        return kVVErrNone;
    }
    double gain = 0;
    std::int32_t level = 0;
    // Each result starts at a value the test does not expect, an error here and success for the
    // three borrowed ones, so a result the constructor failed to set could not pass.
    VVErr own = kVVErrGeneric;
    VVErr borrowedSetter = kVVErrNone;
    VVErr borrowedGetter = kVVErrNone;
    VVErr borrowedMethod = kVVErrNone;
};

/// An observer that counts what it receives.
class Counter : public VVObjectBase {
public:
    explicit Counter(const VVValue& arguments) : VVObjectBase(arguments) {
        checkSetUp(registerMessage("changed", &Counter::changed));
    }
    // The factory given to VVClassRegister, which lets a VVObject be made from the class name; the
    // notification test needs its observer made that way.
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) { return new Counter(arguments); }
    VVErr changed(const VVValue&, VVValue&) {
        ++received;
        return kVVErrNone;
    }
    int received = 0;
};

// Turns a list of symbols into strings in the same order, so that comparing two results also
// compares the order of the names.
std::vector<std::string> namesOf(const VVValue& names) {
    std::vector<std::string> text;
    for (const VVElement& name : names)
        text.emplace_back(name.symbol().c_str());
    return text;
}

class VVObjectBaseTablesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The environment is a process-wide global, so it is made just when no other suite has
        // made it yet, and it is left in place afterwards.
        if (!vvEnvironment)
            vvEnvironment = new VVEnvironment(VVValue());
        ASSERT_EQ(VVClassRegister("tables.counter", "test", &Counter::instantiate), kVVErrNone);
    }
    /// The behaviour every untouched instance must keep.
    static void expectPristine(Module& module) {
        // The value 20 lies outside the registered range of 0 to 10 and must end as 10. If the
        // range of 0 to 100 set by one of the changes had leaked, gain would be 20 instead.
        VVValue value(20.0);
        EXPECT_EQ(module.setAttributeValue(kGain, value), kVVErrNone);
        EXPECT_EQ(module.gain, 10.0); // the range reaches it, clipped
        // Fails if a read-only mark on level, or its removal, has spread from another instance.
        EXPECT_EQ(module.setAttributeValue(kLevel, VVValue(7)), kVVErrNone);
        EXPECT_EQ(module.level, 7);
        // Starts from the same value that the flags change writes, so the check below passes only
        // if the call fills in the flags this instance really has.
        VVAttributeFlags flags = kVVAttributeDefaultFlags;
        EXPECT_EQ(module.getAttributeGetterFlags(kGain, flags), kVVErrNone);
        EXPECT_EQ(flags, kVVAttributePassAttribute);
        // Compared with the earlier count and not with 1, so the helper also works on a module
        // that has already received a bang.
        const int before = module.bangs;
        EXPECT_EQ(module.sendMessage(kBang), kVVErrNone);
        EXPECT_EQ(module.bangs, before + 1);
        VVValue names;
        EXPECT_EQ(kVVErrNone, module.getMessageNames(names));
        // A leaked hidden mark or removal would empty this list, and a leaked late registration
        // would add a second name.
        EXPECT_EQ(namesOf(names), std::vector<std::string>{"bang"});
        EXPECT_EQ(kVVErrNone, module.getAttributeNames(names));
        // Gain and level make 2. A leaked removal would give 1, and a leaked late or extended
        // attribute would give 3.
        EXPECT_EQ(names.size(), 2u);
    }
};

TEST_F(VVObjectBaseTablesTest, SharedRecordsReachEachInstancesOwnMembers) {
    // The braces matter: with round brackets this line would declare a function instead of an
    // object.
    Module a{VVValue()};
    Module b{VVValue()};
    EXPECT_EQ(a.setAttributeValue(kGain, VVValue(3.0)), kVVErrNone);
    EXPECT_EQ(b.setAttributeValue(kGain, VVValue(4.0)), kVVErrNone);
    EXPECT_EQ(a.sendMessage(kBang), kVVErrNone);
    EXPECT_EQ(a.gain, 3.0);
    EXPECT_EQ(b.gain, 4.0);
    EXPECT_EQ(a.bangs, 1);
    // Only a was sent the message, so a count in b would mean the shared record called the method
    // on the wrong object.
    EXPECT_EQ(b.bangs, 0);
    VVValue got;
    EXPECT_EQ(b.getAttributeValue(kGain, got), kVVErrNone);
    EXPECT_EQ(got, VVValue(4.0));
}

TEST_F(VVObjectBaseTablesTest, RecordHandedOutBelongsToItsInstanceAlone) {
    Module a{VVValue()};
    Module b{VVValue()};
    VVAttribute* fromA = nullptr;
    VVAttribute* fromB = nullptr;
    ASSERT_EQ(a.findAttribute(kGain, &fromA), kVVErrNone);
    ASSERT_EQ(b.findAttribute(kGain, &fromB), kVVErrNone);
    // Different pointers show that a record handed out is not the shared one, so a caller may
    // change it without reaching the other instance.
    EXPECT_NE(fromA, fromB);
    // The record must point at the member of the object it was asked from, not at that of the
    // instance which registered first.
    EXPECT_EQ(fromA->getMemberAddress(), &a.gain);
    EXPECT_EQ(fromB->getMemberAddress(), &b.gain);
    VVAttribute* again = nullptr;
    ASSERT_EQ(a.findAttribute(kGain, &again), kVVErrNone);
    EXPECT_EQ(again, fromA); // copied once, then kept
}

/// One change an instance makes to its own records.
struct Change {
    // Shown through SCOPED_TRACE, so a failure inside expectPristine names the change that caused
    // it.
    const char* label;
    // A plain function pointer, so the lambdas below cannot capture anything. The void return type
    // is what allows ASSERT macros inside them.
    void (*apply)(Module& module);
};

// One entry for each way an instance can alter its records after construction. An entry added here
// runs through the same test, but expectPristine must be able to notice the effect if it leaks.
const Change kChanges[] = {
    {"a property through the record",
     [](Module& m) {
         VVAttribute* record = nullptr;
         ASSERT_EQ(m.findAttribute(kGain, &record), kVVErrNone);
         // If these two leaked, an untouched instance would store 20 instead of 10, or would
         // refuse the write altogether.
         ASSERT_EQ(record->setAttributeValue(kRange, pair(0, 100)), kVVErrNone);
         ASSERT_EQ(record->setReadOnly(VVValue(1)), kVVErrNone);
     }},
    {"a property registered later",
     [](Module& m) {
         // Adds a property to level that the constructor never gave it, while the next call names
         // one that gain already has; both are expected to answer kVVErrNone.
         ASSERT_EQ(m.registerAttributeProperty(kLevel, kReadOnly, VVValue(1),
                                               &VVAttribute::getReadOnly,
                                               &VVAttribute::setReadOnly),
                   kVVErrNone);
         ASSERT_EQ(m.registerAttributeProperty(kGain, kRange, pair(0, 1), &VVAttribute::getRange,
                                               &VVAttribute::setRange),
                   kVVErrNone);
     }},
    {"flags",
     [](Module& m) {
         // The registered getter flags are expected to be kVVAttributePassAttribute, so this value
         // would be noticed in another instance.
         ASSERT_EQ(m.setAttributeGetterFlags(kGain, kVVAttributeDefaultFlags), kVVErrNone);
     }},
    {"a hidden message",
     [](Module& m) {
         VVMessage* record = nullptr;
         ASSERT_EQ(m.findMessage(kBang, &record), kVVErrNone);
         // Goes through the property by name, which works because the constructor registered
         // hidden for this message.
         ASSERT_EQ(record->setAttributeValue(kHidden, VVValue(1)), kVVErrNone);
     }},
    {"removals",
     [](Module& m) {
         // Takes one record out of each table, so attributes and messages are both covered.
         ASSERT_EQ(m.removeAttribute(kLevel), kVVErrNone);
         ASSERT_EQ(m.removeMessage(kBang), kVVErrNone);
     }},
    {"late registrations",
     [](Module& m) {
         // The same name is used for an attribute and a message, and both registrations must
         // succeed, since the two kinds are kept apart. The attribute is bound to gain, which
         // already has a record under another name.
         ASSERT_EQ(m.registerAttribute("late", kVVDataTypeFloat64, &m.gain), kVVErrNone);
         ASSERT_EQ(m.registerMessage("late", &Module::bang), kVVErrNone);
     }},
    {"an extended attribute",
     [](Module& m) {
         // Static so that it outlives m, whose new attribute refers to it.
         static Module target{VVValue()};
         ASSERT_EQ(m.extendAttribute("remote", &target, kGain), kVVErrNone);
     }},
};

TEST_F(VVObjectBaseTablesTest, ChangingOneInstancesRecordsNeverChangesAnothers) {
    for (const Change& change : kChanges) {
        SCOPED_TRACE(change.label);
        // The order of construction is the point: one instance exists before the change and
        // another is made after it, while the changed one is still alive. Together they show
        // whether a change reaches back to existing instances or forward to new ones.
        auto earlier = std::make_unique<Module>(VVValue());
        auto changed = std::make_unique<Module>(VVValue());
        // An ASSERT that fails inside apply leaves only the lambda; the checks below still run for
        // that change.
        change.apply(*changed);
        auto later = std::make_unique<Module>(VVValue());
        expectPristine(*earlier);
        expectPristine(*later);
        // The changed instance still works where its change left it.
        EXPECT_EQ(changed->setAttributeValue(kGain, VVValue(0.5)) != kVVErrAttributeNotFound, true);
    }
}

TEST_F(VVObjectBaseTablesTest, ChangedInstanceKeepsItsChange) {
    Module changed{VVValue()};
    Module other{VVValue()};
    VVAttribute* record = nullptr;
    ASSERT_EQ(changed.findAttribute(kGain, &record), kVVErrNone);
    ASSERT_EQ(record->setAttributeValue(kRange, pair(0, 100)), kVVErrNone);
    // The value 50 fits the widened range of 0 to 100 and is kept, while the other instance still
    // clips it to 10.
    VVValue value(50.0);
    EXPECT_EQ(changed.setAttributeValue(kGain, value), kVVErrNone);
    EXPECT_EQ(changed.gain, 50.0);
    EXPECT_EQ(other.setAttributeValue(kGain, VVValue(50.0)), kVVErrNone);
    EXPECT_EQ(other.gain, 10.0);

    ASSERT_EQ(changed.removeMessage(kBang), kVVErrNone);
    // The changed instance must notice its own removal at once, even though the other one still
    // answers the same message.
    EXPECT_EQ(changed.sendMessage(kBang), kVVErrMessageNotFound);
    EXPECT_EQ(other.sendMessage(kBang), kVVErrNone);
}

TEST_F(VVObjectBaseTablesTest, ObserversOfOneInstancesRecordAreNotSeenByAnother) {
    Module a{VVValue()};
    Module b{VVValue()};
    // Made by class name, so that it comes from the registry and counts as a valid observer. The
    // counter pointer below stays usable for as long as this handle lives.
    VVObject observer("tables.counter");
    auto* counter = static_cast<Counter*>(observer.instance());
    VVAttribute* recordA = nullptr;
    ASSERT_EQ(a.findAttribute(kGain, &recordA), kVVErrNone);
    ASSERT_EQ(recordA->registerObserverForNotifications(observer), kVVErrNone);

    VVAttribute* recordB = nullptr;
    ASSERT_EQ(b.findAttribute(kGain, &recordB), kVVErrNone);
    // The observer was added to the record of a before the record of b was taken, so an observer
    // list shared between them would show here.
    EXPECT_TRUE(recordB->getObservers().isEmpty());
    VVValue value(1);
    // Sending with no observers is not an error. It comes before the send on recordA, so the count
    // must still be 0 here and then become exactly 1.
    EXPECT_EQ(recordB->sendNotification("changed", value), kVVErrNone);
    EXPECT_EQ(counter->received, 0);
    EXPECT_EQ(recordA->sendNotification("changed", value), kVVErrNone);
    EXPECT_EQ(counter->received, 1);

    // Made while recordA still holds its observer, to show that a new instance does not start with
    // the observers of an older one.
    Module later{VVValue()};
    VVAttribute* recordLater = nullptr;
    ASSERT_EQ(later.findAttribute(kGain, &recordLater), kVVErrNone);
    EXPECT_TRUE(recordLater->getObservers().isEmpty());
    EXPECT_EQ(recordA->unregisterObserverForNotifications(observer), kVVErrNone);
}

TEST_F(VVObjectBaseTablesTest, HandingOutARecordKeepsTheListedOrder) {
    Module a{VVValue()};
    // Eleven more names, besides gain and level, make a table of 13. All of them are bound to the
    // same member, since the test looks at the order of names and not at values.
    for (const char* name : {"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9", "p10", "p11"})
        ASSERT_EQ(a.registerAttribute(name, kVVDataTypeFloat64, &a.gain), kVVErrNone);
    VVValue before;
    EXPECT_EQ(kVVErrNone, a.getAttributeNames(before));
    VVAttribute* record = nullptr;
    // One record was registered late and the other in the constructor. If handing a record out
    // removed and re-added it, its name would move to the end of the list.
    ASSERT_EQ(a.findAttribute("p5", &record), kVVErrNone);
    ASSERT_EQ(a.findAttribute(kLevel, &record), kVVErrNone);
    VVValue after;
    EXPECT_EQ(kVVErrNone, a.getAttributeNames(after));
    EXPECT_EQ(namesOf(after), namesOf(before));
}

TEST_F(VVObjectBaseTablesTest, MembersOutsideTheObjectStayEachInstancesOwn) {
    // Enough of them for the later ones to stop sharing and keep their own.
    constexpr int kCount = 20;
    // Held by pointer so the objects stay put while the vector grows; the address of level was
    // registered and must remain valid.
    std::vector<std::unique_ptr<Outside>> objects;
    for (int i = 0; i < kCount; ++i)
        objects.push_back(std::make_unique<Outside>(VVValue()));
    // All objects are written before any is read. If object 19 wrote through the address
    // registered by object 0, the loop below would find 19 where it expects 0.
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(objects[i]->setAttributeValue(kGain, VVValue(double(i))), kVVErrNone);
        ASSERT_EQ(objects[i]->setAttributeValue(kLevel, VVValue(i)), kVVErrNone);
    }
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(*objects[i]->value, double(i));
        EXPECT_EQ(objects[i]->level, i);
        VVAttribute* record = nullptr;
        ASSERT_EQ(objects[i]->findAttribute(kGain, &record), kVVErrNone);
        // Checks the binding itself as well as the value: the record must give the heap address
        // this object registered.
        EXPECT_EQ(record->getMemberAddress(), objects[i]->value.get());
    }
}

TEST_F(VVObjectBaseTablesTest, RegistrationsOfAnotherClassAreRefusedForEveryInstance) {
    // The first instance publishes its tables; the later ones follow them,
    // alive beside the first or made after it went.
    auto first = std::make_unique<Borrower>(VVValue());
    for (int instance = 0; instance < 3; ++instance) {
        SCOPED_TRACE(instance);
        // Instances 0 and 1 are made beside the first one. Each borrower dies at the end of its
        // round, so by resetting first here the last one is made when no other Borrower is left.
        if (instance == 2)
            first.reset();
        Borrower borrower{VVValue()};
        // The class's own setter must be accepted although the registrations after it are refused;
        // a refusal does not undo what came before.
        EXPECT_EQ(borrower.own, kVVErrNone);
        EXPECT_EQ(borrower.borrowedSetter, kVVErrInvalidType);
        EXPECT_EQ(borrower.borrowedGetter, kVVErrInvalidType);
        EXPECT_EQ(borrower.borrowedMethod, kVVErrInvalidType);
        EXPECT_EQ(borrower.setAttributeValue(kLevel, VVValue(4)), kVVErrNone);
        EXPECT_EQ(borrower.level, 4);
        // A refused registration must leave no record behind, so these names are unknown instead
        // of half set up.
        EXPECT_EQ(borrower.setAttributeValue(kGain, VVValue(1.0)), kVVErrAttributeNotFound);
        EXPECT_EQ(borrower.sendMessage(kBang), kVVErrMessageNotFound);
    }
}

TEST_F(VVObjectBaseTablesTest, InstancesMadeAfterAllOthersWentStillWork) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Destroyed at the end of each round, so the next module is made after this one has gone,
        // and the whole set of checks must hold again.
        Module module{VVValue()};
        expectPristine(module);
    }
}

} // namespace
