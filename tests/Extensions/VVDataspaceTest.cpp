// The stand-in unit converter "dataspace", loaded through the extension
// loading of the build: conversions within each family, the units a family
// switch puts in force, and the refusals that keep the family and units.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "../DSP/VVDSPTestStart.h"
#include "VVDSP.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVValue.h"

namespace {

/// A converter created by class name without arguments, as a data object
/// creates its two.
struct Converter {
    // The class has to be registered by then, which the fixture's suite start and SetUp see to.
    // Each Converter owns its own object, so units chosen in one never show in another.
    Converter() : object(kVVSym_dataspace) {}
    // Hands the error code back instead of checking it, so the same call serves the cases that
    // must be accepted and those that must be refused.
    VVErr set(VVSymbol attribute, const VVValue& value) {
        return object.instance()->setAttributeValue(attribute, value);
    }
    VVErr set(VVSymbol attribute, const char* name) {
        return set(attribute, VVValue(VVSymbol(name)));
    }
    /// The attribute's first element as text; "?" when it is not one symbol.
    std::string get(VVSymbol attribute) {
        VVValue value;
        // On a failed read the value stays as it was, normally empty, and the size test below runs
        // before the element is touched, so the caller gets "?" and not an access past the end.
        EXPECT_EQ(object.instance()->getAttributeValue(attribute, value), kVVErrNone);
        return value.size() == 1 && value[0].type() == kVVDataTypeSymbol ? value[0].symbol().c_str()
                                                                         : "?";
    }
    /// Family, input unit and output unit, each accepted.
    void use(const char* family, const char* input, const char* output) {
        // The family goes first: switching it puts its own first unit in force on both sides and
        // would overwrite units set earlier, and a unit is accepted only if it belongs to the
        // family in force. A failed ASSERT leaves this function only; the calling test carries on
        // with the failure recorded.
        ASSERT_EQ(set(kVVSym_dataspace, family), kVVErrNone) << family;
        ASSERT_EQ(set(kVVSym_inputUnit, input), kVVErrNone) << input;
        ASSERT_EQ(set(kVVSym_outputUnit, output), kVVErrNone) << output;
    }
    VVValue convert(const VVValue& input) {
        VVValue output;
        // EXPECT and not ASSERT, because a fatal assertion can only stand in a function returning
        // void. After an error the caller still receives whatever the output holds.
        EXPECT_EQ(object.send(VVSymbol("convert"), input, output), kVVErrNone);
        return output;
    }
    std::string state() {
        // One string for all three attributes, such as "distance cm mm", lets a test compare
        // family and units in a single check.
        return get(kVVSym_dataspace) + " " + get(kVVSym_inputUnit) + " " + get(kVVSym_outputUnit);
    }
    VVObject object;
};

class VVDataspaceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VVStartDSPForTests(); }
    void SetUp() override {
        VVValue names;
        // Runs before each test. The tag lookup shows that the plug-in was really loaded; a failed
        // ASSERT here makes the framework skip the test body, so no Converter is created from a
        // class that is absent.
        EXPECT_EQ(kVVErrNone,
                  VVObject::GetRegisteredClassNamesForTags(names, VVValue(VVSymbol("dataspace"))));
        // Exactly one class may carry the tag, and the size is settled before the first element is
        // read.
        ASSERT_EQ(names.size(), 1u)
            << "no dataspace plug-in loaded from " ZELMIO_TEST_EXTENSIONS_DIR;
        ASSERT_EQ(names[0].symbol(), kVVSym_dataspace);
    }
};

TEST_F(VVDataspaceTest, ConvertsWithinEachFamily) {
    struct Case {
        const char* family;
        const char* from;
        const char* to;
        double in;
        double out;
    };
    const double kInf = std::numeric_limits<double>::infinity();
    // The gain rows fix the rules at the edges. The sign of a linear gain is dropped on the way to
    // dB, so -0.5 gives the same -6.02 as 0.5, and 0 and minus infinity dB map onto each other.
    // The midi scale is quadratic: 63.5 is half of 127, and 0.5 squared is 0.25, or about -12.04
    // dB.
    const Case cases[] = {
        {"none", "none", "none", 3.5, 3.5},
        {"distance", "cm", "m", 100.0, 1.0},
        {"distance", "m", "cm", 1.0, 100.0},
        {"distance", "mm", "cm", 25.0, 2.5},
        {"distance", "m", "mm", 0.5, 500.0},
        {"distance", "mm", "m", 1500.0, 1.5},
        {"distance", "m", "m", -2.0, -2.0},
        {"temperature", "C", "F", 0.0, 32.0},
        {"temperature", "F", "K", 32.0, 273.15},
        {"temperature", "C", "K", 0.0, 273.15},
        {"temperature", "K", "C", 0.0, -273.15},
        {"temperature", "F", "C", 212.0, 100.0},
        {"temperature", "C", "F", -40.0, -40.0},
        {"temperature", "K", "F", 373.15, 212.0},
        {"gain", "linear", "dB", 1.0, 0.0},
        {"gain", "dB", "linear", -20.0, 0.1},
        {"gain", "linear", "dB", 0.5, -6.020599913279624},
        {"gain", "linear", "dB", -0.5, -6.020599913279624},
        {"gain", "linear", "dB", 0.0, -kInf},
        {"gain", "dB", "linear", -kInf, 0.0},
        {"gain", "midi", "linear", 127.0, 1.0},
        {"gain", "midi", "linear", 63.5, 0.25},
        {"gain", "midi", "linear", 0.0, 0.0},
        {"gain", "linear", "midi", 0.25, 63.5},
        {"gain", "midi", "dB", 127.0, 0.0},
        {"gain", "dB", "midi", 0.0, 127.0},
        {"gain", "midi", "dB", 63.5, -12.041199826559248},
    };
    for (const Case& c : cases) {
        // A new converter for each row starts from the default family, so no row depends on the
        // one before it.
        Converter converter;
        converter.use(c.family, c.from, c.to);
        const VVValue out = converter.convert(VVValue(c.in));
        const std::string what =
            std::string(c.family) + " " + std::to_string(c.in) + " " + c.from + " -> " + c.to;
        ASSERT_EQ(out.size(), 1u) << what;
        EXPECT_EQ(out[0].type(), kVVDataTypeFloat64) << what;
        // Infinities are compared exactly: the difference of two equal infinities is NaN, which no
        // tolerance accepts. Finite results may differ by rounding in the logarithms and powers.
        if (std::isinf(c.out))
            EXPECT_EQ(out[0].as<double>(), c.out) << what;
        else
            EXPECT_NEAR(out[0].as<double>(), c.out, 1e-9) << what;
    }
}

