// Tests of the class "buffer": creation arguments and unique names, the
// check-out/check-in protocol with the matrices it frees (seen through their
// "objectFreeing" notifications), changes that prepare a new matrix, failed
// changes, in-place normalize and sample rate, the message forms, init, and
// the self-test. Starts the audio library with an empty plug-in folder: no
// "soundfile.loader" exists until a test registers a stand-in of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "../Foundation/VVFreshProcess.h"
#include "VVBuffer.h"
#include "VVDSP.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVObject.h"
#include "VVSampleMatrix.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

namespace fs = std::filesystem;

const VVSymbol kLengthInSamples("lengthInSamples");
const VVSymbol kLengthInSeconds("lengthInSeconds");
// The name SetUpTestSuite registers the observer class under. Every fixture then makes its
// observer from it by name, so registration has to come before the first fixture is built.
const VVSymbol kObserverClass("buffertest.observer");

/// Records every object whose final release notifies it.
class FreeingObserver : public VVObjectBase {
public:
    // Registers the handler under the message name that a watched object sends on its final
    // release. checkSetUp receives the result of that registration.
    explicit FreeingObserver(const VVValue& arguments) : VVObjectBase(arguments) {
        checkSetUp(registerMessage(VVSymbol("objectFreeing"), &FreeingObserver::objectFreeing));
    }
    // Only the address is kept, not a counted reference, so recording an object does not prolong
    // its life. A notification without elements is ignored, which keeps input[0] in range.
    VVErr objectFreeing(const VVValue& input, VVValue&) {
        if (!input.empty())
            freed.push_back(input[0].object());
        return kVVErrNone;
    }
    // Compares addresses and never dereferences them, so it can be asked about an object that no
    // longer exists. Entries are not removed: the answer covers every notification since this
    // observer was made.
    bool sawFreed(const void* object) const {
        return std::find(freed.begin(), freed.end(), object) != freed.end();
    }
    std::vector<const void*> freed;
};

/// A "soundfile.loader" stand-in: "load" answers sReply, writing sSample into
/// every sample of the matrix when sReply is kVVErrNone.
struct FakeLoader : VVObjectBase {
    explicit FakeLoader(const VVValue& arguments) : VVObjectBase(arguments) {
        checkSetUp(registerMessage(VVSymbol("load"), &FakeLoader::load));
    }
    // Two results travel separately here. The return value says that the message was handled,
    // while output carries the outcome of the loading, which is sReply even when nothing was
    // written.
    VVErr load(const VVValue& input, VVValue& output) {
        auto* matrix = static_cast<VVSampleMatrix*>(input[0].pointer());
        if (sReply == kVVErrNone) {
            // Counts samples over all channels, since they lie in one contiguous block: 3 frames
            // of 2 channels give 6. Both factors are widened before multiplying, so the product is
            // not formed in 32 bits.
            const std::size_t count =
                std::size_t(matrix->getFrameCount()) * std::size_t(matrix->getChannelCount());
            std::fill_n(matrix->getSamples(), count, sSample);
        }
        output = sReply;
        return kVVErrNone;
    }
    // Static because the instances come from the registered factory and the test holds none of
    // them. It steers whichever loader gets made by setting these two values beforehand.
    static inline VVErr sReply = kVVErrNone;
    static inline double sSample = 0.0;
};

class VVBufferTest : public ::testing::Test {
protected:
    // Runs once per process before the first test of the suite. The library has to be up by then,
    // because the fixture's own members already create objects by class name.
    static void SetUpTestSuite() {
        // A folder without plug-ins: only it is searched.
        const fs::path folder = fs::temp_directory_path() /
                                ("zelmio-buffer-" + std::to_string(static_cast<long>(getpid())));
        // The folder has to exist while VVDSPInit searches it and can go straight afterwards. The
        // process id in its name keeps test processes that run side by side from removing each
        // other's folder.
        fs::create_directories(folder);
        VVDSPInit(folder.string().c_str());
        fs::remove_all(folder);
        EXPECT_EQ(kVVErrNone, VVClassRegister(kObserverClass, "test",
                                              [](VVSymbol, VVValue arguments) -> VVObjectBase* {
                                                  return new FreeingObserver(arguments);
                                              }));
    }

    /// A new buffer made by name with the arguments.
    static VVObject makeBuffer(const VVValue& arguments = VVValue()) {
        // The arguments are positional: first the channel count, then the name. Leaving both out
        // gives one channel and a random name.
        return VVObject(kVVSym_buffer, arguments);
    }
    // The handle must hold a buffer, since dynamic_cast yields null for an object of another class
    // and the result is dereferenced. The reference is valid only while the buffer lives, so it
    // must not be used once the last handle is reset.
    static VVBuffer& bufferOf(const VVObject& handle) {
        return *dynamic_cast<VVBuffer*>(handle.instance());
    }
    /// Watches matrix for its final release.
    void watch(VVSampleMatrix* matrix) {
        // A failed ASSERT leaves only this helper. The calling test is marked as failed but runs
        // on.
        ASSERT_NE(matrix, nullptr);
        ASSERT_EQ(matrix->registerObserverForNotifications(mObserverHandle), kVVErrNone);
    }
    // Takes a plain address so that it can be asked after the matrix is destroyed. checkInMatrix
    // sets the pointer it is given to null, so tests save the address before the call.
    bool freed(const void* matrix) const { return mObserver.sawFreed(matrix); }
    static int intOf(const VVValue& value) { return static_cast<int>(value); }
    // Copies the samples out, so a later comparison shows whether the matrix was written to in
    // between. The order is interleaved: with two channels, elements 0 and 1 are both channels of
    // frame 0, and elements 2 and 3 those of frame 1.
    static std::vector<double> samplesOf(const VVSampleMatrix& matrix) {
        const double* first = matrix.getSamples();
        return {first, first + std::size_t(matrix.getFrameCount()) * matrix.getChannelCount()};
    }
    static bool hasName(const VVValue& names, const VVSymbol& name) {
        return std::any_of(names.begin(), names.end(),
                           [&](const VVElement& e) { return e.symbol() == name; });
    }
    static VVValue allNames(VVBuffer& buffer) {
        VVValue names;
        EXPECT_EQ(buffer.sendMessage(VVSymbol("getNames"), VVValue(), names), kVVErrNone);
        return names;
    }

