/*
 * Keeps sample data under a name unique in the process, and lets it be resized or refilled while
 * readers still hold the earlier samples. Changes to channels, length or content go through
 * change(), which prepares a second matrix, alters it and promotes it to active; normalize and
 * updateSampleRate work on the active matrix in place. checkOutMatrix hands out the active matrix
 * and counts a user. A matrix replaced while in use turns to becoming idle and is released by the
 * check-in that brings its count to zero, so each check-out needs its own check-in.
 */
#include "VVBuffer.h"

#include <cstdint>
#include <mutex>

#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVHash.h"
#include "VVObject.h"
#include "VVSampleMatrix.h"
#include "VVString.h"
#include "VVUnitTest.h"
#include "VVValue.h"

namespace {

/// Names the buffer uses, interned once.
struct Names {
    VVSymbol lengthInSeconds{"lengthInSeconds"};
    VVSymbol lengthInSamples{"lengthInSamples"};
    VVSymbol userCount{"userCount"};
    VVSymbol getNames{"getNames"};
    VVSymbol normalize{"normalize"};
    VVSymbol fill{"fill"};
    VVSymbol load{"load"};
    VVSymbol checkOutMatrix{"checkOutMatrix"};
    VVSymbol checkInMatrix{"checkInMatrix"};
};
// The static is built by the first call, and C++ makes other threads wait until that is done, so
// no lock is needed here.
const Names& names() {
    static const Names* const sNames = new Names; // never destroyed, as the symbols it holds
    return *sNames;
}

/// The process-wide table of buffer names: every name a buffer has taken,
/// each under a pointer element holding that buffer. It only grows. The mutex
/// makes looking a name up and taking it one step for buffers of several
/// threads.
struct BufferNameTable {
    // Held by setName and getNames for as long as they use the hash. It is not recursive, so
    // neither may call the other while holding it.
    std::mutex mutex;
    VVHash names;
};
/// Built on first use and never destroyed: buffers may be freed during exit.
BufferNameTable& gVVBufferNameMap() {
    static BufferNameTable* const sTable = new BufferNameTable;
    return *sTable;
}

/// A random name does not collide in practice; a few draws make sure.
constexpr int kRandomNameDraws = 8;

// Does not look at the name table itself: setName checks a name for being free while it holds the
// table's lock.
VVSymbol randomName() {
    VVString text;
    text.random();
    return VVSymbol(text);
}

/// A new sample matrix made by name, as the buffer's creation value gives it
/// (one null pointer element). kVVErrInvalidType, nothing kept, when the
/// class registered under "samplematrix" is not a sample matrix.
VVErr createMatrix(VVSampleMatrix*& matrix) {
    VVObjectBase* object = nullptr;
    VVErr err =
        VVObjectBaseInstantiate(kVVSym_samplematrix, &object, VVValue(static_cast<void*>(nullptr)));
    if (err != kVVErrNone)
        return err;
    // Success without an object would otherwise reach the cast below and be answered as a type
    // error instead of a failed creation.
    if (object == nullptr)
        return kVVErrInstantiationFailed;
    matrix = dynamic_cast<VVSampleMatrix*>(object);
    if (matrix == nullptr) {
        // A refused release is logged by the environment; the type error is answered.
        (void)VVObjectBaseRelease(&object);
        return kVVErrInvalidType;
    }
    return kVVErrNone;
}

/// Gives the buffer's reference back. The stage becomes none first: the
/// matrix may live on in a reader's handle, and a later check-in must not
/// release it a second time.
void releaseMatrix(VVSampleMatrix*& matrix) {
    // The pointer is used before any test, so callers must pass a matrix that is not null.
    matrix->setBufferPoolStage(kVVBufferPoolStageNone);
    VVObjectBase* object = matrix;
    (void)VVObjectBaseRelease(&object); // a refused release is logged by the environment
    // The parameter is a reference, so this empties the caller's own variable. A member passed in,
    // such as the active slot, is left null and not dangling.
    matrix = nullptr;
}

/// Retires a matrix the buffer no longer serves: freed now without users,
/// else when its last user checks it in.
void retireMatrix(VVSampleMatrix*& matrix) {
    // The count decides who frees. With no users nobody will check the matrix in again, so waiting
    // for a check-in would leak it.
    if (matrix->getUserCount() == 0) {
        releaseMatrix(matrix);
    } else {
        // The buffer's reference is not given back here, only its pointer dropped. That reference
        // keeps the matrix alive until checkInMatrix sees this stage with no users left and
        // releases it.
        matrix->setBufferPoolStage(kVVBufferPoolStageBecomingIdle);
        matrix = nullptr;
    }
}

} // namespace

