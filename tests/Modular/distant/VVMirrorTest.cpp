// The mirror on its own, with recording callbacks in place of a protocol.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VVApplicationManager.h"
#include "VVAttribute.h"
#include "VVGlobalsCache.h"
#include "VVMirror.h"
#include "VVModular.h"
#include "VVModularTestStart.h"
#include "VVObject.h"
#include "VVValue.h"

namespace {

/// A "callback" recording "<name> <value text>" for every request; a get
/// fills the pointed value with answer; every request answers code.
class Request {
public:
    // The baton holds the address of this Request, so it must stay where it is and outlive each
    // call made through its callback.
    Request() : mCallback(VVSymbol("callback")) {
        EXPECT_EQ(kVVErrNone, mCallback.instance()->setAttributeValue(
                                  kVVSym_function, VVValue(reinterpret_cast<void*>(&record))));
        EXPECT_EQ(kVVErrNone, mCallback.instance()->setAttributeValue(
                                  kVVSym_baton, VVValue(static_cast<void*>(this))));
    }
    const VVObject& object() const { return mCallback; }
    std::vector<std::string> seen;
    VVValue answer;
    VVErr code = kVVErrNone;
    /// A handle the request empties, as a host letting go of its mirror.
    VVObject* dropOnRequest = nullptr;

private:
    // Static, because the callback stores a plain function pointer; the baton leads back to the
    // Request.
    static VVErr record(const VVValue& baton, const VVValue& data) {
        auto* self = static_cast<Request*>(baton[0].pointer());
        std::string line = data.empty() ? "" : data[0].symbol().c_str();
        // A pointer as second element carries the value of a get, a set or a message; otherwise
        // the element is the on/off flag of a listen request.
        if (data.size() > 1 && data[1].type() == kVVDataTypePointer) {
            // An empty answer leaves the pointed value alone, so a set or a message records what
            // it was given. With an answer, the line shows the value after it was filled in.
            auto* pointed = static_cast<VVValue*>(data[1].pointer());
            if (!self->answer.empty())
                *pointed = self->answer;
            line += " [" + VVValueText(*pointed, false) + "]";
        } else if (data.size() > 1) {
            line += static_cast<bool>(data[1]) ? " on" : " off";
        }
        self->seen.push_back(line);
        // Comes after the recording and touches only the handle. The Request is not owned by the
        // mirror, so self can still be read for the return code.
        if (self->dropOnRequest != nullptr)
            *self->dropOnRequest = VVObject();
        return self->code;
    }
    VVObject mCallback;
};

/// An observer counting the values it hears.
class Heard {
public:
    // As with Request, the baton keeps the address of this object, so it must outlive its
    // registration as an observer.
    Heard() : mCallback(VVSymbol("callback")) {
        EXPECT_EQ(kVVErrNone, mCallback.instance()->setAttributeValue(
                                  kVVSym_function, VVValue(reinterpret_cast<void*>(&record))));
        EXPECT_EQ(kVVErrNone, mCallback.instance()->setAttributeValue(
                                  kVVSym_baton, VVValue(static_cast<void*>(this))));
    }
    const VVObject& object() const { return mCallback; }
    std::vector<VVValue> values;

private:
    static VVErr record(const VVValue& baton, const VVValue& data) {
        static_cast<Heard*>(baton[0].pointer())->values.push_back(data);
        return kVVErrNone;
    }
    VVObject mCallback;
};

class VVMirrorTest : public ::testing::Test {
protected:
    // Runs once, before the first fixture is constructed. The Request members already create
    // callback objects in their constructors, so the start cannot wait for SetUp.
    static void SetUpTestSuite() { VVStartModularForTests(); }
    /// A mirror of className with the callbacks given (null: missing).
    static VVObject mirrorOf(const char* className, Request* get, Request* set, Request* send,
                             Request* listen) {
        // The mirror takes its arguments by position: class name, get, set, send, listen. A
        // missing callback is passed as an empty object so that the later ones keep their places.
        VVValue arguments{VVSymbol(className)};
        for (Request* callback : {get, set, send, listen})
            arguments.push_back(callback != nullptr ? callback->object() : VVObject());
        return VVObject(kVVSym_Mirror, arguments);
    }
    static VVMirror& as(const VVObject& object) {
        // The cast is unchecked, so pass only objects that hold a mirror.
        return *static_cast<VVMirror*>(object.instance());
    }
    static VVAttribute* record(const VVObject& mirror, VVSymbol name) {
        // Starts as null, so that a lookup which finds nothing gives the caller a null pointer
        // along with the recorded failure.
        VVAttribute* found = nullptr;
        EXPECT_EQ(kVVErrNone, mirror.instance()->findAttribute(name, &found));
        return found;
    }
    // Each test gets a new fixture, so the recorded lines start empty and no answer or code
    // carries over.
    Request get, set, send, listen;
};

} // namespace

