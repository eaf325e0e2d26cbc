// The operator: its table of operations through calculate and process alike,
// the remainder's divisor rules, the attribute setters, and the operand and
// signal forms with their channel and length bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "VVAudioSignal.h"
#include "VVDSPTestSupport.h"
#include "VVGlobalsCache.h"
#include "VVOperator.h"
#include "VVValue.h"

namespace {

// NaN compares unequal to itself, so results that may be NaN go through same() and not EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

/// Equal, or both NaN.
bool same(double a, double b) {
    // Infinities need no special case, as those of the same sign compare equal. 0.0 and -0.0 also
    // count as the same.
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Gives each test a new operator, so the default operation and operand are back every time. The
// DSP start-up runs once for the suite, before the first SetUp needs it to make a processor. Tests
// change the operation and operand through attributes, then compare calculate, which takes one
// number, with process, which takes whole signals.
class VVOperatorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { VVStartDSPForTests(); }

    void SetUp() override {
        object = VVMakeProcessor(kVVSym_operator, VVValue());
        ASSERT_NE(object, nullptr);
    }

    VVOperator& op() { return dynamic_cast<VVOperator&>(*object); }
    VVErr setOperator(const char* name) {
        return object->setAttributeValue(kVVSym_operator, VVValue(VVSymbol(name)));
    }
    // Takes a VVValue and not a double, so tests can also pass an integer or a symbol.
    VVErr setOperand(const VVValue& value) {
        return object->setAttributeValue(VVSymbol("operand"), value);
    }
    /// A one-channel signal holding samples.
    static VVOwned<VVAudioSignal> signalOf(const std::vector<double>& samples,
                                           unsigned short channels = 1) {
        // Every channel gets the same samples, and their number sets the length, which has to fit
        // 16 bits.
        auto signal = VVMakeSignal(channels, static_cast<unsigned short>(samples.size()));
        for (unsigned short c = 0; c < channels; ++c)
            std::copy(samples.begin(), samples.end(), signal->getSampleVector(c));
        return signal;
    }

    VVOwned<VVAudioObjectBase> object;
};

TEST_F(VVOperatorTest, FreshOperatorAddsOne) {
    EXPECT_EQ(op().getOperator(), VVSymbol("+"));
    EXPECT_EQ(op().getOperand(), 1.0);
    auto in = signalOf({0.0, 1.0, 2.0});
    auto out = VVMakeSignal(1, 3);
    ASSERT_EQ(object->process(*in, *out), kVVErrNone);
    EXPECT_EQ(VVSamples(*out, 0), (std::vector<double>{1.0, 2.0, 3.0}));
    double y = 0.0;
    ASSERT_EQ(object->calculate(2.5, y), kVVErrNone);
    EXPECT_EQ(y, 3.5);
}

TEST_F(VVOperatorTest, OperandFormsGiveTheTableResultsInCalculateAndProcess) {
    struct Case {
        const char* name;
        double operand, x, expected;
    };
    // For "%" the operand loses its fraction and sign before fmod, and the result takes the sign
    // of x. 2.9 becomes 2, so 7.5 gives 1.5 and -7.5 gives -1.5; 0.5 becomes 0, which gives NaN. A
    // divisor larger than x, such as 1e30, returns x unchanged. In the comparisons, NaN makes "=="
    // and "<" give 0 but "!=" give 1.
    const Case cases[] = {
        {"+", 3, 2, 5},
        {"-", 3, 2, -1},
        {"*", -0.5, 3, -1.5},
        {"/", 0, 2, kInfinity},
        {"/", 0, -2, -kInfinity},
        {"/", 0, 0, kNaN},
        {"%", 2.9, 7.5, 1.5},
        {"%", 2.9, -7.5, -1.5},
        {"%", 0.5, 7.5, kNaN},
        // A negative or huge operand: fmod by its truncated magnitude.
        {"%", -2.9, 7.5, 1.5},
        {"%", -2.9, -7.5, -1.5},
        {"%", 1e30, 7.5, 7.5},
        {"%", -1e300, -7.5, -7.5},
        {"%", kInfinity, 7.5, 7.5},
        {"%", kNaN, 7.5, kNaN},
        {"sqrt", 0, 9, 3},
        {"sqrt", 0, -1, kNaN},
        {"abs", 5, -2.5, 2.5},
        {"==", 1, 1.0, 1},
        {"==", 1, 0.5, 0},
        {"==", 1, kNaN, 0},
        {"!=", 1, 1.0, 0},
        {"!=", 1, 0.5, 1},
        {"!=", 1, kNaN, 1},
        {">", 0, 1, 1},
        {">", 0, 0, 0},
        {">=", 3, 3, 1},
        {">=", 3, 2, 0},
        {"<", 0, -1, 1},
        {"<", 0, kNaN, 0},
        {"<=", 0, -1, 1},
        {"<=", 0, 0, 1},
        {"<=", 0, 1, 0},
        {"acos", 0, 2, kNaN},
        {"log", 0, 0, -kInfinity},
        {"log10", 0, 1000, 3},
        {"ceil", 0, -1.5, -1},
        {"floor", 0, -1.5, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " operand " + std::to_string(c.operand) + " x " +
                     std::to_string(c.x));
        ASSERT_EQ(setOperator(c.name), kVVErrNone);
        ASSERT_EQ(setOperand(VVValue(c.operand)), kVVErrNone);
        // No case expects 12345, so a calculate that reports success without storing a result
        // would fail.
        double y = 12345.0;
        ASSERT_EQ(object->calculate(c.x, y), kVVErrNone);
        EXPECT_TRUE(same(y, c.expected)) << y;
        // Two equal samples show that process treats the second like the first.
        auto in = signalOf({c.x, c.x});
        auto out = VVMakeSignal(1, 2);
        ASSERT_EQ(object->process(*in, *out), kVVErrNone);
        EXPECT_TRUE(same(out->getSampleVector(0)[0], c.expected)) << out->getSampleVector(0)[0];
        EXPECT_TRUE(same(out->getSampleVector(0)[1], c.expected));
    }
}

TEST_F(VVOperatorTest, EveryFunctionOfOneArgumentMatchesTheCLibrary) {
    struct Function {
        const char* name;
        double (*reference)(double);
    };
    // The lambdas turn overloaded library functions into plain function pointers that fit the
    // table.
    const Function functions[] = {
        {"sqrt", [](double x) { return std::sqrt(x); }},
        {"abs", [](double x) { return std::fabs(x); }},
        {"acos", [](double x) { return std::acos(x); }},
        {"asin", [](double x) { return std::asin(x); }},
        {"atan", [](double x) { return std::atan(x); }},
        {"ceil", [](double x) { return std::ceil(x); }},
        {"cos", [](double x) { return std::cos(x); }},
        {"cosh", [](double x) { return std::cosh(x); }},
        {"exp", [](double x) { return std::exp(x); }},
        {"floor", [](double x) { return std::floor(x); }},
        {"log", [](double x) { return std::log(x); }},
        {"log10", [](double x) { return std::log10(x); }},
        {"sin", [](double x) { return std::sin(x); }},
        {"sinh", [](double x) { return std::sinh(x); }},
        {"tan", [](double x) { return std::tan(x); }},
        {"tanh", [](double x) { return std::tanh(x); }},
    };
    // Some samples lie outside the domain of some functions: the square root of -2.5 and the arc
    // cosine of 3.9 are NaN, and the logarithm of 0 is minus infinity.
    const std::vector<double> samples = {-2.5, -1.0, -0.3, 0.0, 0.25, 0.7, 1.0, 3.9};
    ASSERT_EQ(setOperand(VVValue(123.0)), kVVErrNone); // plays no part
    for (const Function& f : functions) {
        SCOPED_TRACE(f.name);
        ASSERT_EQ(setOperator(f.name), kVVErrNone);
        EXPECT_FALSE(VVOperator::hasSignalForm(f.name));
        auto in = signalOf(samples);
        // A constant 100 is far from the samples of the first input, so mixing it in would show.
        auto second = signalOf(std::vector<double>(samples.size(), 100.0));
        auto out = VVMakeSignal(1, static_cast<unsigned short>(samples.size()));
        // Two inputs: the second is ignored.
        ASSERT_EQ(object->process(*in, *second, *out), kVVErrNone);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            double y = 0.0;
            ASSERT_EQ(object->calculate(samples[i], y), kVVErrNone);
            // calculate is checked against the library first, then process against calculate, so
            // both paths must agree to the last bit or both be NaN.
            EXPECT_TRUE(same(y, f.reference(samples[i]))) << samples[i];
            EXPECT_TRUE(same(out->getSampleVector(0)[i], y)) << samples[i];
        }
    }
}

