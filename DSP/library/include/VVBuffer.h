/// The class "buffer" (tags "dspLibrary, audio, buffer"): a named store of
/// audio samples that several objects share. It owns one active sample matrix
/// and hands it to readers through check-out and check-in. A matrix that may
/// be checked out is never reshaped, refilled or reloaded: each such change
/// prepares a new matrix shaped like the active one, applies the change to it
/// and then makes it the active one. The replaced matrix is retired: it stays,
/// unchanged, for the readers that still hold it and is freed when the last of
/// them checks it in. Only "normalize" and a new sample rate change the active
/// matrix in place.
///
/// Names are unique in the process: a process-wide table refuses a name that
/// any buffer has taken (earlier names of buffers and names of freed buffers
/// included); a buffer without a given name draws a random one.
#pragma once

#include <cstdint>

#include "VVAudioObjectBase.h"
#include "VVBase.h"
#include "VVSymbol.h"

class VVSampleMatrix;
class VVValue;

/// Creation arguments, all optional: [channel count (VVAudioObjectBase::
/// countOf: a non-number gives 0, which the matrix refuses: 1 channel; a
/// negative, NaN or above-65535 count fails the creation), name
/// (a symbol; anything else leaves the buffer unnamed, the empty symbol)].
/// Without a name argument the buffer draws a random name.
///
/// Attributes (beside the audio object's): "name" (symbol), "numChannels",
/// "lengthInSeconds" and "lengthInSamples" (read from and changed through the
/// active matrix, delivering its element types). Messages: "getNames",
/// "normalize", "fill", "load", "checkOutMatrix", "checkInMatrix" and the
/// hidden "updateSampleRate".
///
/// Threads: a buffer and the readers of its matrices are used from one thread
/// at a time (user counts are plain counters). The name table alone may be
/// used by buffers of several threads.
class VVBuffer : public VVAudioObjectBase {
public:
    explicit VVBuffer(const VVValue& arguments);
    /// Releases the active and the prepared matrix when no reader holds them;
    /// an active matrix that readers still hold is retired (freed at its last
    /// check-in). The name stays taken.
    ~VVBuffer() override;

    /// Registers "buffer" with the environment; kVVErrNone also when it is
    /// already registered.
    static VVErr registerClass();
    /// The class's instantiation function (the class name is not used).
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    /// Names the buffer (a taken name leaves the name as it was) and gives it
    /// a new active matrix of 1 frame and channelCount channels (a count of 0
    /// is refused by the matrix: 1 channel) at the buffer's sample rate. The
    /// previous active matrix is released, or retired while readers hold it.
    /// Answers the instantiation's code; on failure the previous matrix stays.
    VVErr init(unsigned short channelCount, VVSymbol name);

    //==========================================================================
    // Name.

    /// The setter of "name": element 0 when it is a symbol, else the empty
    /// symbol. The buffer's own name changes nothing (kVVErrNone); the empty
    /// symbol means a new random name; a name in the table answers
    /// kVVErrInvalidValue, name unchanged. Otherwise the name enters the table
    /// and becomes the buffer's.
    VVErr setName(const VVValue& value);
    /// The buffer's name (the empty symbol while it has none).
    VVSymbol getBufferName() const noexcept { return mName; }
    /// output becomes every name taken in the process, as symbols, in the
    /// table's key order. The input is ignored.
    VVErr getNames(const VVValue& input, VVValue& output);

    //==========================================================================
    // Shape, as the active matrix's getters deliver it; kVVErrGeneric without
    // an active matrix.

    VVErr getNumChannels(VVValue& value);
    VVErr getLengthInSeconds(VVValue& value);
    VVErr getLengthInSamples(VVValue& value);

    //==========================================================================
    // Changes. Each prepares a new matrix adapted to the active one, applies
    // the sample matrix's operation to it and promotes it; a change that
    // fails answers the operation's code, releases the prepared matrix and
    // leaves the active one as it was, so later changes still work. A change
    // while a matrix is prepared (between prepareBecomingActiveMatrix and
    // promoteBecomingActiveMatrix) logs "VVBuffer failed to prepare new
    // SampleMatrix" and answers kVVErrGeneric.

