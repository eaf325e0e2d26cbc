// A host that lets go of its model from one of the container's callbacks (a
// patch deleting its own model when a value comes out): the report
// completes, then the container is freed.
#include "VVContainer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VVAttribute.h"
#include "VVModelTestSupport.h"

namespace {

/// The order of the callbacks, the monitor and the freeing.
std::vector<std::string>& events() {
    static std::vector<std::string> sEvents;
    return sEvents;
}

/// What a callback logs, and the handle it drops when it is set.
struct Step {
    const char* text;
    VVObject* release = nullptr;
};

VVErr logStep(const VVValue& baton, const VVValue&) {
    auto* step = static_cast<Step*>(baton[0].pointer());
    events().push_back(step->text);
    if (step->release != nullptr)
        *step->release = VVObject();
    return kVVErrNone;
}

/// A "callback" answering notification with logStep on step.
VVObject callbackFor(Step& step, const char* notification = "notify") {
    VVObject callback(VVSymbol("callback"));
    VVObjectBase& c = *callback.instance();
    EXPECT_EQ(kVVErrNone,
              c.setAttributeValue(kVVSym_function, VVValue(reinterpret_cast<void*>(&logStep))));
    EXPECT_EQ(kVVErrNone, c.setAttributeValue(kVVSym_baton, VVValue(static_cast<void*>(&step))));
    EXPECT_EQ(kVVErrNone,
              c.setAttributeValue(kVVSym_notification, VVValue(VVSymbol(notification))));
    return callback;
}

class VVContainerReleaseInCallbackTest : public VVModelTest {};

} // namespace

TEST_F(VVContainerReleaseInCallbackTest, TheReportCompletesThenTheContainerIsFreed) {
    enum class Releaser { addressCallback, valueCallback };
    struct Case {
        const char* name;
        Releaser releaser;
        bool throughSend; ///< the value reaches the data through the container's Send
    };
    const Case cases[] = {
        {"address callback", Releaser::addressCallback, false},
        {"value callback", Releaser::valueCallback, false},
        {"address callback, during the container's Send", Releaser::addressCallback, true},
    };
    int patch = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events().clear();
        Step address{"address"};
        Step value{"value"};
        Step monitor{"monitor"};
        Step freed{"freed"};
        VVObject model(kVVSym_Container, VVValue(callbackFor(address), callbackFor(value)));
        (c.releaser == Releaser::addressCallback ? address : value).release = &model;
        registerAt("/model", model, &patch);
        VVObject gain(kVVSym_Data, VVValue(kVVSym_parameter));
        registerAt("/model/gain", gain, &patch);
        VVObjectBase& container = *model.instance();
        ASSERT_EQ(container.setAttributeValue(kVVSym_address, VVValue(VVSymbol("/model"))),
                  kVVErrNone);
        VVAttribute* record = nullptr;
        ASSERT_EQ(container.findAttribute(kVVSym_monitor, &record), kVVErrNone);
        EXPECT_EQ(kVVErrNone, record->registerObserverForNotifications(callbackFor(monitor)));
        EXPECT_EQ(kVVErrNone,
                  container.registerObserverForNotifications(callbackFor(freed, "objectFreeing")));
        // The node lets go of the container: the test's handle is its last.
        EXPECT_EQ(kVVErrNone, node("/model")->setObject(VVObject()));

        const VVValue half(0.5);
        const VVValue toGain(VVSymbol("gain"), const_cast<void*>(static_cast<const void*>(&half)));
        VVValue ignored;
        if (c.throughSend)
            EXPECT_EQ(container.sendMessage(kVVSym_Send, toGain, ignored), kVVErrNone);
        else
            EXPECT_EQ(gain.send(kVVSym_Command, half, ignored), kVVErrNone);
        EXPECT_FALSE(model.valid());
        EXPECT_EQ(events(), (std::vector<std::string>{"address", "value", "monitor", "freed"}));
        EXPECT_EQ(kVVErrNone, directory().VVNodeRemove(VVAddress("/model/gain")));
    }
}
