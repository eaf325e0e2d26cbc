// The self-test "value.test": the float comparison every self-test relies
// on, construction and editing of values, conversion to and from text,
// clipping in every numeric kind, and the less-than of values.

#include "VVValueTest.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "VVDataType.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVString.h"
#include "VVSymbolTable.h"
#include "VVUnitTest.h"

// Checks VVValue by running tables of cases through small templates, after first checking the
// float comparison that the later float checks use. A run passes one pair of counters through six
// groups, and the closing step turns the totals into the report. Within a group the same values
// are edited or assigned again and again, so the checks also depend on each assignment replacing
// what was there before. The tables hold starting numbers, bounds, expected results and message
// endings, while the templates supply the element kind.
VVErr VVValueTest::registerClass() {
    return VVClassRegister(VVSymbol("value.test"), "test, foundation", &VVValueTest::instantiate);
}

VVObjectBase* VVValueTest::instantiate(VVSymbol, VVValue arguments) {
    return new VVValueTest(arguments);
}

VVValueTest::VVValueTest(const VVValue& arguments) : VVDataObjectBase(arguments) {}

VVValueTest::~VVValueTest() = default;

// The two float groups come first: if they fail, the float checks of the later groups prove
// little, since those use the same comparison.
VVErr VVValueTest::test(VVValue& report) {
    int errorCount = 0;
    int assertionCount = 0;
    VVValueTestFloatAssertion32(errorCount, assertionCount);
    VVValueTestFloatAssertion64(errorCount, assertionCount);
    VVValueTestBasic(errorCount, assertionCount);
    VVValueTestStringConversion(errorCount, assertionCount);
    VVValueTestNumericTransformations(errorCount, assertionCount);
    VVValueTestOperators(errorCount, assertionCount);
    return VVTestFinish(assertionCount, errorCount, report);
}

