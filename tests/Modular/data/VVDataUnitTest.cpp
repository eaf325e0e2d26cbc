// The unit family and unit of a data object, with the stand-in converter:
// which unit is in force after each setter, what is notified, and commands
// given in another unit.
#include "VVData.h"

#include <gtest/gtest.h>

#include <string>

#include "VVDataTestSupport.h"

namespace {

class VVDataUnitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VVStartModularForTests(ZELMIO_TEST_EXTENSIONS_DIR); }
    static VVValue symbol(const char* name) { return VVValue(VVSymbol(name)); }
};

TEST_F(VVDataUnitTest, UnitBeforeFamilyIsKeptForIt) {
    VVDataProbe probe("message", "decimal");
    probe.observe("dataspace");
    probe.observe("dataspaceUnit");
    probe.take();
    EXPECT_EQ(probe.set("dataspaceUnit", symbol("cm")), kVVErrGeneric);
    EXPECT_TRUE(probe.take().empty());
    EXPECT_EQ(probe.get("dataspaceUnit"), "scm");
    EXPECT_EQ(probe.set("dataspace", symbol("distance")), kVVErrNone);
    EXPECT_EQ(probe.take(), Log{"dataspace sdistance"});
    ASSERT_EQ(probe.command(VVValue(1, VVSymbol("m"))), kVVErrNone);
    EXPECT_EQ(probe.get("value"), "f100");
}

TEST_F(VVDataUnitTest, RefusedFamiliesAndUnits) {
    struct Case {
        const char* name;
        const char* storedUnit; ///< set before the family (null: none)
        const char* family;
        VVErr familyAnswer;
        const char* laterUnit; ///< set after the family (null: none)
        VVErr unitAnswer;
        const char* state; ///< dataspace and unit at the end
        Log notified;
    };
    const Case cases[] = {
        {"unknown family",
         nullptr,
         "colour",
         kVVErrInvalidValue,
         nullptr,
         kVVErrNone,
         "snone snone",
         {}},
        // The family's own unit replaces a stored one it does not know, silently.
        {"stored unit unknown to the family",
         "K",
         "distance",
         kVVErrNone,
         nullptr,
         kVVErrNone,
         "sdistance sm",
         {"dataspace sdistance"}},
        // A unit the family does not know is refused and the unit in force kept.
        {"later unit unknown to the family",
         "cm",
         "distance",
         kVVErrNone,
         "K",
         kVVErrInvalidValue,
         "sdistance scm",
         {"dataspace sdistance"}},
        {"later unit known",
         "cm",
         "distance",
         kVVErrNone,
         "mm",
         kVVErrNone,
         "sdistance smm",
         {"dataspace sdistance", "dataspaceUnit smm"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VVDataProbe probe("message", "decimal");
        if (c.storedUnit) {
            // A unit outside the current family may be refused; the rows check what follows.
            (void)probe.set("dataspaceUnit", symbol(c.storedUnit));
        }
        probe.observe("dataspace");
        probe.observe("dataspaceUnit");
        probe.take();
        EXPECT_EQ(probe.set("dataspace", symbol(c.family)), c.familyAnswer);
        if (c.laterUnit) {
            EXPECT_EQ(probe.set("dataspaceUnit", symbol(c.laterUnit)), c.unitAnswer);
        }
        EXPECT_EQ(probe.get("dataspace") + " " + probe.get("dataspaceUnit"), c.state);
        EXPECT_EQ(probe.take(), c.notified);
    }
}

TEST_F(VVDataUnitTest, CommandsInAnotherUnitAreConvertedToTheDatasUnit) {
    struct Case {
        const char* family;
        const char* unit;
        VVValue command;
        const char* stored;
    };
    const Case cases[] = {
        {"distance", "m", VVValue(100, VVSymbol("cm")), "f1"},
        {"distance", "mm", VVValue(2.5, VVSymbol("m")), "f2500"},
        {"temperature", "C", VVValue(212, VVSymbol("F")), "f100"},
        {"temperature", "K", VVValue(0, VVSymbol("C")), "f273.15"},
        // A command without a unit is in the data's own unit.
        {"distance", "m", VVValue(3), "f3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + kinds(c.command));
        VVDataProbe probe("message", "decimal");
        ASSERT_EQ(probe.set("dataspace", symbol(c.family)), kVVErrNone);
        ASSERT_EQ(probe.set("dataspaceUnit", symbol(c.unit)), kVVErrNone);
        ASSERT_EQ(probe.command(c.command), kVVErrNone);
        EXPECT_EQ(probe.get("value"), c.stored);
    }
}

TEST_F(VVDataUnitTest, ACommandInAUnitTheConverterRefusesIsRefused) {
    // Each after a command in millimetres, which the next must not inherit.
    struct Case {
        const char* type;
        VVValue command;
    };
    const Case cases[] = {
        {"decimal", VVValue(100, VVSymbol("furlong"))},
        {"decimal", VVValue(100, VVSymbol("F"))}, // a unit of another family
        {"array", VVValue(1, 2, VVSymbol("furlong"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + kinds(c.command));
        VVDataProbe probe("message", c.type);
        ASSERT_EQ(probe.set("dataspace", symbol("distance")), kVVErrNone);
        ASSERT_EQ(probe.set("dataspaceUnit", symbol("m")), kVVErrNone);
        const VVValue before = std::string(c.type) == "array" ? VVValue(100, 200, VVSymbol("mm"))
                                                              : VVValue(100, VVSymbol("mm"));
        ASSERT_EQ(probe.command(before), kVVErrNone);
        const std::string stored = probe.get("value");
        probe.take();
        EXPECT_EQ(probe.command(c.command), kVVErrInvalidValue);
        EXPECT_EQ(probe.get("value"), stored);
        EXPECT_TRUE(probe.take().empty()) << "nothing is output";
        // The unit in force for the next command is still the one it names.
        ASSERT_EQ(probe.command(std::string(c.type) == "array" ? VVValue(1, 2, VVSymbol("cm"))
                                                               : VVValue(1, VVSymbol("cm"))),
                  kVVErrNone);
        EXPECT_EQ(probe.get("value"), std::string(c.type) == "array" ? "f0.01 f0.02" : "f0.01");
    }
}

} // namespace