TEST_F(VVOperatorTest, TheTableHoldsTwentySevenNamesThatAllResolve) {
    int withSignalForm = 0;
    for (std::size_t i = 0; i < VVOperator::kOperationCount; ++i) {
        const std::string name(VVOperator::getOperationName(i));
        SCOPED_TRACE(name);
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(setOperator(name.c_str()), kVVErrNone);
        withSignalForm += VVOperator::hasSignalForm(name) ? 1 : 0;
    }
    // The eleven are the five arithmetic operations and the six comparisons, which need two
    // values. The sixteen functions of one argument tested above make up the rest of the
    // twenty-seven.
    EXPECT_EQ(withSignalForm, 11);
    // An index just past the end gives an empty name instead of a read beyond the table.
    EXPECT_TRUE(VVOperator::getOperationName(VVOperator::kOperationCount).empty());
}

TEST_F(VVOperatorTest, RefusedNamesReadBackAndKeepTheOperation) {
    // The setter keeps the refused name for reading back but does not change the operation, so 1
    // plus the default operand 1 still gives 2.
    EXPECT_EQ(setOperator("pow"), kVVErrInvalidValue);
    VVValue name;
    ASSERT_EQ(object->getAttributeValue(kVVSym_operator, name), kVVErrNone);
    EXPECT_EQ(name[0].symbol(), VVSymbol("pow"));
    double y = 0.0;
    ASSERT_EQ(object->calculate(1.0, y), kVVErrNone);
    EXPECT_EQ(y, 2.0) << "still adds";

    // A number is not a symbol, so what reads back this time is a default-constructed symbol and
    // not the earlier "pow".
    EXPECT_EQ(object->setAttributeValue(kVVSym_operator, VVValue(3)), kVVErrInvalidValue);
    ASSERT_EQ(object->getAttributeValue(kVVSym_operator, name), kVVErrNone);
    EXPECT_EQ(name[0].symbol(), VVSymbol());

    ASSERT_EQ(setOperand(VVValue(3)), kVVErrNone);
    VVValue operand;
    ASSERT_EQ(object->getAttributeValue(VVSymbol("operand"), operand), kVVErrNone);
    // The operand was set from an integer but is held as a 64-bit float.
    EXPECT_EQ(operand[0].type(), kVVDataTypeFloat64);
    EXPECT_EQ(operand[0].as<double>(), 3.0);
    // Unlike a bad operator name, a symbol as operand is accepted and counts as 0.0.
    ASSERT_EQ(setOperand(VVValue(kVVSym_none)), kVVErrNone);
    EXPECT_EQ(op().getOperand(), 0.0);
}

