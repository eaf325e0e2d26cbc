/*
 * Drives containers in a local directory of nodes and checks traffic both ways: changed values
 * come out through the address callback, the value callback and the monitor attribute, and Send
 * carries values in by relative address. The fixture registers containers and data objects with a
 * context pointer, which decides the container a data object belongs to. Its two callback
 * recorders are shared by the containers it builds, so nested models report into the same lists in
 * order. Other cases cover the content list, wildcards, initialisation, aliases, renaming, release
 * and viewers.
 */
#include "VVContainer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "VVAttribute.h"
#include "VVModelTestSupport.h"

namespace {

const VVSymbol kAliasRemove("AliasRemove");

/// A model of the local directory: containers and data objects registered
/// with the context of their patcher.
class VVContainerTest : public VVModelTest {
protected:
    /// A container with the two recorders as its callbacks, registered at
    /// address with context; "address" is set when bound is true.
    VVObject addContainer(const char* address, void* context, bool bound = true) {
        // Every container built here gets the same two recorders, so a test with a parent and a
        // sub-model finds both reports in one list and tells them apart by their order and
        // relative address.
        VVObject container(kVVSym_Container,
                           VVValue(addressCallback.object(), valueCallback.object()));
        // The node is registered before the address is set, so the container binds to an address
        // that already exists and holds it.
        registerAt(address, container, context);
        if (bound) {
            EXPECT_EQ(kVVErrNone, container.instance()->setAttributeValue(
                                      kVVSym_address, VVValue(VVSymbol(address))));
        }
        return container;
    }
    /// A data object of the service registered at address with context.
    VVObject addData(const char* address, void* context, VVSymbol service = kVVSym_parameter) {
        VVObject data(kVVSym_Data, VVValue(service));
        registerAt(address, data, context);
        return data;
    }
    // Goes straight to the data object, past the container, as when the value changes on the
    // model's own side. Use send below to go in through the container.
    static VVErr command(const VVObject& data, const VVValue& value) {
        VVValue ignored;
        return data.send(kVVSym_Command, value, ignored);
    }
    // The value travels as a raw pointer, so it must live until the call returns; a temporary
    // written in the call does. The const_cast is there only because a VVValue takes a plain void
    // pointer.
    static VVErr send(const VVObject& container, const char* address, const VVValue& value) {
        VVValue ignored;
        return container.send(
            kVVSym_Send,
            VVValue(VVSymbol(address), const_cast<void*>(static_cast<const void*>(&value))),
            ignored);
    }
    // Joins the keys with single blanks in the order the container gives them, for example "a b
    // c.2", so one comparison checks both the members and their order. No keys give an empty
    // string.
    static std::string content(const VVObject& container) {
        VVValue keys;
        EXPECT_EQ(kVVErrNone, container.instance()->getAttributeValue(kVVSym_content, keys));
        std::string text;
        for (std::size_t i = 0; i < keys.size(); ++i)
            text += (i == 0 ? "" : " ") + std::string(keys[i].symbol().c_str());
        return text;
    }
    /// Registers recorder as an observer of the container's attribute.
    static void observe(const VVObject& object, VVSymbol attribute, const VVRecorder& recorder) {
        // A failed ASSERT leaves only this helper and not the test that called it; it keeps the
        // null record from being used in the next line.
        VVAttribute* record = nullptr;
        ASSERT_EQ(object.instance()->findAttribute(attribute, &record), kVVErrNone);
        EXPECT_EQ(kVVErrNone, record->registerObserverForNotifications(recorder.object()));
    }
    static VVValue valueOf(const VVObject& data) {
        VVValue value;
        // A data object without a value answers an error and an empty value, which the checks
        // compare.
        (void)data.instance()->getAttributeValue(kVVSym_value, value);
        return value;
    }

    VVRecorder addressCallback;
    VVRecorder valueCallback;
    // Observers outlive the test body: the containers go with the
    // application, after it, and still notify.
    VVRecorder monitor;
    VVRecorder contentObserver;
    VVRecorder initialized;
    // Only the addresses of these two matter. They serve as distinct contexts: patch for a model,
    // subPatch for a sub-model or for a model that belongs to another patcher.
    int patch = 0;
    int subPatch = 0;
};

} // namespace