namespace {

/// The element at index, or null past the end of the value (a check on a
/// missing element then fails instead of reading past the value).
const VVElement* elementAt(const VVValue& value, std::size_t index) {
    // The pointer is borrowed from the value, so it has to be used before the value is next
    // edited.
    return index < value.size() ? &value[index] : nullptr;
}

// False for a missing element as well as for the wrong kind. Callers rely on this by writing
// hasKind(...) && value[1].symbol(), where the && keeps the read from happening unless the element
// is there.
bool hasKind(const VVValue& value, std::size_t index, VVDataType type) {
    const VVElement* element = elementAt(value, index);
    return element != nullptr && element->type() == type;
}

//==============================================================================
// The float comparison.

template <class Float> struct FloatCase {
    Float a;
    Float b;
    // The outcome the comparison should reach. It is handed to the comparison, whose answer then
    // tells whether the outcome matched, not whether the two numbers are equal.
    bool expected;
    Float epsilon;
    const char* message;
};

/// The rows of the comparison in one precision. Special numbers are computed
/// here at run time so that no compiler folds them into constants.
template <class Float, class Bits>
std::vector<FloatCase<Float>> floatCases(Float nearby, Float farther, Float negativeEpsilon,
                                         Float smallEpsilon, Float epsilon, Bits payloadStep) {
    // The memcpy calls below move a number into Bits and back, which is only correct when both
    // have the same size.
    static_assert(sizeof(Float) == sizeof(Bits));
    // A volatile has to be read when the program runs, so the compiler cannot assume the zero and
    // work out the divisions in advance.
    volatile Float zeroStore = 0;
    const Float zero = zeroStore;
    const Float inf = Float(1) / zero;
    // Adding the run-time zero keeps the square root's argument unknown to the compiler. This and
    // the next two lines reach a NaN in three ways: the root of a negative number, 0/0 and inf -
    // inf.
    const Float nan1 = std::sqrt(Float(-1) + zero);
    const Float nan2 = zero / zero;
    const Float nan3 = inf - inf;
    Bits bits;
    std::memcpy(&bits, &nan3, sizeof bits);
    // Stepping the bit pattern gives a NaN with a different payload: the exponent bits stay all
    // ones and only the low fraction bits change. Done on an integer copy, since arithmetic on a
    // NaN could not set those bits.
    bits = static_cast<Bits>(bits + payloadStep);
    Float nan4;
    std::memcpy(&nan4, &bits, sizeof nan4);
    const Float pi = Float(3.14);
    const Float two = 2;

    // The negative epsilon row must stay first, because checkFloatCases turns its result around by
    // position. The other rows work by distance: in single precision 2 and 1.9999999 lie about
    // 1e-7 apart, so they match within 1e-6 but not within 1e-10, while 1.8 and 2 match only once
    // epsilon is 0.5.
    std::vector<FloatCase<Float>> cases = {
        {pi, pi, false, negativeEpsilon, "Test fails if epsilon is negative."},
        {two, nearby, true, epsilon, "Nearby numbers compare as equal."},
        {two, nearby, false, smallEpsilon, "Same test fails with smaller epsilon."},
        {two, farther, true, epsilon, "Slightly more distant numbers compare as equal."},
        {farther, two, true, epsilon, "The results are the same with parameters reversed."},
        {Float(1.8), two, false, epsilon, "Even more distant numbers don't compare as equal"},
        {Float(1.8), two, true, Float(0.5), "But it pass if epsilon is upped"},
        {-two, -nearby, true, epsilon, "Nearby negative numbers compare as equal."},
        {-two, -farther, true, epsilon, "Slightly more distant negative numbers compare as equal."},
        {-farther, -two, true, epsilon, "The results are the same with parameters reversed."},
        {Float(-1.8), -two, false, epsilon,
         "Even more distant negative numbers don't compare as equal"},
        {-two, two, false, epsilon, "Positive and negative numbers don't compare as equal"},
        {pi, inf, false, epsilon, "3.14 != inf"},
        {nan1, pi, false, epsilon, "nan1==3.14 => false (according to IEEE standard)"},
        {nan1, nan1, false, epsilon, "nan1==nan1 => false (according to IEEE standard)."},
        {nan2, nan2, false, epsilon, "nan2==nan2 => false (according to IEEE standard)."},
        {nan3, nan3, false, epsilon, "nan3==nan3 => false (according to IEEE standard)."},
        {nan4, nan4, false, epsilon, "nan4==nan4 => false (according to IEEE standard)."},
        {nan1, nan2, false, epsilon, "nan1==nan2 => false (according to IEEE standard)."},
        {nan1, nan3, false, epsilon, "nan1==nan3 => false (according to IEEE standard)."},
        {nan1, nan4, false, epsilon, "nan1==nan4 => false (according to IEEE standard)."},
        {nan1, inf, false, epsilon, "nan1==inf => false (according to IEEE standard)."},
    };
    // Decided at compile time, so the double table keeps its 22 rows and the float table grows to
    // 25.
    if constexpr (std::is_same_v<Float, float>) {
        // Single precision alone also checks signed zeros and subnormals.
        Float tiny;
        // The bit pattern 1 is the smallest positive subnormal, about 1.4e-45.
        const Bits smallest = 1;
        std::memcpy(&tiny, &smallest, sizeof tiny);
        // Inserted at index 1 and not at the front, which keeps the negative epsilon row at index
        // 0.
        cases.insert(cases.begin() + 1,
                     {zero, -zero, true, epsilon, "zero and negativeZero compare as equal."});
        // The two numbers differ by about 2.8e-45, far below epsilon, although their sign bits
        // differ; a comparison that looked at the bits alone would call them far apart.
        cases.push_back(
            {tiny, -tiny, true, epsilon, "Tiny numbers of opposite signs compare as equal."});
        cases.push_back(
            {-tiny, tiny, true, epsilon, "The results are the same with parameters reversed."});
    }
    return cases;
}

// Makes one check for each row. The joined message is a temporary string that lives until the
// check call has returned, so its c_str() is valid there but must not be kept.
template <class Float>
void checkFloatCases(const VVSelfTestCheck& check, const char* prefix,
                     const std::vector<FloatCase<Float>>& cases) {
    for (std::size_t row = 0; row < cases.size(); ++row) {
        const FloatCase<Float>& c = cases[row];
        // True means that the comparison came out as the row expects, so a row expecting false
        // also passes with true. Row 0 compares 3.14 with itself under a negative epsilon and must
        // get false, hence the reversal below.
        const bool answer = VVTestFloatEquivalence(c.a, c.b, c.expected, c.epsilon);
        // The first row holds only through the refusal of a negative epsilon:
        // the comparison then answers false whatever the expectation.
        check((std::string(prefix) + c.message).c_str(), row == 0 ? !answer : answer);
    }
}

//==============================================================================
// Clipping.

enum class ClipKind { between, low, high };

// One row serves every numeric kind. The bounds are whole numbers, and 3 and 3.14 lie on the same
// side of each of them, so integers and floats share the same expected outcome.
struct ClipCase {
    bool negative;   ///< starts from -3 (or -3.14), a row for signed kinds only
    double low;      ///< the low bound or limit (unused by the high limit)
    double high;     ///< the high bound or limit (unused by the low limit)
    // Needed because the start number depends on the kind, 3.14 for floats and 3 for integers, so
    // the table cannot name it. When this is true, expected is ignored.
    bool unchanged;  ///< the expected number is the start number
    double expected; ///< otherwise this
    const char* rest;
};

constexpr ClipCase kBetweenCases[] = {
    {false, 6, 12, false, 6, " clipped (out of lower bound)"},
    {false, 0, 4, true, 0, " not clipped (within range)"},
    {false, 0, 2, false, 2, " clipped (out of upper bound)"},
    {true, -2, 0, false, -2, " clipped (out of lower bound)"},
    {true, -4, 0, true, 0, " not clipped (within range)"},
    {true, -8, -4, false, -4, " clipped (out of upper bound)"},
};
// The third number is a filler for the unused high bound. 3 rises to 6 and stays above 0; -3 rises
// to -2 and stays above -4.
constexpr ClipCase kLowCases[] = {
    {false, 6, 0, false, 6, " clipped at lower limit (out of lower bound)"},
    {false, 0, 0, true, 0, " not clipped at lower limit (within range)"},
    {true, -2, 0, false, -2, " clipped at lower limit (out of lower bound)"},
    {true, -4, 0, true, 0, " not clipped at lower limit (within range)"},
};
// Here the second number is the filler. 3 stays under 4 and drops to 2; -3 stays under 0 and drops
// to -4.
constexpr ClipCase kHighCases[] = {
    {false, 0, 4, true, 0, " not clipped at higher limit (within range)"},
    {false, 0, 2, false, 2, " clipped at higher limit (out of upper bound)"},
    {true, 0, 0, true, 0, " not clipped at higher limit (within range)"},
    {true, 0, -4, false, -4, " clipped at higher limit (out of upper bound)"},
};

// Edits the value in place. The bounds go in as doubles whatever kind the value holds, so clipping
// an integer also exercises the conversion of the bound.
void applyClip(VVValue& value, ClipKind kind, double low, double high) {
    switch (kind) {
    case ClipKind::between:
        value.clip(low, high);
        break;
    case ClipKind::low:
        value.cliplow(low);
        break;
    case ClipKind::high:
        value.cliphigh(high);
        break;
    }
}

/// Whether the one element of value, read in kind T, is expected: within
/// 1e-6 (float32) or 1e-13 (float64), exactly for integers.
template <class T> bool holdsNumber(const VVValue& value, double expected) {
    // Checked before the conversion, so a clip that lost or added elements fails even if the first
    // number is right.
    if (value.size() != 1)
        return false;
    if constexpr (std::is_same_v<T, VVFloat32>)
        return VVTestFloatEquivalence(static_cast<VVFloat32>(value),
                                      static_cast<VVFloat32>(expected), true, 1e-6f);
    else if constexpr (std::is_same_v<T, VVFloat64>)
        return VVTestFloatEquivalence(static_cast<VVFloat64>(value), expected, true, 1e-13);
    else
        return static_cast<T>(value) == static_cast<T>(expected);
}

// N is deduced from the table, so rows can be added without touching this code. The value is
// shared by all kinds and is assigned afresh for each row.
template <class T, std::size_t N>
void checkScalarClips(const VVSelfTestCheck& check, VVValue& value, const char* typeName,
                      ClipKind kind, const ClipCase (&cases)[N]) {
    for (const ClipCase& c : cases) {
        // Converting a negative floating-point number to an unsigned type is undefined behaviour
        // in C++, so these rows have to be left out before the cast below.
        if (c.negative && !std::is_signed_v<T>)
            continue;
        // Floats start with a fraction, so a clip that rounded to whole numbers would show up in
        // the unchanged rows.
        const double magnitude = std::is_floating_point_v<T> ? 3.14 : 3.0;
        const double start = c.negative ? -magnitude : magnitude;
        // The cast gives the element its kind; assigning start directly would make every round a
        // float64 test.
        value = static_cast<T>(start);
        applyClip(value, kind, c.low, c.high);
        // For VVInt8 and the row {true, -2, 0}, -3 is clipped to -2 and the message reads
        // "negative VVInt8 clipped (out of lower bound)".
        const std::string message =
            std::string(c.negative ? "negative " : "positive ") + typeName + c.rest;
        check(message.c_str(), holdsNumber<T>(value, c.unchanged ? start : c.expected));
    }
}

/// Calls visit(T{}, name) for each numeric kind in the order the checks use.
template <class Visit> void forEachNumericKind(Visit&& visit) {
    // The argument carries only its type. Visitors take it by value as auto and recover T with
    // decltype; taken by reference, decltype would name a reference type and the signed and
    // floating-point tests on T would come out false.
    visit(VVFloat32{}, "VVFloat32");
    visit(VVFloat64{}, "VVFloat64");
    visit(VVInt8{}, "VVInt8");
    visit(VVUInt8{}, "VVUInt8");
    visit(VVInt16{}, "VVInt16");
    visit(VVUInt16{}, "VVUInt16");
    visit(VVInt32{}, "VVInt32");
    visit(VVUInt32{}, "VVUInt32");
    visit(VVInt64{}, "VVInt64");
    visit(VVUInt64{}, "VVUInt64");
}

/// One element of the mixed array: a float64 or an int32, and what it must
/// hold after the clip.
struct ArrayElement {
    bool isDouble;
    // A double for both kinds. The int32 rows hold whole numbers, so the cast back loses nothing.
    double start;
    double expected;
    const char* message;
};

// Fills the array, clips it with one call and only then checks each element, so elements of
// different kinds have to be clipped side by side.
template <std::size_t N>
void checkArrayClip(const VVSelfTestCheck& check, VVValue& array, ClipKind kind, double low,
                    double high, const ArrayElement (&elements)[N]) {
    // The array comes back from an earlier clip with its old elements, six after the first table
    // against four needed next, so its size is set before the elements are written by index.
    array.resize(N);
    for (std::size_t i = 0; i < N; ++i) {
        // The type assigned decides the element's kind, so the integers need their own branch with
        // a cast.
        if (elements[i].isDouble)
            array[i] = elements[i].start;
        else
            array[i] = static_cast<std::int32_t>(elements[i].start);
    }
    applyClip(array, kind, low, high);
    for (std::size_t i = 0; i < N; ++i) {
        // Looked up again after the clip, so an array that came back shorter fails its checks
        // instead of being read past its end.
        const VVElement* element = elementAt(array, i);
        // Starts as "the element exists"; a missing one skips both reads below and goes into the
        // check as false.
        bool holds = element != nullptr;
        if (holds && elements[i].isDouble)
            holds =
                VVTestFloatEquivalence(element->as<double>(), elements[i].expected, true, 1e-13);
        else if (holds)
            holds = element->as<std::int32_t>() == static_cast<std::int32_t>(elements[i].expected);
        check(elements[i].message, holds);
    }
}

// Clipped to [3, 5]: 2.5 and 2 rise to 3, 3.14 and 4 stay, 6.28 and 6 drop to 5. The kinds
// alternate, so a clip that took one kind for the whole array would show.
constexpr ArrayElement kArrayBetween[] = {
    {true, 2.5, 3, "array double clipped (out of lower bound)"},
    {false, 2, 3, "array integer clipped (out of lower bound)"},
    {true, 3.14, 3.14, "array double not clipped (within range)"},
    {false, 4, 4, "array integer not clipped (within range)"},
    {true, 6.28, 5, "array double clipped (out of upper bound)"},
    {false, 6, 5, "array integer clipped (out of upper bound)"},
};
// The lower limit is 3, so only the first two elements change.
constexpr ArrayElement kArrayLow[] = {
    {true, 2.5, 3, "array double clipped at lower limit (out of lower bound)"},
    {false, 2, 3, "array integer clipped at lower limit (out of lower bound)"},
    {true, 3.14, 3.14, "array double not clipped at lower limit (within range)"},
    {false, 4, 4, "array integer not clipped at lower limit (within range)"},
};
// The upper limit is 5, so only the last two elements change.
constexpr ArrayElement kArrayHigh[] = {
    {true, 3.14, 3.14, "array double not clipped at higher limit (within range)"},
    {false, 4, 4, "array integer not clipped at higher limit (within range)"},
    {true, 6.28, 5, "array double clipped at higher limit (out of upper bound)"},
    {false, 6, 5, "array integer clipped at higher limit (out of upper bound)"},
};

//==============================================================================
// The less-than of values.

template <class T>
void checkLessThan(const VVSelfTestCheck& check, VVValue& a, VVValue& b, const char* typeName,
                   const T& low, const T& high) {
    // The caller uses the same two values for many kinds, so each assignment has to replace the
    // old kind as well as the old number.
    a = low;
    b = high;
    check((std::string(typeName) + " < operator comparison (with A < B)").c_str(), a < b);
    // The reversed comparison catches an operator that answers true for any pair.
    check((std::string(typeName) + " < operator comparison (with A > B)").c_str(), !(b < a));
}

} // namespace