//==============================================================================
VVErr VVBuffer::registerClass() {
    // The sample matrix class must be registered too before a buffer is made, since the
    // constructor creates its matrix by class name and would otherwise end up without one.
    return VVClassRegister(kVVSym_buffer, "dspLibrary, audio, buffer", &VVBuffer::instantiate);
}

// The class name is ignored, as one factory serves one class. An exception from the constructor
// passes through to the caller, and new gives the storage back.
VVObjectBase* VVBuffer::instantiate(VVSymbol, VVValue arguments) {
    return new VVBuffer(arguments);
}

// Arguments are an optional channel count and an optional name, in that order. Without any, the
// buffer gets one channel and a random name; a count that cannot be read makes construction throw.
VVBuffer::VVBuffer(const VVValue& arguments) : VVAudioObjectBase(arguments) {
    std::uint16_t channels = 1;
    if (!arguments.empty() && countOf(arguments, channels) != kVVErrNone)
        throw VVException();
    const VVSymbol name = arguments.size() < 2 ? randomName() : arguments[1].symbol();

    // Registration comes before init() because init sets the name through the attribute, and that
    // needs the setter to be in place.
    const Names& n = names();
    checkSetUp(registerMessage(n.getNames, &VVBuffer::getNames));
    // The name is stored in this object. The channel count and both lengths are registered with a
    // null storage pointer instead, because their getters ask the active matrix each time.
    checkSetUp(registerAttribute(kVVSym_name, kVVDataTypeSymbol, &mName,
                                 VVAttributeSetter(&VVBuffer::setName)));
    checkSetUp(registerAttribute(kVVSym_numChannels, kVVDataTypeUInt16, nullptr,
                                 VVAttributeGetter(&VVBuffer::getNumChannels),
                                 VVAttributeSetter(&VVBuffer::setNumChannels)));
    checkSetUp(registerAttribute(n.lengthInSeconds, kVVDataTypeFloat64, nullptr,
                                 VVAttributeGetter(&VVBuffer::getLengthInSeconds),
                                 VVAttributeSetter(&VVBuffer::setLengthInSeconds)));
    checkSetUp(registerAttribute(n.lengthInSamples, kVVDataTypeUInt64, nullptr,
                                 VVAttributeGetter(&VVBuffer::getLengthInSamples),
                                 VVAttributeSetter(&VVBuffer::setLengthInSamples)));
    // The message passes no values, so it normalizes to the default target; only C++ callers can
    // give one.
    checkSetUp(registerMessage(n.normalize, &VVBuffer::normalizeMessage, kVVMessagePassNone));
    checkSetUp(registerMessage(n.fill, &VVBuffer::fill));
    checkSetUp(registerMessage(n.load, &VVBuffer::load));
    checkSetUp(registerMessage(n.checkOutMatrix, &VVBuffer::checkOutMatrixValues));
    checkSetUp(registerMessage(n.checkInMatrix, &VVBuffer::checkInMatrixValues));
    checkSetUp(registerMessage(kVVSym_updateSampleRate, &VVBuffer::updateSampleRate));
    checkSetUp(hideMessage(kVVSym_updateSampleRate));

    (void)init(channels, name); // without a matrix the buffer answers kVVErrGeneric
}

// Matrices still checked out outlive the buffer: retiring only marks them, and the last check-in
// releases them.
VVBuffer::~VVBuffer() {
    if (mActiveMatrix != nullptr)
        retireMatrix(mActiveMatrix);
    if (mBecomingActiveMatrix != nullptr)
        retireMatrix(mBecomingActiveMatrix);
}