TEST_F(VVContainerTest, ReportsAParameterChangeThroughBothCallbacksThenMonitor) {
    VVObject model = addContainer("/model", &patch);
    VVObject gain = addData("/model/gain", &patch);
    observe(model, kVVSym_monitor, monitor);
    ASSERT_EQ(command(gain, VVValue(0.5)), kVVErrNone);
    ASSERT_EQ(addressCallback.received.size(), 1u);
    // In these descriptions a symbol is marked with s and a decimal with f, so the relative
    // address gain reads "sgain" and 0.5 reads "f0.500000".
    EXPECT_EQ(describe(addressCallback.received[0]), "sgain");
    ASSERT_EQ(valueCallback.received.size(), 1u);
    EXPECT_EQ(describe(valueCallback.received[0]), "f0.500000");
    ASSERT_EQ(monitor.received.size(), 1u);
    EXPECT_EQ(describe(monitor.received[0]), "sgain f0.500000");
    VVValue read;
    EXPECT_EQ(kVVErrNone, model.instance()->getAttributeValue(kVVSym_monitor, read));
    EXPECT_TRUE(read.empty()) << "monitor itself is never written";
}

TEST_F(VVContainerTest, ASubModelReportsToItsParent) {
    VVObject model = addContainer("/model", &patch);
    // The sub-model and its parameter share subPatch, while the parent has patch. This difference
    // makes the parent list filter as its member and leave filter/frequency to the sub-model.
    VVObject filter = addContainer("/model/filter", &subPatch);
    VVObject frequency = addData("/model/filter/frequency", &subPatch);
    EXPECT_EQ(content(model), "filter") << "the sub-model's parameter is not the parent's";
    observe(model, kVVSym_monitor, monitor);
    ASSERT_EQ(command(frequency, VVValue(440.0)), kVVErrNone);
    // The sub-container reports first (frequency), then the parent
    // (filter/frequency), both through the shared recorders.
    ASSERT_EQ(addressCallback.received.size(), 2u);
    EXPECT_EQ(describe(addressCallback.received[0]), "sfrequency");
    EXPECT_EQ(describe(addressCallback.received[1]), "sfilter/frequency");
    EXPECT_EQ(describe(valueCallback.received[1]), "f440.000000");
    // The observer sits on the parent's monitor only, so it hears one report although the
    // callbacks heard two.
    ASSERT_EQ(monitor.received.size(), 1u);
    EXPECT_EQ(describe(monitor.received[0]), "sfilter/frequency f440.000000");
}

TEST_F(VVContainerTest, CachesAMessageWithoutReportingIt) {
    VVObject model = addContainer("/model", &patch);
    VVObject message = addData("/model/go", &patch, kVVSym_message);
    EXPECT_EQ(content(model), "go");
    // The Command has to succeed, so that the empty recorders below show a container that stays
    // silent and not a message that was refused.
    EXPECT_EQ(kVVErrNone, command(message, VVValue(1.0)));
    EXPECT_TRUE(addressCallback.received.empty());
    EXPECT_TRUE(valueCallback.received.empty());
}

TEST_F(VVContainerTest, ContentFollowsCreationAndDestruction) {
    VVObject model = addContainer("/model", &patch);
    observe(model, kVVSym_content, contentObserver);
    addData("/model/b", &patch);
    addData("/model/a", &patch);
    addData("/model/c.2", &patch);
    EXPECT_EQ(content(model), "a b c.2") << "ascending by text";
    EXPECT_EQ(kVVErrNone, directory().VVNodeRemove(VVAddress("/model/b")));
    EXPECT_EQ(content(model), "a c.2");
    // Three creations and one removal. The observer was added after the container was bound, so
    // the binding itself is not among them.
    ASSERT_EQ(contentObserver.received.size(), 4u);
    // A notification carries the whole new list and not just the key that came or went.
    EXPECT_EQ(describe(contentObserver.received.back()), "sa sc.2");

    ASSERT_EQ(model.instance()->setAttributeValue(kVVSym_address, VVValue(VVSymbol(""))),
              kVVErrNone);
    EXPECT_EQ(content(model), "");
    addData("/model/d", &patch);
    EXPECT_EQ(content(model), "") << "unbound: the directory is no longer followed";
}