    // Must stay declared before mObserver: members are initialized in declaration order, and the
    // reference is taken from this handle's instance. Each test gets a new fixture and so starts
    // with an empty list of freed objects.
    VVObject mObserverHandle{kObserverClass};
    FreeingObserver& mObserver = *static_cast<FreeingObserver*>(mObserverHandle.instance());
    // Receives the output of calls whose answer the test does not look at.
    VVValue mNone;

    // Bodies of the tests that meet what stays for the whole process (buffer
    // names taken, the loader registered): each runs in a fresh process.
    void namesStayTakenForTheWholeProcess();
    void aNonSymbolNameLeavesTheBufferUnnamedUntilItHasOne();
    void initReplacesTheActiveMatrixAndFreesTheOldOne();
    void loadWithoutALoaderAndThenWithOne();
    void selfTestPasses();
};

//==============================================================================
TEST_F(VVBufferTest, BufferWithoutArgumentsHasOneChannelOneFrameAndARandomName) {
    VVObject handle = makeBuffer();
    VVBuffer& buffer = bufferOf(handle);
    VVValue value;
    ASSERT_EQ(buffer.getAttributeValue(kVVSym_numChannels, value), kVVErrNone);
    EXPECT_EQ(value[0].type(), kVVDataTypeInt32);
    EXPECT_EQ(intOf(value), 1);
    ASSERT_EQ(buffer.getAttributeValue(kLengthInSamples, value), kVVErrNone);
    EXPECT_EQ(value[0].type(), kVVDataTypeInt32);
    EXPECT_EQ(intOf(value), 1);
    // The length in seconds is reported as an unsigned integer, so a single frame, a small
    // fraction of a second, reads as 0.
    ASSERT_EQ(buffer.getAttributeValue(kLengthInSeconds, value), kVVErrNone);
    EXPECT_EQ(value[0].type(), kVVDataTypeUInt32);
    EXPECT_EQ(intOf(value), 0);

    ASSERT_EQ(buffer.getAttributeValue(kVVSym_name, value), kVVErrNone);
    const std::string name = value[0].symbol().c_str();
    // Asserted before the name is taken apart: it needs the leading 'z' and at least one digit.
    // Without the second character, all_of would run over an empty range and succeed without
    // having checked a digit.
    ASSERT_GE(name.size(), 2u);
    EXPECT_EQ(name[0], 'z');
    EXPECT_TRUE(std::all_of(name.begin() + 1, name.end(), [](char c) {
        return c >= '0' && c <= '9';
    })) << name;
    EXPECT_TRUE(hasName(allNames(buffer), buffer.getBufferName()));

    VVSampleMatrix* active = buffer.getActiveMatrix();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->getBufferPoolStage(), kVVBufferPoolStageActive);
    EXPECT_EQ(active->getSampleRate(), buffer.getSampleRate());
    EXPECT_EQ(buffer.getBecomingActiveMatrix(), nullptr);
}

void VVBufferTest::namesStayTakenForTheWholeProcess() {
    const VVSymbol name("bufferTestTakenName");
    VVObject first = makeBuffer(VVValue(std::int32_t{2}, name));
    EXPECT_EQ(bufferOf(first).getBufferName(), name);
    EXPECT_EQ(bufferOf(first).getActiveMatrix()->getChannelCount(), 2);

    // A second buffer asking for it stays unnamed and cannot take it later.
    VVObject second = makeBuffer(VVValue(std::int32_t{1}, name));
    VVBuffer& other = bufferOf(second);
    EXPECT_EQ(other.getBufferName(), kVVSymEmpty);
    // The refused name leaves the buffer as it was, still unnamed. The refusal does not depend on
    // how the name is asked for: as a creation argument it is dropped silently, as an attribute it
    // is answered with an error.
    EXPECT_EQ(other.setAttributeValue(kVVSym_name, VVValue(name)), kVVErrInvalidValue);
    EXPECT_EQ(other.getBufferName(), kVVSymEmpty);

    // Still taken after its owner renamed itself and after it was freed.
    const VVSymbol renamed("bufferTestRenamed");
    EXPECT_EQ(bufferOf(first).setAttributeValue(kVVSym_name, VVValue(renamed)), kVVErrNone);
    EXPECT_EQ(other.setAttributeValue(kVVSym_name, VVValue(name)), kVVErrInvalidValue);
    // Assigning an empty handle drops the only reference, which destroys the first buffer. Its
    // current name stays reserved all the same, as the next line shows.
    first = VVObject();
    EXPECT_EQ(other.setAttributeValue(kVVSym_name, VVValue(renamed)), kVVErrInvalidValue);
    // The list belongs to the process and not to one buffer: a different buffer reports both names
    // of the freed one, the earlier and the later.
    const VVValue names = allNames(other);
    EXPECT_TRUE(hasName(names, name));
    EXPECT_TRUE(hasName(names, renamed));
    // Setting a buffer's own name again is no change.
    EXPECT_EQ(other.setAttributeValue(kVVSym_name, VVValue(VVSymbol("bufferTestOwn"))), kVVErrNone);
    EXPECT_EQ(other.setAttributeValue(kVVSym_name, VVValue(VVSymbol("bufferTestOwn"))), kVVErrNone);
}

