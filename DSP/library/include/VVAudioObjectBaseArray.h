/// VVAudioObjectBaseArray, the class "array": turns a processor written for
/// one channel into a multichannel one. It holds one instance of a named
/// audio class (attribute "class", by default the plug-in unit "gain") per
/// channel and, when it processes, hands channel c of its input and output
/// signals to instance c, in place in the caller's buffers. The number of
/// instances ("size") follows the channel limit "maxNumChannels"; the
/// message "set" sets an attribute on one instance or on all of them.
///
/// A channel whose slot is empty (its class could not be created) is passed
/// from input to output unchanged; channels beyond the instances (signals
/// with more channels than "size") are left as they are. Nothing is read or
/// written beyond the signals' channels and vectors.
///
/// Threads: processing runs under the array's in-use counter and each
/// instance's own. Changing "size", "class" or "maxNumChannels" while another
/// thread processes is not synchronised with it: do it between calls.
#pragma once

#include <cstdint>
#include <vector>

#include "VVAudioObjectBase.h"
#include "VVSymbol.h"

class VVAudioSignal;
class VVAudioSignalArray;
class VVValue;

class VVAudioObjectBaseArray : public VVAudioObjectBase {
public:
    /// The first argument element is the channel count (0 or none gives 1).
    /// Creates one "gain" per channel; when "gain" is not registered the
    /// slots stay empty and the channels pass unchanged. A count countOf
    /// refuses (negative, NaN, above 65535) fails the creation (throws
    /// VVException, which the instantiation reports).
    explicit VVAudioObjectBaseArray(const VVValue& arguments);
    /// Releases the channel signals and every instance.
    ~VVAudioObjectBaseArray() override;

    /// "size": replaces every instance by a fresh one of the current class
    /// (attribute values set through "set" are lost). A slot whose creation
    /// fails stays empty; kVVErrNone unless memory runs out
    /// (kVVErrAllocFailed). kVVErrInvalidValue, nothing changed, for a count
    /// countOf refuses.
    VVErr setSize(const VVValue& value);
    /// "class": the first element's symbol. Creates an instance of it in every
    /// slot; on failure answers the first error code (the environment's, or
    /// kVVErrInvalidType for a class that is not an audio object) and the
    /// class name stays (slots created before the failing one hold new
    /// instances).
    VVErr setClass(const VVValue& value);
    /// The hidden message sent by the base when "maxNumChannels" changes:
    /// sets "size" to the channel limit.
    VVErr updateMaxNumChannels(const VVValue& input, VVValue& output);
    /// "set": [index, name, values…] sets name on instance index;
    /// [name, values…] sets it on every instance. kVVErrWrongNumValues for too
    /// few elements; kVVErrInvalidValue for an index below 0 or at or beyond
    /// size; kVVErrValueNotFound for an empty slot. The all-instances form
    /// answers the first error code among the instances (kVVErrNone when
    /// there are none).
    VVErr set(const VVValue& input, VVValue& output);
    /// The process routine: channel c through instance c.
    VVErr processAudio(VVAudioSignalArray* in, VVAudioSignalArray* out);
    /// Ends at once through VVTestFinish with no assertions.
    VVErr test(VVValue& result) override;

    /// The class of the instances.
    VVSymbol getClassName() const noexcept { return mClassName; }
    /// The number of instance slots.
    std::uint16_t getSize() const noexcept { return mSize; }
    /// The instance of slot index; null for an empty slot or beyond the size.
    VVAudioObjectBase* getProcessor(std::uint16_t index) const noexcept {
        return index < mProcessors.size() ? mProcessors[index] : nullptr;
    }

    /// Registers "array" with the tags "dspLibrary, audio, array".
    static VVErr registerClass();
    /// The instantiation function.
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

private:
    void releaseProcessors() noexcept;

    VVSymbol mClassName;
    std::uint16_t mSize = 0;
    std::vector<VVAudioObjectBase*> mProcessors;
    VVAudioSignal* mInputChannel = nullptr;
    VVAudioSignal* mOutputChannel = nullptr;
};
