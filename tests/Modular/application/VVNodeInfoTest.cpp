/*
 * Checks the three attributes of a node info (tags, priority and description) through the generic
 * attribute calls, with a recorder attached where notifications matter. A value that is set goes
 * two ways: the attribute stores a converted form, while observers receive the value as it was
 * given. The fixture starts the library once for the suite, and each test gets a node info of its
 * own. Observers must be attached before the set they are meant to hear.
 */
#include "VVNodeInfo.h"

#include <gtest/gtest.h>

#include "VVAttribute.h"
#include "VVModularTestSupport.h"

namespace {

class VVNodeInfoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VVStartModularForTests(nullptr, &VVProbe::registerClasses); }
    // Goes through the generic attribute read, so the comparisons cover the type of the stored
    // value as well as its number.
    VVValue get(VVSymbol attribute) {
        VVValue value;
        EXPECT_EQ(info.instance()->getAttributeValue(attribute, value), kVVErrNone);
        return value;
    }
    /// Observes attribute; the recorder sees each notification's value.
    void observe(VVSymbol attribute, VVRecorder& recorder) {
        VVAttribute* record = nullptr;
        // A failed assertion here leaves only this helper, which keeps the null record from being
        // used; the calling test itself carries on.
        ASSERT_EQ(info.instance()->findAttribute(attribute, &record), kVVErrNone);
        EXPECT_EQ(kVVErrNone, record->registerObserverForNotifications(recorder.object()));
    }
    VVObject info{VVSymbol("NodeInfo")};
};

} // namespace

TEST_F(VVNodeInfoTest, StartsWithItsDefaults) {
    EXPECT_EQ(get(kVVSym_tags), VVValue(kVVSym_none));
    EXPECT_EQ(get(kVVSym_priority), VVValue(std::int32_t{0}));
    EXPECT_EQ(get(kVVSym_description), VVValue(kVVSym_none));
}

TEST_F(VVNodeInfoTest, EachSetStoresTheConversionAndNotifiesTheGivenValue) {
    struct Case {
        const char* what;
        VVSymbol attribute;
        VVValue given;
        VVValue stored;
    };
    // Priority is cut towards zero, so 2.9 gives 2 and -1.5 gives -1, and a 64-bit value of 2^32 +
    // 5 keeps only the 5. A symbol has no number and gives 0, and a description that is not a
    // symbol becomes the empty symbol.
    const Case cases[] = {
        {"priority truncated", kVVSym_priority, VVValue(2.9), VVValue(std::int32_t{2})},
        {"negative priority", kVVSym_priority, VVValue(-1.5), VVValue(std::int32_t{-1})},
        {"int8 priority", kVVSym_priority, VVValue(std::int8_t{-3}), VVValue(std::int32_t{-3})},
        {"int64 priority keeps its low 32 bits", kVVSym_priority,
         VVValue((std::int64_t{1} << 32) + 5), VVValue(std::int32_t{5})},
        {"symbol priority", kVVSym_priority, VVValue(VVSymbol("x")), VVValue(std::int32_t{0})},
        {"description not a symbol", kVVSym_description, VVValue(3), VVValue(kVVSymEmpty)},
        {"description", kVVSym_description, VVValue(VVSymbol("gain")), VVValue(VVSymbol("gain"))},
        {"tags of any kind", kVVSym_tags, VVValue(VVSymbol("a"), 2, 0.5),
         VVValue(VVSymbol("a"), 2, 0.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        info = VVObject(VVSymbol("NodeInfo")); // the recorder below dies with this case
        VVRecorder recorder;
        observe(c.attribute, recorder);
        ASSERT_EQ(info.instance()->setAttributeValue(c.attribute, c.given), kVVErrNone);
        EXPECT_EQ(get(c.attribute), c.stored);
        ASSERT_EQ(recorder.received.size(), 1u);
        // Compares with the given value, not the stored one: for 2.9 the observer hears 2.9
        // although the attribute holds 2.
        EXPECT_EQ(recorder.received[0], c.given);
        // Lets go of the observed node info while the recorder still exists, since the recorder is
        // destroyed at the end of this pass.
        info = VVObject();
    }
}

TEST_F(VVNodeInfoTest, AnEmptyPriorityIsZeroAndRepeatedSetsNotifyAgain) {
    // Sets a nonzero priority first, as otherwise the zero read back after the empty set could
    // simply be the initial value.
    EXPECT_EQ(kVVErrNone, info.instance()->setAttributeValue(kVVSym_priority, VVValue(5)));
    // The gate turns an empty value into the attribute's default, [int32 0].
    EXPECT_EQ(kVVErrNone, info.instance()->setAttributeValue(kVVSym_priority, VVValue()));
    EXPECT_EQ(get(kVVSym_priority), VVValue(std::int32_t{0}));

    VVRecorder recorder;
    observe(kVVSym_tags, recorder);
    const VVValue tags(VVSymbol("audio"));
    EXPECT_EQ(kVVErrNone, info.instance()->setAttributeValue(kVVSym_tags, tags));
    EXPECT_EQ(kVVErrNone, info.instance()->setAttributeValue(kVVSym_tags, tags));
    // The second set carries an equal value and is still announced: tags have no check for a
    // change, unlike the speed of a clock.
    EXPECT_EQ(recorder.received.size(), 2u);
}