TEST_F(VVBufferTest, NamesStayTakenForTheWholeProcess) {
    // The names taken here are never given back, so a second run of the body in the same process
    // would find them in use and fail. The fresh process also keeps them away from the other
    // tests.
    VV_EXPECT_IN_FRESH_PROCESS([this] { namesStayTakenForTheWholeProcess(); });
}

void VVBufferTest::aNonSymbolNameLeavesTheBufferUnnamedUntilItHasOne() {
    // The second argument is where the name belongs, but 5 is no symbol. The buffer is still
    // created, and it gets no random name as it would with no arguments at all.
    VVObject handle = makeBuffer(VVValue(std::int32_t{2}, std::int32_t{5}));
    VVBuffer& buffer = bufferOf(handle);
    EXPECT_EQ(buffer.getBufferName(), kVVSymEmpty);
    EXPECT_FALSE(hasName(allNames(buffer), kVVSymEmpty));
    // The empty symbol and a non-symbol equal the empty name: nothing changes.
    EXPECT_EQ(buffer.setAttributeValue(kVVSym_name, VVValue(kVVSymEmpty)), kVVErrNone);
    EXPECT_EQ(buffer.setAttributeValue(kVVSym_name, VVValue(std::int32_t{7})), kVVErrNone);
    EXPECT_EQ(buffer.getBufferName(), kVVSymEmpty);

    // A buffer with a name given a non-symbol draws a new random one.
    ASSERT_EQ(buffer.setAttributeValue(kVVSym_name, VVValue(VVSymbol("bufferTestUnnamed"))),
              kVVErrNone);
    // The same call changed nothing above because the buffer was unnamed then. Now the 7, read as
    // the empty name, differs from the current one, so it counts as a change, and a change to the
    // empty name draws a random one.
    EXPECT_EQ(buffer.setAttributeValue(kVVSym_name, VVValue(std::int32_t{7})), kVVErrNone);
    EXPECT_NE(buffer.getBufferName(), VVSymbol("bufferTestUnnamed"));
    EXPECT_EQ(buffer.getBufferName().c_str()[0], 'z');
    EXPECT_TRUE(hasName(allNames(buffer), buffer.getBufferName()));
}

TEST_F(VVBufferTest, ANonSymbolNameLeavesTheBufferUnnamedUntilItHasOne) {
    VV_EXPECT_IN_FRESH_PROCESS([this] { aNonSymbolNameLeavesTheBufferUnnamedUntilItHasOne(); });
}

