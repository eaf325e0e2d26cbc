/// The base of objects that process data held in matrices: the class "matrix",
/// the audio signals and signal arrays and the foundation's self-test classes.
/// It adds to the object base a replaceable matrix calculate method with a
/// bypass switch, a pair of matrix arrays for single-matrix calls, optional
/// timing of every calculation (while the environment's "benchmarking" is on)
/// and a virtual self-test that the message "test" runs. Not a registered
/// class of its own.
#pragma once

#include <atomic>
#include <memory>
#include <type_traits>
#include <vector>

#include "VVObjectBase.h"

class VVAttribute;
class VVMatrixArray;
class VVMatrixBase;
class VVValue;

/// Registers the attribute "bypass" (boolean) and the messages "test",
/// "resetBenchmarking" and "getProcessingBenchmark".
///
/// Threads: calculate may run on a processing thread while the object is
/// released on another; the release waits until no calculation is inside the
/// object. Calculations of one object must not overlap (the benchmark fields
/// and the internal arrays are not locked). "bypass" may be switched from
/// another thread while a calculation runs: the method in force is published
/// atomically, and a running calculation finishes with the method it started.
class VVDataObjectBase : public VVObjectBase {
public:
    /// A matrix calculate method: (inputs, outputs) → code. Either array may
    /// be null.
    using VVMatrixCalculateMethod = VVErr (VVDataObjectBase::*)(const VVMatrixArray* inputs,
                                                                VVMatrixArray* outputs);

    /// Registers the attribute and messages, creates the input and output
    /// matrix arrays ("matrixarray" with [int32 2]) through the environment
    /// and sets "bypass" to [int32 0]. When the arrays cannot be created (no
    /// environment, class not registered) the single-matrix calculate answers
    /// kVVErrGeneric.
    explicit VVDataObjectBase(const VVValue& arguments);
    /// Releases the input and then the output matrix array.
    ~VVDataObjectBase() override;

    //==========================================================================
    // Calculation.

    /// Installs a subclass's method (a member of this object's class). It is
    /// in force at once unless the object is bypassed, else from the moment
    /// bypass ends. Call from one thread at a time (calculations may run
    /// meanwhile). Answers kVVErrNone, or kVVErrAllocFailed (nothing
    /// changed) when the method cannot be recorded.
    template <class T>
    VVErr setMatrixCalculate(VVErr (T::*method)(const VVMatrixArray*, VVMatrixArray*)) noexcept {
        static_assert(std::is_base_of_v<VVDataObjectBase, T>,
                      "the method must belong to a data object class");
        return storeMatrixCalculate(static_cast<VVMatrixCalculateMethod>(method));
    }

    /// Runs the method in force on the arrays. kVVErrGeneric, without running
    /// anything, when the object is not valid (being released). Timed while
    /// the environment's "benchmarking" is on. Answers the method's code.
    VVErr calculate(const VVMatrixArray* inputs, VVMatrixArray* outputs);
    /// The same with one input and one output matrix, passed through the
    /// object's internal arrays. kVVErrGeneric when the object is not valid or
    /// has no internal arrays.
    VVErr calculate(const VVMatrixBase& input, VVMatrixBase& output);

    /// The two built-in methods, identical in effect: for each output matrix
    /// in order, the input of the same index is copied into it (shape, type
    /// and data; failures ignored), or, without such an input, it is cleared.
    /// Null arrays and null entries are skipped. Answer kVVErrNone.
    VVErr defaultMatrixCalculateMethod(const VVMatrixArray* inputs, VVMatrixArray* outputs);
    VVErr bypassMatrixCalculate(const VVMatrixArray* inputs, VVMatrixArray* outputs);

    //==========================================================================
    // Attribute and messages.

    /// The setter of "bypass": an empty value turns bypass off, otherwise the
    /// first element's boolean conversion decides (0.9 truncates to 0: off).
    /// Switches the method in force at once. Answers kVVErrNone.
    VVErr setBypass(const VVValue& value);
    /// True while bypassed.
    bool isBypassed() const noexcept { return mBypass; }

    /// The object's self-test, run by the message "test" with the message's
    /// output value, which receives the report. The default logs "No Tests
    /// have been written for this class -- please supply a test method.\n"
    /// and answers kVVErrGeneric.
    virtual VVErr test(VVValue& report);

    /// Sets the accumulated time and the call count to 0 (the mean is then
    /// not a number). Answers kVVErrNone.
    VVErr resetBenchmarking();
    /// output becomes one float64: the mean time of one timed calculation in
    /// microseconds (NaN before the first timed call). Answers kVVErrNone.
    VVErr getProcessingBenchmark(const VVValue& input, VVValue& output);

    /// The internal arrays of the single-matrix calculate (null when they
    /// could not be created).
    VVMatrixArray* getInputArray() const noexcept { return mInputArray; }
    VVMatrixArray* getOutputArray() const noexcept { return mOutputArray; }

private:
    VVErr storeMatrixCalculate(VVMatrixCalculateMethod method) noexcept;
    void publishCurrentMethod() noexcept;
    VVErr runCurrentMethod(const VVMatrixArray* inputs, VVMatrixArray* outputs);
    VVErr testMessage(const VVValue& input, VVValue& output);

    // A calculation on another thread copies the method through a pointer
    // published atomically. Installed methods live in nodes that are never
    // rewritten or freed before the object, so that copy never races a write;
    // a method installed again reuses its node, keeping the list as short as
    // the number of distinct methods.
    std::vector<std::unique_ptr<const VVMatrixCalculateMethod>> mInstalledMethods;
    /// The method a subclass installed, or the default method.
    std::atomic<const VVMatrixCalculateMethod*> mStoredMethod{nullptr};
    /// The method calculate runs: the bypass method while bypassed, else the
    /// stored one.
    std::atomic<const VVMatrixCalculateMethod*> mCurrentMethod{nullptr};
    bool mBypass = false;
    VVMatrixArray* mInputArray = nullptr;
    VVMatrixArray* mOutputArray = nullptr;
    double mBenchmarkStart = 0.0;  ///< microseconds
    double mAccumulatedTime = 0.0; ///< microseconds
    double mCallCount = 0.0;
};