TEST_F(VVMirrorTest, UnknownClassHasOnlyItsOwnMessagesUntilInstantiated) {
    VVObject mirror = mirrorOf("Synth", &get, &set, &send, &listen);
    EXPECT_EQ(as(mirror).getName(), VVSymbol("Synth"));
    EXPECT_EQ(mirror.name(), kVVSym_Mirror);
    VVValue attributes;
    EXPECT_EQ(kVVErrNone, mirror.attributes(attributes));
    EXPECT_TRUE(attributes.empty());
    VVValue messages;
    EXPECT_EQ(kVVErrNone, mirror.messages(messages));
    // An unknown class contributes no messages, which leaves the mirror's own four.
    EXPECT_EQ(messages.size(), 4u);

    VVValue unused;
    // The 3 between the two names is passed over without failing the message, so two attributes
    // are added.
    ASSERT_EQ(mirror.send(VVSymbol("AttributesInstantiate"),
                          VVValue(VVSymbol("cutoff"), std::int32_t{3}, VVSymbol("q")), unused),
              kVVErrNone);
    ASSERT_EQ(mirror.send(VVSymbol("MessagesInstantiate"), VVValue(VVSymbol("Panic")), unused),
              kVVErrNone);
    EXPECT_EQ(kVVErrNone, mirror.attributes(attributes));
    EXPECT_EQ(attributes.size(), 2u) << "non-symbols are skipped";
    EXPECT_EQ(mirror.attributeType(VVSymbol("cutoff")), VVSymbol("value"));
    // Once instantiated, the message is forwarded to the send callback with its input.
    ASSERT_EQ(mirror.send(VVSymbol("Panic"), VVValue(1.5), unused), kVVErrNone);
    EXPECT_EQ(send.seen, (std::vector<std::string>{"Panic [1.500000]"}));
}

TEST_F(VVMirrorTest, ClassesANamespaceCannotHoldAreNeverInstantiated) {
    // Kept for comparison after the loop: a manager created while describing a class would show as
    // a changed pointer.
    VVApplicationManager* published = VVModularApplicationManager;
    for (const char* name :
         {"ApplicationManager", "Application", "XmlHandler", "Mirror", "callback", "Script"}) {
        // The mirror is still made and keeps the name it was given; it only stays without
        // attributes.
        VVObject mirror = mirrorOf(name, &get, &set, &send, &listen);
        VVValue attributes;
        EXPECT_EQ(kVVErrNone, mirror.attributes(attributes));
        EXPECT_TRUE(attributes.empty()) << name;
        EXPECT_EQ(as(mirror).getName(), VVSymbol(name));
    }
    EXPECT_EQ(VVModularApplicationManager, published) << "no manager was made and published";
    EXPECT_TRUE(VVMirror::isDescribableClass(kVVSym_Data));
    EXPECT_FALSE(VVMirror::isDescribableClass(kVVSym_ApplicationManager));
}

TEST_F(VVMirrorTest, WithoutGetCallbackReadsComeFromTheReports) {
    VVObject mirror = mirrorOf("Data", nullptr, &set, &send, &listen);
    // Starts with a value in it, so that the check below proves the failed read empties it.
    VVValue value(1.0);
    EXPECT_EQ(mirror.instance()->getAttributeValue(kVVSym_value, value), kVVErrGeneric);
    EXPECT_TRUE(value.empty());
    EXPECT_EQ(as(mirror).updateAttributeValue(kVVSym_value, VVValue(0.5)), kVVErrNone);
    EXPECT_EQ(mirror.instance()->getAttributeValue(kVVSym_value, value), kVVErrNone);
    EXPECT_EQ(value, VVValue(0.5));
    // A report for an attribute the mirror does not have is refused; it does not add one.
    EXPECT_EQ(as(mirror).updateAttributeValue(VVSymbol("nothing"), VVValue(1)),
              kVVErrAttributeNotFound);
}