//==============================================================================
TEST_F(VVBufferTest, CheckInFreesRetiredMatricesWithTheirLastUser) {
    VVObject handle = makeBuffer(VVValue(std::int32_t{1}, VVSymbol("bufferTestCheckOut")));
    VVBuffer& buffer = bufferOf(handle);
    // Gives the first matrix a length of its own. The three matrices of this test then have the
    // shapes 50x1, 100x1 and 100x2 in frames and channels, so none can be mistaken for another.
    ASSERT_EQ(buffer.setAttributeValue(kLengthInSamples, VVValue(std::int32_t{50})), kVVErrNone);

    VVSampleMatrix* first = nullptr;
    VVSampleMatrix* firstAgain = nullptr;
    ASSERT_EQ(buffer.checkOutMatrix(first), kVVErrNone);
    // Without a change in between, both check-outs hand out the same matrix and each adds a user.
    // The two pointers stand for two readers.
    ASSERT_EQ(buffer.checkOutMatrix(firstAgain), kVVErrNone);
    EXPECT_EQ(first, firstAgain);
    EXPECT_EQ(first->getUserCount(), 2);
    watch(first);

    // The change does not resize the matrix in use. It puts a new one in its place and retires the
    // old one, which has two users and therefore has to survive for now.
    ASSERT_EQ(buffer.setAttributeValue(kLengthInSamples, VVValue(std::int32_t{100})), kVVErrNone);
    VVSampleMatrix* second = nullptr;
    ASSERT_EQ(buffer.checkOutMatrix(second), kVVErrNone);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->getFrameCount(), 100);
    watch(second);

    ASSERT_EQ(buffer.setAttributeValue(kVVSym_numChannels, VVValue(std::int32_t{2})), kVVErrNone);
    VVSampleMatrix* third = nullptr;
    ASSERT_EQ(buffer.checkOutMatrix(third), kVVErrNone);
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    watch(third);

    struct Expected {
        VVSampleMatrix* matrix;
        int users;
        VVBufferPoolStage stage;
        std::int32_t frames, channels;
    };
    const Expected expected[] = {
        {first, 2, kVVBufferPoolStageBecomingIdle, 50, 1},
        {second, 1, kVVBufferPoolStageBecomingIdle, 100, 1},
        {third, 1, kVVBufferPoolStageActive, 100, 2},
    };
    for (const Expected& e : expected) {
        // Labels a failure with the shape as one number: 50 frames and 1 channel read 501, the
        // other two 1001 and 1002.
        SCOPED_TRACE(e.frames * 10 + e.channels);
        EXPECT_EQ(e.matrix->getUserCount(), e.users);
        EXPECT_EQ(e.matrix->getBufferPoolStage(), e.stage);
        EXPECT_EQ(e.matrix->getFrameCount(), e.frames); // readers keep their shape
        EXPECT_EQ(e.matrix->getChannelCount(), e.channels);
    }

    // Takes the user count from 2 to 1 and sets the caller's pointer to null. firstAgain is a
    // separate copy of the address, so it stays usable for the second reader.
    EXPECT_EQ(buffer.checkInMatrix(first), kVVErrNone);
    EXPECT_EQ(first, nullptr);
    EXPECT_FALSE(freed(firstAgain));
    double read = 0;
    // The retired matrix still has to accept writes and reads for its remaining user. The value
    // 0.375 is exact in binary, so comparing with EXPECT_EQ is sound.
    EXPECT_EQ(firstAgain->poke(10, 0, 0.375), kVVErrNone);
    EXPECT_EQ(firstAgain->peek(10, 0, read), kVVErrNone);
    EXPECT_EQ(read, 0.375);

    // The check-ins below set the typed pointers to null, so the addresses are saved first for the
    // freed() queries.
    const void* firstMatrix = firstAgain;
    const void* secondMatrix = second;
    const void* thirdMatrix = third;
    // The last user leaves a retired matrix, and that check-in itself frees it. For an active
    // matrix, as with third below, reaching zero users frees nothing.
    EXPECT_EQ(buffer.checkInMatrix(firstAgain), kVVErrNone);
    EXPECT_TRUE(freed(firstMatrix));
    EXPECT_EQ(buffer.checkInMatrix(second), kVVErrNone);
    EXPECT_TRUE(freed(secondMatrix));
    EXPECT_EQ(buffer.checkInMatrix(third), kVVErrNone);
    EXPECT_FALSE(freed(thirdMatrix)); // the active matrix stays
    EXPECT_EQ(buffer.getActiveMatrix(), thirdMatrix);
    EXPECT_EQ(buffer.getActiveMatrix()->getUserCount(), 0);

    // Surplus check-ins change nothing.
    VVSampleMatrix* active = buffer.getActiveMatrix();
    // The active matrix has no users at this point, so this check-in has no check-out to match.
    // The count stays at 0 instead of going negative, which would spoil the next check-out.
    EXPECT_EQ(buffer.checkInMatrix(active), kVVErrNone);
    EXPECT_EQ(buffer.getActiveMatrix()->getUserCount(), 0);
    VVSampleMatrix* none = nullptr;
    EXPECT_EQ(buffer.checkInMatrix(none), kVVErrInvalidValue);

    handle = VVObject(); // the buffer's destruction frees the unused active matrix
    EXPECT_TRUE(freed(thirdMatrix));
}

TEST_F(VVBufferTest, AMatrixWithoutUsersIsFreedByTheChangeThatReplacesIt) {
    VVObject handle = makeBuffer();
    VVBuffer& buffer = bufferOf(handle);
    const void* before = buffer.getActiveMatrix();
    watch(buffer.getActiveMatrix());
    // Nobody has checked the matrix out, so there is no check-in to wait for and the change frees
    // it at once. At 44100 frames per second, 0.5 seconds make 22050 frames.
    ASSERT_EQ(buffer.setAttributeValue(kLengthInSeconds, VVValue(0.5)), kVVErrNone);
    EXPECT_TRUE(freed(before));
    EXPECT_EQ(buffer.getActiveMatrix()->getFrameCount(), 22050);
}

