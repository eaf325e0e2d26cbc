// Tests of the data object base: the bypass switch and the method in force,
// the built-in copy-or-clear method, both calculate forms and their refusal of
// invalid objects, benchmark timing, and the default self-test.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "VVCallback.h"
#include "VVDataObjectBase.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVLogCapture.h"
#include "VVMatrixArray.h"
#include "VVMatrixBase.h"
#include "VVMatrixTestSupport.h"
#include "VVObject.h"
#include "VVValue.h"

namespace {

/// A data object whose own methods record how they were called.
class RecordingObject : public VVDataObjectBase {
public:
    explicit RecordingObject(const VVValue& arguments) : VVDataObjectBase(arguments) {}

    // The factory given to VVClassRegister; it makes the object on the heap and ignores the class
    // name.
    static VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
        return new RecordingObject(arguments);
    }

    /// Answers a code of its own so the test sees it passed through.
    VVErr record(const VVMatrixArray* inputs, VVMatrixArray* outputs) {
        ++recordCalls;
        lastInputs = inputs;
        lastOutputs = outputs;
        // Read from inside the method, while the calculation is still counted: 1 here, and back to
        // 0 once calculate has returned.
        inUseDuringCall = getInUseCount();
        return kVVErrInvalidType;
    }
    VVErr other(const VVMatrixArray*, VVMatrixArray*) {
        ++otherCalls;
        return kVVErrNone;
    }

    int recordCalls = 0;
    int otherCalls = 0;
    // Kept for comparing addresses only; the tests do not read through these pointers.
    const VVMatrixArray* lastInputs = nullptr;
    const VVMatrixArray* lastOutputs = nullptr;
    std::int32_t inUseDuringCall = 0;
};

const VVSymbol& recordingClass() {
    // Built at the first call, which SetUpTestSuite makes after the foundation has been started,
    // and not during static initialisation.
    static const VVSymbol name("dataobject.recording");
    return name;
}

class VVDataObjectBaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        VVMatrixTestStartFoundation();
        // Needed by the last test, which makes a "callback" to observe the release of an object.
        EXPECT_EQ(kVVErrNone, VVCallback::registerClass());
        EXPECT_EQ(kVVErrNone,
                  VVClassRegister(recordingClass(), "test", &RecordingObject::instantiate));
    }

    /// A valid instance made through the environment (held by `handle`).
    RecordingObject& validObject() { return *static_cast<RecordingObject*>(handle.instance()); }

    // A failed ASSERT leaves only this helper; the calling test goes on with the matrix as it is.
    static void shape(VVMatrixBase& m, std::int32_t rows, std::int32_t columns, const char* type) {
        ASSERT_EQ(m.setDimensions(VVValue(rows, columns)), kVVErrNone);
        ASSERT_EQ(m.setType(VVValue(VVSymbol(type))), kVVErrNone);
    }

    // Copies the whole data block, so two matrices can be compared byte for byte, whatever their
    // element type.
    static std::vector<std::uint8_t> bytesOf(const VVMatrixBase& m) {
        const auto* data = static_cast<const std::uint8_t*>(m.getData());
        return {data, data + m.getDataSize()};
    }

    // Made by name while the fixture is constructed, which googletest does after SetUpTestSuite,
    // so the class is already registered. Each test gets its own object, and this is its only
    // lasting reference.
    VVObject handle{recordingClass()};
    VVValue none;
};

