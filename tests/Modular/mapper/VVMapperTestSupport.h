/// Helpers of the mapper suites: a local application with parameters at
/// addresses, mappers with recording callbacks, and short accessors.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../DSP/VVDSPTestStart.h"
#include "VVMapper.h"
#include "VVModularTestSupport.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"

inline VVSymbol sym(const char* text) {
    return VVSymbol(text);
}

/// A mapper made by class name with five recording callbacks (value, input
/// down, input up, output down, output up).
struct VVRecordedMapper {
    VVRecordedMapper()
        : object(kVVSym_Mapper, VVValue(value.object(), inputDown.object(), inputUp.object(),
                                        outputDown.object(), outputUp.object())) {}
    VVMapper& mapper() { return *static_cast<VVMapper*>(object.instance()); }
    VVErr set(const char* attribute, const VVValue& v) {
        return object.instance()->setAttributeValue(sym(attribute), v);
    }
    VVValue get(const char* attribute) {
        VVValue v;
        EXPECT_EQ(object.instance()->getAttributeValue(sym(attribute), v), kVVErrNone) << attribute;
        return v;
    }
    /// "Map" of input: the output value.
    VVValue map(const VVValue& input) {
        VVValue output;
        EXPECT_EQ(object.send(kVVSym_Map, input, output), kVVErrNone);
        return output;
    }
    /// Forgets what the callbacks received.
    void clear() {
        for (VVRecorder* r : {&value, &inputDown, &inputUp, &outputDown, &outputUp})
            r->received.clear();
    }

    VVRecorder value;
    VVRecorder inputDown;
    VVRecorder inputUp;
    VVRecorder outputDown;
    VVRecorder outputUp;
    VVObject object;
};

/// The suites' start-up and a local application whose directory holds the
/// parameters a test makes.
class VVMapperFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        VVStartModularForTests(ZELMIO_TEST_EXTENSIONS_DIR);
        VVStartDSPForTests();
    }
    void SetUp() override {
        manager = VVObject(sym("ApplicationManager"));
        VVValue output;
        ASSERT_EQ(manager.send(sym("ApplicationInstantiateLocal"), VVValue(sym("local")), output),
                  kVVErrNone);
        directory = applicationOf(output)->getDirectory();
        ASSERT_NE(directory, nullptr);
    }
    void TearDown() override {
        VVValue output;
        (void)manager.send(sym("ApplicationRelease"), VVValue(sym("local")), output);
        manager = VVObject();
    }

    /// A decimal parameter with that range, registered at address.
    VVObject parameterAt(const char* address, const VVValue& range = VVValue(0.0, 1.0)) {
        VVObject data = makeParameter(range);
        VVNode* node = nullptr;
        bool newInstance = false;
        EXPECT_EQ(directory->VVNodeCreate(VVAddress(address), data, nullptr, &node, &newInstance),
                  kVVErrNone);
        return data;
    }
    static VVObject makeParameter(const VVValue& range) {
        VVObject data(kVVSym_Data, VVValue(kVVSym_parameter));
        EXPECT_EQ(data.instance()->setAttributeValue(kVVSym_type, VVValue(kVVSym_decimal)),
                  kVVErrNone);
        EXPECT_EQ(data.instance()->setAttributeValue(kVVSym_rangeBounds, range), kVVErrNone);
        return data;
    }
    void removeAt(const char* address) {
        EXPECT_EQ(directory->VVNodeRemove(VVAddress(address)), kVVErrNone);
    }
    static VVErr command(const VVObject& data, const VVValue& value) {
        VVValue output;
        return data.send(kVVSym_Command, value, output);
    }
    static VVValue valueOf(const VVObject& object, VVSymbol attribute = kVVSym_value) {
        VVValue value;
        EXPECT_EQ(object.instance()->getAttributeValue(attribute, value), kVVErrNone);
        return value;
    }

    VVObject manager;
    VVNodeDirectory* directory = nullptr;
};