TEST_F(VVMirrorTest, CachedAttributeWithGetCallbackIgnoresReportsButTakesLocalSets) {
    get.answer = VVValue(0.25);
    VVObject mirror = mirrorOf("Data", &get, &set, &send, nullptr);
    VVValue value;
    ASSERT_EQ(mirror.instance()->getAttributeValue(kVVSym_value, value), kVVErrNone);
    EXPECT_EQ(value, VVValue(0.25)) << "live: asked";
    EXPECT_EQ(get.seen.size(), 1u);

    // Differs from the 0.25 that the get callback answers, so each read shows whether it came from
    // the cache or from a request.
    VVValue cached(0.75);
    VVValue unused;
    ASSERT_EQ(mirror.send(VVSymbol("AttributeCache"),
                          VVValue(kVVSym_value, static_cast<void*>(&cached)), unused),
              kVVErrNone);
    EXPECT_EQ(mirror.send(VVSymbol("AttributeCache"), VVValue(kVVSym_value), unused), kVVErrGeneric)
        << "cached already";
    EXPECT_EQ(mirror.send(VVSymbol("AttributeCache"), VVValue(VVSymbol("nothing")), unused),
              kVVErrGeneric);
    // The report is answered with kVVErrNone although it changes nothing: with a get callback
    // present, the cached value is not refreshed by reports.
    EXPECT_EQ(kVVErrNone, as(mirror).updateAttributeValue(kVVSym_value, VVValue(0.1)));
    EXPECT_EQ(kVVErrNone, mirror.instance()->getAttributeValue(kVVSym_value, value));
    EXPECT_EQ(value, VVValue(0.75)) << "a report does not refresh it";
    EXPECT_EQ(kVVErrNone, mirror.instance()->setAttributeValue(kVVSym_value, VVValue(0.5)));
    EXPECT_EQ(kVVErrNone, mirror.instance()->getAttributeValue(kVVSym_value, value));
    EXPECT_EQ(value, VVValue(0.5)) << "a local set does";
    EXPECT_EQ(get.seen.size(), 1u) << "the cache never asks";

    // Exactly one name is accepted. The refused message leaves the attribute cached, which is why
    // the next one can still succeed.
    EXPECT_EQ(
        mirror.send(VVSymbol("AttributeUncache"), VVValue(kVVSym_value, kVVSym_value), unused),
        kVVErrGeneric);
    ASSERT_EQ(mirror.send(VVSymbol("AttributeUncache"), VVValue(kVVSym_value), unused), kVVErrNone);
    // Live again: the read goes to the get callback, which makes the second request, and the local
    // 0.5 is no longer seen.
    EXPECT_EQ(kVVErrNone, mirror.instance()->getAttributeValue(kVVSym_value, value));
    EXPECT_EQ(value, VVValue(0.25));
    EXPECT_EQ(get.seen.size(), 2u);
}

TEST_F(VVMirrorTest, SetsNotifyAtOnceOnlyWithoutListening) {
    struct Case {
        bool withSet;
        bool withListen;
        std::size_t sets;
        std::size_t heard;
    };
    // With set alone, the request goes out and the observer hears it at once. With listen as well,
    // the request goes out but the observer hears nothing yet, as the news is left to the report.
    // With neither, nothing is sent or heard, and the set still answers kVVErrNone.
    for (const Case& c :
         {Case{true, false, 1, 1}, Case{true, true, 1, 0}, Case{false, false, 0, 0}}) {
        Request setHere;
        Request listenHere;
        VVObject mirror = mirrorOf("Data", nullptr, c.withSet ? &setHere : nullptr, nullptr,
                                   c.withListen ? &listenHere : nullptr);
        Heard heard;
        EXPECT_EQ(kVVErrNone,
                  record(mirror, kVVSym_value)->registerObserverForNotifications(heard.object()));
        EXPECT_EQ(mirror.instance()->setAttributeValue(kVVSym_value, VVValue(0.5)), kVVErrNone);
        EXPECT_EQ(setHere.seen.size(), c.sets) << c.withSet << c.withListen;
        EXPECT_EQ(heard.values.size(), c.heard) << c.withSet << c.withListen;
        VVValue value;
        // There is no get callback, so this read succeeds only if the set wrote the cache.
        EXPECT_EQ(mirror.instance()->getAttributeValue(kVVSym_value, value) == kVVErrNone,
                  c.withSet)
            << "without a set callback the cache is not touched either";
    }
    // The distant side's refusal is the set's answer.
    set.code = kVVErrInvalidValue;
    VVObject mirror = mirrorOf("Data", nullptr, &set, nullptr, nullptr);
    EXPECT_EQ(mirror.instance()->setAttributeValue(kVVSym_value, VVValue(2)), kVVErrInvalidValue);
}

