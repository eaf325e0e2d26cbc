/// Helpers of the preset suites: a local application with data objects
/// proper (parameters, messages, returns) and containers at addresses, a
/// host function that records what each data object outputs, and the lines
/// of a preset's script as text.
#pragma once

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

#include "../../DSP/VVDSPTestStart.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVPreset.h"
#include "../script/VVScriptTestSupport.h"

inline VVSymbol s(const char* text) {
    return VVSymbol(text);
}

/// What the host functions of the fixture's data objects received, as
/// "<label> [described value]".
inline std::vector<std::string>& hostEvents() {
    static std::vector<std::string> sEvents;
    return sEvents;
}

inline VVErr recordHost(const VVValue& baton, const VVValue& data) {
    const char* label = baton.empty() ? "?" : static_cast<const char*>(baton[0].pointer());
    hostEvents().push_back(std::string(label) + " [" + describe(data) + "]");
    return kVVErrNone;
}

/// The lines of a script as lineText gives them, one entry per line.
inline std::vector<std::string> scriptLines(const VVObject& script) {
    std::vector<std::string> lines;
    VVList& list = scriptOf(script).getLines();
    for (list.begin(); list.end(); list.next()) {
        const VVDictionaryBase* line = VVScriptLineOf(list.current());
        lines.push_back(line == nullptr ? "?" : lineText(*line));
    }
    return lines;
}

inline std::vector<std::string> presetLines(const VVObject& preset) {
    return scriptLines(VVPreset::of(preset)->getScript());
}

/// The lines of a preset without the targets that flattening leaves in them.
inline std::vector<std::string> storedLinesOf(const VVObject& preset) {
    std::vector<std::string> lines = presetLines(preset);
    for (std::string& line : lines)
        if (const auto at = line.find(" target=["); at != std::string::npos)
            line.erase(at, line.find(']', at) + 1 - at);
    return lines;
}

/// The header and footer lines of a stored preset, as lineText gives them.
inline std::string presetFlagLine(const char* name) {
    return std::string("flag name=[spreset] value=[s") + name + "]";
}
inline const std::string kDescriptionLine =
    "flag name=[sdescription] value=[ssomething about this preset]";
inline const std::string kRuleLine = "comment value=[s###########################################]";
inline const std::string kEmptyComment = "comment value=[]";

/// A local application "local" with its directory, made per test.
class VVPresetFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        VVStartModularForTests(ZELMIO_TEST_EXTENSIONS_DIR);
        VVStartDSPForTests(); // data objects make their ramps' audio parts
    }
    void SetUp() override {
        hostEvents().clear();
        manager = VVObject(s("ApplicationManager"));
        VVValue output;
        ASSERT_EQ(manager.send(s("ApplicationInstantiateLocal"), VVValue(s("local")), output),
                  kVVErrNone);
        directory = applicationOf(output)->getDirectory();
        ASSERT_NE(directory, nullptr);
    }
    void TearDown() override {
        VVValue output;
        (void)manager.send(s("ApplicationRelease"), VVValue(s("local")), output);
        manager = VVObject();
    }

    /// Registers object at address.
    void place(const char* address, const VVObject& object) {
        VVNode* node = nullptr;
        bool newInstance = false;
        ASSERT_EQ(directory->VVNodeCreate(VVAddress(address), object, nullptr, &node, &newInstance),
                  kVVErrNone);
    }
    /// A decimal data object of the service at address holding value, its
    /// host function recording under label (the address when null).
    VVObject dataAt(const char* address, double value, const char* service = "parameter",
                    const char* label = nullptr) {
        VVObject data(s("Data"), VVValue(s(service)));
        VVObjectBase& object = *data.instance();
        EXPECT_EQ(object.setAttributeValue(s("type"), VVValue(s("decimal"))), kVVErrNone);
        EXPECT_EQ(object.setAttributeValue(s("rangeBounds"), VVValue(-1000.0, 1000.0)),
                  kVVErrNone);
        VVValue output;
        EXPECT_EQ(data.send(s("Command"), VVValue(value), output), kVVErrNone);
        EXPECT_EQ(object.setAttributeValue(s("function"),
                                           VVValue(reinterpret_cast<void*>(&recordHost))),
                  kVVErrNone);
        labels.push_back(label != nullptr ? label : address);
        EXPECT_EQ(object.setAttributeValue(
                      s("baton"), VVValue(static_cast<void*>(const_cast<char*>(labels.back().c_str())))),
                  kVVErrNone);
        place(address, data);
        return data;
    }
    /// A model (a "Container") at address.
    VVObject containerAt(const char* address) {
        VVObject container(s("Container"));
        place(address, container);
        return container;
    }
    /// A preset made by name with arguments, at address.
    static VVObject presetAt(const char* address, const VVValue& arguments = VVValue()) {
        VVObject preset(s("Preset"), arguments);
        EXPECT_EQ(preset.instance()->setAttributeValue(s("address"), VVValue(s(address))),
                  kVVErrNone);
        return preset;
    }
    static std::string get(const VVObject& object, const char* attribute) {
        VVValue value;
        (void)object.instance()->getAttributeValue(s(attribute), value);
        return describe(value);
    }
    static VVErr command(const VVObject& data, double value) {
        VVValue output;
        return data.send(s("Command"), VVValue(value), output);
    }

    VVObject manager;
    VVNodeDirectory* directory = nullptr;
    /// Stable texts for the batons (a list: appending keeps earlier ones).
    std::list<std::string> labels;
};