TEST_F(VVDataObjectBaseTest, NewObjectIsNotBypassedAndHasNoBenchmark) {
    RecordingObject& object = validObject();
    EXPECT_FALSE(object.isBypassed());
    VVValue bypass;
    ASSERT_EQ(object.getAttributeValue(kVVSym_bypass, bypass), kVVErrNone);
    ASSERT_EQ(bypass.size(), 1u);
    EXPECT_EQ(bypass[0].type(), kVVDataTypeBoolean);
    EXPECT_FALSE(static_cast<bool>(bypass[0]));

    // Two int32 elements to begin with, so the checks below show that the answer replaced them
    // with a single float64.
    VVValue mean(std::int32_t{1}, std::int32_t{2});
    ASSERT_EQ(object.sendMessage(VVSymbol("getProcessingBenchmark"), none, mean), kVVErrNone);
    ASSERT_EQ(mean.size(), 1u);
    EXPECT_EQ(mean[0].type(), kVVDataTypeFloat64);
    // With no call timed the mean is NaN. NaN is unequal even to itself, so isnan is the way to
    // test for it.
    EXPECT_TRUE(std::isnan(mean[0].as<double>()));

    ASSERT_NE(object.getInputArray(), nullptr);
    ASSERT_NE(object.getOutputArray(), nullptr);
    EXPECT_EQ(object.getInputArray()->getName(), kVVSym_matrixarray);
    EXPECT_NE(object.getInputArray(), object.getOutputArray());
}

TEST_F(VVDataObjectBaseTest, BypassFollowsTheBooleanConversionOfItsFirstElement) {
    struct Case {
        const char* label;
        VVValue value;
        bool bypass;
    };
    const Case kCases[] = {
        {"0.9 truncates to 0", VVValue(0.9), false},
        {"int32 2", VVValue(std::int32_t{2}), true},
        {"-1.2 truncates to -1", VVValue(-1.2), true},
        {"true", VVValue(true), true},
        {"a symbol counts false", VVValue(VVSymbol("on")), false},
        {"only the first element", VVValue(std::int32_t{0}, std::int32_t{1}), false},
        {"empty: the default 0", VVValue(), false},
    };
    RecordingObject& object = validObject();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        // Each case starts with bypass on, so an expected false has to come from the value itself:
        // 0.9 becomes 0 and switches it off.
        ASSERT_EQ(object.setAttributeValue(kVVSym_bypass, std::int32_t{1}), kVVErrNone);
        ASSERT_EQ(object.setAttributeValue(kVVSym_bypass, c.value), kVVErrNone);
        EXPECT_EQ(object.isBypassed(), c.bypass);
    }
    ASSERT_EQ(object.setBypass(VVValue(std::int32_t{1})), kVVErrNone);
    // Here the setter gets the empty value itself, without the default 0 that the attribute route
    // fills in, and must still read it as false.
    ASSERT_EQ(object.setBypass(VVValue()), kVVErrNone);
    EXPECT_FALSE(object.isBypassed());
}

TEST_F(VVDataObjectBaseTest, BuiltInMethodsCopyInputsAndClearTheOtherOutputs) {
    // The same outcome is expected twice: with no method installed, and with bypass on.
    for (const bool bypass : {false, true}) {
        SCOPED_TRACE(bypass ? "bypass" : "default");
        RecordingObject& object = validObject();
        EXPECT_EQ(kVVErrNone, object.setBypass(VVValue(bypass)));

        VVMatrixBase input{VVValue()};
        shape(input, 2, 3, "float32");
        EXPECT_EQ(kVVErrNone, input.fill(VVValue(1.25f), none));
        std::vector<VVMatrixBase*> outputs;
        // Owns the matrices while outputs lists plain pointers to them. Growing this vector moves
        // the unique_ptrs but not the matrices, so those pointers stay good.
        std::vector<std::unique_ptr<VVMatrixBase>> owned;
        for (int i = 0; i < 3; ++i) {
            owned.push_back(std::make_unique<VVMatrixBase>(VVValue()));
            // Shape, type and content all differ from the input, so a copy has to reshape the
            // first output, and clearing the others shows as 7 turning into 0.
            shape(*owned.back(), 4, 4, "uint8");
            EXPECT_EQ(kVVErrNone, owned.back()->fill(VVValue(std::int32_t{7}), none));
            outputs.push_back(owned.back().get());
        }
        VVMatrixArray inputs{VVValue()};
        VVMatrixArray outputArray{VVValue()};
        inputs.matrices().push_back(&input);
        outputArray.matrices() = outputs;
        outputArray.matrices().push_back(nullptr); // skipped

        ASSERT_EQ(object.calculate(&inputs, &outputArray), kVVErrNone);
        // The one input is paired with the first output, which takes over its dimensions and type
        // as well as its data.
        EXPECT_TRUE(outputs[0]->allAttributesMatch(input));
        EXPECT_EQ(outputs[0]->getTypeName(), VVSymbol("float32"));
        EXPECT_EQ(bytesOf(*outputs[0]), bytesOf(input));
        for (int i = 1; i < 3; ++i) {
            EXPECT_EQ(outputs[i]->getRowCount(), 4); // cleared, not reshaped
            // 4 x 4 uint8 elements make 16 bytes.
            EXPECT_EQ(bytesOf(*outputs[i]), std::vector<std::uint8_t>(16, 0));
        }

        // Without inputs every output is cleared; without outputs nothing happens.
        EXPECT_EQ(kVVErrNone, outputs[0]->fill(VVValue(9.0f), none));
        ASSERT_EQ(object.calculate(nullptr, &outputArray), kVVErrNone);
        // The output kept the shape it got from the copy: 2 x 3 float32 elements of 4 bytes make
        // 24.
        EXPECT_EQ(bytesOf(*outputs[0]), std::vector<std::uint8_t>(24, 0));
        EXPECT_EQ(object.calculate(&inputs, nullptr), kVVErrNone);
    }
}