TEST_F(VVContainerTest, NeverCachesItsOwnNode) {
    VVObject model = addContainer("/model", &patch);
    addData("/model/gain", &patch);
    // The node is emptied and filled again while the container follows it.
    EXPECT_EQ(kVVErrNone, node("/model")->setObject(VVObject()));
    EXPECT_EQ(kVVErrNone, node("/model")->setObject(model));
    // The creation notice is sent by hand for the container's own address. The node holds an
    // object of the container's own context at that moment, so a container that did not leave
    // itself out would add itself to its content.
    EXPECT_EQ(kVVErrNone,
              directory().notifyObservers(VVAddress("/model"), node("/model"), kVVAddressCreated));
    VVValue keys;
    EXPECT_EQ(kVVErrNone, model.instance()->getAttributeValue(kVVSym_content, keys));
    EXPECT_EQ(keys, VVValue(VVSymbol("gain")));
}

TEST_F(VVContainerTest, WithoutCallbacksNothingIsReported) {
    // Built without addContainer, which would hand over the two recorders as callbacks.
    VVObject model(kVVSym_Container);
    registerAt("/model", model, &patch);
    EXPECT_EQ(kVVErrNone,
              model.instance()->setAttributeValue(kVVSym_address, VVValue(VVSymbol("/model"))));
    VVObject gain = addData("/model/gain", &patch);
    observe(model, kVVSym_monitor, monitor);
    EXPECT_EQ(kVVErrNone, command(gain, VVValue(0.3)));
    // The parameter is still cached, so the silent monitor is due to the absent callbacks and not
    // to a parameter that was overlooked.
    EXPECT_EQ(content(model), "gain");
    EXPECT_TRUE(monitor.received.empty());
}

TEST_F(VVContainerTest, SendsByRelativeAddress) {
    VVObject model = addContainer("/model", &patch);
    VVObject gain = addData("/model/gain", &patch);
    VVObject back = addData("/model/back", &patch, kVVSym_return);
    VVObject filter = addContainer("/model/filter", &subPatch);
    VVObject frequency = addData("/model/filter/frequency", &subPatch);

    EXPECT_EQ(send(model, "gain", VVValue(0.25)), kVVErrNone);
    EXPECT_EQ(valueOf(gain), VVValue(0.25));
    // What follows the colon names an attribute of the object at that address. Without a colon, as
    // in the Send before, the value goes to the object's value.
    EXPECT_EQ(send(model, "gain:rangeBounds", VVValue(-1.0, 2.0)), kVVErrNone);
    VVValue bounds;
    EXPECT_EQ(kVVErrNone, gain.instance()->getAttributeValue(kVVSym_rangeBounds, bounds));
    EXPECT_EQ(bounds, VVValue(-1.0, 2.0));
    // The path leads through the sub-model's node, so the parent reaches a parameter of another
    // context that its own content does not list.
    EXPECT_EQ(send(model, "filter/frequency", VVValue(880.0)), kVVErrNone);
    EXPECT_EQ(valueOf(frequency), VVValue(880.0));

    EXPECT_EQ(send(model, "back", VVValue(3.0)), kVVErrNone) << "a return takes nothing";
    EXPECT_NE(valueOf(back), VVValue(3.0));
    EXPECT_EQ(send(model, "gain", VVValue(0.75)), kVVErrNone) << "and the next Send goes on";
    EXPECT_EQ(valueOf(gain), VVValue(0.75));

    // The two errors tell what was missing: here gain was found but has no such attribute, while
    // in the next line no object answers to the address at all.
    EXPECT_EQ(send(model, "gain:bogus", VVValue(1.0)), kVVErrAttributeNotFound);
    EXPECT_EQ(send(model, "nothing", VVValue(1.0)), kVVErrValueNotFound);
}

