// The self-test "object.test": reference counting of VVObject handles held
// directly, in values and in lists, and the "objectFreeing" notification.

#include "VVObjectTest.h"

#include <memory>

#include "VVCallback.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVList.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVUnitTest.h"

namespace {

// Built on the first call and deliberately not destroyed, as only a reference to the heap object
// is kept. It therefore stays usable while other static objects are being torn down at exit.
const VVSymbol& callbackName() {
    static const VVSymbol& sName = *new VVSymbol("callback");
    return sName;
}

/// The reference count of a handle's instance; 0 for an empty handle.
std::uint32_t referenceCount(const VVObject& object) {
    // Answering 0 for an empty handle turns a failed creation into failed count assertions instead
    // of a null dereference.
    return object.instance() != nullptr ? object.instance()->getReferenceCount() : 0;
}

/// Sets "notification" of the instance to the symbol "foo".
void setNotificationFoo(const VVObject& object) {
    if (object.instance() != nullptr)
        static_cast<void>(
            object.instance()->setAttributeValue(kVVSym_notification, VVValue(VVSymbol("foo"))));
}

/// A class holding one object as a member, to show that the member's
/// instance is released (and its observers told) when the holder goes.
class Test {
public:
    // The member is initialised before the body runs, so the assertion sees a count with mObject
    // as the sole holder. The counters are used here only and are not kept.
    Test(int& errorCount, int& assertionCount) : mObject(callbackName()) {
        const VVSelfTestCheck check{errorCount, assertionCount};
        check("1 object as class member -- refcount should be 1", referenceCount(mObject) == 1);
    }
    // Returns a reference because a handle returned by value would be one more holder and would
    // raise the count.
    const VVObject& object() const noexcept { return mObject; }

private:
    // Goes with the holder, and as its handle is the only one left by then, this releases the
    // instance.
    VVObject mObject;
};

} // namespace

VVErr VVObjectTest::registerClass() {
    return VVClassRegister(VVSymbol("object.test"), "test, foundation", &VVObjectTest::instantiate);
}

VVObjectBase* VVObjectTest::instantiate(VVSymbol, VVValue arguments) {
    return new VVObjectTest(arguments);
}

VVObjectTest::VVObjectTest(const VVValue& arguments) : VVDataObjectBase(arguments) {}

VVObjectTest::~VVObjectTest() = default;

// The four sub-tests add to the same two counters, and VVTestFinish takes them in the opposite
// order, assertions first.
VVErr VVObjectTest::test(VVValue& report) {
    int errorCount = 0;
    int assertionCount = 0;
    VVObjectTestBasic(errorCount, assertionCount);
    VVObjectTestWithVVValue(errorCount, assertionCount);
    VVObjectTestIterateVVList(errorCount, assertionCount);
    VVObjectTestAsClassMemberAndObjectFreeing(errorCount, assertionCount);
    return VVTestFinish(assertionCount, errorCount, report);
}

void VVObjectTestBasic(int& errorCount, int& assertionCount) {
    const VVSelfTestCheck check{errorCount, assertionCount};
    VVTestLog("\n");
    VVTestLog("Testing basic functionality of VVObject");

    VVObject object(callbackName());
    setNotificationFoo(object);
    VVValue readBack;
    if (object.instance() != nullptr)
        static_cast<void>(object.instance()->getAttributeValue(kVVSym_notification, readBack));
    // The size is tested before indexing. If nothing was read back, the empty symbol stands in and
    // the comparison with "foo" fails as it should.
    const VVSymbol notification = readBack.size() > 0 ? readBack[0].symbol() : kVVSymEmpty;
    check("symbol attr that we set is returnable to us with correct value",
          notification == VVSymbol("foo"));

    // The copy is a second handle on the same instance, not a clone.
    const VVObject copy(object);
    check("two object refering to the same object instance are equal", copy == object);
}

void VVObjectTestWithVVValue(int& errorCount, int& assertionCount) {
    const VVSelfTestCheck check{errorCount, assertionCount};

    VVObject object(callbackName());
    check("after creation the object is valid", object.valid());
    setNotificationFoo(object);
    {
        // A value made from a handle holds a reference of its own. With object, first and second
        // alive the count is 1 + 2 = 3.
        const VVValue first(object);
        check("after duplication the object is still valid", object.valid());
        const VVValue second(object);
        check("1 object and 2 values -- refcount should be 3", referenceCount(object) == 3);
        {
            // Converting an element back to a handle adds one reference each: 3 + 2 = 5. The inner
            // braces end these two handles before the values that they were read from.
            const VVObject firstCopy = static_cast<VVObject>(first[0]);
            const VVObject secondCopy = static_cast<VVObject>(second[0]);
            check("3 objects and 2 values -- refcount should be 5", referenceCount(object) == 5);
        }
    }
    // Both scopes have closed, so four of the five references must be gone. A higher count here
    // would mean that a value or a converted handle kept its reference.
    check("1 object, others went out of scope -- refcount should be 1",
          referenceCount(object) == 1);
}