void VVValueTestFloatAssertion32(int& errorCount, int& assertionCount) {
    const VVSelfTestCheck check{errorCount, assertionCount};
    VVTestLog("\n");
    VVTestLog("Testing VVTestFloatEquivalence method used to compare VVFloat32");
    // The arguments follow floatCases' order: nearby, farther, negative epsilon, small epsilon,
    // epsilon, payload step. Five of them share one type, so two of them swapped would still
    // compile.
    checkFloatCases(
        check, "VVFloat32: ",
        floatCases<float, std::uint32_t>(1.9999999f, 1.9999995f, -0.1f, 1e-10f, 1e-6f, 1u));
}

void VVValueTestFloatAssertion64(int& errorCount, int& assertionCount) {
    const VVSelfTestCheck check{errorCount, assertionCount};
    VVTestLog("\n");
    VVTestLog("Testing VVTestFloatEquivalence method used to compare VVFloat64");
    // The same rows at double precision: the nearby number is about 1e-14 from 2, inside the
    // epsilon of 1e-13 and outside 1e-19.
    checkFloatCases(check, "VVFloat64: ",
                    floatCases<double, std::uint64_t>(1.99999999999999, 1.9999999999999, -0.0001,
                                                      1e-19, 1e-13, 10u));
}

// Runs both precisions, 25 and 22 rows. test() calls the two halves itself, so calling this there
// as well would run each row twice.
void VVValueTestFloatAssertion(int& errorCount, int& assertionCount) {
    VVValueTestFloatAssertion32(errorCount, assertionCount);
    VVValueTestFloatAssertion64(errorCount, assertionCount);
}

