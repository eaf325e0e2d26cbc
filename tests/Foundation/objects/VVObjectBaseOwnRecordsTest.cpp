// An instance that hands out records keeps them its own while its other
// records stay shared: the record found again is the one handed out, its
// changes stay with it through later registrations, and no other instance
// sees them. A retyping is a registration like the others. A class's tables
// stay published while it is registered, so an instance made when none is
// alive costs what one made beside another costs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "VVAllocationHook.h"
#include "VVAttribute.h"
#include "VVEnvironment.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

constexpr int kAttributes = 7; // more than an instance keeps beside its shared maps

VVSymbol nameOf(int i) {
    return VVSymbol(("p" + std::to_string(i)).c_str());
}

class Wide : public VVObjectBase {
public:
    explicit Wide(const VVValue& arguments) : VVObjectBase(arguments) {
        for (int i = 0; i < kAttributes; ++i)
            EXPECT_EQ(registerAttribute(nameOf(i), kVVDataTypeFloat64, &values[i]), kVVErrNone);
    }
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) { return new Wide(arguments); }
    /// A registration after the records were handed out.
    VVErr late() { return registerAttribute(VVSymbol("late"), kVVDataTypeInt32, &lateValue); }
    VVErr retype(VVSymbol name, VVDataType type) { return setAttributeType(name, type); }

    double values[kAttributes] = {};
    std::int32_t lateValue = 0;
};

std::vector<std::string> listed(const VVObjectBase& object) {
    VVValue names;
    EXPECT_EQ(object.getAttributeNames(names), kVVErrNone);
    std::vector<std::string> text;
    for (const VVElement& name : names)
        text.emplace_back(name.symbol().c_str());
    return text;
}

class VVObjectBaseOwnRecordsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!vvEnvironment)
            vvEnvironment = new VVEnvironment(VVValue());
        ASSERT_EQ(VVClassRegister("ownrecords.wide", "test", &Wide::instantiate), kVVErrNone);
    }
};

TEST_F(VVObjectBaseOwnRecordsTest, HandedOutRecordsStayTheInstancesOwnThroughLaterRegistrations) {
    // Every count of records handed out: within what is kept beside the
    // shared maps and beyond it.
    for (int handed = 1; handed <= kAttributes; ++handed) {
        SCOPED_TRACE(handed);
        Wide a{VVValue()};
        Wide b{VVValue()};
        const std::vector<std::string> order = listed(b);
        std::vector<VVAttribute*> records(handed, nullptr);
        for (int i = 0; i < handed; ++i) {
            ASSERT_EQ(a.findAttribute(nameOf(i), &records[i]), kVVErrNone);
            records[i]->setType(kVVDataTypeInt32); // a change of a's own record
        }
        // Found again: the same records, changed for a alone.
        for (int i = 0; i < handed; ++i) {
            VVAttribute* again = nullptr;
            ASSERT_EQ(a.findAttribute(nameOf(i), &again), kVVErrNone);
            EXPECT_EQ(again, records[i]);
        }
        for (int i = 0; i < handed; ++i) {
            EXPECT_EQ(a.getAttributeType(nameOf(i)), VVSymbol("int32"));
            EXPECT_EQ(b.getAttributeType(nameOf(i)), VVSymbol("float64"));
        }
        EXPECT_EQ(listed(a), order);
        // A later registration keeps them: still found, still changed, and
        // still reaching a's own members.
        ASSERT_EQ(a.late(), kVVErrNone);
        for (int i = 0; i < handed; ++i) {
            VVAttribute* again = nullptr;
            ASSERT_EQ(a.findAttribute(nameOf(i), &again), kVVErrNone);
            EXPECT_EQ(again, records[i]);
            EXPECT_EQ(a.getAttributeType(nameOf(i)), VVSymbol("int32"));
        }
        EXPECT_EQ(listed(a).size(), order.size() + 1);
        EXPECT_EQ(a.setAttributeValue(nameOf(0), VVValue(2.5)), kVVErrNone);
        EXPECT_EQ(a.values[0], 2.5);
        EXPECT_EQ(b.values[0], 0.0);
        EXPECT_EQ(listed(b), order);
    }
}

TEST_F(VVObjectBaseOwnRecordsTest, RetypingChangesOnlyTheInstanceThatRetypes) {
    Wide a{VVValue()};
    Wide b{VVValue()};
    VVAttribute* handed = nullptr;
    ASSERT_EQ(a.findAttribute(nameOf(1), &handed), kVVErrNone);
    ASSERT_EQ(a.retype(nameOf(1), kVVDataTypeInt32), kVVErrNone);
    ASSERT_EQ(a.retype(nameOf(2), kVVDataTypeInt32), kVVErrNone);
    EXPECT_EQ(handed->getType(), kVVDataTypeInt32); // the record handed out is retyped
    EXPECT_EQ(a.getAttributeType(nameOf(2)), VVSymbol("int32"));
    EXPECT_EQ(b.getAttributeType(nameOf(1)), VVSymbol("float64"));
    EXPECT_EQ(b.getAttributeType(nameOf(2)), VVSymbol("float64"));
    EXPECT_EQ(a.retype(VVSymbol("absent"), kVVDataTypeInt32), kVVErrAttributeNotFound);
    // Another instance retyping alike reads the same.
    Wide c{VVValue()};
    ASSERT_EQ(c.retype(nameOf(1), kVVDataTypeInt32), kVVErrNone);
    EXPECT_EQ(c.getAttributeType(nameOf(1)), VVSymbol("int32"));
    EXPECT_EQ(c.getAttributeType(nameOf(2)), VVSymbol("float64"));
}

TEST_F(VVObjectBaseOwnRecordsTest, AnInstanceMadeWhenNoneIsAliveRebuildsNoTables) {
    const auto allocationsToMake = [] {
        VVObjectBase* object = nullptr;
        const std::uint64_t before = vvAllocationCount.load();
        EXPECT_EQ(VVObjectBaseInstantiate(VVSymbol("ownrecords.wide"), &object, VVValue()),
                  kVVErrNone);
        const std::uint64_t made = vvAllocationCount.load() - before;
        return std::pair<VVObjectBase*, std::uint64_t>(object, made);
    };
    auto [first, firstCost] = allocationsToMake(); // may build the class's tables
    auto [beside, besideCost] = allocationsToMake();
    EXPECT_LE(besideCost, firstCost);
    EXPECT_EQ(VVObjectBaseRelease(&first), kVVErrNone);
    EXPECT_EQ(VVObjectBaseRelease(&beside), kVVErrNone);
    auto [alone, aloneCost] = allocationsToMake(); // none alive now
    EXPECT_EQ(aloneCost, besideCost);
    EXPECT_EQ(VVObjectBaseRelease(&alone), kVVErrNone);
}

} // namespace
