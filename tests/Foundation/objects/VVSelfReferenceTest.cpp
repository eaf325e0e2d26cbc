// An object that calls out and is released meanwhile lasts until its call
// ends, wherever the call runs: plainly, inside a processing call of its own,
// or inside one of its own notifications.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VVCallback.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVLogCapture.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

/// What happened, in order, across objects that may be gone by the time the
/// test reads it.
std::vector<std::string>& events() {
    static std::vector<std::string> sEvents;
    return sEvents;
}

/// Calls out (by releasing the handle it was given) and then reads a member.
class Caller : public VVObjectBase {
public:
    explicit Caller(const VVValue& arguments) : VVObjectBase(arguments) {
        checkSetUp(registerMessage("callOut", &Caller::callOut));
        checkSetUp(registerMessage("processAndCallOut", &Caller::processAndCallOut));
    }
    ~Caller() override { events().push_back("freed"); }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) { return new Caller(arguments); }

    VVErr callOut() {
        const VVSelfReference self(*this);
        if (handle != nullptr)
            *handle = VVObject(); // the last handle but the one held above
        events().push_back("read " + std::to_string(mark));
        return kVVErrNone;
    }
    VVErr processAndCallOut() {
        VVObjectInUse use(*this);
        if (!use)
            return kVVErrGeneric;
        return callOut();
    }

    VVObject* handle = nullptr;
    int mark = 7;
};

VVErr sendCallOut(const VVValue& baton, const VVValue&) {
    return static_cast<VVObjectBase*>(baton[0].pointer())->sendMessage(VVSymbol("callOut"));
}

VVErr logNext(const VVValue&, const VVValue&) {
    events().push_back("next observer");
    return kVVErrNone;
}

/// A "callback" calling function with baton.
VVObject makeCallback(VVCallbackFunction function, void* baton) {
    VVObject callback(VVSymbol("callback"));
    EXPECT_EQ(kVVErrNone, callback.instance()->setAttributeValue(
                              kVVSym_function, VVValue(reinterpret_cast<void*>(function))));
    EXPECT_EQ(kVVErrNone, callback.instance()->setAttributeValue(kVVSym_baton, VVValue(baton)));
    return callback;
}

class VVSelfReferenceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!vvEnvironment)
            vvEnvironment = new VVEnvironment(VVValue());
        ASSERT_EQ(VVCallback::registerClass(), kVVErrNone);
        ASSERT_EQ(VVClassRegister("test.caller", "test", &Caller::instantiate), kVVErrNone);
    }
    void SetUp() override { events().clear(); }
};

} // namespace

TEST_F(VVSelfReferenceTest, ReleasedDuringItsCallTheObjectIsFreedWhenTheCallEnds) {
    enum class Where { plain, processing, notification };
    struct Case {
        const char* name;
        Where where;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a plain call", Where::plain, {"read 7", "freed"}},
        // The environment refuses a last release inside a processing call:
        // the guard's is made when that call ends instead.
        {"inside a processing call", Where::processing, {"read 7", "freed"}},
        // The notification's pass goes on to the next observer first.
        {"inside its own notification", Where::notification, {"read 7", "next observer", "freed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events().clear();
        VVLogCapture capture;
        VVObject handle(VVSymbol("test.caller"));
        auto* caller = static_cast<Caller*>(handle.instance());
        caller->handle = &handle;
        switch (c.where) {
        case Where::plain:
            EXPECT_EQ(caller->sendMessage(VVSymbol("callOut")), kVVErrNone);
            break;
        case Where::processing:
            EXPECT_EQ(caller->sendMessage(VVSymbol("processAndCallOut")), kVVErrNone);
            break;
        case Where::notification:
            EXPECT_EQ(kVVErrNone,
                      caller->registerObserverForNotifications(makeCallback(&sendCallOut, caller)));
            EXPECT_EQ(kVVErrNone,
                      caller->registerObserverForNotifications(makeCallback(&logNext, nullptr)));
            EXPECT_EQ(kVVErrNone, caller->sendNotification(kVVSym_notify, VVValue()));
            break;
        }
        EXPECT_FALSE(handle.valid());
        EXPECT_EQ(events(), c.expected);
        EXPECT_EQ(capture.text(), "") << "no release was refused";
    }
}

TEST_F(VVSelfReferenceTest, AnObjectStillReferencedElsewhereStaysAfterTheCall) {
    VVObject handle(VVSymbol("test.caller"));
    VVObject other(handle);
    auto* caller = static_cast<Caller*>(handle.instance());
    caller->handle = &handle;
    EXPECT_EQ(caller->sendMessage(VVSymbol("processAndCallOut")), kVVErrNone);
    EXPECT_EQ(events(), std::vector<std::string>{"read 7"});
    ASSERT_TRUE(other.valid());
    EXPECT_EQ(other.instance()->getReferenceCount(), 1u);
    EXPECT_EQ(other.instance()->getInUseCount(), 0);
}