TEST_F(VVMirrorTest, ASetCallbackThatReleasesTheMirrorLetsTheSetFinish) {
    Request setHere;
    VVObject mirror = mirrorOf("Data", nullptr, &setHere, nullptr, nullptr);
    Heard heard;
    EXPECT_EQ(kVVErrNone,
              record(mirror, kVVSym_value)->registerObserverForNotifications(heard.object()));
    setHere.dropOnRequest = &mirror;
    // Taken before the set, because the callback empties the handle while the call is still
    // running.
    VVObjectBase* instance = mirror.instance();
    // Emptying the handle lets go of the test's hold on the mirror in the middle of this call. The
    // set has to keep the object alive until it has updated the cache and told the observers.
    EXPECT_EQ(instance->setAttributeValue(kVVSym_value, VVValue(0.5)), kVVErrNone);
    EXPECT_FALSE(mirror.valid());
    EXPECT_EQ(setHere.seen.size(), 1u);
    EXPECT_EQ(heard.values.size(), 1u) << "the observers still hear the set";
}

TEST_F(VVMirrorTest, ListeningStartsWithTheFirstObserverAndEndsWithTheLast) {
    VVObject mirror = mirrorOf("Data", nullptr, nullptr, nullptr, &listen);
    VVAttribute* value = record(mirror, kVVSym_value);
    ASSERT_NE(value, nullptr);
    Heard first;
    Heard second;
    // Registering does not start listening by itself here; the test calls enableListening after
    // each change, and the answer depends on how many observers are left. One observer sends "on",
    // a second sends nothing, going back to one sends nothing, and none sends "off".
    EXPECT_EQ(kVVErrNone, value->registerObserverForNotifications(first.object()));
    EXPECT_EQ(as(mirror).enableListening(*value, true), kVVErrNone);
    EXPECT_EQ(kVVErrNone, value->registerObserverForNotifications(second.object()));
    EXPECT_EQ(as(mirror).enableListening(*value, true), kVVErrGeneric);
    EXPECT_EQ(kVVErrNone, value->unregisterObserverForNotifications(second.object()));
    EXPECT_EQ(as(mirror).enableListening(*value, false), kVVErrGeneric) << "one is left";
    EXPECT_EQ(kVVErrNone, value->unregisterObserverForNotifications(first.object()));
    EXPECT_EQ(as(mirror).enableListening(*value, false), kVVErrNone);
    EXPECT_EQ(listen.seen, (std::vector<std::string>{"value on", "value off"}));
}