TEST_F(VVDataspaceTest, ConvertsEveryNumberOfAValueAndKeepsOtherElements) {
    Converter converter;
    converter.use("distance", "cm", "m");
    VVValue value(std::int32_t{100}, VVSymbol("x"), 250.0);
    // In place, as a caller may pass one value as both input and output.
    ASSERT_EQ(converter.object.send(VVSymbol("convert"), value, value), kVVErrNone);
    ASSERT_EQ(value.size(), 3u);
    // The int32 100 comes back as a float64 1.0, so the element type changes even when the result
    // is a whole number.
    EXPECT_EQ(value[0].type(), kVVDataTypeFloat64);
    EXPECT_DOUBLE_EQ(value[0].as<double>(), 1.0);
    // The symbol keeps its place between the two numbers; 250 cm after it is still converted, to
    // 2.5 m.
    EXPECT_EQ(value[1].symbol(), VVSymbol("x"));
    EXPECT_DOUBLE_EQ(value[2].as<double>(), 2.5);
    // An empty value is no error: convert() also checks the return code, and the output is empty
    // too.
    EXPECT_TRUE(converter.convert(VVValue()).empty());
}

TEST_F(VVDataspaceTest, AFamilySwitchPutsItsFirstUnitInForce) {
    Converter converter;
    EXPECT_EQ(converter.state(), "none none none");
    const struct {
        const char* family;
        const char* state;
    } switches[] = {
        {"distance", "distance m m"},
        {"temperature", "temperature C C"},
        {"gain", "gain linear linear"},
        {"none", "none none none"},
    };
    // One converter runs through all rows, so each switch starts from the units of the previous
    // family and has to replace both of them. The last row leads back to the state a new converter
    // has.
    for (const auto& s : switches) {
        ASSERT_EQ(converter.set(kVVSym_dataspace, s.family), kVVErrNone);
        EXPECT_EQ(converter.state(), s.state);
    }
    // Setting the family in force again keeps the units chosen in it.
    converter.use("gain", "dB", "midi");
    ASSERT_EQ(converter.set(kVVSym_dataspace, "gain"), kVVErrNone);
    // A reset would read "gain linear linear" here, which is why neither chosen unit is the
    // family's first.
    EXPECT_EQ(converter.state(), "gain dB midi");
}

TEST_F(VVDataspaceTest, RefusalsKeepTheFamilyAndTheUnitsInForce) {
    struct Case {
        const char* attribute;
        VVValue value;
    };
    // Three kinds of refusal: names that are unknown, where case counts ("Distance"), units that
    // exist only in another family, and values that are not symbols at all.
    const Case cases[] = {
        {"dataspace", VVValue(VVSymbol("volume"))}, {"dataspace", VVValue(VVSymbol("Distance"))},
        {"dataspace", VVValue(std::int32_t{1})},    {"inputUnit", VVValue(VVSymbol("km"))},
        {"inputUnit", VVValue(VVSymbol("C"))}, // a unit of another family
        {"outputUnit", VVValue(VVSymbol("none"))},  {"outputUnit", VVValue(2.0)},
    };
    for (const Case& c : cases) {
        Converter converter;
        // Both units differ from the family's first unit, m, so a refusal that reset them would
        // show up as "distance m m".
        converter.use("distance", "cm", "mm");
        EXPECT_EQ(converter.set(VVSymbol(c.attribute), c.value), kVVErrInvalidValue)
            << c.attribute << " " << c.value.size();
        EXPECT_EQ(converter.state(), "distance cm mm") << c.attribute;
        // The attributes could read correctly while the conversion used other units, so the factor
        // is checked as well: 1 cm is 10 mm, whereas m to m would give 1.
        EXPECT_DOUBLE_EQ(converter.convert(VVValue(1.0))[0].as<double>(), 10.0) << c.attribute;
    }
}

TEST_F(VVDataspaceTest, AnOwnerFallsBackToTheUnitInForceAfterARefusal) {
    // A data object holding "none" as its unit switches to "distance": the
    // unit is refused and the one read back is the family's first.
    Converter converter;
    ASSERT_EQ(converter.set(kVVSym_dataspace, "distance"), kVVErrNone);
    // "none" was a valid output unit until the switch above; the refusal leaves the m that the
    // switch put in force.
    EXPECT_EQ(converter.set(kVVSym_outputUnit, "none"), kVVErrInvalidValue);
    EXPECT_EQ(converter.get(kVVSym_outputUnit), "m");
}

} // namespace
