// The stand-in function units "linear" and "power", loaded through the
// extension loading of the build: their tag, their single-value calculation,
// the exponent and the attributes a data object borrows from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "../DSP/VVDSPTestStart.h"
#include "VVAudioObjectBase.h"
#include "VVAudioSignal.h"
#include "VVDSP.h"
#include "VVEnvironment.h"
#include "VVObject.h"
#include "VVValue.h"

namespace {

/// The attributes every audio object has, which a borrower leaves out.
bool isAudioBaseAttribute(const std::string& name) {
    // Compared by exact name. Any further attribute added to the audio base would count as the
    // unit's own and make the borrowing test fail for both units.
    return name == "bypass" || name == "mute" || name == "maxNumChannels" || name == "sampleRate";
}

/// A function unit created by class name with [int32 1], as a ramp does.
struct Unit {
    explicit Unit(const char* className) : object(VVSymbol(className), VVValue(std::int32_t{1})) {}
    // Only for classes derived from VVAudioObjectBase: the pointer cast gives null for others and
    // is dereferenced at once. The reference is valid as long as this Unit lives.
    VVAudioObjectBase& audio() { return *dynamic_cast<VVAudioObjectBase*>(object.instance()); }
    double at(double x) {
        // No expected result in these tests is -1, so a calculation that leaves y unwritten is
        // noticed.
        double y = -1.0;
        EXPECT_EQ(audio().calculate(x, y), kVVErrNone);
        return y;
    }
    /// The attribute names left once the audio base's four are removed.
    std::vector<std::string> ownAttributes() const {
        VVValue names;
        EXPECT_EQ(object.attributes(names), kVVErrNone);
        // The names are copied into strings, so the list outlives the value and even a temporary
        // Unit. Their order is kept, and it counts when lists are compared.
        std::vector<std::string> own;
        for (const VVElement& name : names)
            if (!isAudioBaseAttribute(name.symbol().c_str()))
                own.emplace_back(name.symbol().c_str());
        return own;
    }
    VVObject object;
};

class VVFunctionUnitsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VVStartDSPForTests(); }
};

TEST_F(VVFunctionUnitsTest, BothUnitsAreRegisteredWithTheFunctionTag) {
    VVValue names;
    ASSERT_EQ(VVObject::GetRegisteredClassNamesForTags(names, VVValue(VVSymbol("function"))),
              kVVErrNone);
    std::vector<std::string> found;
    for (const VVElement& name : names)
        found.emplace_back(name.symbol().c_str());
    // Looks for each name among those found and doesn't compare the whole list, so further classes
    // with the tag do no harm.
    for (const char* expected : {"linear", "power"})
        EXPECT_NE(std::find(found.begin(), found.end(), expected), found.end())
            << expected << " was not loaded from " ZELMIO_TEST_EXTENSIONS_DIR;
}