TEST_F(VVDataObjectBaseTest, InstalledMethodRunsUnlessBypassed) {
    RecordingObject& object = validObject();
    VVMatrixArray inputs{VVValue()};
    VVMatrixArray outputs{VVValue()};
    ASSERT_EQ(object.setMatrixCalculate(&RecordingObject::record), kVVErrNone);
    EXPECT_EQ(object.calculate(&inputs, &outputs), kVVErrInvalidType); // passed through
    EXPECT_EQ(object.recordCalls, 1);
    EXPECT_EQ(object.lastInputs, &inputs);
    EXPECT_EQ(object.lastOutputs, &outputs);
    // One running calculation, this one, seen from inside the method.
    EXPECT_EQ(object.inUseDuringCall, 1);

    EXPECT_EQ(kVVErrNone, object.setAttributeValue(kVVSym_bypass, true));
    // Bypass runs the built-in method, so the answer is now kVVErrNone and recordCalls stays at 1.
    EXPECT_EQ(object.calculate(&inputs, &outputs), kVVErrNone);
    EXPECT_EQ(object.recordCalls, 1);

    // Installed during bypass: in force only once bypass ends.
    ASSERT_EQ(object.setMatrixCalculate(&RecordingObject::other), kVVErrNone);
    EXPECT_EQ(object.calculate(&inputs, &outputs), kVVErrNone);
    EXPECT_EQ(object.otherCalls, 0);
    EXPECT_EQ(kVVErrNone, object.setAttributeValue(kVVSym_bypass, false));
    // With bypass off, the method installed last takes effect; record, installed before bypass
    // began, does not come back.
    EXPECT_EQ(object.calculate(&inputs, &outputs), kVVErrNone);
    EXPECT_EQ(object.otherCalls, 1);
    EXPECT_EQ(object.recordCalls, 1);
}

