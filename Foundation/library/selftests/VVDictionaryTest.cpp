// The self-test "dictionary.test": names, schema, value, keys and their
// order, and a dictionary held by a value element.

#include "VVDictionaryTest.h"

#include "VVDictionary.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVUnitTest.h"

namespace {

/// One int32 element holding 1 (the messages call it kVVVal1).
VVValue one() {
    // Every call builds a fresh value, so what is stored under a key and what it is later compared
    // with are separate objects.
    return VVValue(std::int32_t{1});
}

/// Element index of value as a symbol; the empty symbol when it is missing
/// or not a symbol.
VVSymbol symbolAt(const VVValue& value, std::size_t index) {
    // The size is tested before the element is read, so a key list that is too short yields the
    // empty symbol and fails the comparison instead of being indexed past its end.
    return index < value.size() ? value[index].symbol() : kVVSymEmpty;
}

} // namespace

VVErr VVDictionaryTest::registerClass() {
    return VVClassRegister(VVSymbol("dictionary.test"), "test, foundation",
                           &VVDictionaryTest::instantiate);
}

VVObjectBase* VVDictionaryTest::instantiate(VVSymbol, VVValue arguments) {
    return new VVDictionaryTest(arguments);
}

VVDictionaryTest::VVDictionaryTest(const VVValue& arguments) : VVDataObjectBase(arguments) {}

VVDictionaryTest::~VVDictionaryTest() = default;

VVErr VVDictionaryTest::test(VVValue& report) {
    int errorCount = 0;
    int assertionCount = 0;
    VVDictionaryTestBasic(errorCount, assertionCount);
    VVDictionaryTestValue(errorCount, assertionCount);
    // VVTestFinish takes the assertion count first, the sub-tests take the error count first. Both
    // are plain ints, so a swap would compile unnoticed.
    return VVTestFinish(assertionCount, errorCount, report);
}

void VVDictionaryTestBasic(int& errorCount, int& assertionCount) {
    const VVSelfTestCheck check{errorCount, assertionCount};
    VVTestLog("\n");
    VVTestLog("Testing dictionary basic operations");
    VVTestLog("\n");
    VVTestLog("Testing dictionary creation");

    // The same dictionary serves every step down to clear(), and the later key checks count on the
    // schema and value set before them. A step moved or removed changes the expected keys and
    // sizes.
    VVDictionary unnamed;
    check("VVDictionary random name : Test fails if the dictionary have no name",
          unnamed.name() != kVVSymEmpty);
    const VVDictionary named(VVSymbol("dictionary2"));
    check("VVDictionary string name : Test fails if the dictionary name is not \"dictionary2\"",
          named.name() == VVSymbol("dictionary2"));
    const VVDictionary predefined(kVVSym_symbol);
    check("VVDictionary symbol name : Test fails if the dictionary name is not \"symbol\"",
          predefined.name() == kVVSym_symbol);

    VVTestLog("\n");
    VVTestLog("Testing dictionary schema");
    // Has to run before the setSchema below, while the schema is still the default.
    check("VVDictionary schema : dictionary schema should default to 'none' ",
          unnamed.getSchema() == VVSymbol("none"));
    // The code is dropped here because the next check reads the schema back, so a set that did not
    // take effect shows there. The other discarded codes in this function are covered the same
    // way.
    static_cast<void>(unnamed.setSchema(VVSymbol("aSchemaName")));
    check("VVDictionary schema : Test fails if the dictionary schema is not \"aSchemaName\"",
          unnamed.getSchema() == VVSymbol("aSchemaName"));

    VVTestLog("\n");
    VVTestLog("Testing dictionary value");
    VVValue value;
    static_cast<void>(unnamed.getValue(value));
    check("VVDictionary value : Test fails if the dictionary value is not empty",
          value == VVValue());
    static_cast<void>(unnamed.setValue(one()));
    static_cast<void>(unnamed.getValue(value));
    check("VVDictionary value : Test fails if the dictionary value is not kVVVal1", value == one());

    VVTestLog("\n");
    VVTestLog("Testing dictionary keys");
    static_cast<void>(unnamed.append(kVVSym_gain, one()));
    // value still holds the 1 read back by the previous check. Without this clear, a lookup that
    // wrote nothing would still compare equal to one().
    value.clear();
    check("VVDictionary append key : Test fails if the dictionary key \"gain\" doesn't exist or "
          "its value is not kVVVal1",
          unnamed.lookup(kVVSym_gain, value) == kVVErrNone && value == one());

    VVValue keys;
    static_cast<void>(unnamed.getKeys(keys));
    // The expected order is the reverse of the order in which this test set the keys: schema
    // first, then value, then gain, listed as gain, value, schema.
    check("VVDictionary get keys : Test fails if the dictionary keys are not \"schema\", "
          "\"value\" and \"gain\" or the size is not 3",
          symbolAt(keys, 0) == kVVSym_gain && symbolAt(keys, 1) == kVVSym_value &&
              symbolAt(keys, 2) == kVVSym_schema && unnamed.getSize() == 3);

    static_cast<void>(unnamed.remove(kVVSym_gain));
    // Drops the three keys of the earlier listing, so the next check sees only what this getKeys
    // call delivers.
    keys.clear();
    static_cast<void>(unnamed.getKeys(keys));
    // With gain gone the other two move up one place and keep their order: value from index 1 to
    // 0, schema from 2 to 1.
    check("VVDictionary remove key : Test fails if the dictionary keys are not \"schema\" and "
          "\"value\" or the size is not 2",
          symbolAt(keys, 0) == kVVSym_value && symbolAt(keys, 1) == kVVSym_schema &&
              unnamed.getSize() == 2);

    // Clearing must take away schema and value as well, so the size goes from 2 to 0 and does not
    // stop at the two built-in keys.
    static_cast<void>(unnamed.clear());
    check("VVDictionary clear keys : Test fails if the dictionary keys are not empty or the size "
          "is not 0",
          unnamed.isEmpty() && unnamed.getSize() == 0);
}

void VVDictionaryTestValue(int& errorCount, int& assertionCount) {
    const VVSelfTestCheck check{errorCount, assertionCount};
    VVTestLog("\n");
    VVTestLog("Testing dictionary inside value");

    const VVDictionary dictionary(VVSymbol("dictionary1"));
    VVValue value;
    // The element has to exist before value[0] can be assigned.
    value.resize(1);
    value[0] = dictionary;
    check("VVDictionary value assignement : Test fails if the value type is not dictionary",
          value[0].type() == kVVDataTypeDictionary);
    // Converts the element back to a dictionary. The name is what identifies it as the one stored
    // above.
    const VVDictionary fromElement = static_cast<VVDictionary>(value[0]);
    check("VVDictionary value assignement : Test fails if two dictionaries haven't the same name",
          fromElement.name() == dictionary.name());
}