// One value is edited through the whole group: 3.14, then 3.14 foo, then value 3.14 foo, then
// empty. Each block of checks relies on the edit before it.
void VVValueTestBasic(int& errorCount, int& assertionCount) {
    const VVSelfTestCheck check{errorCount, assertionCount};
    VVTestLog("\n");
    VVTestLog("Testing basic VVValue operation");

    VVValue nothing;
    check("init with nothing", nothing.empty());

    VVValue value(3.14);
    check("init with a double is correctly typed as kTypeFloat64",
          hasKind(value, 0, kVVDataTypeFloat64));
    check("init with a double has correct element count", value.size() == 1);
    check("init with a double has correct value when retrieved as a double",
          VVTestFloatEquivalence(static_cast<double>(value), 3.14, true, 1e-13));
    // The conversion drops the fraction, 3.14 to 3. It must not alter the stored number, which is
    // read as a double again further down.
    check("init with a double has correct value when retrieved as an VVInt32",
          static_cast<std::int32_t>(value) == 3);

    VVTestLog("Appending a symbol to VVValue");
    const VVSymbol foo(gVVSymbolTable.lookup("foo"));
    value.append(foo);
    check("VVValue correctly updated element count to 2", value.size() == 2);
    check("first item still is correctly typed as kTypeFloat64",
          hasKind(value, 0, kVVDataTypeFloat64));
    // The value now has two elements, and converting it whole to a double must still read the
    // first one.
    check("first item still has correct value when retrieved as a double",
          VVTestFloatEquivalence(static_cast<double>(value), 3.14, true, 1e-13));
    check("second item has correct type", hasKind(value, 1, kVVDataTypeSymbol));
    // The kind is tested first, so symbol() is called only on an element that exists and holds a
    // symbol.
    check("second item has correct value, retreiving with get() method",
          hasKind(value, 1, kVVDataTypeSymbol) && value[1].symbol() == foo);

    VVTestLog("Prepending a VVValue with one symbol to VVValue");
    const VVValue prefix(kVVSym_value);
    // Everything moves up by one: 3.14 goes from index 0 to 1 and foo from 1 to 2, which the
    // checks below follow.
    value.prepend(prefix);
    check("VVValue correctly updated element count to 3", value.size() == 3);
    check("first item should be typed as kTypeSymbol", hasKind(value, 0, kVVDataTypeSymbol));
    check("first item should be \"value\" symbol",
          hasKind(value, 0, kVVDataTypeSymbol) && value[0].symbol() == kVVSym_value);
    check("second item still is correctly typed as kTypeFloat64",
          hasKind(value, 1, kVVDataTypeFloat64));
    check("third item has correct type", hasKind(value, 2, kVVDataTypeSymbol));

    VVTestLog("Clearing VVValue");
    value.clear();
    check("element count is zero", value.empty());
}

