#include "VVDataObjectBase.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <new>

#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVMatrixArray.h"
#include "VVMatrixBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

// Constant-initialised, so they exist before any constructor runs.
constexpr VVDataObjectBase::VVMatrixCalculateMethod kDefaultMethod =
    &VVDataObjectBase::defaultMatrixCalculateMethod;
constexpr VVDataObjectBase::VVMatrixCalculateMethod kBypassMethod =
    &VVDataObjectBase::bypassMatrixCalculate;

/// Microseconds on the steady clock.
double now() noexcept {
    using Microseconds = std::chrono::duration<double, std::micro>;
    return Microseconds(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/// Names used by every data object, interned once.
struct Names {
    VVSymbol test{"test"};
    VVSymbol resetBenchmarking{"resetBenchmarking"};
    VVSymbol getProcessingBenchmark{"getProcessingBenchmark"};
};
const Names& names() {
    static const Names* const sNames = new Names; // never destroyed, as the symbols it holds
    return *sNames;
}

/// Releases an array made through the environment.
void releaseArray(VVMatrixArray*& array) {
    VVObjectBase* object = array;
    array = nullptr;
    if (object != nullptr)
        (void)VVObjectBaseRelease(&object); // a refused release is logged by the environment
}

VVMatrixArray* createArray() {
    if (vvEnvironment == nullptr)
        return nullptr;
    VVObjectBase* object = nullptr;
    const VVValue arguments(std::int32_t{2});
    if (vvEnvironment->createInstance(kVVSym_matrixarray, &object, arguments) != kVVErrNone)
        return nullptr;
    auto* array = dynamic_cast<VVMatrixArray*>(object);
    if (array == nullptr && object != nullptr)
        // A foreign class under the name: not ours to use; a refused release is logged by the
        // environment.
        (void)VVObjectBaseRelease(&object);
    return array;
}

/// Makes the array hold exactly one entry, matrix. The internal arrays keep
/// room for one entry from construction, so this never allocates.
void holdOnly(VVMatrixArray& array, VVMatrixBase* matrix) {
    auto& matrices = array.matrices();
    if (matrices.empty())
        matrices.push_back(matrix);
    else {
        matrices.resize(1);
        matrices[0] = matrix;
    }
}

} // namespace

VVDataObjectBase::VVDataObjectBase(const VVValue& arguments) : VVObjectBase(arguments) {
    mStoredMethod.store(&kDefaultMethod, std::memory_order_release);
    mCurrentMethod.store(&kDefaultMethod, std::memory_order_release);

    checkSetUp(registerAttribute(kVVSym_bypass, kVVDataTypeBoolean, &mBypass,
                                 VVAttributeSetter(&VVDataObjectBase::setBypass)));
    checkSetUp(registerMessage(names().test, &VVDataObjectBase::testMessage));
    checkSetUp(registerMessage(names().resetBenchmarking, &VVDataObjectBase::resetBenchmarking,
                               kVVMessagePassNone));
    checkSetUp(
        registerMessage(names().getProcessingBenchmark, &VVDataObjectBase::getProcessingBenchmark));

    mInputArray = createArray();
    mOutputArray = createArray();
    if (mInputArray != nullptr)
        mInputArray->matrices().reserve(1);
    if (mOutputArray != nullptr)
        mOutputArray->matrices().reserve(1);

    checkSetUp(setAttributeValue(kVVSym_bypass, VVValue(std::int32_t{0})));
}

VVDataObjectBase::~VVDataObjectBase() {
    releaseArray(mInputArray);
    releaseArray(mOutputArray);
}

//==============================================================================
VVErr VVDataObjectBase::storeMatrixCalculate(VVMatrixCalculateMethod method) noexcept {
    const VVMatrixCalculateMethod* node = &kDefaultMethod;
    if (method != nullptr && method != kDefaultMethod) {
        auto found = std::find_if(mInstalledMethods.begin(), mInstalledMethods.end(),
                                  [&](const auto& installed) { return *installed == method; });
        if (found != mInstalledMethods.end()) {
            node = found->get();
        } else {
            try {
                mInstalledMethods.push_back(
                    std::make_unique<const VVMatrixCalculateMethod>(method));
            } catch (const std::bad_alloc&) {
                return kVVErrAllocFailed;
            }
            node = mInstalledMethods.back().get();
        }
    }
    mStoredMethod.store(node, std::memory_order_release);
    publishCurrentMethod();
    return kVVErrNone;
}

void VVDataObjectBase::publishCurrentMethod() noexcept {
    mCurrentMethod.store(mBypass ? &kBypassMethod : mStoredMethod.load(std::memory_order_acquire),
                         std::memory_order_release);
}

VVErr VVDataObjectBase::runCurrentMethod(const VVMatrixArray* inputs, VVMatrixArray* outputs) {
    // Copy the member pointer once: a switch published meanwhile applies from
    // the next calculation on.
    const VVMatrixCalculateMethod method = *mCurrentMethod.load(std::memory_order_acquire);
    if (vvEnvironment == nullptr || !vvEnvironment->isBenchmarking())
        return (this->*method)(inputs, outputs);
    mBenchmarkStart = now();
    const VVErr result = (this->*method)(inputs, outputs);
    mAccumulatedTime += now() - mBenchmarkStart;
    mCallCount += 1.0;
    return result;
}

VVErr VVDataObjectBase::calculate(const VVMatrixArray* inputs, VVMatrixArray* outputs) {
    // The guard raises the in-use counter before it reads the valid flag, so a
    // release cannot free the object between the check and the call.
    VVObjectInUse use(*this);
    if (!use)
        return kVVErrGeneric;
    return runCurrentMethod(inputs, outputs);
}

VVErr VVDataObjectBase::calculate(const VVMatrixBase& input, VVMatrixBase& output) {
    VVObjectInUse use(*this);
    if (!use)
        return kVVErrGeneric;
    if (mInputArray == nullptr || mOutputArray == nullptr)
        return kVVErrGeneric;
    // The arrays hold plain pointers; the methods treat the input array as
    // read-only.
    holdOnly(*mInputArray, const_cast<VVMatrixBase*>(&input));
    holdOnly(*mOutputArray, &output);
    return runCurrentMethod(mInputArray, mOutputArray);
}

VVErr VVDataObjectBase::defaultMatrixCalculateMethod(const VVMatrixArray* inputs,
                                                     VVMatrixArray* outputs) {
    if (outputs == nullptr)
        return kVVErrNone;
    const std::size_t inputCount = inputs != nullptr ? inputs->matrices().size() : 0;
    auto& outputMatrices = outputs->matrices();
    // The index stays within 16 bits, as the arrays of the audio layer do.
    const std::size_t count = std::min<std::size_t>(outputMatrices.size(), 65535);
    for (std::size_t i = 0; i < count; ++i) {
        VVMatrixBase* output = outputMatrices[i];
        if (output == nullptr)
            continue;
        const VVMatrixBase* input = i < inputCount ? inputs->matrices()[i] : nullptr;
        if (input != nullptr) {
            if (input != output)
                (void)VVMatrixBase::copy(*input, *output);
        } else {
            (void)output->clear(); // as the copy above: the pass goes on to the next matrix
        }
    }
    return kVVErrNone;
}

VVErr VVDataObjectBase::bypassMatrixCalculate(const VVMatrixArray* inputs, VVMatrixArray* outputs) {
    return defaultMatrixCalculateMethod(inputs, outputs);
}

//==============================================================================
VVErr VVDataObjectBase::setBypass(const VVValue& value) {
    mBypass = value.empty() ? false : static_cast<bool>(value[0]);
    publishCurrentMethod();
    return kVVErrNone;
}

VVErr VVDataObjectBase::test(VVValue&) {
    // Log calls always answer kVVErrNone.
    (void)logMessage("%s", "No Tests have been written for this class -- please supply a test "
                           "method.\n");
    return kVVErrGeneric;
}

VVErr VVDataObjectBase::testMessage(const VVValue&, VVValue& output) {
    return test(output);
}

VVErr VVDataObjectBase::resetBenchmarking() {
    mBenchmarkStart = 0.0;
    mAccumulatedTime = 0.0;
    mCallCount = 0.0;
    return kVVErrNone;
}

VVErr VVDataObjectBase::getProcessingBenchmark(const VVValue&, VVValue& output) {
    // With no timed call this is 0 / 0: not a number, by design.
    output = mCallCount != 0.0 ? mAccumulatedTime / mCallCount
                               : std::numeric_limits<double>::quiet_NaN();
    return kVVErrNone;
}