TEST_F(VVContainerTest, RefusesASendItCannotRead) {
    VVObject model = addContainer("/model", &patch);
    addData("/model/gain", &patch);
    const VVValue value(1.0);
    struct Case {
        const char* name;
        VVValue input;
    };
    // Send reads a symbol followed by a non-null pointer to a value. The rows depart from that
    // form in different ways, and each must be refused before a pointer is followed.
    const Case cases[] = {
        {"empty", VVValue()},
        {"address only", VVValue(VVSymbol("gain"))},
        {"value not a pointer", VVValue(VVSymbol("gain"), 1.0)},
        {"null pointer", VVValue(VVSymbol("gain"), static_cast<void*>(nullptr))},
        {"address not a symbol", VVValue(3, const_cast<void*>(static_cast<const void*>(&value)))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VVValue ignored;
        EXPECT_EQ(model.send(kVVSym_Send, c.input, ignored), kVVErrInvalidValue);
    }
    // Send keeps a guard against nested deliveries. A refusal that returned with the guard set
    // would make this ordinary Send the one that gets dropped, and its value would be lost.
    EXPECT_EQ(send(model, "gain", VVValue(0.5)), kVVErrNone) << "no guard left set";
}

TEST_F(VVContainerTest, WildcardsFollowPriorities) {
    VVObject model = addContainer("/model", &patch);
    std::vector<std::string> order;
    struct Row {
        const char* address;
        int priority;
    };
    std::vector<VVObject> data;
    for (const Row& row : {Row{"/model/a", 0}, Row{"/model/b", 2}, Row{"/model/c", 1}}) {
        data.push_back(addData(row.address, &patch));
        EXPECT_EQ(kVVErrNone, data.back().instance()->setAttributeValue(kVVSym_priority,
                                                                        VVValue(row.priority)));
    }
    // Each parameter's host function records its name.
    struct Baton {
        std::vector<std::string>* order;
        const char* name;
    };
    static Baton batons[3];
    const char* names[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        batons[i] = Baton{&order, names[i]};
        EXPECT_EQ(kVVErrNone, data[i].instance()->setAttributeValue(
                                  kVVSym_baton, VVValue(static_cast<void*>(&batons[i]))));
        // The unary plus turns the lambda, which captures nothing, into a plain function pointer;
        // reinterpret_cast could not convert the lambda object itself. State therefore reaches the
        // function through the baton and not through a capture.
        EXPECT_EQ(kVVErrNone,
                  data[i].instance()->setAttributeValue(
                      kVVSym_function, VVValue(reinterpret_cast<void*>(
                                           +[](const VVValue& baton, const VVValue&) -> VVErr {
                                               auto* b = static_cast<Baton*>(baton[0].pointer());
                                               b->order->push_back(b->name);
                                               return kVVErrNone;
                                           }))));
    }
    EXPECT_EQ(send(model, "*", VVValue(0.5)), kVVErrNone);
    // The positive priorities go first in rising order, c with 1 and then b with 2. The zero of a
    // ranks behind them and not in front, so sorting by the plain number would be wrong.
    EXPECT_EQ(order, (std::vector<std::string>{"c", "b", "a"}));
}

// The outer Send delivers 0.1 to echo, whose host function sends to gain twice while that delivery
// is still running. The first nested Send is swallowed, which breaks a feedback loop, and uses up
// the guard, so the second gets through.
TEST_F(VVContainerTest, DropsTheFirstSendFromInsideADelivery) {
    VVObject model = addContainer("/model", &patch);
    VVObject echo = addData("/model/echo", &patch);
    VVObject gain = addData("/model/gain", &patch);
    struct Baton {
        VVObject* model;
        VVErr first, second;
    } baton{&model, kVVErrGeneric, kVVErrGeneric};
    EXPECT_EQ(kVVErrNone, echo.instance()->setAttributeValue(kVVSym_baton,
                                                             VVValue(static_cast<void*>(&baton))));
    EXPECT_EQ(kVVErrNone, echo.instance()->setAttributeValue(
                              kVVSym_function,
                              VVValue(reinterpret_cast<void*>(+[](const VVValue& data,
                                                                  const VVValue& value) -> VVErr {
                                  auto* b = static_cast<Baton*>(data[0].pointer());
                                  VVValue copy(value);
                                  VVValue ignored;
                                  const VVValue input(VVSymbol("gain"), static_cast<void*>(&copy));
                                  b->first = b->model->send(kVVSym_Send, input, ignored);
                                  // input holds a pointer to copy, so assigning copy changes what
                                  // the second Send carries without building the input again.
                                  copy = VVValue(0.9);
                                  b->second = b->model->send(kVVSym_Send, input, ignored);
                                  return kVVErrNone;
                              }))));
    EXPECT_EQ(send(model, "echo", VVValue(0.1)), kVVErrNone);
    // Both answers started as kVVErrGeneric, so these checks also prove that the host function
    // ran. A dropped Send answers kVVErrNone like a delivered one, and only the value of gain
    // tells them apart.
    EXPECT_EQ(baton.first, kVVErrNone);
    EXPECT_EQ(baton.second, kVVErrNone);
    EXPECT_EQ(valueOf(gain), VVValue(0.9)) << "only the second nested Send arrived";
}

TEST_F(VVContainerTest, InitReachesParametersAndSubModels) {
    VVObject model = addContainer("/model", &patch);
    VVObject filter = addContainer("/model/filter", &subPatch);
    struct Row {
        const char* address;
        void* context;
        VVSymbol service;
        int expectedInits;
    };
    // A single Init of the model counts once for its own parameter, twice for the sub-model's
    // parameter and not at all for a message or a return.
    const Row rows[] = {
        {"/model/gain", &patch, kVVSym_parameter, 1},
        {"/model/go", &patch, kVVSym_message, 0},
        {"/model/back", &patch, kVVSym_return, 0},
        {"/model/filter/frequency", &subPatch, kVVSym_parameter, 2},
    };
    std::vector<VVObject> data;
    // Sized in full before the loop takes the address of each element; growing the vector later
    // would move the counters and leave the batons pointing at freed memory.
    std::vector<int> inits(std::size(rows), 0);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        data.push_back(addData(rows[i].address, rows[i].context, rows[i].service));
        // Init outputs the default value: the host function counts it.
        EXPECT_EQ(kVVErrNone,
                  data[i].instance()->setAttributeValue(kVVSym_valueDefault, VVValue(0.5)));
        EXPECT_EQ(kVVErrNone, data[i].instance()->setAttributeValue(
                                  kVVSym_baton, VVValue(static_cast<void*>(&inits[i]))));
        // The host function is set last, so outputs caused by the settings before it are not
        // counted.
        EXPECT_EQ(kVVErrNone,
                  data[i].instance()->setAttributeValue(
                      kVVSym_function, VVValue(reinterpret_cast<void*>(
                                           +[](const VVValue& baton, const VVValue&) -> VVErr {
                                               ++*static_cast<int*>(baton[0].pointer());
                                               return kVVErrNone;
                                           }))));
    }
    observe(model, kVVSym_initialized, initialized);
    EXPECT_EQ(model.send(kVVSym_Init), kVVErrNone);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].address);
        EXPECT_EQ(inits[i], rows[i].expectedInits);
    }
    // The attribute goes to false when Init starts and back to true when it is done, so observers
    // can tell a model that is being initialised from one that is ready.
    ASSERT_EQ(initialized.received.size(), 2u);
    EXPECT_FALSE(initialized.received[0][0].as<int>());
    EXPECT_TRUE(initialized.received[1][0].as<int>());
}

