/// VVAudioSignalArray, the class "audiosignalarray": the container in which
/// audio signals reach a process routine. A fixed number of slots, each empty
/// or holding one counted reference to a signal, and the number of signals
/// (counted from slot 0) the current call uses. Every audio object owns two,
/// one for its inputs and one for its outputs, and fills them on every call.
///
/// Process routines read signals through getSignal(i) for i below
/// getNumSignals(); an empty slot, or an index beyond the slots, answers null,
/// so a routine checks each signal it reads.
///
/// Threads: no lock. An array belongs to one audio object and is filled and
/// read within that object's process call.
#pragma once

#include <cstdint>

#include "VVBase.h"
#include "VVDataObjectBase.h"

class VVAudioSignal;
class VVSymbol;
class VVValue;

class VVAudioSignalArray : public VVDataObjectBase {
public:
    /// The first argument element is the slot count (floats truncate; 0,
    /// none or not a number gives 1; a negative, NaN or above-65535 count
    /// fails the creation: VVAudioObjectBase::countOf, throws VVException).
    /// All slots empty; the number of signals equals the slot count.
    explicit VVAudioSignalArray(const VVValue& arguments);
    /// Releases every signal still held.
    ~VVAudioSignalArray() override;

    /// Puts signal into slot index: the slot's previous signal is released
    /// and signal referenced (null empties the slot). Storing the signal the
    /// slot already holds costs nothing. The number of signals is not
    /// changed. kVVErrInvalidValue, nothing changed, for an index at or
    /// beyond the slot count (or an array without a table).
    /// Inline: the common case of a call that stores the signals of the
    /// previous call again is a compare, with no call into the library.
    VVErr setSignal(unsigned short index, VVAudioSignal* signal) {
        if (index < mSlotCount && mSlots != nullptr && mSlots[index] == signal)
            return kVVErrNone;
        return replaceSignal(index, signal);
    }
    /// The signal in slot index; null for an empty slot or an index beyond
    /// the slots. Allocation-free.
    VVAudioSignal* getSignal(unsigned short index) const noexcept {
        return index < mSlotCount && mSlots != nullptr ? mSlots[index] : nullptr;
    }
    /// How many slots, from slot 0, the current call uses.
    std::uint16_t getNumSignals() const noexcept { return mNumSignals; }
    /// Sets the number of signals, clipped to the slot count (0 without a table).
    void setNumSignals(std::uint16_t count) noexcept {
        const std::uint16_t limit = mSlots != nullptr ? mSlotCount : 0;
        mNumSignals = count < limit ? count : limit;
    }
    /// The number of slots.
    std::uint16_t getSlotCount() const noexcept { return mSlotCount; }

    /// A fresh table of empty slots (a table still held is chucked first);
    /// number of signals 0. kVVErrAllocFailed when memory runs out.
    VVErr init();
    /// Releases every signal held and frees the table; number of signals 0.
    VVErr chuck();
    /// Releases every signal held; the slots become empty.
    VVErr releaseAll();
    /// allocWithVectorSize(n) of every held signal (empty slots skipped);
    /// answers the first error code among them.
    VVErr allocAllWithVectorSize(unsigned short vectorSize);
    /// The vectorSize of the signal in slot 0; 0 when it is empty.
    std::uint16_t getVectorSize() const noexcept;
    /// numChannels of every held signal becomes min(n, its maxNumChannels).
    VVErr setAllNumChannels(unsigned short channelCount);
    /// setMaxNumChannels(n) of every held signal (0 gives 1); the first error
    /// code among them.
    VVErr setAllMaxNumChannels(unsigned short channelCount);

    /// Registers "audiosignalarray" with the tags "dspLibrary, audio,
    /// processor, dynamics, envelope".
    static VVErr registerClass();
    /// The instantiation function: a new array with the arguments.
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

private:
    /// setSignal for a slot that does not hold signal yet.
    VVErr replaceSignal(unsigned short index, VVAudioSignal* signal);

    VVAudioSignal** mSlots = nullptr;
    std::uint16_t mSlotCount = 1;
    std::uint16_t mNumSignals = 1;
};
