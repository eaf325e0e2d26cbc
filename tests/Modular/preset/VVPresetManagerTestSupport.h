/// The preset manager suites' fixture: a manager at /voice over parameters
/// /voice/a and /voice/sub/b, its "names" and "value" notifications and the
/// lines it outputs recorded in order.
#pragma once

#include <string>
#include <vector>

#include "VVAttribute.h"
#include "VVPresetManager.h"
#include "VVPresetTestSupport.h"

class VVPresetManagerFixture : public VVPresetFixture {
protected:
    void SetUp() override {
        VVPresetFixture::SetUp();
        a = dataAt("/voice/a", 1.0);
        b = dataAt("/voice/sub/b", 2.0);
        presets = VVObject(s("PresetManager"), VVValue(lines.object()));
        for (const char* attribute : {"names", "value"}) {
            VVAttribute* record = nullptr;
            ASSERT_EQ(presets.instance()->findAttribute(s(attribute), &record), kVVErrNone);
            ASSERT_EQ(record->registerObserverForNotifications(
                          std::string(attribute) == "names" ? names.object() : value.object()),
                      kVVErrNone);
        }
        ASSERT_EQ(presets.instance()->setAttributeValue(s("address"), VVValue(s("/voice"))),
                  kVVErrNone);
        events().clear();
    }

    /// Sends message with input to the manager.
    VVErr send(const char* message, const VVValue& input = VVValue()) {
        VVValue output;
        const VVErr err = presets.send(s(message), input, output);
        EXPECT_TRUE(output.empty()) << message;
        return err;
    }
    /// The manager's attribute, described.
    std::string attribute(const char* name) const { return get(presets, name); }
    /// Makes presets named by names (each stored from the current values).
    void makePresets(std::initializer_list<const char*> list) {
        for (const char* name : list)
            ASSERT_EQ(send("New", VVValue(s(name))), kVVErrNone) << name;
        events().clear();
    }
    VVObject presetNamed(const char* name) { return presets_().find(s(name)); }
    const VVNamedList& presets_() { return VVPresetManagerOf(presets)->getList(); }
    static VVPresetManager* VVPresetManagerOf(const VVObject& handle) {
        return dynamic_cast<VVPresetManager*>(handle.instance());
    }

    /// "names [...]" and "value [...]" as they were notified, in order.
    static std::vector<std::string>& events() {
        static std::vector<std::string> sEvents;
        return sEvents;
    }

    /// A callback that notes what it receives under a label.
    class Noted {
    public:
        explicit Noted(const char* label) : mLabel(label), mCallback(VVSymbol("callback")) {
            VVObjectBase* callback = mCallback.instance();
            (void)callback->setAttributeValue(VVSymbol("function"),
                                              VVValue(reinterpret_cast<void*>(&Noted::note)));
            (void)callback->setAttributeValue(VVSymbol("baton"),
                                              VVValue(static_cast<void*>(this)));
        }
        const VVObject& object() const { return mCallback; }

    private:
        static VVErr note(const VVValue& baton, const VVValue& data) {
            const auto* self = static_cast<const Noted*>(baton[0].pointer());
            events().push_back(self->mLabel + " [" + describe(data) + "]");
            return kVVErrNone;
        }
        std::string mLabel;
        VVObject mCallback;
    };

    VVObject a;
    VVObject b;
    Noted names{"names"};
    Noted value{"value"};
    Noted lines{"line"};
    VVObject presets;
};
