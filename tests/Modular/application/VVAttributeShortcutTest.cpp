// The typed shortcuts for reading and setting an attribute.
#include <gtest/gtest.h>

#include <cstdint>

#include "VVModularTestSupport.h"

// The table pins how a value becomes a flag. Only the first element counts, and a fraction is cut
// towards zero before the test, so 0.5 and -0.9 read as false while 1.5 reads as true. An int64 of
// 1 << 32 also reads as false, because its low 32 bits are all zero.
TEST(VVAttributeShortcutTest, ReadsAnAttributeAsAFlag) {
    VVStartModularForTests(nullptr, &VVProbe::registerClasses);
    const VVObject probe = VVProbe::make("p");
    VVObjectBase& object = *probe.instance();
    const VVSymbol attribute("rangeBounds");
    struct Case {
        const char* what;
        VVValue value;
        bool expected;
    };
    const Case cases[] = {
        {"half", VVValue(0.5), false},
        {"one and a half", VVValue(1.5), true},
        {"negative float", VVValue(-0.9f), false},
        {"int8", VVValue(std::int8_t{-1}), true},
        {"int64 high half only", VVValue(std::int64_t{1} << 32), false},
        {"uint64 low bit", VVValue(std::uint64_t{1}), true},
        {"boolean", VVValue(true), true},
        {"symbol", VVValue(VVSymbol("yes")), false},
        {"first element decides", VVValue(0, 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(object.setAttributeValue(attribute, c.value), kVVErrNone);
        // Starts as the opposite of the expected answer, so a read that reports success without
        // writing the flag fails the check.
        bool flag = !c.expected;
        EXPECT_EQ(object.getAttributeValue(attribute, flag), kVVErrNone);
        EXPECT_EQ(flag, c.expected);
    }
    // Starts as true, so the check for false proves that a failed lookup still writes the flag.
    bool flag = true;
    EXPECT_EQ(object.getAttributeValue(VVSymbol("absent"), flag), kVVErrAttributeNotFound);
    EXPECT_FALSE(flag);
}

TEST(VVAttributeShortcutTest, SetsOneElementOfEachKind) {
    VVStartModularForTests(nullptr, &VVProbe::registerClasses);
    const VVObject probe = VVProbe::make("p");
    VVObjectBase& object = *probe.instance();
    // The same object under its concrete type, so the checks can look at the stored member
    // directly and do not depend on the getter.
    auto* held = static_cast<VVProbe*>(probe.instance());
    const VVSymbol attribute("rangeBounds");
    int marker = 0;
    EXPECT_EQ(object.setAttributeValue(attribute, static_cast<void*>(&marker)), kVVErrNone);
    EXPECT_EQ(held->rangeBounds, VVValue(static_cast<void*>(&marker)));
    EXPECT_EQ(object.setAttributeValue(attribute, probe), kVVErrNone);
    EXPECT_EQ(held->rangeBounds, VVValue(probe));
    held->rangeBounds.clear(); // no cycle: the probe held by its own attribute
    EXPECT_EQ(object.setAttributeValue(attribute, VVSymbol("s")), kVVErrNone);
    EXPECT_EQ(held->rangeBounds, VVValue(VVSymbol("s")));
    // An address does not keep a type of its own in the attribute: it is stored as a symbol with
    // the same text.
    EXPECT_EQ(object.setAttributeValue(attribute, VVAddress("/a/b")), kVVErrNone);
    EXPECT_EQ(held->rangeBounds[0].type(), kVVDataTypeSymbol);
    EXPECT_EQ(held->rangeBounds[0].symbol(), VVSymbol("/a/b"));
    EXPECT_EQ(object.setAttributeValue(VVSymbol("absent"), VVSymbol("s")), kVVErrAttributeNotFound);
}