// Gives the buffer a name and a fresh active matrix. Unlike change(), it takes nothing over from
// the matrix served before: the new one starts at the single frame its constructor gives it.
// test() calls it a second time on a finished buffer.
VVErr VVBuffer::init(unsigned short channelCount, VVSymbol name) {
    (void)gVVBufferNameMap();
    (void)setAttributeValue(kVVSym_name, VVValue(name)); // a taken name keeps the old one

    VVSampleMatrix* matrix = nullptr;
    const VVErr err = createMatrix(matrix);
    // Nothing has been retired yet, so on failure a buffer that already had a matrix goes on
    // serving it.
    if (err != kVVErrNone)
        return err;
    (void)matrix->setAttributeValue(kVVSym_sampleRate, VVValue(std::uint32_t{getSampleRate()}));
    (void)matrix->setAttributeValue(kVVSym_numChannels,
                                    VVValue(static_cast<std::uint16_t>(channelCount)));
    matrix->setBufferPoolStage(kVVBufferPoolStageActive);
    if (mActiveMatrix != nullptr)
        retireMatrix(mActiveMatrix);
    // The slot is empty here in either case, as retireMatrix has nulled it if it was taken, so no
    // reference is overwritten.
    mActiveMatrix = matrix;
    return kVVErrNone;
}

//==============================================================================
VVErr VVBuffer::setName(const VVValue& value) {
    VVSymbol candidate = !value.empty() ? value[0].symbol() : VVSymbol();
    // This has to come before the lookup: the buffer's own name is in the table as well and would
    // be found as taken.
    if (candidate == mName)
        return kVVErrNone;
    // An empty name asks for a random one. Only then may the loop below try more than once.
    const bool drawn = candidate == kVVSymEmpty;
    BufferNameTable& table = gVVBufferNameMap();
    // Held over lookup and append together. If it were dropped between them, two buffers could
    // both find the same name free and both take it.
    std::scoped_lock lock(table.mutex);
    VVValue taken;
    for (int draw = 0; draw < kRandomNameDraws; ++draw) {
        if (drawn)
            candidate = randomName();
        // Only the answer code counts here, and the element found is not used. Since names are not
        // given up, one that this buffer itself had earlier counts as taken too.
        if (table.names.lookup(candidate, taken) != kVVErrNone) {
            const VVErr err = table.names.append(candidate, VVValue(static_cast<void*>(this)));
            if (err != kVVErrNone)
                return err;
            // Set only after the table has accepted the name, so on an error the buffer keeps its
            // old name and the two stay in step.
            mName = candidate;
            return kVVErrNone;
        }
        // A name the caller chose gets one try, as repeating the lookup would find the same entry
        // again.
        if (!drawn)
            break;
    }
    // Reached when the chosen name is taken, or when all eight random draws were. The buffer's
    // name is unchanged.
    return kVVErrInvalidValue;
}

// Answers the names of all buffers in the table, not just this one, and includes names that
// buffers have since left for another.
VVErr VVBuffer::getNames(const VVValue&, VVValue& output) {
    BufferNameTable& table = gVVBufferNameMap();
    std::scoped_lock lock(table.mutex);
    return table.names.getKeys(output);
}

//==============================================================================
VVErr VVBuffer::getNumChannels(VVValue& value) {
    // The channel count is the active matrix's own. It can differ from that of a matrix a reader
    // checked out before the last change.
    return mActiveMatrix != nullptr ? mActiveMatrix->getNumChannels(value) : kVVErrGeneric;
}

VVErr VVBuffer::getLengthInSeconds(VVValue& value) {
    return mActiveMatrix != nullptr ? mActiveMatrix->getLengthInSeconds(value) : kVVErrGeneric;
}

VVErr VVBuffer::getLengthInSamples(VVValue& value) {
    return mActiveMatrix != nullptr ? mActiveMatrix->getLengthInSamples(value) : kVVErrGeneric;
}

//==============================================================================
VVErr VVBuffer::setNumChannels(const VVValue& value) {
    // The operation type has an output for the sake of fill and load; the attribute setters have
    // nothing to put in it.
    VVValue unused;
    return change(
        [](VVSampleMatrix& m, const VVValue& in, VVValue&) { return m.setNumChannels(in); }, value,
        unused);
}

