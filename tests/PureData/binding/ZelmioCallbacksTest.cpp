// The return callbacks reach the method a baton names on a live external,
// with the selector and atoms of the data, and make no call otherwise.
#include "ZelmioCallbacks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "VVObject.h"
#include "VVObjectBase.h"
#include "ZelmioInit.h"
#include "ZelmioPdTestSupport.h"
#include "ZelmioSymbols.h"

namespace {

// Each test wraps an external's address in a baton value, passes it with some data to a return
// callback, and checks the returned error and what arrived. Start-up runs once for the suite, and
// each test gets a recorder of its own, whose log received() flattens to one string, so an empty
// string means that no call came through. Tests that free the recorder themselves set the pointer
// to null, which keeps TearDown from destroying it twice. The last test uses an object of a small
// class of its own instead, because it needs a class that gains a method between two deliveries.
class ZelmioCallbacksTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zelmio_init(); }
    void SetUp() override { ASSERT_NE(recorder = ZelmioRecorder::create(), nullptr); }
    void TearDown() override {
        if (recorder)
            recorder->destroy();
    }
    void* object() const { return recorder; }
    /// "method selector | atoms" of each call received, joined by "; ".
    std::string received() const {
        std::string text;
        // The separator goes in only once text holds something, so two calls read "a b | 1; c d |
        // 2". An empty selector leaves two spaces before the bar, as in "return_value  | foo 1".
        for (const ZelmioRecordedCall& call : recorder->received())
            text += (text.empty() ? "" : "; ") + call.method + " " + call.selector + " | " +
                    ZelmioAtomsText(call.atoms.data(), static_cast<long>(call.atoms.size()));
        return text;
    }
    ZelmioRecorder* recorder = nullptr;
};

using Callback = VVErr (*)(const VVValue&, const VVValue&);

// A baton carries the method's name as a pointer element, so the symbol's type is dropped here.
void* symbolPointer(const char* text) {
    return gensym(text);
}

} // namespace