TEST_F(VVDataObjectBaseTest, SingleMatrixFormPassesThroughTheInternalArrays) {
    RecordingObject& object = validObject();
    ASSERT_EQ(object.setMatrixCalculate(&RecordingObject::record), kVVErrNone);
    VVMatrixBase a{VVValue()};
    VVMatrixBase b{VVValue()};
    VVMatrixBase c{VVValue()};
    // Filled with three pointers in advance, so the check for {&a} shows that the single form
    // replaces the list and does not add to it.
    object.getInputArray()->matrices() = {&b, &c, &a};
    EXPECT_EQ(object.calculate(a, b), kVVErrInvalidType);
    EXPECT_EQ(object.lastInputs, object.getInputArray());
    EXPECT_EQ(object.lastOutputs, object.getOutputArray());
    EXPECT_EQ(object.getInputArray()->matrices(), std::vector<VVMatrixBase*>{&a});
    EXPECT_EQ(object.getOutputArray()->matrices(), std::vector<VVMatrixBase*>{&b});
    // The single form goes through the arrays but is counted once, not twice.
    EXPECT_EQ(object.inUseDuringCall, 1);

    // The built-in method through the single form: a copy.
    ASSERT_EQ(object.setMatrixCalculate(&VVDataObjectBase::defaultMatrixCalculateMethod),
              kVVErrNone);
    // Only a gets a shape; b must take its dimensions and type from the copy.
    shape(a, 3, 3, "int16");
    EXPECT_EQ(kVVErrNone, a.fill(VVValue(std::int32_t{-3}), none));
    ASSERT_EQ(object.calculate(a, b), kVVErrNone);
    EXPECT_TRUE(b.allAttributesMatch(a));
    EXPECT_EQ(bytesOf(b), bytesOf(a));
}

TEST_F(VVDataObjectBaseTest, InvalidObjectRefusesBothFormsWithoutTouchingTheCounter) {
    // Made directly, not through the environment: never valid.
    RecordingObject object{VVValue()};
    // The constructor alone does not make an object valid, which is why this one is refused while
    // an instance made by the environment is not.
    ASSERT_FALSE(object.isValid());
    ASSERT_EQ(object.setMatrixCalculate(&RecordingObject::record), kVVErrNone);
    VVMatrixBase a{VVValue()};
    VVMatrixBase b{VVValue()};
    VVMatrixArray arrays{VVValue()};
    // One array can serve as both arguments, since record would only note the addresses.
    EXPECT_EQ(object.calculate(&arrays, &arrays), kVVErrGeneric);
    EXPECT_EQ(object.calculate(a, b), kVVErrGeneric);
    EXPECT_EQ(object.recordCalls, 0);
    // A refused call must leave the count as it found it; a count left raised would claim a
    // calculation that is not running.
    EXPECT_EQ(object.getInUseCount(), 0);

    RecordingObject& valid = validObject();
    EXPECT_EQ(kVVErrNone, valid.setMatrixCalculate(&RecordingObject::record));
    for (int i = 0; i < 10; ++i) {
        // Matrices without a shape: the routine's answer is its own; what is
        // checked is that every call reaches it.
        (void)valid.calculate(&arrays, &arrays);
        (void)valid.calculate(a, b);
    }
    // Ten rounds of two calls each, one in either form.
    EXPECT_EQ(valid.recordCalls, 20);
    // Each of the 20 calls ended with record's error code, so the count must drop on that path
    // too.
    EXPECT_EQ(valid.getInUseCount(), 0);
}

TEST_F(VVDataObjectBaseTest, BenchmarkTimesCallsOnlyWhileBenchmarking) {
    RecordingObject& object = validObject();
    const VVSymbol benchmarking("benchmarking");
    const VVSymbol getBenchmark("getProcessingBenchmark");
    VVMatrixBase a{VVValue()};
    VVMatrixBase b{VVValue()};
    VVValue mean;

    // The switch belongs to the environment, which all objects share, so the test sets it rather
    // than relying on what earlier tests left.
    ASSERT_EQ(vvEnvironment->setAttributeValue(benchmarking, false), kVVErrNone);
    EXPECT_EQ(kVVErrNone, object.calculate(a, b));
    EXPECT_EQ(kVVErrNone, object.sendMessage(getBenchmark, none, mean));
    EXPECT_TRUE(std::isnan(mean[0].as<double>()));

    ASSERT_EQ(vvEnvironment->setAttributeValue(benchmarking, true), kVVErrNone);
    // 200 x 200 float64 elements give each timed copy 320,000 bytes to move.
    shape(a, 200, 200, "float64");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(kVVErrNone, object.calculate(a, b));
    // Switched off again so that later tests are not timed. The mean gathered so far must survive
    // this.
    ASSERT_EQ(vvEnvironment->setAttributeValue(benchmarking, false), kVVErrNone);
    EXPECT_EQ(kVVErrNone, object.sendMessage(getBenchmark, none, mean));
    EXPECT_FALSE(std::isnan(mean[0].as<double>()));
    // Zero is accepted, since a short call can fall within one step of the clock.
    EXPECT_GE(mean[0].as<double>(), 0.0);

    // Discards the timings, so the mean is NaN again, as on a new object.
    ASSERT_EQ(object.sendMessage(VVSymbol("resetBenchmarking")), kVVErrNone);
    EXPECT_EQ(kVVErrNone, object.sendMessage(getBenchmark, none, mean));
    EXPECT_TRUE(std::isnan(mean[0].as<double>()));
}