TEST_F(VVBufferTest, ARefusedChangeKeepsTheActiveMatrixAndLaterChangesWork) {
    VVObject handle = makeBuffer(VVValue(std::int32_t{2}));
    VVBuffer& buffer = bufferOf(handle);
    ASSERT_EQ(buffer.setAttributeValue(kLengthInSamples, VVValue(std::int32_t{4})), kVVErrNone);
    VVSampleMatrix* active = buffer.getActiveMatrix();
    // Fills in a pattern that is not constant, so that the snapshot taken next would reveal a
    // refused change that cleared or overwrote the samples.
    ASSERT_EQ(active->fill(VVValue(kVVSym_rampMod), mNone), kVVErrNone);
    const std::vector<double> samples = samplesOf(*active);

    struct Case {
        const char* label;
        VVSymbol attribute;
        VVValue value;
    };
    // Covers values out of range (zero and negative) as well as values of the wrong type. Symbols,
    // error codes and booleans are refused, not converted to a number.
    const Case cases[] = {
        {"no channels", kVVSym_numChannels, VVValue(std::int32_t{0})},
        {"no frames", kLengthInSamples, VVValue(std::int32_t{0})},
        {"negative seconds", kLengthInSeconds, VVValue(-2.0)},
        {"symbol frames", kLengthInSamples, VVValue(VVSymbol("many"))},
        {"error seconds", kLengthInSeconds, VVValue(kVVErrInvalidValue)},
        {"boolean seconds", kLengthInSeconds, VVValue(true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(buffer.setAttributeValue(c.attribute, c.value), kVVErrInvalidValue);
        EXPECT_EQ(buffer.getActiveMatrix(), active);
        EXPECT_EQ(active->getChannelCount(), 2);
        EXPECT_EQ(active->getFrameCount(), 4);
        EXPECT_EQ(active->getBufferPoolStage(), kVVBufferPoolStageActive);
        EXPECT_EQ(samplesOf(*active), samples);
        // This matters for the loop too: a prepared matrix left behind would make the next case
        // answer kVVErrGeneric instead of kVVErrInvalidValue.
        EXPECT_EQ(buffer.getBecomingActiveMatrix(), nullptr); // the prepared one is gone
    }
    // A valid change still goes through after the refusals and alters only what it names: 3
    // channels now, with the 4 frames taken over from the active matrix.
    EXPECT_EQ(buffer.setAttributeValue(kVVSym_numChannels, VVValue(std::int32_t{3})), kVVErrNone);
    EXPECT_EQ(buffer.getActiveMatrix()->getChannelCount(), 3);
    EXPECT_EQ(buffer.getActiveMatrix()->getFrameCount(), 4);
}

TEST_F(VVBufferTest, AChangeWhileAMatrixIsPreparedIsRefused) {
    VVObject handle = makeBuffer();
    VVBuffer& buffer = bufferOf(handle);
    // Carries out by hand the first half of what an attribute change does in one go, which holds
    // the buffer in the state between preparing and promoting.
    ASSERT_EQ(buffer.prepareBecomingActiveMatrix(), kVVErrNone);
    VVSampleMatrix* prepared = buffer.getBecomingActiveMatrix();
    ASSERT_NE(prepared, nullptr);
    EXPECT_EQ(prepared->getBufferPoolStage(), kVVBufferPoolStageBecomingActive);
    // There is one place for a prepared matrix and it is occupied, so the change is turned away
    // with kVVErrGeneric. The value 8 itself is fine, as the last line of this test shows.
    EXPECT_EQ(buffer.setAttributeValue(kLengthInSamples, VVValue(std::int32_t{8})), kVVErrGeneric);
    EXPECT_EQ(buffer.chuckMatrix(prepared), kVVErrInUse);
    EXPECT_EQ(buffer.promoteBecomingActiveMatrix(), kVVErrNone);
    EXPECT_EQ(buffer.getActiveMatrix(), prepared);
    // Promotion empties the place for the prepared matrix, so a second one finds nothing to
    // promote and fails. The active matrix is not affected, and changes work again.
    EXPECT_EQ(buffer.promoteBecomingActiveMatrix(), kVVErrGeneric);
    EXPECT_EQ(buffer.setAttributeValue(kLengthInSamples, VVValue(std::int32_t{8})), kVVErrNone);
}

TEST_F(VVBufferTest, FillMakesANewMatrixWhileReadersKeepTheOldSamples) {
    VVObject handle = makeBuffer(VVValue(std::int32_t{2}));
    VVBuffer& buffer = bufferOf(handle);
    ASSERT_EQ(buffer.setAttributeValue(kLengthInSamples, VVValue(std::int32_t{4})), kVVErrNone);
    ASSERT_EQ(buffer.sendMessage(VVSymbol("fill"), VVValue(kVVSym_rampMod), mNone), kVVErrNone);
    VVSampleMatrix* reader = nullptr;
    ASSERT_EQ(buffer.checkOutMatrix(reader), kVVErrNone);

    ASSERT_EQ(buffer.sendMessage(VVSymbol("fill"), VVValue(kVVSym_ramp), mNone), kVVErrNone);
    EXPECT_NE(buffer.getActiveMatrix(), reader);
    // The ramp climbs from -1 in steps of 2 / 4 = 0.5 and stops short of 1. Each value appears
    // twice because both channels of a frame get the same one.
    EXPECT_EQ(samplesOf(*buffer.getActiveMatrix()),
              (std::vector<double>{-1, -1, -0.5, -0.5, 0, 0, 0.5, 0.5}));
    // The reader still sees the earlier fill, frame / 4, which is 0, 0.25, 0.5 and 0.75 in both
    // channels.
    EXPECT_EQ(samplesOf(*reader), (std::vector<double>{0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75}));
    EXPECT_EQ(buffer.checkInMatrix(reader), kVVErrNone);
}

TEST_F(VVBufferTest, NormalizeScalesTheActiveMatrixInPlace) {
    VVObject handle = makeBuffer();
    VVBuffer& buffer = bufferOf(handle);
    ASSERT_EQ(buffer.setAttributeValue(kLengthInSamples, VVValue(std::int32_t{2})), kVVErrNone);
    VVSampleMatrix* reader = nullptr;
    ASSERT_EQ(buffer.checkOutMatrix(reader), kVVErrNone);
    ASSERT_EQ(reader->poke(0, 0, 0.25), kVVErrNone);
    ASSERT_EQ(reader->poke(1, 0, -0.5), kVVErrNone);
    // The largest magnitude is 0.5, so a peak of 1 means a factor of 2: 0.25 becomes 0.5 and -0.5
    // becomes -1. The argument 4.0 has no effect on the message, whereas the direct call below
    // does use its argument.
    EXPECT_EQ(buffer.sendMessage(VVSymbol("normalize"), VVValue(4.0), mNone), kVVErrNone);
    EXPECT_EQ(buffer.getActiveMatrix(), reader);
    EXPECT_EQ(samplesOf(*reader), (std::vector<double>{0.5, -1})); // the message's peak is 1
    // The peak is 1 at this point and 2 is asked for, so the samples double. The reader sees it
    // through its own pointer because no new matrix is made.
    EXPECT_EQ(buffer.normalize(VVValue(2.0)), kVVErrNone);
    EXPECT_EQ(samplesOf(*reader), (std::vector<double>{1, -2}));
    // An error element is no number: the peak becomes 1, not the code.
    EXPECT_EQ(buffer.normalize(VVValue(kVVErrInvalidValue)), kVVErrNone);
    EXPECT_EQ(samplesOf(*reader), (std::vector<double>{0.5, -1}));
    EXPECT_EQ(buffer.checkInMatrix(reader), kVVErrNone);
}

TEST_F(VVBufferTest, OnlyTheActiveMatrixFollowsTheSampleRate) {
    VVObject handle = makeBuffer();
    VVBuffer& buffer = bufferOf(handle);
    VVSampleMatrix* before = nullptr;
    ASSERT_EQ(buffer.checkOutMatrix(before), kVVErrNone);
    // Retires the matrix that was checked out first, so the rate set next reaches only its
    // successor. The old one keeps 44100 for the reader still using it.
    ASSERT_EQ(buffer.setAttributeValue(kLengthInSamples, VVValue(std::int32_t{8})), kVVErrNone);
    ASSERT_EQ(buffer.setAttributeValue(kVVSym_sampleRate, 88200), kVVErrNone);

    VVSampleMatrix* after = nullptr;
    ASSERT_EQ(buffer.checkOutMatrix(after), kVVErrNone);
    VVValue bufferRate, matrixRate;
    ASSERT_EQ(buffer.getAttributeValue(kVVSym_sampleRate, bufferRate), kVVErrNone);
    ASSERT_EQ(after->getAttributeValue(kVVSym_sampleRate, matrixRate), kVVErrNone);
    EXPECT_EQ(matrixRate, bufferRate);
    EXPECT_EQ(after->getSampleRate(), 88200u);
    EXPECT_EQ(before->getSampleRate(), 44100u);
    // The next change adapts to the active matrix, rate included.
    ASSERT_EQ(buffer.setAttributeValue(kLengthInSamples, VVValue(std::int32_t{16})), kVVErrNone);
    EXPECT_EQ(buffer.getActiveMatrix()->getSampleRate(), 88200u);
    EXPECT_EQ(kVVErrNone, buffer.checkInMatrix(before));
    EXPECT_EQ(kVVErrNone, buffer.checkInMatrix(after));

    VVValue messages;
    ASSERT_EQ(buffer.getMessageNames(messages), kVVErrNone);
    // The message that passes the rate on is left out of the listed names, while ordinary ones
    // such as checkOutMatrix appear.
    EXPECT_FALSE(hasName(messages, kVVSym_updateSampleRate)); // hidden
    EXPECT_TRUE(hasName(messages, VVSymbol("checkOutMatrix")));
}

TEST_F(VVBufferTest, CheckInMessageTakesAnObjectElementOfASampleMatrix) {
    VVObject handle = makeBuffer();
    VVBuffer& buffer = bufferOf(handle);
    // Starts with an element in it, so that the size of 1 checked below proves the output was
    // replaced and not appended to.
    VVValue out(VVSymbol("replaced"));
    ASSERT_EQ(buffer.sendMessage(VVSymbol("checkOutMatrix"), VVValue(), out), kVVErrNone);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].type(), kVVDataTypePointer);
    auto* matrix = static_cast<VVSampleMatrix*>(out[0].pointer());
    EXPECT_EQ(matrix, buffer.getActiveMatrix());
    EXPECT_EQ(matrix->getUserCount(), 1);

    const VVSymbol checkIn("checkInMatrix");
    VVObject otherClass(kVVSym_matrix);
    // The second entry is the very output of checkOutMatrix: that message answers with a pointer
    // element, but check-in wants an object element, so the answer cannot be passed straight back.
    // The others are no element, an object of another class, an empty handle and a bare class
    // name.
    const VVValue refused[] = {VVValue(), out, VVValue(otherClass), VVValue(VVObject()),
                               VVValue(kVVSym_samplematrix)};
    for (const VVValue& input : refused) {
        EXPECT_EQ(buffer.sendMessage(checkIn, input, mNone), kVVErrInvalidValue);
        EXPECT_EQ(matrix->getUserCount(), 1);
    }
    // Wraps the raw pointer in a handle, which gives the element the object type that check-in
    // accepts.
    const VVValue accepted(VVObject(static_cast<VVObjectBase*>(matrix)));
    EXPECT_EQ(buffer.sendMessage(checkIn, accepted, mNone), kVVErrNone);
    EXPECT_EQ(matrix->getUserCount(), 0);
}