VVErr VVBuffer::setLengthInSeconds(const VVValue& value) {
    VVValue unused;
    return change(
        [](VVSampleMatrix& m, const VVValue& in, VVValue&) { return m.setLengthInSeconds(in); },
        value, unused);
}

VVErr VVBuffer::setLengthInSamples(const VVValue& value) {
    VVValue unused;
    return change(
        [](VVSampleMatrix& m, const VVValue& in, VVValue&) { return m.setLengthInSamples(in); },
        value, unused);
}

// The waveform is written into the new matrix, so readers of the old one do not see it change
// under them.
VVErr VVBuffer::fill(const VVValue& input, VVValue& output) {
    return change(
        [](VVSampleMatrix& m, const VVValue& in, VVValue& out) { return m.fill(in, out); }, input,
        output);
}

// When the loader answers an error, change() discards the new matrix and the old samples stay
// active.
VVErr VVBuffer::load(const VVValue& input, VVValue& output) {
    return change(
        [](VVSampleMatrix& m, const VVValue& in, VVValue& out) { return m.load(in, out); }, input,
        output);
}

// The one path for changes that must not disturb readers: prepare, operate, promote. Say the
// active matrix has 50 frames and two users, and the length is set to 100. A second matrix is
// adapted to the first and resized, the first becomes idle and keeps its 50 frames for its two
// users, and the next check-out gets the one with 100.
VVErr VVBuffer::change(MatrixOperation operation, const VVValue& input, VVValue& output) {
    VVErr err = prepareBecomingActiveMatrix();
    if (err != kVVErrNone)
        return err;
    // Works on the matrix in the slot, which no check-out can reach yet, so a half-finished change
    // is not handed to readers.
    err = operation(*mBecomingActiveMatrix, input, output);
    if (err != kVVErrNone) {
        // Without this the slot would stay taken and refuse every later change.
        discardBecomingActiveMatrix();
        return err;
    }
    return promoteBecomingActiveMatrix();
}

// Fills the becoming-active slot with a matrix set up like the active one. Must be followed by
// promoteBecomingActiveMatrix or discardBecomingActiveMatrix, either of which empties the slot
// again.
VVErr VVBuffer::prepareBecomingActiveMatrix() {
    // There is a single slot, so a change started while another is under way is refused and not
    // queued.
    if (mBecomingActiveMatrix != nullptr) {
        VVLogError("%s", "VVBuffer failed to prepare new SampleMatrix\n");
        return kVVErrGeneric;
    }
    VVSampleMatrix* matrix = nullptr;
    VVErr err = createMatrix(matrix);
    if (err != kVVErrNone) {
        VVLogError("%s", "VVBuffer failed to prepare new SampleMatrix\n");
        return err;
    }
    // With an active matrix its settings carry over, including its sample rate. Without one there
    // is only the buffer's own rate to go by.
    if (mActiveMatrix != nullptr)
        err = matrix->adaptTo(*mActiveMatrix);
    else
        err = matrix->setAttributeValue(kVVSym_sampleRate, VVValue(std::uint32_t{getSampleRate()}));
    if (err != kVVErrNone) {
        // The matrix is not in the slot yet, so it is released directly and the slot stays free
        // for the next change.
        releaseMatrix(matrix);
        return err;
    }
    matrix->setBufferPoolStage(kVVBufferPoolStageBecomingActive);
    mBecomingActiveMatrix = matrix;
    return kVVErrNone;
}

// Makes the prepared matrix the one that checkOutMatrix hands out. Matrix pointers that readers
// already hold are not touched.
VVErr VVBuffer::promoteBecomingActiveMatrix() {
    if (mBecomingActiveMatrix == nullptr)
        return kVVErrGeneric;
    // Clears mActiveMatrix whether the old matrix is freed now or later, so the assignment below
    // loses no reference.
    if (mActiveMatrix != nullptr)
        retireMatrix(mActiveMatrix);
    mBecomingActiveMatrix->setBufferPoolStage(kVVBufferPoolStageActive);
    mActiveMatrix = mBecomingActiveMatrix;
    mBecomingActiveMatrix = nullptr;
    return kVVErrNone;
}