void VVValueTestStringConversion(int& errorCount, int& assertionCount) {
    const VVSelfTestCheck check{errorCount, assertionCount};
    VVTestLog("\n");
    VVTestLog("Testing VVValue string conversion methods");

    VVValue value(VVSymbol("victor"), VVSymbol("bravo"), std::int32_t{74}, 0.6);
    // Converts in place: the four elements are replaced by one string.
    value.toString();
    check("4 element VVValue is converted into a single VVString",
          value.size() == 1 && hasKind(value, 0, kVVDataTypeString));
    // The elements are joined by single spaces, and the float is written with six decimals, so 0.6
    // becomes "0.600000".
    check("new VVString has the expected value",
          value == VVValue(VVString("victor bravo 74 0.600000")));

    // Each row carries its own test as a plain function pointer, so the lambdas below cannot
    // capture anything and see only the value they are given.
    struct ConversionCase {
        const char* text;
        bool isCommaSeparated;
        bool (*holds)(const VVValue& value);
        const char* rest;
    };
    static constexpr ConversionCase kCases[] = {
        {"0", false, [](const VVValue& v) { return hasKind(v, 0, kVVDataTypeInt32) && v[0] == 0; },
         " string is converted into a VVInt32 0 value"},
        {"0.000000", false,
         [](const VVValue& v) {
             // The decimal point alone makes this a float64, where "0" gives an int32; checking
             // the number without the kind would not tell the two rows apart.
             return hasKind(v, 0, kVVDataTypeFloat64) && v[0].as<double>() == 0.0;
         },
         " string is converted into a VVFloat64 0.000000 value"},
        {"1", false, [](const VVValue& v) { return hasKind(v, 0, kVVDataTypeInt32) && v[0] == 1; },
         " string is converted into a VVInt32 1 value"},
        {"1234u", false,
         [](const VVValue& v) {
             // The trailing "u" asks for an unsigned element and is not part of the number.
             return hasKind(v, 0, kVVDataTypeUInt32) && v[0].as<std::uint32_t>() == 1234u;
         },
         " string is converted into a VVUInt32 1234 value"},
        {"uzi", false, [](const VVValue& v) { return hasKind(v, 0, kVVDataTypeSymbol); },
         " string is not converted into a VVUInt32 0 value"},
        {"1.234567", false,
         [](const VVValue& v) {
             // The element is a float64; only the reading narrows it to float, which is why 1e-6
             // is the tolerance.
             return hasKind(v, 0, kVVDataTypeFloat64) &&
                    VVTestFloatEquivalence(v[0].as<float>(), 1.234567f, true, 1e-6f);
         },
         " string is converted into a VVFloat32 1.234567 value"},
        {"value", false,
         [](const VVValue& v) {
             // A word that is not a number becomes a symbol, and it has to equal the predefined
             // one with the same text.
             return hasKind(v, 0, kVVDataTypeSymbol) && v[0].symbol() == kVVSym_value;
         },
         " string is converted into a VVSymbolPtr kVVSym_value"},
        {"sampleRate 1 1.234567", false,
         [](const VVValue& v) {
             // Spaces separate the elements, and each takes its own kind. The size is compared
             // first, so text left in one piece fails at once.
             return v.size() == 3 && hasKind(v, 0, kVVDataTypeSymbol) &&
                    v[0].symbol() == kVVSym_sampleRate && hasKind(v, 1, kVVDataTypeInt32) &&
                    v[1].as<std::int32_t>() == 1 && hasKind(v, 2, kVVDataTypeFloat64) &&
                    VVTestFloatEquivalence(v[2].as<float>(), 1.234567f, true, 1e-6f);
         },
         " string is converted into a 3 datas value"},
        {"tango,wilco,1977", true,
         [](const VVValue& v) {
             // In this conversion "1977" becomes a symbol too, whereas fromString turns a plain
             // number such as "1" into an int32.
             return v.size() == 3 && hasKind(v, 0, kVVDataTypeSymbol) &&
                    hasKind(v, 1, kVVDataTypeSymbol) && hasKind(v, 2, kVVDataTypeSymbol);
         },
         " CSV string is converted into a 3 symbols"},
    };
    for (const ConversionCase& c : kCases) {
        value.clear();
        // Both conversions work in place on this single string element, so the value must hold the
        // row's text and nothing left from the row before.
        value = VVString(c.text);
        if (c.isCommaSeparated)
            static_cast<void>(value.transformCSVStringToSymbolArray());
        else
            value.fromString(false);
        // The text is put in quotes before the ending, as in "uzi" followed by its message. The
        // row's test judges the value itself, so the result of the CSV conversion can be dropped
        // above.
        check(("\"" + std::string(c.text) + "\"" + c.rest).c_str(), c.holds(value));
    }
}