TEST_F(VVBufferTest, ARetiredMatrixHeldByAHandleIsReleasedOnce) {
    VVObject handle = makeBuffer();
    VVBuffer& buffer = bufferOf(handle);
    VVSampleMatrix* reader = nullptr;
    ASSERT_EQ(buffer.checkOutMatrix(reader), kVVErrNone);
    watch(reader);
    const VVObject held(static_cast<VVObjectBase*>(reader)); // a reader's own reference
    ASSERT_EQ(buffer.setAttributeValue(kLengthInSamples, VVValue(std::int32_t{3})), kVVErrNone);

    const VVValue element(held);
    const VVSymbol checkIn("checkInMatrix");
    // The message works on the element and leaves reader alone, so the pointer can still be used
    // below. The last user is gone, so the buffer gives up its own reference, but the two handles
    // keep the matrix alive.
    EXPECT_EQ(buffer.sendMessage(checkIn, element, mNone), kVVErrNone);
    EXPECT_FALSE(freed(reader)); // the handles still hold it
    EXPECT_EQ(reader->getBufferPoolStage(), kVVBufferPoolStageNone);
    // A surplus check-in must not release the reader's references.
    EXPECT_EQ(buffer.sendMessage(checkIn, element, mNone), kVVErrNone);
    // Two references are left, those of held and element. Had the surplus check-in released once
    // more, a handle would be left pointing at a destroyed matrix.
    EXPECT_EQ(reader->getReferenceCount(), 2u); // held and element
    EXPECT_FALSE(freed(reader));
}

