// The command parser's shapes, and the check that a pointer handed over as a
// parsed command really is a live command dictionary.
#include "VVDataCommand.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "VVGlobalsCache.h"
#include "VVModularTestSupport.h"
#include "VVValue.h"

namespace {

// GoogleTest runs SetUpTestSuite once, before the first test of the suite, so the library is
// started and the probe classes are registered by the time the last test calls VVProbe::make.
class VVDataCommandTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VVStartModularForTests(nullptr, &VVProbe::registerClasses); }
};

// These symbols are built during static initialisation, before SetUpTestSuite starts the library,
// so creating a symbol must not depend on that start.
const VVSymbol kCm("cm");
const VVSymbol kGain("gain");
const VVSymbol kS("s");

/// Same length, and each element of the same kind and equal.
::testing::AssertionResult sameElements(const VVValue& actual, const VVValue& expected) {
    // toString turns a value in place into a single string element, so it works on copies; actual
    // and expected keep their elements for the comparison below. The texts are read before the
    // sizes are compared, so an empty value must also come out of toString with one element.
    VVValue a(actual), e(expected);
    a.toString(true);
    e.toString(true);
    const std::string text = std::string(a[0].string()->c_str()) + " vs " + e[0].string()->c_str();
    // The sizes must agree first, because the loop indexes expected with the range of actual.
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "sizes differ: " << text;
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (actual[i].type() != expected[i].type() || !(actual[i] == expected[i]))
            return ::testing::AssertionFailure() << "element " << i << " differs: " << text;
    return ::testing::AssertionSuccess();
}

using Parsed = VVPooledDictionary;

// An unset unit or ramp means that the key must be absent from the parsed dictionary, which is not
// the same as zero: "ramp zero is kept" expects the key to be there with the value 0.
struct ShapeCase {
    const char* name;
    VVValue command;
    bool parseUnitAndRamp;
    VVValue value;
    std::optional<VVSymbol> unit;
    std::optional<std::int32_t> ramp;
};

