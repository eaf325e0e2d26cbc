/*
 * Checks how attributes are registered, read, set, restricted and forwarded, on an object with
 * members of many kinds. Registration ties a name to a member, to accessor functions or to a pair
 * of callbacks. A set value first passes the record's read-only and range gates, which may refuse
 * it or change it in place, and only then reaches the setter. Properties are attached by
 * giveProperty and setRange, which have to run before the set whose effect is examined. The
 * environment global is shared by the tests, while each test gets a new holder.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "VVAttribute.h"
#include "VVCallback.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVString.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

const VVSymbol kReadOnly("readOnly");
const VVSymbol kRange("range");
const VVSymbol kRangeChecking("rangeChecking");
const VVSymbol kHidden("hidden");
const VVSymbol kDescription("description");
const VVSymbol kDefaultValue("defaultValue");

/// An object with one attribute per member kind, plus accessor attributes.
class Holder : public VVObjectBase {
public:
    // Registers 20 attributes, a number the hidden attribute test relies on. Each type constant
    // agrees with the member whose address stands beside it, because the built-in accessors
    // convert to and from that type.
    explicit Holder(const VVValue& arguments) : VVObjectBase(arguments) {
        checkSetUp(registerAttribute("f32", kVVDataTypeFloat32, &f32));
        checkSetUp(registerAttribute("f64", kVVDataTypeFloat64, &f64));
        checkSetUp(registerAttribute("i8", kVVDataTypeInt8, &i8));
        checkSetUp(registerAttribute("u8", kVVDataTypeUInt8, &u8));
        checkSetUp(registerAttribute("i16", kVVDataTypeInt16, &i16));
        checkSetUp(registerAttribute("u16", kVVDataTypeUInt16, &u16));
        checkSetUp(registerAttribute("i32", kVVDataTypeInt32, &i32));
        checkSetUp(registerAttribute("u32", kVVDataTypeUInt32, &u32));
        checkSetUp(registerAttribute("i64", kVVDataTypeInt64, &i64));
        checkSetUp(registerAttribute("u64", kVVDataTypeUInt64, &u64));
        checkSetUp(registerAttribute("flag", kVVDataTypeBoolean, &flag));
        checkSetUp(registerAttribute("sym", kVVDataTypeSymbol, &sym));
        checkSetUp(registerAttribute("obj", kVVDataTypeObject, &obj));
        checkSetUp(registerAttribute("ptr", kVVDataTypePointer, &ptr));
        // With the built-in accessors this one can be read but refuses to be set, which the
        // clipping test uses to look at the gate apart from the setter. The string below refuses
        // both.
        checkSetUp(registerAttribute("val", kVVDataTypeValue, &val));
        checkSetUp(registerAttribute("str", kVVDataTypeString, &str));
        // There is no member behind this one. Getting and setting both succeed and change nothing.
        checkSetUp(registerAttribute("nothing", kVVDataTypeNone, nullptr));
        // Only a getter is given, so the built-in setter still writes f64. The next line is the
        // reverse: its own setter beside the built-in getter. All three names share one member, so
        // setting one changes what the others read.
        checkSetUp(registerAttribute("doubled", kVVDataTypeFloat64, &f64, &Holder::getDoubled));
        checkSetUp(registerAttribute("halved", kVVDataTypeFloat64, &f64, &Holder::setHalved));
        // No member address is needed, since both accessors are given and neither asks the record
        // for one.
        checkSetUp(registerAttribute("both", kVVDataTypeFloat64, nullptr, &Holder::getWithName,
                                     &Holder::setWithName));
    }

    // Accessor in the short form, which gets the value alone. The assignment replaces whatever the
    // caller's value held.
    VVErr getDoubled(VVValue& value) {
        value = f64 * 2;
        return kVVErrNone;
    }
    // Uses the first element only, so setting 10 leaves 5 in f64.
    VVErr setHalved(const VVValue& value) {
        f64 = value[0].as<double>() / 2;
        return kVVErrNone;
    }
    // Accessor in the long form, which also gets the attribute's record. It answers with the
    // record's name, so a test can see which record was passed.
    VVErr getWithName(const VVAttribute& attribute, VVValue& value) {
        value = attribute.getAttributeName();
        return kVVErrNone;
    }
    // Notes the name it was called under and stores the value unchanged, which separates it from
    // setHalved.
    VVErr setWithName(const VVAttribute& attribute, const VVValue& value) {
        lastSetter = attribute.getAttributeName();
        f64 = value[0].as<double>();
        return kVVErrNone;
    }

    float f32 = 0;
    double f64 = 0;
    std::int8_t i8 = 0;
    std::uint8_t u8 = 0;
    std::int16_t i16 = 0;
    std::uint16_t u16 = 0;
    std::int32_t i32 = 0;
    std::uint32_t u32 = 0;
    std::int64_t i64 = 0;
    std::uint64_t u64 = 0;
    bool flag = false;
    VVSymbol sym;
    VVObject obj;
    void* ptr = nullptr;
    VVValue val;
    VVString str;
    // Not an attribute: it only records which attribute setWithName was last called for.
    VVSymbol lastSetter;
};

/// Gives an attribute of holder a property with the record's accessors.
VVErr giveProperty(VVObjectBase& holder, VVSymbol attribute, VVSymbol property,
                   const VVValue& initial) {
    struct Row {
        VVSymbol name;
        VVAttributeGetter getter;
        VVAttributeSetter setter;
    };
    // Pairs each property name with the functions of VVAttribute that read and write it, so a test
    // needs to name only the property.
    const Row rows[] = {
        {kReadOnly, &VVAttribute::getReadOnly, &VVAttribute::setReadOnly},
        {kRange, &VVAttribute::getRange, &VVAttribute::setRange},
        {kRangeChecking, &VVAttribute::getRangeChecking, &VVAttribute::setRangeChecking},
        {kHidden, &VVAttribute::getHidden, &VVAttribute::setHidden},
        {kDescription, &VVAttribute::getDescription, &VVAttribute::setDescription},
        {kDefaultValue, &VVAttribute::getDefaultValue, &VVAttribute::setDefaultValue},
    };
    // The initial value goes through the row's setter, so it is converted on the way in: giving
    // readOnly the value 2.9 stores true. A name outside the table registers nothing and gives the
    // generic error below.
    for (const Row& row : rows)
        if (row.name == property)
            return holder.registerAttributeProperty(attribute, property, initial, row.getter,
                                                    row.setter);
    return kVVErrGeneric;
}

// Sets the two properties that clipping needs together. If the range fails, the checking is not
// attempted and the first error is returned. The bounds are passed on as given, even when low is
// above high.
VVErr setRange(VVObjectBase& holder, VVSymbol attribute, double low, double high,
               const char* checking) {
    VVErr err = giveProperty(holder, attribute, kRange, VVValue(low, high));
    if (err == kVVErrNone)
        err = giveProperty(holder, attribute, kRangeChecking, VVValue(VVSymbol(checking)));
    return err;
}

class VVAttributeTest : public ::testing::Test {
protected:
    // Runs once before the suite's tests. The check keeps an environment that something else in
    // the process has already created, and the one made here is left in place for whatever runs
    // later.
    static void SetUpTestSuite() {
        if (!vvEnvironment)
            vvEnvironment = new VVEnvironment(VVValue());
    }
    // The test framework builds a new fixture for each test, so properties given to this object do
    // not reach the next test.
    Holder holder{VVValue()};
};

TEST_F(VVAttributeTest, DefaultAccessorsConvertThroughEveryNumericMember) {
    struct Case {
        const char* name;
        VVValue set;
        VVValue expected;
    };
    // Fractions are cut toward zero, so -1.9 becomes -1. Whole numbers that do not fit keep their
    // low bits: 300 - 256 = 44 in eight bits, 65537 - 65536 = 1 in sixteen, and -1 becomes
    // 4294967295 in unsigned 32.
    const Case cases[] = {
        {"f32", VVValue(2.5), VVValue(2.5f)},
        {"f64", VVValue(3), VVValue(3.0)},
        {"i8", VVValue(-1.9), VVValue(std::int8_t{-1})},
        {"u8", VVValue(300), VVValue(std::uint8_t{44})}, // low bits kept
        {"i16", VVValue(-7), VVValue(std::int16_t{-7})},
        {"u16", VVValue(65537), VVValue(std::uint16_t{1})},
        {"i32", VVValue(41.99), VVValue(std::int32_t{41})},
        {"u32", VVValue(-1), VVValue(std::uint32_t{4294967295u})},
        {"i64", VVValue(std::int64_t{1} << 40), VVValue(std::int64_t{1} << 40)},
        {"u64", VVValue(true), VVValue(std::uint64_t{1})},
        {"f64", VVValue(), VVValue(0.0)}, // empty: the default int32 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copied because setting may change the caller's value in place and the table is const.
        VVValue value = c.set;
        ASSERT_EQ(holder.setAttributeValue(c.name, value), kVVErrNone);
        // Holds three elements beforehand, so the comparison fails unless the getter replaces the
        // whole value, size included.
        VVValue got(VVSymbol("stale"), 1, 2);
        ASSERT_EQ(holder.getAttributeValue(c.name, got), kVVErrNone);
        // Compares the type as well as the number, which is why the expected values are built with
        // the member's exact type.
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(VVAttributeTest, BooleanSymbolObjectAndPointerMembers) {
    struct BoolCase {
        VVValue set;
        bool expected;
    };
    // 0.4 gives false, although a plain C++ conversion to bool would give true; 1.7 gives true. A
    // symbol has no number and gives false, even right after the flag was true.
    const BoolCase boolCases[] = {{VVValue(0.4), false},
                                  {VVValue(1.7), true},
                                  {VVValue(true), true},
                                  {VVValue(VVSymbol("x")), false},
                                  {VVValue(0), false}};
    for (const BoolCase& c : boolCases) {
        SCOPED_TRACE(testing::PrintToString(c.expected));
        EXPECT_EQ(kVVErrNone, holder.setAttributeValue("flag", c.set));
        EXPECT_EQ(holder.flag, c.expected);
    }

    EXPECT_EQ(kVVErrNone, holder.setAttributeValue("sym", VVValue(VVSymbol("abc"))));
    EXPECT_EQ(holder.sym, VVSymbol("abc"));
    // A value of the wrong kind does not leave the old content alone: the symbol falls back to the
    // empty one. The pointer and the object below do the same and become null.
    EXPECT_EQ(kVVErrNone, holder.setAttributeValue("sym", VVValue(5)));
    EXPECT_EQ(holder.sym, VVSymbol());

    int target = 0;
    EXPECT_EQ(kVVErrNone, holder.setAttributeValue("ptr", VVValue(static_cast<void*>(&target))));
    EXPECT_EQ(holder.ptr, &target);
    VVValue got;
    EXPECT_EQ(kVVErrNone, holder.getAttributeValue("ptr", got));
    EXPECT_EQ(got[0].pointer(), &target);
    EXPECT_EQ(kVVErrNone, holder.setAttributeValue("ptr", VVValue(1)));
    EXPECT_EQ(holder.ptr, nullptr);

    // An object member takes a reference on the instance and gives it back.
    Holder* other = new Holder(VVValue());
    VVObject otherHandle(other);
    // Release takes the address of a pointer, so it is given a second one and "other" stays
    // usable. The new object starts with one reference, the handle adds another, and this release
    // leaves the handle's alone.
    VVObjectBase* raw = other;
    EXPECT_EQ(kVVErrNone, VVObjectBaseRelease(&raw));
    EXPECT_EQ(kVVErrNone, holder.setAttributeValue("obj", VVValue(otherHandle)));
    EXPECT_EQ(holder.obj, otherHandle);
    // One reference from the handle and one from the member.
    EXPECT_EQ(other->getReferenceCount(), 2u);
    EXPECT_EQ(kVVErrNone, holder.getAttributeValue("obj", got));
    EXPECT_EQ(got[0].object(), other);
    // Emptied first, so that nothing it holds can affect the count read below.
    got.clear();
    // A number is no object, so the member lets go of its instance and only the handle's reference
    // remains.
    EXPECT_EQ(kVVErrNone, holder.setAttributeValue("obj", VVValue(3)));
    EXPECT_EQ(holder.obj.instance(), nullptr);
    EXPECT_EQ(other->getReferenceCount(), 1u);
}

TEST_F(VVAttributeTest, ValueStringAndNoneMembers) {
    holder.val = VVValue(1, 2, 3);
    VVValue got;
    EXPECT_EQ(holder.getAttributeValue("val", got), kVVErrNone);
    EXPECT_EQ(got, VVValue(1, 2, 3));
    // The refused set leaves the three stored elements as they were.
    EXPECT_EQ(holder.setAttributeValue("val", VVValue(4)), kVVErrInvalidType);
    EXPECT_EQ(holder.val, VVValue(1, 2, 3));

    EXPECT_EQ(holder.getAttributeValue("str", got), kVVErrInvalidType);
    EXPECT_EQ(holder.setAttributeValue("str", VVValue(4)), kVVErrInvalidType);

    // Filled beforehand, since an empty value could not show whether the getter had left it alone.
    got = 9;
    EXPECT_EQ(holder.getAttributeValue("nothing", got), kVVErrNone);
    EXPECT_EQ(got, VVValue(9)); // untouched
    EXPECT_EQ(holder.setAttributeValue("nothing", VVValue(4)), kVVErrNone);
}

TEST_F(VVAttributeTest, CustomAccessorsInBothForms) {
    // The setter stores 10 / 2 = 5 in f64, and the getter of "doubled" reads the same member and
    // answers 5 * 2 = 10.
    EXPECT_EQ(kVVErrNone, holder.setAttributeValue("halved", VVValue(10.0)));
    EXPECT_EQ(holder.f64, 5.0);
    VVValue got;
    EXPECT_EQ(kVVErrNone, holder.getAttributeValue("doubled", got));
    EXPECT_EQ(got, VVValue(10.0));
    EXPECT_EQ(kVVErrNone,
              holder.getAttributeValue("halved", got)); // default getter on the same member
    EXPECT_EQ(got, VVValue(5.0));

    EXPECT_EQ(kVVErrNone, holder.setAttributeValue("both", VVValue(1.25)));
    EXPECT_EQ(holder.lastSetter, VVSymbol("both"));
    EXPECT_EQ(holder.f64, 1.25);
    EXPECT_EQ(kVVErrNone, holder.getAttributeValue("both", got));
    EXPECT_EQ(got, VVValue(VVSymbol("both")));

    VVAttributeFlags flags{};
    // The flag tells which form an accessor has. getDoubled takes only a value and so has the
    // default flags, while the built-in setter beside it is passed the record, as are both
    // accessors of "both".
    EXPECT_EQ(holder.getAttributeGetterFlags("doubled", flags), kVVErrNone);
    EXPECT_EQ(flags, kVVAttributeDefaultFlags);
    EXPECT_EQ(holder.getAttributeSetterFlags("doubled", flags), kVVErrNone);
    EXPECT_EQ(flags, kVVAttributePassAttribute);
    EXPECT_EQ(holder.getAttributeGetterFlags("both", flags), kVVErrNone);
    EXPECT_EQ(flags, kVVAttributePassAttribute);
    // Only the stored flag is looked at here. Nothing is read through "f64" afterwards, because
    // the flag must agree with the form of the getter it describes.
    EXPECT_EQ(holder.setAttributeGetterFlags("f64", kVVAttributeDefaultFlags), kVVErrNone);
    EXPECT_EQ(holder.getAttributeGetterFlags("f64", flags), kVVErrNone);
    EXPECT_EQ(flags, kVVAttributeDefaultFlags);
    EXPECT_EQ(holder.getAttributeGetterFlags("missing", flags), kVVErrAttributeNotFound);
    EXPECT_EQ(holder.setAttributeSetterFlags("missing", flags), kVVErrAttributeNotFound);
}

TEST_F(VVAttributeTest, RangeCheckingClipsTheCallersValueInPlace) {
    struct Case {
        const char* label;
        double low, high;
        const char* checking;
        VVValue input;
        VVValue expected;
    };
    // Each element is clipped on its own and keeps its type, so the int 5 becomes the int 1, and
    // symbols pass through. cliplow ignores the upper bound and cliphigh the lower. The low bound
    // is tried first and a raised element is not tried again: with low 5 and high 2, 1 and 3
    // become 5, while 9 is not below 5 and drops to 2. An unrecognised checking symbol clips
    // nothing.
    const Case cases[] = {
        {"clip floats", 0, 1, "clip", VVValue(-0.5, 0.5, 2.0), VVValue(0.0, 0.5, 1.0)},
        {"clip int and symbol", 0, 1, "clip", VVValue(5, VVSymbol("s")), VVValue(1, VVSymbol("s"))},
        {"cliplow", 10, 1, "cliplow", VVValue(1000, 3), VVValue(1000, 10)},
        {"cliphigh", 10, 20, "cliphigh", VVValue(3, 30), VVValue(3, 20)},
        {"low above high", 5, 2, "clip", VVValue(1, 3, 9), VVValue(5, 5, 2)},
        {"other symbol", 0, 1, "wrap", VVValue(7.0), VVValue(7.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new object for each case, so the properties of one do not carry over to the next.
        Holder h{VVValue()};
        ASSERT_EQ(setRange(h, "val", c.low, c.high, c.checking), kVVErrNone);
        // "val" refuses setting, but only after the gate has clipped.
        VVValue value = c.input;
        // Passed as a named variable, because the clipped numbers are read back from it on the
        // next line.
        EXPECT_EQ(h.setAttributeValue("val", value), kVVErrInvalidType);
        EXPECT_EQ(value, c.expected);
    }
}

TEST_F(VVAttributeTest, ClippingReachesTheSetterAndNeverTheStoredDefault) {
    // The default lies outside the range given next, which makes it possible to tell the stored
    // default from its clipped copy.
    ASSERT_EQ(giveProperty(holder, "f64", kDefaultValue, VVValue(5.0)), kVVErrNone);
    ASSERT_EQ(setRange(holder, "f64", 0, 1, "clip"), kVVErrNone);
    VVValue value(2.0);
    // The 2.0 is clipped before it is stored, so the member and the caller's variable both end as
    // 1.0.
    EXPECT_EQ(kVVErrNone, holder.setAttributeValue("f64", value));
    EXPECT_EQ(holder.f64, 1.0);
    EXPECT_EQ(value, VVValue(1.0));

    // An empty value stands for the default. The record puts its 5 in place of it, and that copy
    // is what gets clipped to 1.
    VVValue empty;
    EXPECT_EQ(holder.setAttributeValue("f64", empty), kVVErrNone);
    EXPECT_EQ(holder.f64, 1.0); // the default 5 clipped on its way in
    VVAttribute* record = nullptr;
    ASSERT_EQ(holder.findAttribute("f64", &record), kVVErrNone);
    EXPECT_EQ(record->defaultValue(), VVValue(5.0)); // stored default untouched
    VVValue got;
    EXPECT_EQ(kVVErrNone, record->getAttributeValue(kDefaultValue, got));
    EXPECT_EQ(got, VVValue(5.0));
}

TEST_F(VVAttributeTest, EmptyValueWithAnEmptyDefaultEnds) {
    ASSERT_EQ(giveProperty(holder, "i32", kDefaultValue, VVValue()), kVVErrNone);
    // Starts away from zero, so the 0 expected below must have been written. With an empty default
    // there is nothing to fill in, and an empty value converts to 0 instead of leaving the member
    // alone.
    holder.i32 = 8;
    VVValue empty;
    EXPECT_EQ(holder.setAttributeValue("i32", empty), kVVErrNone);
    EXPECT_EQ(holder.i32, 0);
}

TEST_F(VVAttributeTest, ReadOnlyRefusesSettingAndStillReads) {
    // Written directly, since the attribute will refuse it once it is read-only.
    holder.i32 = 3;
    ASSERT_EQ(giveProperty(holder, "i32", kReadOnly, VVValue(1)), kVVErrNone);
    VVValue value(9);
    EXPECT_EQ(holder.setAttributeValue("i32", value), kVVErrReadOnly);
    EXPECT_EQ(holder.i32, 3);
    VVValue empty;
    // Refused as well: an empty value does not bring in the default on an attribute that is
    // read-only.
    EXPECT_EQ(holder.setAttributeValue("i32", empty), kVVErrReadOnly);
    VVValue got;
    EXPECT_EQ(holder.getAttributeValue("i32", got), kVVErrNone);
    EXPECT_EQ(got, VVValue(3));
}

TEST_F(VVAttributeTest, PropertiesAnswerTheirValues) {
    struct Case {
        VVSymbol property;
        VVValue set;
        VVValue expected;
    };
    // The setters convert what they are given: 2.9 becomes true, a symbol is no number and gives
    // false, and the range turns true and 7 into 1.0 and 7.0. A checking that is not a symbol is
    // stored as the empty symbol, whereas the default value keeps its elements and their types
    // unchanged.
    const Case cases[] = {
        {kReadOnly, VVValue(2.9), VVValue(true)},
        {kReadOnly, VVValue(VVSymbol("yes")), VVValue(false)},
        {kRange, VVValue(true, 7u), VVValue(1.0, 7.0)},
        {kRangeChecking, VVValue(VVSymbol("cliplow")), VVValue(VVSymbol("cliplow"))},
        {kRangeChecking, VVValue(3), VVValue(VVSymbol())},
        {kHidden, VVValue(true), VVValue(true)},
        {kDescription, VVValue(VVSymbol("gain in dB")), VVValue(VVSymbol("gain in dB"))},
        {kDefaultValue, VVValue(1, VVSymbol("two")), VVValue(1, VVSymbol("two"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property.c_str());
        Holder h{VVValue()};
        ASSERT_EQ(giveProperty(h, "f64", c.property, c.set), kVVErrNone);
        VVAttribute* record = nullptr;
        ASSERT_EQ(h.findAttribute("f64", &record), kVVErrNone);
        // Longer than any expected answer, so leftover elements would be noticed.
        VVValue got(VVSymbol("stale"), 1, 2, 3, 4);
        EXPECT_EQ(record->getAttributeValue(c.property, got), kVVErrNone);
        EXPECT_EQ(got, c.expected);
    }
    VVAttribute* record = nullptr;
    ASSERT_EQ(holder.findAttribute("f64", &record), kVVErrNone);
    // A range needs exactly two elements. Three and one are both refused, and the range the record
    // was built with, 0 to 1, is still there.
    EXPECT_EQ(record->setRange(VVValue(1, 2, 3)), kVVErrWrongNumValues);
    EXPECT_EQ(record->setRange(VVValue(1)), kVVErrWrongNumValues);
    EXPECT_EQ(record->rangeLow(), 0.0);
    EXPECT_EQ(record->rangeHigh(), 1.0);
    // Giving a property to an unknown attribute reports a missing value, not the missing attribute
    // error that getting and setting report.
    EXPECT_EQ(giveProperty(holder, "missing", kHidden, VVValue(1)), kVVErrValueNotFound);
}

TEST_F(VVAttributeTest, HiddenAttributeIsNotListedButWorks) {
    ASSERT_EQ(giveProperty(holder, "i16", kHidden, VVValue(1)), kVVErrNone);
    VVValue names;
    EXPECT_EQ(kVVErrNone, holder.getAttributeNames(names));
    // The 20 attributes Holder registers, less the hidden one.
    EXPECT_EQ(names.size(), 19u);
    for (const VVElement& name : names)
        EXPECT_NE(name.symbol(), VVSymbol("i16"));
    // Hiding affects the listing only; the name still works for those who know it.
    EXPECT_EQ(holder.setAttributeValue("i16", VVValue(12)), kVVErrNone);
    VVValue got;
    EXPECT_EQ(holder.getAttributeValue("i16", got), kVVErrNone);
    EXPECT_EQ(got, VVValue(std::int16_t{12}));
}

TEST_F(VVAttributeTest, UnknownNamesAndTypeNames) {
    VVValue value(1);
    EXPECT_EQ(holder.getAttributeValue("missing", value), kVVErrAttributeNotFound);
    EXPECT_EQ(holder.setAttributeValue("missing", value), kVVErrAttributeNotFound);
    EXPECT_EQ(holder.removeAttribute("missing"), kVVErrAttributeNotFound);
    // The place for the result may be null, which turns the lookup into a check of whether the
    // attribute exists.
    EXPECT_EQ(holder.findAttribute("missing", nullptr), kVVErrAttributeNotFound);
    // There is no error code here, so an unknown name answers with the empty symbol.
    EXPECT_EQ(holder.getAttributeType("missing"), VVSymbol());
    EXPECT_EQ(holder.getAttributeType("f64"), VVSymbol("float64"));
    EXPECT_EQ(holder.getAttributeType("obj"), VVSymbol("object"));
    EXPECT_EQ(holder.getAttributeType("val"), VVSymbol("value"));

    // Removal takes away the attribute and not the member, so from here on only the name is
    // unknown.
    EXPECT_EQ(holder.removeAttribute("f64"), kVVErrNone);
    EXPECT_EQ(holder.getAttributeValue("f64", value), kVVErrAttributeNotFound);
}

TEST_F(VVAttributeTest, SecondRegistrationKeepsTheFirstRecord) {
    double other = 0;
    // Reports success although the name is taken, and keeps the first record. The address given
    // here is dropped: the next set goes to the holder's member and "other" stays 0.
    EXPECT_EQ(holder.registerAttribute("f64", kVVDataTypeFloat64, &other), kVVErrNone);
    EXPECT_EQ(kVVErrNone, holder.setAttributeValue("f64", VVValue(2.0)));
    EXPECT_EQ(holder.f64, 2.0);
    EXPECT_EQ(other, 0.0);
}

TEST_F(VVAttributeTest, ConvenienceSettersMakeOneElement) {
    // A plain string becomes a symbol and a plain number one numeric element, which is then
    // converted to the member's type as usual.
    EXPECT_EQ(kVVErrNone, holder.setAttributeValue("sym", "word"));
    EXPECT_EQ(holder.sym, VVSymbol("word"));
    EXPECT_EQ(kVVErrNone, holder.setAttributeValue("f64", 4));
    EXPECT_EQ(holder.f64, 4.0);
}

TEST_F(VVAttributeTest, PropertiesNeverSetReadAsBuiltAndTravelWithCopies) {
    VVAttribute* record = nullptr;
    ASSERT_EQ(holder.findAttribute("f64", &record), kVVErrNone);
    VVValue got;
    // These properties were never registered on the attribute, yet the record answers each with
    // the value it was built with.
    EXPECT_EQ(record->getRange(got), kVVErrNone);
    EXPECT_EQ(got, VVValue(0.0, 1.0));
    EXPECT_EQ(record->getRangeChecking(got), kVVErrNone);
    EXPECT_EQ(got, VVValue(kVVSym_none));
    EXPECT_EQ(record->getDescription(got), kVVErrNone);
    EXPECT_EQ(got, VVValue(VVSymbol()));
    EXPECT_EQ(record->getDefaultValue(got), kVVErrNone);
    EXPECT_EQ(got, VVValue(std::int32_t{0}));

    // A forwarding record takes the range and its checking, not the
    // description nor the default.
    Holder target{VVValue()};
    // All of these must be set before the attribute is extended below, since the forwarding record
    // takes its range from the target at that point.
    ASSERT_EQ(setRange(target, "f64", 2, 3, "cliphigh"), kVVErrNone);
    ASSERT_EQ(giveProperty(target, "f64", kDescription, VVValue(VVSymbol("gain"))), kVVErrNone);
    ASSERT_EQ(giveProperty(target, "f64", kDefaultValue, VVValue(7.0)), kVVErrNone);
    ASSERT_EQ(holder.extendAttribute("level", &target, "f64"), kVVErrNone);
    ASSERT_EQ(holder.findAttribute("level", &record), kVVErrNone);
    EXPECT_EQ(record->rangeLow(), 2.0);
    EXPECT_EQ(record->rangeHigh(), 3.0);
    EXPECT_EQ(record->rangeChecking(), VVSymbol("cliphigh"));
    EXPECT_EQ(record->description(), VVSymbol());
    EXPECT_EQ(record->defaultValue(), VVValue(std::int32_t{0}));

    // The record another object hands out is a copy with all of them.
    Holder second{VVValue()};
    // Given the same properties as the target on an object of its own, so what is read back has to
    // come from this object's record.
    ASSERT_EQ(setRange(second, "f64", 2, 3, "cliphigh"), kVVErrNone);
    ASSERT_EQ(giveProperty(second, "f64", kDescription, VVValue(VVSymbol("gain"))), kVVErrNone);
    ASSERT_EQ(giveProperty(second, "f64", kDefaultValue, VVValue(7.0)), kVVErrNone);
    ASSERT_EQ(target.findAttribute("f64", &record), kVVErrNone);
    VVAttribute* copy = nullptr;
    ASSERT_EQ(second.findAttribute("f64", &copy), kVVErrNone);
    // Each object has its own record, even under the same name and with the same contents.
    EXPECT_NE(copy, record);
    EXPECT_EQ(copy->description(), VVSymbol("gain"));
    EXPECT_EQ(copy->defaultValue(), VVValue(7.0));
    VVValue value(9.0);
    // The range is 2 to 3 with cliphigh, so 9 comes down to 3.
    EXPECT_EQ(second.setAttributeValue("f64", value), kVVErrNone);
    EXPECT_EQ(second.f64, 3.0);
}

TEST_F(VVAttributeTest, ExtendedAttributeForwardsToTheOtherObject) {
    Holder target{VVValue()};
    // Only the target is given a range. The holder's own "f64" has none, so the clipping seen
    // below comes through the forwarding attribute.
    ASSERT_EQ(setRange(target, "f64", 0, 10, "clip"), kVVErrNone);
    ASSERT_EQ(holder.extendAttribute("level", &target, "f64"), kVVErrNone);
    VVValue value(25.0);
    // 25 is clipped to 10 and stored in the target. The holder also has a member of that name, and
    // it stays 0.
    EXPECT_EQ(holder.setAttributeValue("level", value), kVVErrNone);
    EXPECT_EQ(target.f64, 10.0);
    EXPECT_EQ(holder.f64, 0.0);
    VVValue got;
    EXPECT_EQ(holder.getAttributeValue("level", got), kVVErrNone);
    EXPECT_EQ(got, VVValue(10.0));
    VVAttribute* record = nullptr;
    ASSERT_EQ(holder.findAttribute("level", &record), kVVErrNone);
    EXPECT_EQ(record->getAttributeName(), VVSymbol("f64")); // keeps the source's name
    EXPECT_EQ(record->rangeChecking(), VVSymbol("clip"));
    EXPECT_EQ(holder.getAttributeType("level"), VVSymbol("float64"));

    // When the source attribute or the other object is missing, extending fails and leaves no
    // half-made attribute behind under the new name.
    EXPECT_EQ(holder.extendAttribute("other", &target, "missing"), kVVErrAttributeNotFound);
    EXPECT_EQ(holder.findAttribute("other", nullptr), kVVErrAttributeNotFound);
    EXPECT_EQ(holder.extendAttribute("other", nullptr, "f64"), kVVErrAttributeNotFound);
}

TEST_F(VVAttributeTest, MemberAccessorOfAnotherClassIsRefused) {
    // Shares only the base class with Holder, so its member function cannot be called on a Holder.
    class Other : public VVObjectBase {
    public:
        Other() : VVObjectBase(VVValue()) {}
        VVErr get(VVValue&) { return kVVErrNone; }
    };
    // Refused at registration, before any call is made, because calling a member function on an
    // object of the wrong class is undefined behaviour. The name is not left registered either.
    EXPECT_EQ(holder.registerAttribute("foreign", kVVDataTypeFloat64, nullptr, &Other::get),
              kVVErrInvalidType);
    EXPECT_EQ(holder.findAttribute("foreign", nullptr), kVVErrAttributeNotFound);
}

//==============================================================================
// Callback attributes.

VVErr fillWithBaton(const VVValue& baton, const VVValue& data) {
    // The getter's data is the caller's value, filled in place.
    const_cast<VVValue&>(data) = baton;
    return kVVErrNone;
}

// The setter's side: the baton's first element is the address of a VVValue, which must stay alive
// as long as the attribute can be set. The whole value is copied there, not just its first
// element.
VVErr storeInBaton(const VVValue& baton, const VVValue& data) {
    *static_cast<VVValue*>(baton[0].pointer()) = data;
    return kVVErrNone;
}

TEST_F(VVAttributeTest, CallbackAttributeCallsItsTwoCallbacks) {
    VVCallback getter{VVValue()};
    VVCallback setter{VVValue()};
    // Receives what the setter callback is given; its address becomes that callback's baton below.
    VVValue stored;
    // The function travels as a plain pointer inside a value, and the baton set next is passed
    // back to it on each call.
    EXPECT_EQ(kVVErrNone, getter.setAttributeValue(
                              kVVSym_function, VVValue(reinterpret_cast<void*>(&fillWithBaton))));
    EXPECT_EQ(kVVErrNone, getter.setAttributeValue(kVVSym_baton, VVValue(VVSymbol("from getter"))));
    EXPECT_EQ(kVVErrNone, setter.setAttributeValue(
                              kVVSym_function, VVValue(reinterpret_cast<void*>(&storeInBaton))));
    EXPECT_EQ(kVVErrNone,
              setter.setAttributeValue(kVVSym_baton, VVValue(static_cast<void*>(&stored))));
    ASSERT_EQ(holder.registerAttribute("remote", &getter, &setter), kVVErrNone);

    // Both elements arrive, so the callback gets the value as it was set, without conversion to
    // one number.
    EXPECT_EQ(holder.setAttributeValue("remote", VVValue(3, 4)), kVVErrNone);
    EXPECT_EQ(stored, VVValue(3, 4));
    VVValue got;
    EXPECT_EQ(holder.getAttributeValue("remote", got), kVVErrNone);
    EXPECT_EQ(got, VVValue(VVSymbol("from getter")));
    // A callback attribute has no member and so no data type of its own.
    EXPECT_EQ(holder.getAttributeType("remote"), VVSymbol("none"));

    // Registering without callbacks succeeds; the error comes only when the attribute is read and
    // there is nothing to call.
    ASSERT_EQ(holder.registerAttribute("broken", nullptr, nullptr), kVVErrNone);
    EXPECT_EQ(holder.getAttributeValue("broken", got), kVVErrGeneric);
}

} // namespace