TEST_F(VVBufferTest, ChuckReleasesOnlyUnheldMatricesTheBufferDoesNotServe) {
    VVObject handle = makeBuffer();
    VVBuffer& buffer = bufferOf(handle);
    EXPECT_EQ(buffer.chuckMatrix(buffer.getActiveMatrix()), kVVErrInUse);
    EXPECT_EQ(buffer.chuckMatrix(nullptr), kVVErrInvalidValue);
    VVSampleMatrix* reader = nullptr;
    ASSERT_EQ(buffer.checkOutMatrix(reader), kVVErrNone);
    ASSERT_EQ(buffer.setAttributeValue(kLengthInSamples, VVValue(std::int32_t{3})), kVVErrNone);
    EXPECT_EQ(buffer.chuckMatrix(reader), kVVErrInUse); // a retired matrix with a user

    VVObjectBase* loose = nullptr;
    // Creates a matrix directly with a null pointer as its argument, so it is tied to no buffer.
    // It is neither active nor prepared and has no users, which makes it the one case here that
    // chuckMatrix accepts.
    ASSERT_EQ(
        VVObjectBaseInstantiate(kVVSym_samplematrix, &loose, VVValue(static_cast<void*>(nullptr))),
        kVVErrNone);
    watch(static_cast<VVSampleMatrix*>(loose));
    EXPECT_EQ(buffer.chuckMatrix(static_cast<VVSampleMatrix*>(loose)), kVVErrNone);
    // After the release loose serves only as an address to look up and must not be dereferenced.
    EXPECT_TRUE(freed(loose));
    EXPECT_EQ(kVVErrNone, buffer.checkInMatrix(reader));
}

void VVBufferTest::initReplacesTheActiveMatrixAndFreesTheOldOne() {
    VVObject handle = makeBuffer(VVValue(std::int32_t{2}));
    VVBuffer& buffer = bufferOf(handle);
    const void* unused = buffer.getActiveMatrix();
    watch(buffer.getActiveMatrix());
    ASSERT_EQ(buffer.init(3, VVSymbol("bufferTestInit")), kVVErrNone);
    EXPECT_TRUE(freed(unused));
    EXPECT_EQ(buffer.getBufferName(), VVSymbol("bufferTestInit"));
    EXPECT_EQ(buffer.getActiveMatrix()->getChannelCount(), 3);
    EXPECT_EQ(buffer.getActiveMatrix()->getFrameCount(), 1);

    // One that readers hold is retired and freed at its last check-in.
    VVSampleMatrix* reader = nullptr;
    ASSERT_EQ(buffer.checkOutMatrix(reader), kVVErrNone);
    const void* held = reader;
    watch(reader);
    // The buffer already carries this name, so giving it again does no harm. The 0 channels are
    // refused, yet a new matrix still takes over with a single channel, and the one held by the
    // reader is retired.
    ASSERT_EQ(buffer.init(0, VVSymbol("bufferTestInit")), kVVErrNone);
    EXPECT_FALSE(freed(held));
    EXPECT_EQ(reader->getBufferPoolStage(), kVVBufferPoolStageBecomingIdle);
    EXPECT_EQ(buffer.getActiveMatrix()->getChannelCount(), 1); // 0 channels refused
    EXPECT_EQ(kVVErrNone, buffer.checkInMatrix(reader));
    EXPECT_TRUE(freed(held));
}

TEST_F(VVBufferTest, InitReplacesTheActiveMatrixAndFreesTheOldOne) {
    VV_EXPECT_IN_FRESH_PROCESS([this] { initReplacesTheActiveMatrixAndFreesTheOldOne(); });
}