TEST_F(VVDataCommandTest, RecognisesEachShape) {
    const VVSymbol ramp = kVVSym_ramp;
    // In these shapes a closing "ramp, t" pair comes off first, then a closing symbol becomes the
    // unit, provided something precedes it and neither the first element nor the one just before
    // it is a symbol. For [1, s, 2, cm, ramp, 9] the pair gives ramp 9, cm follows 2 and the first
    // element is 1, so cm is the unit and [1, s, 2] the value. In [s, 1, cm] the leading symbol
    // keeps cm in the value, and in [0.5, ramp] no time follows, so ramp itself is taken as the
    // unit.
    const ShapeCase cases[] = {
        {"empty", VVValue(), true, VVValue(), {}, {}},
        {"[x]", VVValue(0.5), true, VVValue(0.5), {}, {}},
        {"[u]", VVValue(kCm), true, VVValue(kCm), {}, {}},
        {"[x, u]", VVValue(100, kCm), true, VVValue(100), kCm, {}},
        {"[u, x]", VVValue(kCm, 100), true, VVValue(kCm, 100), {}, {}},
        {"[x, y]", VVValue(1, 2.5), true, VVValue(1, 2.5), {}, {}},
        {"[s, u]", VVValue(kS, kCm), true, VVValue(kS, kCm), {}, {}},
        {"[x, ramp] takes ramp as the unit", VVValue(0.5, ramp), true, VVValue(0.5), ramp, {}},
        {"[x, y, u]", VVValue(1, 2, kCm), true, VVValue(1, 2), kCm, {}},
        {"[x, s, y]", VVValue(1, kS, 2), true, VVValue(1, kS, 2), {}, {}},
        {"[s, x, u]", VVValue(kS, 1, kCm), true, VVValue(kS, 1, kCm), {}, {}},
        {"[t0, ramp, t]", VVValue(kS, ramp, 1000), true, VVValue(kS), {}, 1000},
        {"[x, ramp, t]", VVValue(0.5, ramp, 1000), true, VVValue(0.5), {}, 1000},
        {"[x, y, z, u]", VVValue(1, 2, 3, kCm), true, VVValue(1, 2, 3), kCm, {}},
        {"[x, u, y, z]", VVValue(1, kCm, 2, 3), true, VVValue(1, kCm, 2, 3), {}, {}},
        {"[x, y, ramp, t]", VVValue(1, 2, ramp, 500), true, VVValue(1, 2), {}, 500},
        {"[x, u, ramp, t]", VVValue(100, kCm, ramp, 500), true, VVValue(100), kCm, 500},
        {"[s, u, ramp, t]", VVValue(kS, kCm, ramp, 500), true, VVValue(kS, kCm), {}, 500},
        {"[x, s, y, u, ramp, t]", VVValue(1, kS, 2, kCm, ramp, 9), true, VVValue(1, kS, 2), kCm, 9},
        {"[x, y, s, u]", VVValue(1, 2, kS, kCm), true, VVValue(1, 2, kS, kCm), {}, {}},
        {"[1, 2, 3, u, ramp, 500]", VVValue(1, 2, 3, kGain, ramp, 500), true, VVValue(1, 2, 3),
         kGain, 500},
        {"[1, 2, 3, ramp, 500]", VVValue(1, 2, 3, ramp, 500), true, VVValue(1, 2, 3), {}, 500},
        // The ramp time as int32, from every kind of element.
        {"ramp 250.9 truncates", VVValue(0.5, ramp, 250.9), true, VVValue(0.5), {}, 250},
        {"ramp -3.7 truncates toward zero", VVValue(0.5, ramp, -3.7), true, VVValue(0.5), {}, -3},
        {"ramp float32", VVValue(0.5, ramp, 99.99f), true, VVValue(0.5), {}, 99},
        {"ramp NaN gives 0", VVValue(0.5, ramp, std::nan("")), true, VVValue(0.5), {}, 0},
        {"ramp symbol gives 0", VVValue(0.5, ramp, kS), true, VVValue(0.5), {}, 0},
        {"ramp negative int8 widens",
         VVValue(0.5, ramp, std::int8_t{-5}),
         true,
         VVValue(0.5),
         {},
         -5},
        {"ramp uint16 zero-extends",
         VVValue(0.5, ramp, std::uint16_t{65535}),
         true,
         VVValue(0.5),
         {},
         65535},
        {"ramp boolean", VVValue(0.5, ramp, true), true, VVValue(0.5), {}, 1},
        {"ramp uint32 keeps its bits",
         VVValue(0.5, ramp, std::uint32_t{0xFFFFFFFFu}),
         true,
         VVValue(0.5),
         {},
         -1},
        {"ramp int64 keeps its low bits",
         VVValue(0.5, ramp, std::int64_t{0x100000007}),
         true,
         VVValue(0.5),
         {},
         7},
        {"ramp zero is kept", VVValue(0.5, ramp, 0), true, VVValue(0.5), {}, 0},
        // Without unit and ramp parsing everything is the value.
        {"flag off keeps the ramp form",
         VVValue(0.5, ramp, 1000),
         false,
         VVValue(0.5, ramp, 1000),
         {},
         {}},
        {"flag off keeps the unit form", VVValue(100, kCm), false, VVValue(100, kCm), {}, {}},
        {"flag off, empty", VVValue(), false, VVValue(), {}, {}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed parsed(VVDataParseCommand(c.command, c.parseUnitAndRamp));
        ASSERT_NE(parsed, nullptr);
        EXPECT_EQ(parsed->getSchema(), kVVSym_command);

        // Starts with one element, so a getValue that succeeds without writing is caught even in
        // the empty cases, where the expected size is 0.
        VVValue value(VVSymbol("untouched"));
        ASSERT_EQ(parsed->getValue(value), kVVErrNone);
        EXPECT_TRUE(sameElements(value, c.value));

        VVValue unit;
        const VVErr unitFound = parsed->lookup(kVVSym_unit, unit);
        // Presence is compared both ways: a missing unit fails, and so does one that the command
        // did not ask for.
        EXPECT_EQ(unitFound == kVVErrNone, c.unit.has_value());
        // Dereferencing an unset optional is undefined, and a failed lookup has already been
        // reported above, so the contents are compared only when both sides have a unit.
        if (c.unit && unitFound == kVVErrNone) {
            EXPECT_TRUE(sameElements(unit, VVValue(*c.unit)));
        }

        VVValue ramp;
        const VVErr rampFound = parsed->lookup(kVVSym_ramp, ramp);
        EXPECT_EQ(rampFound == kVVErrNone, c.ramp.has_value());
        if (c.ramp && rampFound == kVVErrNone) {
            // The expected value is built from an int32 and sameElements compares types, so the
            // stored time must be int32 whatever kind the command held. For example, int64
            // 0x100000007 is 2^32 + 7 and its low 32 bits give 7.
            EXPECT_TRUE(sameElements(ramp, VVValue(*c.ramp)));
        }

        // Only the keys named above, nothing else.
        EXPECT_EQ(parsed->getSize(), 2u + c.unit.has_value() + c.ramp.has_value());
    }
}

TEST_F(VVDataCommandTest, ValueElementsKeepTheirKinds) {
    // The closing symbol is taken as the unit although a string, not a number, stands before it.
    const VVValue command(std::uint8_t{7}, 2.5f, VVString("text"), kCm);
    const Parsed parsed(VVDataParseCommand(command, true));
    VVValue value;
    EXPECT_EQ(kVVErrNone, parsed->getValue(value));
    // Comparing types as well as values catches an element that was widened on the way, such as
    // uint8 7 stored as int32 7.
    EXPECT_TRUE(sameElements(value, VVValue(std::uint8_t{7}, 2.5f, VVString("text"))));
}

TEST_F(VVDataCommandTest, FindsTheDictionaryOfAParsedCommand) {
    const Parsed parsed(VVDataParseCommand(VVValue(0.5, kVVSym_ramp, 100), true));
    VVDictionaryBase* found = nullptr;
    // The pointer travels as an untyped address inside a value, so the lookup has to establish by
    // itself that a dictionary lives there.
    EXPECT_EQ(VVDataCommandDictionaryOf(VVValue(static_cast<void*>(parsed.get())), found),
              kVVErrNone);
    EXPECT_EQ(found, parsed.get());

    // A dictionary made without the parser, of any class, counts once its
    // schema is set.
    struct Made {
        const char* name;
        // Owned through the base class, so deleting the VVCommandDictionary goes through the
        // destructor of VVDictionaryBase, which must therefore be virtual.
        std::unique_ptr<VVDictionaryBase> dictionary;
    };
    Made made[2] = {{"a command dictionary", std::make_unique<VVCommandDictionary>()},
                    {"a plain dictionary base", std::make_unique<VVDictionaryBase>()}};
    for (Made& m : made) {
        SCOPED_TRACE(m.name);
        const VVValue handedOver(static_cast<void*>(m.dictionary.get()));
        // A live dictionary is still refused while its schema is not the command one. The same
        // handedOver is accepted two lines on, because it holds only the address and the schema is
        // read at each call.
        EXPECT_EQ(VVDataCommandDictionaryOf(handedOver, found), kVVErrInvalidValue);
        EXPECT_EQ(kVVErrNone, m.dictionary->setSchema(kVVSym_command));
        EXPECT_EQ(VVDataCommandDictionaryOf(handedOver, found), kVVErrNone);
        EXPECT_EQ(found, m.dictionary.get());
    }
}

TEST_F(VVDataCommandTest, RefusesAPointerThatIsNoCommandDictionary) {
    double number = 0.5;
    VVDictionaryBase plain; // only a place for the answer
    auto renamed = std::make_unique<VVCommandDictionary>();
    // Live and of the command class, but with another schema: the class alone does not qualify a
    // dictionary.
    EXPECT_EQ(kVVErrNone, renamed->setSchema(VVSymbol("preset")));
    void* deleted = nullptr;
    {
        // Only the address outlives this block. Create no further dictionary between here and the
        // loop that stays alive, since it could be given the same address and make the stale
        // pointer valid again.
        const Parsed gone(VVDataParseCommand(VVValue(0.5), true));
        deleted = gone.get();
    }
    void* deletedPlain = nullptr;
    {
        auto gone = std::make_unique<VVDictionaryBase>();
        // With this schema the dictionary would be accepted while alive, as the previous test
        // shows, so its refusal below can only come from its deletion.
        EXPECT_EQ(kVVErrNone, gone->setSchema(kVVSym_command));
        deletedPlain = gone.get();
    }
    const struct {
        const char* name;
        void* pointer;
    } cases[] = {
        {"null", nullptr},
        {"a double", &number},
        {"a command dictionary of another schema", renamed.get()},
        {"a deleted command dictionary", deleted},
        {"a deleted plain dictionary base", deletedPlain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Points at a real dictionary before each call, so the null expected afterwards proves
        // that a refusal clears the result.
        VVDictionaryBase* found = &plain;
        // The pointer is followed by a second element, so it is also judged when it does not stand
        // alone.
        EXPECT_EQ(VVDataCommandDictionaryOf(VVValue(c.pointer, 1000), found), kVVErrInvalidValue);
        EXPECT_EQ(found, nullptr);
    }
}

// With no pointer at the front, whether the value is empty or starts with a number or a symbol,
// the answer is kVVErrValueNotFound; kVVErrInvalidValue is kept for a pointer that is refused,
// null included.
TEST_F(VVDataCommandTest, AnUnparsedCommandHasNoDictionary) {
    for (const VVValue& command : {VVValue(), VVValue(0.5), VVValue(kCm, 0.5)}) {
        VVDictionaryBase* found = nullptr;
        EXPECT_EQ(VVDataCommandDictionaryOf(command, found), kVVErrValueNotFound);
        EXPECT_EQ(found, nullptr);
    }
}

/// The keys of a dictionary, newest first, as text.
std::string keysOf(const VVDictionaryBase& dictionary) {
    // EXPECT is needed here, since a failing ASSERT returns without a value and does not compile
    // in a function that returns a string.
    VVValue keys;
    EXPECT_EQ(kVVErrNone, dictionary.getKeys(keys));
    // A space follows every key, the last one too, so the expected texts in the test below end
    // with a space.
    std::string text;
    for (const VVElement& key : keys)
        text += std::string(key.symbol().c_str()) + " ";
    return text;
}

TEST_F(VVDataCommandTest, AReusedDictionaryHoldsOnlyWhatItsCommandSays) {
    // Each parse may reuse the dictionary deleted just before, whatever its
    // shape was: no key of the earlier command may remain, and the keys come
    // in the order a new dictionary has them.
    const struct {
        const char* name;
        VVValue command;
        // Newest first, so "schema value ramp unit " means that unit was added first and schema
        // last.
        const char* keys;
    } sequence[] = {
        {"unit and ramp", VVValue(100, kCm, kVVSym_ramp, 500), "schema value ramp unit "},
        {"plain", VVValue(0.5), "schema value "},
        {"ramp", VVValue(0.5, kVVSym_ramp, 100), "schema value ramp "},
        {"unit", VVValue(100, kCm), "schema value unit "},
        {"unit and ramp again", VVValue(100, kCm, kVVSym_ramp, 500), "schema value ramp unit "},
    };
    for (const auto& c : sequence) {
        SCOPED_TRACE(c.name);
        // Goes back at the end of each round, before the next parse, which is what makes reuse
        // possible. The order of the cases matters: "plain" follows a command with both keys, and
        // "unit" follows one with only a ramp.
        const Parsed parsed(VVDataParseCommand(c.command, true));
        EXPECT_EQ(keysOf(*parsed), c.keys);
    }
    // A dictionary built by hand with a key of its own is not kept.
    {
        auto built = std::make_unique<VVCommandDictionary>();
        EXPECT_EQ(kVVErrNone, built->append(VVSymbol("extra"), VVValue(1.0)));
    }
    // Repeated parses give a wrongly kept dictionary several chances to turn up with its "extra"
    // key; the first one that does ends the test.
    for (int i = 0; i < 20; ++i) {
        const Parsed parsed(VVDataParseCommand(VVValue(0.5), true));
        ASSERT_EQ(keysOf(*parsed), "schema value ");
    }
}

TEST_F(VVDataCommandTest, DeletingADictionaryLetsGoOfWhatItHeld) {
    VVObject held = VVProbe::make("held");
    VVObject observer(VVSymbol("callback"));
    // Both counts are taken before any parse and serve as the baseline to which they must return.
    const std::uint32_t heldReferences = held.instance()->getReferenceCount();
    const std::uint32_t observerReferences = observer.instance()->getReferenceCount();
    void* address = nullptr;
    {
        const Parsed parsed(VVDataParseCommand(VVValue(held, kCm), true));
        EXPECT_EQ(kVVErrNone, parsed->registerObserverForNotifications(*observer.instance()));
        // The temporary command is gone by now, so the additional reference belongs to the parsed
        // dictionary.
        EXPECT_GT(held.instance()->getReferenceCount(), heldReferences);
        address = parsed.get();
    }
    EXPECT_EQ(held.instance()->getReferenceCount(), heldReferences);
    // The observer registration has to end with the dictionary too, or a reused one would go on
    // notifying the observer of an earlier command.
    EXPECT_EQ(observer.instance()->getReferenceCount(), observerReferences);
    {
        // With the flag off the whole command is the value, so the release of the object is also
        // checked for a dictionary without a unit.
        const Parsed parsed(VVDataParseCommand(VVValue(held), false));
        address = parsed.get();
    }
    EXPECT_EQ(held.instance()->getReferenceCount(), heldReferences); // kept, but emptied
    VVDictionaryBase* found = nullptr;
    // Even if the memory is kept for a later parse, a dictionary that was given back no longer
    // counts as live, so its address is refused.
    EXPECT_EQ(VVDataCommandDictionaryOf(VVValue(address), found), kVVErrInvalidValue);
    EXPECT_EQ(found, nullptr);
}

} // namespace