// The six signed kinds run every row and the four unsigned ones only the rows that are not
// negative. That gives 48 scalar checks for clip() and 32 for each one-sided limit; with the 6, 4
// and 4 array elements the group makes 126.
void VVValueTestNumericTransformations(int& errorCount, int& assertionCount) {
    const VVSelfTestCheck check{errorCount, assertionCount};
    VVValue scalar;
    VVValue array;
    VVTestLog("\n");
    VVTestLog("Testing VVValue numeric transformations");
    VVTestLog("\n");
    VVTestLog("Testing clip()");
    // The lambda is instantiated once per kind, and decltype(kind) hands the type on as T. The
    // same scalar goes through all of them and changes kind each time.
    forEachNumericKind([&](auto kind, const char* name) {
        checkScalarClips<decltype(kind)>(check, scalar, name, ClipKind::between, kBetweenCases);
    });
    checkArrayClip(check, array, ClipKind::between, 3, 5, kArrayBetween);

    VVTestLog("\n");
    VVTestLog("Testing cliplow()");
    forEachNumericKind([&](auto kind, const char* name) {
        checkScalarClips<decltype(kind)>(check, scalar, name, ClipKind::low, kLowCases);
    });
    // The 0 fills the place of the high bound, which the low limit ignores.
    checkArrayClip(check, array, ClipKind::low, 3, 0, kArrayLow);

    VVTestLog("\n");
    VVTestLog("Testing cliphigh()");
    forEachNumericKind([&](auto kind, const char* name) {
        checkScalarClips<decltype(kind)>(check, scalar, name, ClipKind::high, kHighCases);
    });
    // Here the 0 fills the place of the low bound.
    checkArrayClip(check, array, ClipKind::high, 0, 5, kArrayHigh);
}