TEST_F(VVContainerTest, AliasStandsForTheModel) {
    VVObject model = addContainer("/a/model", &patch);
    VVObject gain = addData("/a/model/gain", &patch);
    VVRecorder observer;
    // Observes the address under the alias before there is one, so that the notice of its creation
    // can be caught when the alias is set.
    EXPECT_EQ(kVVErrNone, directory().addObserverForNotifications(VVAddress("/a/x/gain"),
                                                                  observer.object(), 0));
    ASSERT_EQ(model.instance()->setAttributeValue(kVVSym_alias, VVValue(VVSymbol("x"))),
              kVVErrNone);
    // The alias takes the place of the last part of the model's address: /a/model is also reached
    // as /a/x, and what lies below it resolves to the same object and not to a copy.
    EXPECT_EQ(objectAt("/a/x/gain"), gain);
    ASSERT_FALSE(observer.received.empty());
    // The third element of a directory notification says what happened to the address.
    EXPECT_EQ(observer.received.back()[2].as<int>(), kVVAddressCreated);
    EXPECT_EQ(model.instance()->setAttributeValue(kVVSym_alias, VVValue(VVSymbol("x"))),
              kVVErrGeneric)
        << "the alias it has already";

    observer.received.clear();
    EXPECT_EQ(model.send(kAliasRemove), kVVErrNone);
    EXPECT_EQ(node("/a/x/gain"), nullptr);
    ASSERT_FALSE(observer.received.empty());
    EXPECT_EQ(observer.received.back()[2].as<int>(), kVVAddressDestroyed);
    EXPECT_EQ(model.send(kAliasRemove), kVVErrGeneric);
    // The recorder is local to this test, so the directory has to let go of it before it is
    // destroyed.
    EXPECT_EQ(kVVErrNone, directory().removeObserverForNotifications(VVAddress("/a/x/gain"),
                                                                     observer.object()));
}