TEST_F(VVOperatorTest, SignalFormTakesTheSecondSignalUntruncated) {
    ASSERT_EQ(setOperator("%"), kVVErrNone);
    auto a = signalOf({7.5, -7.5});
    auto b = signalOf({2.9, 2.9});
    auto out = VVMakeSignal(1, 2);
    // With a second signal the divisor keeps its fraction: 7.5 - 2 × 2.9 = 1.7. The operand form
    // would cut 2.9 to 2 and give 1.5.
    ASSERT_EQ(object->process(*a, *b, *out), kVVErrNone);
    EXPECT_EQ(out->getSampleVector(0)[0], std::fmod(7.5, 2.9));
    EXPECT_NEAR(out->getSampleVector(0)[0], 1.7, 1e-12);
    EXPECT_EQ(out->getSampleVector(0)[1], std::fmod(-7.5, 2.9));

    ASSERT_EQ(setOperator("-"), kVVErrNone);
    // The second signal takes the place of the operand, which is still 1 here, and is subtracted
    // from the first.
    ASSERT_EQ(object->process(*a, *b, *out), kVVErrNone);
    EXPECT_EQ(VVSamples(*out, 0), (std::vector<double>{7.5 - 2.9, -7.5 - 2.9}));
}

TEST_F(VVOperatorTest, ChannelPairingOfBothForms) {
    ASSERT_EQ(setOperator("*"), kVVErrNone);
    ASSERT_EQ(setOperand(VVValue(2.0)), kVVErrNone);

    // Operand form: three input channels, two output channels.
    auto three = VVMakeSignal(3, 2);
    VVFillRamp(*three, 1.0);
    auto two = VVMakeSignal(2, 2);
    ASSERT_EQ(object->process(*three, *two), kVVErrNone);
    EXPECT_EQ(VVSamples(*two, 0), (std::vector<double>{2.0, 4.0}));
    // Channel 1 starts at 101 and doubles to 202. The third input channel has no output to go to
    // and is dropped.
    EXPECT_EQ(VVSamples(*two, 1), (std::vector<double>{202.0, 204.0}));

    // A one-channel second signal meets every channel of the first.
    auto first = VVMakeSignal(2, 2);
    VVFillRamp(*first, 1.0);
    auto mono = signalOf({10.0, 100.0});
    auto out = VVMakeSignal(2, 2);
    // Channel 1 of the first signal holds 101 and 102, so the single channel 10, 100 gives 1010
    // and 10200.
    ASSERT_EQ(object->process(*first, *mono, *out), kVVErrNone);
    EXPECT_EQ(VVSamples(*out, 0), (std::vector<double>{10.0, 200.0}));
    EXPECT_EQ(VVSamples(*out, 1), (std::vector<double>{1010.0, 10200.0}));

    // Channels pair by index; the output's count becomes the smaller one,
    // clipped to its maximum.
    auto wide = VVMakeSignal(3, 2);
    VVFillRamp(*wide, 0.0);
    auto out3 = VVMakeSignal(3, 2);
    // The inputs have two and three channels, so the output drops from three to two.
    ASSERT_EQ(object->process(*first, *wide, *out3), kVVErrNone);
    EXPECT_EQ(out3->getNumChannels(), 2);
    EXPECT_EQ(VVSamples(*out3, 1), (std::vector<double>{101.0 * 100.0, 102.0 * 101.0}));
    auto narrowOut = VVMakeSignal(1, 2);
    ASSERT_EQ(object->process(*first, *wide, *narrowOut), kVVErrNone);
    EXPECT_EQ(narrowOut->getNumChannels(), 1);
    // Just channel 0 of each input is used: 1 × 0 = 0 and 2 × 1 = 2.
    EXPECT_EQ(VVSamples(*narrowOut, 0), (std::vector<double>{0.0, 2.0}));

    // A second signal of no channels leaves the output no channels.
    auto none = VVMakeSignal(1, 2);
    ASSERT_EQ(none->setNumChannels(VVValue(0)), kVVErrNone);
    VVFillRamp(*out, 5.0);
    ASSERT_EQ(object->process(*first, *none, *out), kVVErrNone);
    EXPECT_EQ(out->getNumChannels(), 0);
    // The vector can still be read although the count is 0, and its old sample shows that nothing
    // was written.
    EXPECT_EQ(out->getSampleVector(0)[0], 5.0);
}