// Drops a prepared matrix after a failed operation and leaves the active one alone. Retiring nulls
// the slot; an empty slot is left as it is.
void VVBuffer::discardBecomingActiveMatrix() {
    if (mBecomingActiveMatrix != nullptr)
        retireMatrix(mBecomingActiveMatrix);
}

//==============================================================================
VVErr VVBuffer::normalize(const VVValue& target) {
    return mActiveMatrix != nullptr ? mActiveMatrix->normalize(target) : kVVErrGeneric;
}

// An empty target makes the matrix fall back to a peak of 1.0.
VVErr VVBuffer::normalizeMessage() {
    return normalize(VVValue());
}

// Goes straight to the active matrix instead of through change(), so readers holding that matrix
// see the new rate at once. Matrices retired earlier keep the rate they had.
VVErr VVBuffer::updateSampleRate(const VVValue&, VVValue&) {
    if (mActiveMatrix == nullptr)
        return kVVErrGeneric;
    return mActiveMatrix->setAttributeValue(kVVSym_sampleRate,
                                            VVValue(std::uint32_t{getSampleRate()}));
}

//==============================================================================
VVErr VVBuffer::checkOutMatrix(VVSampleMatrix*& matrix) {
    // Cleared first, so that the caller holds null and not an old pointer on every error path.
    matrix = nullptr;
    if (mActiveMatrix == nullptr)
        return kVVErrGeneric;
    // Counted before the pointer is handed over: a later change reads this count to decide between
    // freeing the matrix and keeping it. A matrix with 65535 users refuses one more.
    const VVErr err = mActiveMatrix->incrementUserCount();
    if (err != kVVErrNone)
        return err;
    matrix = mActiveMatrix;
    return kVVErrNone;
}

// Ends one check-out and nulls the caller's pointer. It uses no member of the buffer, so a matrix
// that the buffer has since replaced is handled the same way. An active matrix stays in service
// even with no users left.
VVErr VVBuffer::checkInMatrix(VVSampleMatrix*& matrix) {
    if (matrix == nullptr)
        return kVVErrInvalidValue;
    // Only the check-in that takes the last user frees: a surplus check-in of
    // a matrix already freed by the buffer finds it at stage none.
    const bool wasUser = matrix->decrementUserCount() == kVVErrNone;
    if (wasUser && matrix->getUserCount() == 0 &&
        matrix->getBufferPoolStage() == kVVBufferPoolStageBecomingIdle)
        releaseMatrix(matrix);
    matrix = nullptr;
    return kVVErrNone;
}

VVErr VVBuffer::checkOutMatrixValues(const VVValue&, VVValue& output) {
    VVSampleMatrix* matrix = nullptr;
    const VVErr err = checkOutMatrix(matrix);
    // Cleared on failure too, so the sender finds either one matrix pointer or nothing, and no
    // leftovers from an earlier reply.
    output.clear();
    if (err == kVVErrNone)
        output.append(static_cast<void*>(matrix));
    return err;
}

// The message form of checkInMatrix. It can be sent any value, so the element must prove to be a
// sample matrix before it is cast.
VVErr VVBuffer::checkInMatrixValues(const VVValue& input, VVValue&) {
    if (input.empty())
        return kVVErrInvalidValue;
    VVObjectBase* instance = input[0].object();
    if (instance == nullptr || instance->getName() != kVVSym_samplematrix)
        return kVVErrInvalidValue;
    auto* matrix = dynamic_cast<VVSampleMatrix*>(instance);
    // The name alone does not settle the type, since another class could be registered under it.
    if (matrix == nullptr)
        return kVVErrInvalidValue;
    // The input's element keeps the matrix alive while it is checked in.
    return checkInMatrix(matrix);
}