TEST_F(VVContainerTest, RenameRebindsOrKeepsTheOldBinding) {
    struct Case {
        const char* name;
        bool taken;
        const char* expected;
    };
    // With /a/other and /a/other.1 both taken, the next number makes the name other.2. The new
    // name replaces model.1 as a whole, so its old number is not carried over.
    for (const Case& c : {Case{"free", false, "other"}, Case{"taken", true, "other.2"}}) {
        SCOPED_TRACE(c.name);
        VVObject model = addContainer("/a/model.1", &patch);
        VVObject gain = addData("/a/model.1/gain", &patch);
        std::vector<VVObject> others;
        if (c.taken) {
            others.push_back(VVProbe::make("o"));
            registerAt("/a/other", others.back());
            others.push_back(VVProbe::make("o1"));
            registerAt("/a/other.1", others.back());
        }
        VVValue output;
        EXPECT_EQ(model.send(VVSymbol("Rename"), VVValue(VVSymbol("other")), output), kVVErrNone);
        ASSERT_EQ(output.size(), 1u);
        EXPECT_EQ(std::string(output[0].symbol().c_str()), c.expected);
        // The address attribute has to follow the node, and the content checked next shows that
        // the container found its parameter again at the new place.
        EXPECT_EQ(textOf(model, "address"), std::string("/a/") + c.expected);
        EXPECT_EQ(content(model), "gain");
        // Removes the whole branch, because the next round registers /a/model.1 again and must not
        // find the names of this one.
        EXPECT_EQ(kVVErrNone, directory().VVNodeRemove(VVAddress("/a")));
    }

    // Refused: the container stays bound where its node still is.
    VVObject model = addContainer("/a/model", &patch);
    addData("/a/model/gain", &patch);
    VVValue output;
    // A name with a slash would be a path and move the model to another level, so it is refused.
    EXPECT_NE(model.send(VVSymbol("Rename"), VVValue(VVSymbol("b/c")), output), kVVErrNone);
    EXPECT_EQ(textOf(model, "address"), "/a/model");
    EXPECT_EQ(content(model), "gain");
}

TEST_F(VVContainerTest, ReleasingABoundContainerFreesIt) {
    VVLiveObjects live;
    // Declared outside the block below, so the parameter outlives the container and can still be
    // given a value afterwards.
    VVObject gain;
    {
        VVObject model = addContainer("/model", &patch);
        gain = addData("/model/gain", &patch);
        ASSERT_EQ(content(model), "gain");
        live.watch(model);
        // The node lets go of the container; only this handle is left.
        EXPECT_EQ(kVVErrNone, node("/model")->setObject(VVObject()));
    }
    EXPECT_EQ(live.alive(), 0u) << "its observers' batons do not keep it alive";
    addressCallback.received.clear();
    // The parameter must go on working without its container. The recorder was emptied just
    // before, so anything found in it would come from this Command.
    EXPECT_EQ(command(gain, VVValue(0.2)), kVVErrNone);
    EXPECT_TRUE(addressCallback.received.empty()) << "and nothing reports to it";
}

TEST_F(VVContainerTest, ReachesAndHearsAViewer) {
    // The view has the context patch and the parameter subPatch, so the view reaches the parameter
    // only through the viewer, which is registered below the view with the view's own context.
    VVObject view = addContainer("/view", &patch);
    // The viewer shows a parameter of another model (another context).
    VVObject gain = addData("/model/gain", &subPatch);
    ASSERT_EQ(command(gain, VVValue(0.2)), kVVErrNone);
    VVObject viewer{kVVSym_Viewer};
    registerAt("/view/gain", viewer, &patch);
    ASSERT_EQ(viewer.instance()->setAttributeValue(kVVSym_address,
                                                   VVValue(VVSymbol("/model/gain"))),
              kVVErrNone);
    // Drops whatever was reported while the viewer was being bound, so that the counts below start
    // at zero.
    addressCallback.received.clear();
    valueCallback.received.clear();

    EXPECT_EQ(send(view, "gain", VVValue(0.4)), kVVErrNone);
    EXPECT_EQ(describe(valueOf(gain)), "f0.400000") << "through the viewer to its parameter";
    ASSERT_EQ(addressCallback.received.size(), 1u) << "and back through the viewer";
    // The report names the viewer's node relative to the view. The parameter's own address,
    // /model/gain, does not appear.
    EXPECT_EQ(describe(addressCallback.received[0]), "sgain");
    EXPECT_EQ(describe(valueCallback.received[0]), "f0.400000");

    ASSERT_EQ(command(gain, VVValue(0.6)), kVVErrNone);
    ASSERT_EQ(addressCallback.received.size(), 2u);
    EXPECT_EQ(describe(addressCallback.received[1]), "sgain");
    EXPECT_EQ(describe(valueCallback.received[1]), "f0.600000");
}