void VVObjectTestIterateVVList(int& errorCount, int& assertionCount) {
    const VVSelfTestCheck check{errorCount, assertionCount};
    VVTestLog("\n");
    VVTestLog("Testing iteration on VVObjects stored inside a VVList");

    VVObject object(callbackName());
    check("1 object -- refcount should be 1", referenceCount(object) == 1);

    VVList list;
    list.setThreadProtection(true);
    {
        // Kept in a scope of its own so that its reference is dropped before the count is taken;
        // what remains is object and the list's entry, hence 2.
        const VVValue item(object);
        static_cast<void>(list.appendUnique(item));
    }
    check("1 object and 1 stored inside the list -- refcount should be 2",
          referenceCount(object) == 2);

    // "callback" has no message "nothing": the error is expected and ignored.
    VVValue nothing;
    // The point is the count afterwards: any reference taken during the iteration has to be given
    // back even though the message fails.
    static_cast<void>(list.iterateObjectsSendingMessage(VVSymbol("nothing"), nothing));
    check("1 object and 1 stored inside the list -- refcount should be 2",
          referenceCount(object) == 2);

    // Clearing gives up the list's reference while the list itself is still alive, so the count
    // falls from 2 to 1 without waiting for its destructor.
    static_cast<void>(list.clear());
    check("1 object -- refcount should be 1", referenceCount(object) == 1);
}

void VVObjectTestAsClassMemberAndObjectFreeing(int& errorCount, int& assertionCount) {
    const VVSelfTestCheck check{errorCount, assertionCount};
    VVTestLog("\n");
    VVTestLog("Testing VVObject as class member and object freeing observation");

    // Held by unique_ptr so that the test chooses the moment of destruction with reset. The
    // constructor already makes one assertion.
    auto holder = std::make_unique<Test>(errorCount, assertionCount);

    VVObject observer(callbackName());
    if (VVObjectBase* instance = observer.instance()) {
        // The order of the two pointers is a contract with VVObjectTestAsClassMemberCallback,
        // which casts element 0 back to the error count and element 1 to the assertion count.
        // Nothing checks the types across void*.
        static_cast<void>(instance->setAttributeValue(
            kVVSym_baton,
            VVValue(static_cast<void*>(&errorCount), static_cast<void*>(&assertionCount))));
        // The cast to void* discards the signature, so a change to the callback's parameters would
        // not be caught here by the compiler.
        static_cast<void>(instance->setAttributeValue(
            kVVSym_function, VVValue(reinterpret_cast<void*>(&VVObjectTestAsClassMemberCallback))));
        static_cast<void>(
            instance->setAttributeValue(kVVSym_notification, VVValue(VVSymbol("objectFreeing"))));
    }
    // The observer is fully set up before it is registered. Registration holds one reference to
    // it, which makes 2 with the local handle.
    static_cast<void>(holder->object().registerObserverForNotifications(observer));
    check("1 observer on a VVObject class member -- refcount should be 2",
          referenceCount(observer) == 2);

    // The member's last reference goes here: the observer's function runs
    // during the release and makes its own assertion.
    holder.reset();
    // The registration goes away together with the observed instance, leaving the local handle as
    // the only reference.
    check("no more observer on a VVObject class member -- refcount should be 1",
          referenceCount(observer) == 1);
}

// Called from within holder.reset(), while the counters that the baton points to are still alive
// in test(). Answering early with kVVErrGeneric makes no assertion.
VVErr VVObjectTestAsClassMemberCallback(const VVValue& baton, const VVValue& data) {
    if (baton.size() < 2)
        return kVVErrGeneric;
    int* errorCount = static_cast<int*>(baton[0].pointer());
    int* assertionCount = static_cast<int*>(baton[1].pointer());
    if (errorCount == nullptr || assertionCount == nullptr)
        return kVVErrGeneric;
    const VVSelfTestCheck check{*errorCount, *assertionCount};
    const VVObject freed = data.size() > 0 ? static_cast<VVObject>(data[0]) : VVObject();
    // During the notification the instance can still be reached through the handle but already
    // reports itself as not valid; both halves are required, so an empty data value fails the
    // assertion.
    check("no more object as class member -- should be not valid",
          freed.instance() != nullptr && !freed.instance()->isValid());
    return kVVErrNone;
}