    VVErr setNumChannels(const VVValue& value);
    VVErr setLengthInSeconds(const VVValue& value);
    VVErr setLengthInSamples(const VVValue& value);
    /// The sample matrix's waveform fill (VVSampleMatrix::fill).
    VVErr fill(const VVValue& input, VVValue& output);
    /// The sample matrix's load through "soundfile.loader"
    /// (kVVErrInstantiationFailed without that plug-in).
    VVErr load(const VVValue& input, VVValue& output);

    /// The first step of a change: a new matrix in the prepared slot, adapted
    /// to the active one, at stage kVVBufferPoolStageBecomingActive. Logs and
    /// answers kVVErrGeneric when the slot is taken, the instantiation's code
    /// (or kVVErrInvalidType when "samplematrix" is not a sample matrix) when
    /// none can be made, adaptTo's code when it cannot take the shape.
    VVErr prepareBecomingActiveMatrix();
    /// The last step: the active matrix is retired (freed at once without
    /// users) and the prepared one becomes active. kVVErrGeneric without a
    /// prepared matrix.
    VVErr promoteBecomingActiveMatrix();

    //==========================================================================
    // In place.

    /// Normalizes the active matrix (VVSampleMatrix::normalize): readers
    /// holding it see the scaled samples.
    VVErr normalize(const VVValue& target);
    /// The message "normalize" (it passes no argument): peak 1.0.
    VVErr normalizeMessage();
    /// Sent by the audio object base whenever "sampleRate" is set: the active
    /// matrix takes the buffer's rate (retired matrices keep theirs).
    VVErr updateSampleRate(const VVValue& input, VVValue& output);

    //==========================================================================
    // Readers.

    /// matrix receives the active matrix, whose user count goes up by one;
    /// two check-outs between changes give the same pointer. kVVErrGeneric,
    /// matrix null, without an active matrix or when its count is full.
    VVErr checkOutMatrix(VVSampleMatrix*& matrix);
    /// Lowers the matrix's user count (a count at 0 stays 0) and frees a
    /// retired matrix whose last user this was; the active matrix is never
    /// freed here. The pointer is set to null. kVVErrInvalidValue for null.
    VVErr checkInMatrix(VVSampleMatrix*& matrix);
    /// The message "checkOutMatrix": output becomes one pointer element
    /// holding the checked-out matrix; the input is ignored.
    VVErr checkOutMatrixValues(const VVValue& input, VVValue& output);
    /// The message "checkInMatrix": element 0 must be an object element
    /// holding a "samplematrix" instance (make one from the received pointer:
    /// VVObject(pointer)); anything else, the pointer element included,
    /// answers kVVErrInvalidValue and changes nothing.
    VVErr checkInMatrixValues(const VVValue& input, VVValue& output);
    /// Releases a matrix without users that the buffer does not hold itself:
    /// kVVErrInUse for a matrix with users or for the active or prepared
    /// matrix, kVVErrInvalidValue for null, else the release's code.
    VVErr chuckMatrix(VVSampleMatrix* matrix);

    /// The active matrix (no user counted: for inspection, not for reading
    /// samples across changes); null when none could be made.
    VVSampleMatrix* getActiveMatrix() const noexcept { return mActiveMatrix; }
    /// The prepared matrix; null between changes.
    VVSampleMatrix* getBecomingActiveMatrix() const noexcept { return mBecomingActiveMatrix; }

    /// The self-test: check-outs across changes of length and channels,
    /// check-ins that free the retired matrices, and the sample rate the
    /// active matrix follows. Answers VVTestFinish's code.
    VVErr test(VVValue& report) override;

private:
    /// One sample matrix operation applied by a change.
    using MatrixOperation = VVErr (*)(VVSampleMatrix& matrix, const VVValue& input,
                                      VVValue& output);
    VVErr change(MatrixOperation operation, const VVValue& input, VVValue& output);
    /// Releases the prepared matrix and empties the slot.
    void discardBecomingActiveMatrix();

    VVSymbol mName;
    VVSampleMatrix* mActiveMatrix = nullptr;
    VVSampleMatrix* mBecomingActiveMatrix = nullptr;
};