TEST_F(VVFunctionUnitsTest, CalculationsMapPositionsOntoWeights) {
    struct Case {
        const char* unit;
        double exponent; // NaN: the default
        double x;
        double y;
    };
    // NaN equals nothing, itself included, so the loop has to test for it with isnan and not with
    // a comparison.
    const double kDefault = std::nan("");
    // Positions are not limited to 0 to 1: linear passes -3.5 through, and power squares -2 to 4.
    // With other exponents, 0.5 cubed is 0.125 and 0.25 to the power 0.5 is 0.5. An exponent of 0
    // gives 1 even at position 0, as std::pow does.
    const Case cases[] = {
        {"linear", kDefault, 0.0, 0.0}, {"linear", kDefault, 0.25, 0.25},
        {"linear", kDefault, 1.0, 1.0}, {"linear", kDefault, -3.5, -3.5},
        {"power", kDefault, 0.5, 0.25}, {"power", kDefault, 1.0, 1.0},
        {"power", kDefault, 0.0, 0.0},  {"power", kDefault, -2.0, 4.0},
        {"power", 3.0, 0.5, 0.125},     {"power", 0.5, 0.25, 0.5},
        {"power", 1.0, 0.3, 0.3},       {"power", 0.0, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        Unit unit(c.unit);
        // Rows for linear must keep the default, since that unit has no exponent attribute of its
        // own to set.
        if (!std::isnan(c.exponent)) {
            ASSERT_EQ(unit.object.instance()->setAttributeValue(VVSymbol("exponent"),
                                                                VVValue(c.exponent)),
                      kVVErrNone);
        }
        EXPECT_DOUBLE_EQ(unit.at(c.x), c.y) << c.unit << " ^" << c.exponent << " at " << c.x;
    }
}

TEST_F(VVFunctionUnitsTest, ExponentDefaultsToTwoAndRefusesNonNumbers) {
    Unit power("power");
    VVValue exponent;
    // Read before anything is set, so this is the value a new unit starts with.
    ASSERT_EQ(power.object.instance()->getAttributeValue(VVSymbol("exponent"), exponent),
              kVVErrNone);
    ASSERT_EQ(exponent.size(), 1u);
    EXPECT_EQ(exponent[0].type(), kVVDataTypeFloat64);
    EXPECT_DOUBLE_EQ(exponent[0].as<double>(), 2.0);

    // An integer is taken as a number; a symbol is refused and changes nothing.
    EXPECT_EQ(
        power.object.instance()->setAttributeValue(VVSymbol("exponent"), VVValue(std::int32_t{3})),
        kVVErrNone);
    EXPECT_EQ(power.object.instance()->setAttributeValue(VVSymbol("exponent"),
                                                         VVValue(VVSymbol("cubic"))),
              kVVErrInvalidValue);
    // 2 cubed is 8: the integer 3 took effect and survived the refused symbol. The default
    // exponent would give 4.
    EXPECT_DOUBLE_EQ(power.at(2.0), 8.0);
}

TEST_F(VVFunctionUnitsTest, OnlyPowerOffersAParameterToBorrow) {
    // The list must be empty and not merely lack an exponent, as a borrower would take over
    // whatever is left in it.
    EXPECT_TRUE(Unit("linear").ownAttributes().empty());
    EXPECT_EQ(Unit("power").ownAttributes(), std::vector<std::string>{"exponent"});
}

TEST_F(VVFunctionUnitsTest, ProcessAppliesTheMappingToEverySample) {
    Unit power("power");
    VVObject in(VVSymbol("audiosignal"), VVValue(std::int32_t{1}));
    VVObject out(VVSymbol("audiosignal"), VVValue(std::int32_t{1}));
    for (VVObject* signal : {&in, &out}) {
        // Both signals get one channel of four samples before alloc is sent, so the memory matches
        // the vectors copied in and out below. A failed alloc ends the test before any sample is
        // touched.
        EXPECT_EQ(kVVErrNone, signal->instance()->setAttributeValue(VVSymbol("numChannels"),
                                                                    VVValue(std::int32_t{1})));
        EXPECT_EQ(kVVErrNone, signal->instance()->setAttributeValue(VVSymbol("vectorSize"),
                                                                    VVValue(std::uint16_t{4})));
        ASSERT_EQ(signal->send(VVSymbol("alloc")), kVVErrNone);
    }
    // These references only borrow: in and out own the signals and have to outlive them.
    auto& input = *dynamic_cast<VVAudioSignal*>(in.instance());
    auto& output = *dynamic_cast<VVAudioSignal*>(out.instance());
    double samples[4] = {0.0, 0.5, -1.0, 3.0};
    EXPECT_EQ(kVVErrNone, input.setVector64Copy(0, 4, samples));
    // The exponent is left at its default of 2, so the block must come out squared: -1 becomes 1
    // and 3 becomes 9, the same mapping calculate() gives for single values.
    ASSERT_EQ(power.audio().process(input, output), kVVErrNone);
    // Zeroed first, so samples that were never copied out read as 0 and differ from the last three
    // expected values.
    double result[4] = {};
    EXPECT_EQ(kVVErrNone, output.getVectorCopy(0, 4, result));
    const double expected[4] = {0.0, 0.25, 1.0, 9.0};
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(result[i], expected[i]) << "sample " << i;
}

} // namespace