// Gives back a matrix the caller has finished with. The pointer is passed by value, so unlike
// after a check-in the caller's copy is not nulled and must not be used once this succeeds.
VVErr VVBuffer::chuckMatrix(VVSampleMatrix* matrix) {
    if (matrix == nullptr)
        return kVVErrInvalidValue;
    // Releasing a matrix that has users, or that sits in one of the two slots, would leave a
    // dangling pointer behind.
    if (matrix->getUserCount() != 0 || matrix == mActiveMatrix || matrix == mBecomingActiveMatrix)
        return kVVErrInUse;
    matrix->setBufferPoolStage(kVVBufferPoolStageNone);
    VVObjectBase* object = matrix;
    return VVObjectBaseRelease(&object);
}

//==============================================================================
VVErr VVBuffer::test(VVValue& report) {
    int assertions = 0;
    int errors = 0;
    // A step the checks rely on that fails makes the test fail: the first
    // such code is answered once the report is made.
    VVErr setUpError = kVVErrNone;
    // Keeps the first code that is not kVVErrNone; later ones are often only consequences of it.
    const auto setUp = [&](VVErr err) {
        if (setUpError == kVVErrNone)
            setUpError = err;
    };
    const auto finish = [&](VVValue& out) {
        const VVErr err = VVTestFinish(assertions, errors, out);
        return setUpError != kVVErrNone ? setUpError : err;
    };
    // The order is errors, then assertions, the reverse of VVTestFinish above. Both are int, so
    // swapping them would still compile.
    const VVSelfTestCheck check{errors, assertions};
    // The file and line defaults are evaluated where the lambda is called, so a failure points at
    // the check and not at this helper.
    auto checkInteger = [&](const char* message, int expected, int actual,
                            const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
        if (!check(message, expected == actual, file, line))
            VVTestLog("Expected a value of %i, but returned value was %i", expected, actual);
    };
    // Reads the count through the registered attribute instead of getUserCount(), so the attribute
    // is tested along with it.
    auto userCountOf = [&](VVSampleMatrix* matrix) {
        VVValue value;
        setUp(matrix->getAttributeValue(names().userCount, value));
        return static_cast<int>(value);
    };
    auto channelsOf = [&](VVSampleMatrix* matrix) {
        VVValue value;
        setUp(matrix->getAttributeValue(kVVSym_numChannels, value));
        return static_cast<int>(value);
    };
    auto logMatrix = [&](const char* label, VVSampleMatrix* matrix) {
        if (matrix == nullptr)
            return;
        VVTestLog("%s: userCount %i, Active %i, Becoming Idle %i", label, userCountOf(matrix),
                  matrix->getBufferPoolStage() == kVVBufferPoolStageActive ? 1 : 0,
                  matrix->getBufferPoolStage() == kVVBufferPoolStageBecomingIdle ? 1 : 0);
    };

    // Replaces the matrix from the constructor with a new one of one channel. The length is set
    // next, so frame 10, used further down, exists in the first matrix checked out.
    setUp(init(1, VVSymbol("myFirstBuffer")));
    setUp(setAttributeValue(names().lengthInSamples, VVValue(std::int32_t{50})));

    VVTestLog("\nTest checkout of first SampleMatrix...");
    VVSampleMatrix* myFirstCheckOut = nullptr;
    setUp(checkOutMatrix(myFirstCheckOut));
    if (!check("checkOutMatrix returns a valid pointer", myFirstCheckOut != nullptr))
        return finish(report);
    checkInteger("numChannels is set properly", 1, channelsOf(myFirstCheckOut));
    checkInteger("userCount reports proper value", 1, userCountOf(myFirstCheckOut));
    checkInteger("bufferPoolStage reports proper value", kVVBufferPoolStageActive,
                 myFirstCheckOut->getBufferPoolStage());

    // Nothing changed in between, so the same matrix must come back with a count of 2 instead of a
    // new one with 1.
    VVTestLog("\nTest second checkout of first SampleMatrix...");
    VVSampleMatrix* myFirstCheckOut2 = nullptr;
    setUp(checkOutMatrix(myFirstCheckOut2));
    check("checkOutMatrix returns the same pointer", myFirstCheckOut2 == myFirstCheckOut);
    checkInteger("userCount reports proper value after second checkout", 2,
                 userCountOf(myFirstCheckOut));

    // The first matrix has two users here, so the change must leave it alive and becoming idle
    // while a new matrix takes over.
    VVTestLog("\nTest if changing lengthInSamples attribute spawns new SampleMatrix...");
    setUp(setAttributeValue(names().lengthInSamples, VVValue(std::int32_t{100})));
    VVSampleMatrix* mySecondCheckOut = nullptr;
    setUp(checkOutMatrix(mySecondCheckOut));
    check("checkOutMatrix returns pointer to different SampleMatrix",
          mySecondCheckOut != nullptr && mySecondCheckOut != myFirstCheckOut);
    // The -1 stands in for a missing matrix: it fails the check without reading through a null
    // pointer.
    checkInteger("userCount reports proper value", 1,
                 mySecondCheckOut != nullptr ? userCountOf(mySecondCheckOut) : -1);

    VVTestLog("\nRepeat with numChannels attribute...");
    setUp(setAttributeValue(kVVSym_numChannels, VVValue(std::int32_t{2})));
    VVSampleMatrix* myThirdCheckOut = nullptr;
    setUp(checkOutMatrix(myThirdCheckOut));
    check("checkOutMatrix returns pointer to different SampleMatrix",
          myThirdCheckOut != nullptr && myThirdCheckOut != mySecondCheckOut &&
              myThirdCheckOut != myFirstCheckOut);
    checkInteger("userCount reports proper value", 1,
                 myThirdCheckOut != nullptr ? userCountOf(myThirdCheckOut) : -1);

    VVTestLog("\nAt this point, 3 SampleMatrix objects are checked out via 4 pointers:");
    logMatrix("myFirstCheckOut", myFirstCheckOut);
    logMatrix("myFirstCheckOut2", myFirstCheckOut2);
    logMatrix("mySecondCheckOut", mySecondCheckOut);
    logMatrix("myThirdCheckOut", myThirdCheckOut);

    VVTestLog("\nTesting check in process...");
    // Takes the first matrix from two users to one. It is becoming idle but must survive, as the
    // second pointer still uses it.
    setUp(checkInMatrix(myFirstCheckOut));
    check("checkInMatrix(myFirstCheckOut) resets pointer to NULL", myFirstCheckOut == nullptr);
    check("myFirstCheckOut2 is still a valid pointer", myFirstCheckOut2 != nullptr);
    const double random = VVRandom64();
    double read = 0.0;
    if (myFirstCheckOut2 != nullptr) {
        // Writes and reads back through the remaining pointer, to show that the retired matrix
        // still has its storage.
        setUp(myFirstCheckOut2->poke(10, 0, random));
        setUp(myFirstCheckOut2->peek(10, 0, read));
    }
    check("poke/peek sample value still works", VVTestFloatEquivalence(read, random, true, 1e-13));

    // The last user leaves a matrix that is becoming idle, so this check-in releases it. The same
    // holds for the second matrix below, while the third is still active and stays with the
    // buffer.
    setUp(checkInMatrix(myFirstCheckOut2));
    check("checkInMatrix(myFirstCheckOut2) resets pointer to NULL", myFirstCheckOut2 == nullptr);
    setUp(checkInMatrix(mySecondCheckOut));
    check("checkInMatrix(mySecondCheckOut) resets pointer to NULL", mySecondCheckOut == nullptr);
    setUp(checkInMatrix(myThirdCheckOut));
    check("checkInMatrix(myThirdCheckOut) resets pointer to NULL", myThirdCheckOut == nullptr);

    // No matrix is checked out at this point. The rate set on the buffer has to reach the active
    // matrix, which the next check-out then reports.
    setUp(setAttributeValue(kVVSym_sampleRate, 88200));
    VVValue bufferRate;
    check("getting sampleRate after setting reports no error",
          getAttributeValue(kVVSym_sampleRate, bufferRate) == kVVErrNone);

    VVSampleMatrix* checkedOut = nullptr;
    setUp(checkOutMatrix(checkedOut));
    VVValue matrixRate;
    if (checkedOut != nullptr)
        setUp(checkedOut->getAttributeValue(kVVSym_sampleRate, matrixRate));
    check("checked out SampleMatrix reports same sampleRate as Buffer", matrixRate == bufferRate);
    setUp(checkInMatrix(checkedOut));

    return finish(report);
}