TEST_F(VVBufferTest, AMatrixHeldWhenTheBufferIsFreedOutlivesIt) {
    VVObject handle = makeBuffer();
    VVSampleMatrix* reader = nullptr;
    ASSERT_EQ(bufferOf(handle).checkOutMatrix(reader), kVVErrNone);
    watch(reader);
    const void* held = reader;
    // Destroys the buffer while one of its matrices is checked out. The matrix is retired, not
    // freed, so the reader can go on writing to it.
    handle = VVObject();
    EXPECT_FALSE(freed(held));
    EXPECT_EQ(reader->poke(0, 0, 0.5), kVVErrNone);
    // Retired, so a check-in (through any buffer) frees it.
    VVObject other = makeBuffer();
    // A check-in relies on the user count and the stage kept in the matrix itself, so a buffer
    // that never owned it can complete the release.
    EXPECT_EQ(bufferOf(other).checkInMatrix(reader), kVVErrNone);
    EXPECT_TRUE(freed(held));
}

//==============================================================================
void VVBufferTest::loadWithoutALoaderAndThenWithOne() {
    // No "soundfile.loader" is registered in this process yet.
    VVObject matrixHandle(kVVSym_samplematrix, VVValue(static_cast<void*>(nullptr)));
    auto& matrix = *static_cast<VVSampleMatrix*>(matrixHandle.instance());
    ASSERT_EQ(matrix.poke(0, 0, 0.125), kVVErrNone);
    // A marker that shows whether a failed load writes to the output.
    VVValue out(VVSymbol("untouched"));
    // This part has to come before the registration below, which lasts for the rest of the
    // process. Without the class no loader can be made, and both ways of loading fail with the
    // samples unchanged.
    EXPECT_EQ(matrix.sendMessage(VVSymbol("load"), VVValue(VVSymbol("any.wav")), out),
              kVVErrInstantiationFailed);
    EXPECT_EQ(matrix.resizeThenLoad(VVValue(VVSymbol("any.wav")), out), kVVErrInstantiationFailed);
    EXPECT_EQ(out, VVValue(VVSymbol("untouched")));
    EXPECT_EQ(samplesOf(matrix), std::vector<double>{0.125});

    VVObject handle = makeBuffer(VVValue(std::int32_t{2}));
    VVBuffer& buffer = bufferOf(handle);
    ASSERT_EQ(buffer.setAttributeValue(kLengthInSamples, VVValue(std::int32_t{3})), kVVErrNone);
    VVSampleMatrix* active = buffer.getActiveMatrix();
    EXPECT_EQ(buffer.sendMessage(VVSymbol("load"), VVValue(VVSymbol("any.wav")), mNone),
              kVVErrInstantiationFailed);
    EXPECT_EQ(buffer.getActiveMatrix(), active);
    EXPECT_EQ(buffer.getBecomingActiveMatrix(), nullptr);

    // A loader that reports an error: its code is the answer.
    ASSERT_EQ(VVClassRegister(VVSymbol("soundfile.loader"), "test",
                              [](VVSymbol, VVValue arguments) -> VVObjectBase* {
                                  return new FakeLoader(arguments);
                              }),
              kVVErrNone);
    // The loader handles the message but puts an error in its output. Both load calls return that
    // code, and the buffer drops the matrix it had prepared and keeps the active one.
    FakeLoader::sReply = kVVErrInvalidValue;
    EXPECT_EQ(matrix.load(VVValue(VVSymbol("any.wav")), out), kVVErrInvalidValue);
    EXPECT_EQ(buffer.load(VVValue(VVSymbol("any.wav")), mNone), kVVErrInvalidValue);
    EXPECT_EQ(buffer.getActiveMatrix(), active);
    EXPECT_EQ(buffer.getBecomingActiveMatrix(), nullptr);

    // A loader that succeeds: the buffer's new active matrix holds what it
    // wrote, in the old shape.
    FakeLoader::sReply = kVVErrNone;
    FakeLoader::sSample = 0.75;
    EXPECT_EQ(buffer.load(VVValue(VVSymbol("any.wav")), mNone), kVVErrNone);
    EXPECT_NE(buffer.getActiveMatrix(), active);
    // The shape is still 3 frames of 2 channels, hence 6 samples, each set by the loader.
    EXPECT_EQ(samplesOf(*buffer.getActiveMatrix()), std::vector<double>(6, 0.75));
    // The matrix loads into its own storage, a single sample here, whereas the buffer loads into a
    // new matrix and then switches to it.
    EXPECT_EQ(matrix.load(VVValue(VVSymbol("any.wav")), out), kVVErrNone);
    EXPECT_EQ(samplesOf(matrix), std::vector<double>{0.75});
}

TEST_F(VVBufferTest, LoadWithoutALoaderAndThenWithOne) {
    VV_EXPECT_IN_FRESH_PROCESS([this] { loadWithoutALoaderAndThenWithOne(); });
}

void VVBufferTest::selfTestPasses() {
    VVObject handle = makeBuffer();
    VVValue report;
    EXPECT_EQ(bufferOf(handle).sendMessage(VVSymbol("test"), VVValue(), report), kVVErrNone);
    EXPECT_EQ(report.size(), 1u);
    // The self-test renames the very buffer it is sent to. That name then stays taken, which is
    // why the body runs in a fresh process.
    EXPECT_EQ(bufferOf(handle).getBufferName(), VVSymbol("myFirstBuffer"));
}

TEST_F(VVBufferTest, SelfTestPasses) {
    VV_EXPECT_IN_FRESH_PROCESS([this] { selfTestPasses(); });
}

} // namespace