TEST_F(VVDataObjectBaseTest, DefaultTestLogsItsTextAndAnswersGeneric) {
    // Set up before the message is sent, so the text logged during the self-test is caught.
    VVLogCapture capture;
    VVValue report(std::int32_t{5});
    EXPECT_EQ(handle.send(VVSymbol("test"), none, report), kVVErrGeneric);
    EXPECT_NE(capture.text().find(
                  "No Tests have been written for this class -- please supply a test method.\n"),
              std::string::npos)
        << capture.text();
    // The output still holds the 5 it came with: the default test writes no report.
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].as<int>(), 5);
}

//==============================================================================
/// What the "objectFreeing" observer saw.
struct FreeingRecord {
    // The starting values differ from what the test expects (1, kVVErrGeneric, false and 0), so an
    // observer that never ran would fail all four checks.
    int notifications = 0;
    VVErr calculateAnswer = kVVErrNone;
    bool valid = true;
    std::int32_t inUse = -1;
};

VVErr calculateWhileFreeing(const VVValue& baton, const VVValue& data) {
    auto* record = static_cast<FreeingRecord*>(static_cast<void*>(baton[0]));
    ++record->notifications;
    // A second handle to an object whose release is already under way. Dropping it at the end of
    // this function must not start another release; the test expects a single notification.
    const VVObject freeing = data[0];
    auto* object = static_cast<RecordingObject*>(freeing.instance());
    record->valid = object->isValid();
    VVMatrixBase a{VVValue()};
    VVMatrixBase b{VVValue()};
    // Matrices of its own, so the answer depends only on the state of the object being freed.
    record->calculateAnswer = object->calculate(a, b);
    record->inUse = object->getInUseCount();
    return kVVErrNone;
}

TEST_F(VVDataObjectBaseTest, CalculationDuringTheFinalReleaseIsRefused) {
    // Declared before the observer, whose baton holds its address.
    FreeingRecord record;
    VVObject observer(VVSymbol("callback"));
    auto function = reinterpret_cast<void*>(&calculateWhileFreeing);
    ASSERT_EQ(observer.instance()->setAttributeValue(VVSymbol("function"), VVValue(function)),
              kVVErrNone);
    ASSERT_EQ(observer.instance()->setAttributeValue(VVSymbol("baton"),
                                                     VVValue(static_cast<void*>(&record))),
              kVVErrNone);
    ASSERT_EQ(observer.instance()->setAttributeValue(VVSymbol("notification"),
                                                     VVValue(VVSymbol("objectFreeing"))),
              kVVErrNone);
    // With record installed, a calculation that did run would answer kVVErrInvalidType, so
    // kVVErrGeneric can only mean that it was refused.
    EXPECT_EQ(kVVErrNone, validObject().setMatrixCalculate(&RecordingObject::record));
    ASSERT_EQ(handle.registerObserverForNotifications(observer), kVVErrNone);

    handle = VVObject(); // the last reference
    // The observer was called within the assignment above, so its record can be read at once.
    EXPECT_EQ(record.notifications, 1);
    EXPECT_FALSE(record.valid);
    EXPECT_EQ(record.calculateAnswer, kVVErrGeneric);
    EXPECT_EQ(record.inUse, 0);
}

} // namespace