TEST_F(VVMirrorTest, MessagesGoToTheSendCallbackWithTheirInput) {
    VVObject mirror = mirrorOf("Data", nullptr, nullptr, &send, nullptr);
    // Holds a value beforehand so that an overwritten or cleared output would show.
    VVValue output(7);
    ASSERT_EQ(mirror.send(kVVSym_Init, VVValue(), output), kVVErrNone);
    EXPECT_EQ(send.seen, (std::vector<std::string>{"Init []"}));
    EXPECT_EQ(output, VVValue(7)) << "the output is left untouched";
    // Without a send callback the message is dropped, and that is not an error.
    VVObject silent = mirrorOf("Data", nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(silent.send(kVVSym_Init, VVValue(), output), kVVErrNone);
}

namespace {

/// What a function-form callback heard: the baton's first element and the
/// request's name.
std::vector<std::string> sFunctionCalls;

VVErr recordFunction(const VVValue& baton, const VVValue& data) {
    std::string line = baton.empty() ? "" : baton[0].symbol().c_str();
    line += std::string(" ") + data[0].symbol().c_str();
    // A get and a set both arrive with a pointer and cannot be told apart here, so 3 is written
    // for either.
    if (data.size() > 1 && data[1].type() == kVVDataTypePointer)
        *static_cast<VVValue*>(data[1].pointer()) = VVValue(3);
    sFunctionCalls.push_back(line);
    return kVVErrNone;
}

/// A mirror of className whose get and set callbacks are the function above
/// (when asked for) with the baton [batonName].
VVObject functionMirror(const char* className, bool withGet, const char* batonName) {
    // This form passes bare function pointers in place of callback objects, with the baton as
    // sixth argument, after the four callbacks.
    void* function = reinterpret_cast<void*>(&recordFunction);
    VVValue arguments{VVSymbol(className)};
    arguments.push_back(withGet ? function : nullptr);
    arguments.push_back(function);
    // The null pointers for send and listen hold their places; without them the baton would be
    // taken for a callback.
    arguments.push_back(static_cast<void*>(nullptr));
    arguments.push_back(static_cast<void*>(nullptr));
    arguments.push_back(VVSymbol(batonName));
    return VVObject(kVVSym_Mirror, arguments);
}

} // namespace

TEST_F(VVMirrorTest, FunctionCallbacksCallWithTheirOwnBatonAndMirrorsStaySeparate) {
    // The list is global and outlives a single test, so it is emptied before anything is counted.
    sFunctionCalls.clear();
    VVObject first = functionMirror("Data", true, "first");
    VVObject second = functionMirror("Data", false, "second");
    VVValue value;
    ASSERT_EQ(first.instance()->getAttributeValue(kVVSym_value, value), kVVErrNone);
    EXPECT_EQ(value, VVValue(3));
    EXPECT_EQ(second.instance()->getAttributeValue(kVVSym_value, value), kVVErrGeneric)
        << "without a get function the value comes from the empty cache";
    ASSERT_EQ(as(second).updateAttributeValue(kVVSym_value, VVValue(9)), kVVErrNone);
    ASSERT_EQ(second.instance()->getAttributeValue(kVVSym_value, value), kVVErrNone);
    EXPECT_EQ(value, VVValue(9));
    ASSERT_EQ(first.instance()->setAttributeValue(kVVSym_value, VVValue(5)), kVVErrNone);
    ASSERT_EQ(second.instance()->setAttributeValue(kVVSym_value, VVValue(6)), kVVErrNone);
    // One get and one set from the first mirror, one set from the second. The reads of the second
    // leave no line, since it has no get function to call.
    EXPECT_EQ(sFunctionCalls,
              (std::vector<std::string>{"first value", "first value", "second value"}));
    // The 5 set above is not kept on this side: the read asks again and gets the function's 3.
    ASSERT_EQ(first.instance()->getAttributeValue(kVVSym_value, value), kVVErrNone);
    EXPECT_EQ(value, VVValue(3)) << "a live attribute is asked again, not cached";

    // Records added to one mirror are its own, even for mirrors of one class.
    VVValue unused;
    ASSERT_EQ(first.send(VVSymbol("AttributesInstantiate"), VVValue(VVSymbol("extra")), unused),
              kVVErrNone);
    // A null second argument asks only whether the attribute exists.
    EXPECT_EQ(first.instance()->findAttribute(VVSymbol("extra"), nullptr), kVVErrNone);
    EXPECT_NE(second.instance()->findAttribute(VVSymbol("extra"), nullptr), kVVErrNone);
    // A mirror made afterwards lacks "extra" too, so the addition did not reach anything shared by
    // the mirrors of Data.
    EXPECT_NE(
        functionMirror("Data", true, "third").instance()->findAttribute(VVSymbol("extra"), nullptr),
        kVVErrNone);
    EXPECT_EQ(first.name(), kVVSym_Mirror);
    EXPECT_EQ(as(second).getName(), kVVSym_Data);
}