void VVValueTestOperators(int& errorCount, int& assertionCount) {
    const VVSelfTestCheck check{errorCount, assertionCount};
    VVTestLog("\n");
    VVTestLog("Testing VVValue operators");
    VVTestLog("\n");
    VVTestLog("Testing < operator");
    VVValue a;
    VVValue b;
    // 120 and not the 204 of the other rows, because an int8 ends at 127 and the braces would
    // reject a larger constant.
    checkLessThan(check, a, b, "VVInt8", VVInt8{-12}, VVInt8{120});
    // 204 has its top bit set: read as a signed byte it would be -52 and sort below 12, so a
    // signed comparison fails here.
    checkLessThan(check, a, b, "VVUInt8", VVUInt8{12}, VVUInt8{204});
    // The negative side does the reverse: -12 read as an unsigned 16-bit number is 65524, which
    // would sort above 204.
    checkLessThan(check, a, b, "VVInt16", VVInt16{-12}, VVInt16{204});
    checkLessThan(check, a, b, "VVUInt16", VVUInt16{12}, VVUInt16{204});
    checkLessThan(check, a, b, "VVInt32", VVInt32{-12}, VVInt32{204});
    checkLessThan(check, a, b, "VVUInt32", VVUInt32{12}, VVUInt32{204});
    checkLessThan(check, a, b, "VVInt64", VVInt64{-12}, VVInt64{204});
    checkLessThan(check, a, b, "VVUInt64", VVUInt64{12}, VVUInt64{204});
    checkLessThan(check, a, b, "VVFloat32", VVFloat32{-12.0f}, VVFloat32{204.0f});
    checkLessThan(check, a, b, "VVFloat64", VVFloat64{-12.0}, VVFloat64{204.0});
    // The expected order is that of the texts, 'a' before 'q'.
    checkLessThan(check, a, b, "VVSymbol", VVSymbol("azerty"), VVSymbol("qwerty"));
    // The string pair gets two new values, so it is not assigned over the symbols left in a and b.
    VVValue first;
    VVValue second;
    checkLessThan(check, first, second, "VVString", VVString("azerty"), VVString("qwerty"));
}