TEST_F(ZelmioCallbacksTest, ValueCallbacksCallTheMethodTheBatonNames) {
    struct Case {
        const char* what;
        Callback callback;
        VVValue baton;
        VVValue data;
        const char* expected; ///< "" for no call
        std::size_t consoleLines;
    };
    // Shared by typed and untyped rows to show how they differ: a typed callback turns the leading
    // symbol into the selector ("foo | 1"), while an untyped one sends an empty selector and keeps
    // both elements as atoms (" | foo 1").
    const VVValue foo1(VVSymbol("foo"), 1.0);
    // A baton is the object, then optionally a method symbol, then a flag. Without a method
    // symbol, return_value is called. A nonzero flag makes a missing method a silent failure,
    // while flag 0 leaves one console line; when the method exists, both flags deliver.
    const Case cases[] = {
        {"typed float", zelmio_callback_return_value_typed, VVValue(object()), VVValue(0.5),
         "return_value float | 0.5", 0},
        {"typed symbol first", zelmio_callback_return_value_typed, VVValue(object()),
         VVValue(VVSymbol("foo"), 1.0, 2.0), "return_value foo | 1 2", 0},
        {"typed empty", zelmio_callback_return_value_typed, VVValue(object()), VVValue(),
         "return_value bang | ", 0},
        {"untyped", zelmio_callback_return_value, VVValue(object()), foo1, "return_value  | foo 1",
         0},
        {"named method", zelmio_callback_return_value,
         VVValue(object(), symbolPointer("return_input_going_down")), foo1,
         "return_input_going_down  | foo 1", 0},
        {"empty method symbol", zelmio_callback_return_value, VVValue(object(), symbolPointer("")),
         foo1, "", 0},
        {"null method symbol", zelmio_callback_return_value,
         VVValue(object(), static_cast<void*>(nullptr)), foo1, "", 0},
        {"method not a pointer", zelmio_callback_return_value, VVValue(object(), 5), foo1, "", 0},
        {"missing method, tested", zelmio_callback_return_value,
         VVValue(object(), symbolPointer("no_such_method"), 1), foo1, "", 0},
        {"missing method, untested", zelmio_callback_return_value,
         VVValue(object(), symbolPointer("no_such_method"), 0), foo1, "", 1},
        {"flag 0 calls through", zelmio_callback_return_value,
         VVValue(object(), symbolPointer("return_signal"), 0), foo1, "return_signal  | foo 1", 0},
        {"flag 1 finds the method", zelmio_callback_return_value_typed,
         VVValue(object(), symbolPointer("return_signal"), 1.0), foo1, "return_signal foo | 1", 0},
        {"empty baton", zelmio_callback_return_value, VVValue(), foo1, "", 0},
        {"object not a pointer", zelmio_callback_return_value, VVValue(3), foo1, "", 0},
        {"address", zelmio_callback_return_address, VVValue(object()),
         VVValue(VVSymbol("/gain/level")), "return_address /gain/level | ", 0},
        {"address of two elements", zelmio_callback_return_address, VVValue(object()),
         VVValue(VVSymbol("a"), VVSymbol("b")), "", 0},
        {"address not a symbol", zelmio_callback_return_address, VVValue(object()), VVValue(1), "",
         0},
        {"signal", zelmio_callback_return_signal, VVValue(object()), VVValue(0.25, 0.5),
         "return_signal  | 0.25 0.5", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows share one recorder, so calls of the row before must not show up in this one.
        recorder->calls->clear();
        ZelmioConsoleCapture console;
        const VVErr err = c.callback(c.baton, c.data);
        EXPECT_EQ(received(), c.expected);
        // The first character of expected decides: it is the terminator for "", so a row that
        // expects no call also expects kVVErrGeneric.
        EXPECT_EQ(err, *c.expected ? kVVErrNone : kVVErrGeneric);
        EXPECT_EQ(console.lines().size(), c.consoleLines);
    }
}

TEST_F(ZelmioCallbacksTest, RampedValuesArriveAsFloatOrList) {
    const double values[] = {0.5, 1.0, 2.0};
    zelmio_callback_return_ramped_value(object(), 0, values);
    EXPECT_EQ(received(), "");
    zelmio_callback_return_ramped_value(object(), 1, values);
    EXPECT_EQ(received(), "return_value float | 0.5");
    recorder->calls->clear();
    // The same array now goes in with count 3, which changes the selector from float to list. With
    // count 0 above, nothing was sent although the pointer was valid.
    zelmio_callback_return_ramped_value(object(), 3, values);
    EXPECT_EQ(received(), "return_value list | 0.5 1 2");
}

TEST_F(ZelmioCallbacksTest, ACallbackObjectDeliversThroughTheBinding) {
    VVObject callback(VVSymbol("callback"));
    // The callback object gets the function as a bare pointer and the baton as a separate
    // attribute; both must be set before notify is sent.
    EXPECT_EQ(kVVErrNone,
              callback.instance()->setAttributeValue(
                  VVSymbol("function"),
                  VVValue(reinterpret_cast<void*>(&zelmio_callback_return_value_typed))));
    EXPECT_EQ(kVVErrNone,
              callback.instance()->setAttributeValue(VVSymbol("baton"), VVValue(object())));
    VVValue output;
    // The argument of notify becomes the data of the callback, so the typed rule applies: level is
    // the selector and 0.75 the only atom.
    EXPECT_EQ(callback.send(VVSymbol("notify"), VVValue(VVSymbol("level"), 0.75), output),
              kVVErrNone);
    EXPECT_EQ(received(), "return_value level | 0.75");
}

TEST_F(ZelmioCallbacksTest, AFreedExternalIsNeverCalled) {
    // Taken before destroy(), so that the baton still holds the old address afterwards.
    const VVValue baton(object());
    recorder->destroy();
    recorder = nullptr;
    const double value = 1;
    // The recorder's memory is gone: any call would read it.
    EXPECT_EQ(zelmio_callback_return_value(baton, VVValue(1.0)), kVVErrGeneric);
    EXPECT_EQ(zelmio_callback_return_address(baton, VVValue(VVSymbol("/a"))), kVVErrGeneric);
    EXPECT_EQ(zelmio_callback_return_signal(baton, VVValue(1.0)), kVVErrGeneric);
    // This callback takes the object's bare pointer and returns no error, so there is no result to
    // compare.
    zelmio_callback_return_ramped_value(baton[0].pointer(), 1, &value);
}

TEST_F(ZelmioCallbacksTest, AnExternalFreedAfterADeliveryIsNeverCalledAgain) {
    const VVValue baton(object());
    // This delivery has to succeed first, so that the calls after the free also cover whatever a
    // successful lookup leaves behind.
    ASSERT_EQ(zelmio_callback_return_value_typed(baton, VVValue(0.5)), kVVErrNone);
    recorder->destroy();
    recorder = nullptr;
    // The recorder was the object found last: its memory is gone now.
    EXPECT_EQ(zelmio_callback_return_value_typed(baton, VVValue(0.5)), kVVErrGeneric);
    EXPECT_EQ(zelmio_callback_return_value(baton, VVValue(0.5)), kVVErrGeneric);
}

namespace {

/// A kit object whose class starts with no "return_value" method.
struct LateExternal {
    // First member, so that a pointer to the object is also a pointer to its t_eobj; the cast of
    // eobj_new's result relies on this.
    t_eobj base;
    int calls;
};

t_eclass* lateClass() {
    // The static makes the class once, on the first call, and later calls return the same pointer.
    // The creation function returns null because the test makes its object with eobj_new directly.
    // The plus sign turns the lambda into a plain function pointer, which the cast needs.
    static t_eclass* const sClass = eclass_new(
        "zelmio_test_late", reinterpret_cast<t_newmethod>(+[]() -> void* { return nullptr; }),
        nullptr, sizeof(LateExternal), CLASS_NOINLET, A_NULL);
    return sClass;
}

// The parameters follow Pd's A_GIMME form: object, selector, atom count, atoms.
void lateReturnValue(LateExternal* self, t_symbol*, int, t_atom*) {
    ++self->calls;
}

} // namespace

TEST_F(ZelmioCallbacksTest, AMethodAddedAfterADeliveryIsFound) {
    ASSERT_NE(lateClass(), nullptr);
    auto* late = static_cast<LateExternal*>(eobj_new(lateClass()));
    ASSERT_NE(late, nullptr);
    // No constructor of LateExternal runs, so the counter is set by hand.
    late->calls = 0;
    const VVValue baton(static_cast<void*>(late));
    {
        ZelmioConsoleCapture console;
        // The baton has no flag, and the missing return_value is reported with one console line,
        // as with flag 0.
        EXPECT_EQ(zelmio_callback_return_value_typed(baton, VVValue(0.5)), kVVErrGeneric);
        EXPECT_EQ(console.lines().size(), 1u);
    }
    // Added after the failed delivery on purpose: if the earlier "not found" were remembered, the
    // next call would fail too.
    class_addmethod(lateClass()->c_class, reinterpret_cast<t_method>(&lateReturnValue),
                    gensym("return_value"), A_GIMME, A_NULL);
    EXPECT_EQ(zelmio_callback_return_value_typed(baton, VVValue(0.5)), kVVErrNone);
    EXPECT_EQ(late->calls, 1);
    pd_free(&late->base.o_obj.ob_pd);
}