TEST_F(VVContainerTest, UnsubscribingAModelWithChildrenRemovesItsAliasFirst) {
    // Made by hand and not with addContainer, because here the subscriber creates the node that
    // the container is then bound to.
    VVObject model(kVVSym_Container, VVValue(addressCallback.object(), valueCallback.object()));
    VVContextList none;
    VVObject subscriber = makeSubscriber(model, "a/model");
    VVValue output;
    ASSERT_EQ(subscriber.send(kVVSym_Subscribe, none.asInput(), output), kVVErrNone);
    EXPECT_EQ(kVVErrNone,
              model.instance()->setAttributeValue(kVVSym_address, VVValue(VVSymbol("/a/model"))));
    // The subscription named no contexts, so the parameter is registered with the context of the
    // root.
    addData("/a/model/gain", directory().getRoot()->getContext());
    ASSERT_EQ(model.instance()->setAttributeValue(kVVSym_alias, VVValue(VVSymbol("x"))),
              kVVErrNone);
    ASSERT_NE(node("/a/x/gain"), nullptr);

    // The parameter below the model stays registered, so the model's node cannot go away with it:
    // it remains without an object. The alias has no such reason to stay and must be gone together
    // with its attribute text.
    EXPECT_EQ(subscriber.send(VVSymbol("Unsubscribe")), kVVErrNone);
    EXPECT_EQ(node("/a/x/gain"), nullptr) << "the alias went with the model";
    EXPECT_EQ(textOf(model, "alias"), "");
    ASSERT_NE(node("/a/model"), nullptr) << "a placeholder for the parameter";
    EXPECT_FALSE(node("/a/model")->getObject().valid());
}

TEST_F(VVContainerTest, EachWildcardLevelMovesOneLevelDown) {
    // gain and gain/x1 are parameters of the model itself; filter is a
    // sub-model with two parameters of its own.
    VVObject model = addContainer("/model", &patch);
    addContainer("/model/filter", &subPatch);
    const char* parameters[][2] = {{"/model/gain", "gain"},
                                   {"/model/gain/x1", "gain/x1"},
                                   {"/model/filter/frequency", "filter/frequency"},
                                   {"/model/filter/q", "filter/q"}};
    std::vector<std::pair<std::string, VVObject>> data;
    // The address prefix picks the context, so the two parameters below filter belong to the
    // sub-model and the others to the model, gain/x1 included although it lies one level deeper.
    for (const auto& parameter : parameters)
        data.emplace_back(
            parameter[1],
            addData(parameter[0], std::string(parameter[0]).starts_with("/model/filter")
                                      ? static_cast<void*>(&subPatch)
                                      : static_cast<void*>(&patch)));
    struct Case {
        const char* address;
        std::vector<std::string> reached;
    };
    const Case cases[] = {
        {"filter/*", {"filter/frequency", "filter/q"}},
        {"gain/*", {"gain/x1"}},
        {"*/*", {"gain/x1", "filter/frequency", "filter/q"}},
        {"gain/x*", {}}, // '*' stands for a whole name only
        {"*/q", {"filter/q"}},
    };
    // Every case sends a value of its own, 1.0 for the first, 2.0 for the second and so on. A
    // parameter that holds the current one was reached by this case and not by an earlier one.
    double sent = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        sent += 1.0;
        // A pattern that matches nothing is no error, unlike a plain address that leads nowhere.
        EXPECT_EQ(send(model, c.address, VVValue(sent)), kVVErrNone);
        for (const auto& [name, object] : data) {
            SCOPED_TRACE(name);
            const bool expected =
                std::find(c.reached.begin(), c.reached.end(), name) != c.reached.end();
            EXPECT_EQ(valueOf(object) == VVValue(sent), expected);
        }
    }
}