TEST_F(VVOperatorTest, ShortVectorsAndMissingSignalsStayInBounds) {
    ASSERT_EQ(setOperator("+"), kVVErrNone);
    auto longFirst = VVMakeSignal(1, 64);
    VVFillRamp(*longFirst, 0.0);
    auto shortSecond = VVMakeSignal(1, 8);
    VVFillRamp(*shortSecond, 0.0);
    auto shortOut = VVMakeSignal(1, 4);
    // The shortest of 64, 8 and 4 samples sets the length. Both ramps start at 0, so sample j is 2
    // × j.
    ASSERT_EQ(object->process(*longFirst, *shortSecond, *shortOut), kVVErrNone);
    EXPECT_EQ(VVSamples(*shortOut, 0), (std::vector<double>{0.0, 2.0, 4.0, 6.0}));
    auto out = VVMakeSignal(1, 64);
    // Sample j starts out as j - 1. Index 8 therefore still reads 7 after the call, while index 7
    // becomes 7 + 7 = 14.
    VVFillRamp(*out, -1.0);
    ASSERT_EQ(object->process(*longFirst, *shortSecond, *out), kVVErrNone);
    EXPECT_EQ(out->getSampleVector(0)[7], 14.0);
    EXPECT_EQ(out->getSampleVector(0)[8], 7.0) << "beyond the second signal nothing is written";

    // No input at all: the output is silent.
    ASSERT_EQ(object->process(*out), kVVErrNone);
    EXPECT_EQ(VVSamples(*out, 0), std::vector<double>(64, 0.0));
}

} // namespace