TEST_F(VVContainerTest, SendReachesOnlyVisiblePlainAttributesAndMessages) {
    VVObject model = addContainer("/model", &patch);
    VVObject gain = addData("/model/gain", &patch);
    VVObject filter = addContainer("/model/filter", &subPatch);
    addData("/model/filter/frequency", &subPatch);
    int hostCalls = 0;
    EXPECT_EQ(kVVErrNone, gain.instance()->setAttributeValue(
                              kVVSym_baton, VVValue(static_cast<void*>(&hostCalls))));
    EXPECT_EQ(kVVErrNone,
              gain.instance()->setAttributeValue(
                  kVVSym_function, VVValue(reinterpret_cast<void*>(
                                       +[](const VVValue& baton, const VVValue&) -> VVErr {
                                           ++*static_cast<int*>(baton[0].pointer());
                                           return kVVErrNone;
                                       }))));
    ASSERT_EQ(command(gain, VVValue(0.5)), kVVErrNone);
    ASSERT_EQ(hostCalls, 1);

    // A different address to offer as baton. If it were accepted, the host function would count
    // here and hostCalls would stop rising.
    int elsewhere = 0;
    struct Case {
        const char* address;
        VVValue value;
        VVErr answer;
    };
    // An attribute that exists but may not be set this way answers kVVErrGeneric. A name that is
    // no attribute answers kVVErrAttributeNotFound, even when it is a message.
    const Case cases[] = {
        {"gain:function", VVValue(static_cast<void*>(nullptr)), kVVErrGeneric}, // a pointer
        {"gain:baton", VVValue(static_cast<void*>(&elsewhere)), kVVErrGeneric},
        {"gain:initialized", VVValue(false), kVVErrGeneric},                // hidden
        {"filter:address", VVValue(VVSymbol("/elsewhere")), kVVErrGeneric}, // hidden
        {"gain:Command", VVValue(0.9), kVVErrAttributeNotFound},            // a hidden message
        {"gain:RampSet", VVValue(0.9), kVVErrAttributeNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(send(model, c.address, c.value), c.answer);
    }
    EXPECT_EQ(valueOf(gain), VVValue(0.5));
    EXPECT_EQ(textOf(filter, "address"), "/model/filter");
    EXPECT_EQ(content(filter), "frequency");
    // Proof that function and baton survived the refused rows: a cleared function would leave the
    // count at one. It also sets the starting value for the step further down.
    ASSERT_EQ(command(gain, VVValue(0.25)), kVVErrNone);
    EXPECT_EQ(hostCalls, 2) << "the host still hears its parameter";

    // Visible attributes and messages are reached as before.
    EXPECT_EQ(send(model, "gain:rangeBounds", VVValue(0.0, 2.0)), kVVErrNone);
    EXPECT_EQ(kVVErrNone, gain.instance()->setAttributeValue(kVVSym_valueStepsize, VVValue(0.5)));
    // The answer is the same as for the refused Command above, although the message is carried
    // out: one step of 0.5 takes gain from 0.25 to 0.75. Only the value shows the difference.
    EXPECT_EQ(send(model, "gain:Inc", VVValue()), kVVErrAttributeNotFound);
    EXPECT_EQ(valueOf(gain), VVValue(0.75));
}

TEST_F(VVContainerTest, ReportsAValueOfAnyLengthWhole) {
    VVObject model = addContainer("/model", &patch);
    VVObject table = addData("/model/table", &patch);
    // The type is set to array before a value arrives, as the parameter has to hold a list of many
    // numbers.
    ASSERT_EQ(table.instance()->setAttributeValue(VVSymbol("type"), VVValue(VVSymbol("array"))),
              kVVErrNone);
    observe(model, kVVSym_monitor, monitor);
    // Around the largest count of 16 bits, where a report came out empty.
    for (std::size_t size : {65534u, 65535u, 65536u, 70000u}) {
        SCOPED_TRACE(size);
        VVValue value;
        value.reserve(size);
        for (std::size_t i = 0; i < size; ++i)
            value.append(static_cast<double>(i));
        valueCallback.received.clear();
        monitor.received.clear();
        ASSERT_EQ(table.instance()->setAttributeValue(kVVSym_value, value), kVVErrNone);
        ASSERT_EQ(valueCallback.received.size(), 1u);
        // Compares the elements as well as the count, so a report cut short or filled with wrong
        // numbers fails too.
        EXPECT_EQ(valueCallback.received[0], value);
        ASSERT_EQ(monitor.received.size(), 1u);
        // The monitor puts the relative address in front of the value, so 65535 numbers arrive as
        // 65536 elements. The report thus passes the 16-bit limit one element earlier than the
        // value does.
        EXPECT_EQ(monitor.received[0].size(), size + 1);
    }
}
