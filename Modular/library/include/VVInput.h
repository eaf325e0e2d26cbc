/// The registered class "Input" (tag "input"): the control entry of a model.
/// A value sent to it goes into the model through its signal callback,
/// unless it is muted (dropped) or bypassed (passed straight to the linked
/// output). It follows the address of the output it bypasses to and links or
/// unlinks as an output is registered or removed there, so inputs and
/// outputs may be created in any order. "Input.audio" (VVInputAudio) derives
/// from it.
///
/// Attributes: "tags" (value, ["none"]), "outputAddress" (symbol, hidden),
/// "mute", "bypass" (booleans), "signal" (value, hidden, read-only).
/// Messages (hidden): "Send" value, "Link" [output], "Unlink".
///
/// The link is not a counted reference: an input and its output do not keep
/// each other alive; whichever goes first is unlinked from the other.
///
/// Threads: messages and attributes on the host's message thread; the mute
/// and bypass flags and the link are atomic, so the audio routine may read
/// them while they change.
#pragma once

#include <atomic>
#include <vector>

#include "VVAddress.h"
#include "VVBase.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVAttribute;
class VVAudioSignal;
class VVOutput;

class VVInput : public VVObjectBase {
public:
    /// Registers "Input" with the tag "input".
    static VVErr registerClass();
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    /// arguments [signal callback (object element)]; without it "Send"
    /// refuses.
    explicit VVInput(const VVValue& arguments);
    /// Stops following its address and unlinks itself from every output
    /// linked to it.
    ~VVInput() override;

    /// Passes value on (see the class comment). kVVErrGeneric without a
    /// signal callback; kVVErrNone when muted; else the error at the head of
    /// the receiver's reply, or kVVErrNone.
    VVErr Send(const VVValue& input, VVValue& output);
    /// [output]: links to that input's output. kVVErrInvalidValue, changing
    /// nothing, for anything but an "Output" or "Output.audio".
    VVErr Link(const VVValue& input, VVValue& output);
    /// Empties the link. kVVErrNone.
    VVErr Unlink();

    /// Follows the address (a symbol): links at once to an output registered
    /// there and follows creations and removals at exactly that address.
    /// The empty address (or a non-symbol) stops following and answers
    /// kVVErrGeneric; the stored address and the link stay.
    VVErr setOutputAddress(const VVValue& value);
    VVErr setMute(const VVValue& value);
    VVErr getMute(VVValue& value);
    VVErr setBypass(const VVValue& value);
    VVErr getBypass(VVValue& value);

    /// For the host externals: "signal" becomes value and its observers are
    /// told. kVVErrNone.
    VVErr notifySignalObserver(const VVValue& value);

    /// Links to output (null unlinks). Message thread.
    void linkOutput(VVOutput* output) noexcept;
    /// The linked output, or null. Any thread.
    VVOutput* getLinkedOutput() const noexcept {
        return mLinkedOutput.load(std::memory_order_acquire);
    }
    bool isMuted() const noexcept { return mMute.load(std::memory_order_relaxed); }
    bool isBypassed() const noexcept { return mBypass.load(std::memory_order_relaxed); }
    VVAddress getOutputAddress() const noexcept { return mOutputAddress; }

    /// The audio input's signals; null in a control input.
    VVAudioSignal* getInputSignal() const noexcept { return mInputSignalPointer; }
    VVAudioSignal* getOutputSignal() const noexcept { return mOutputSignalPointer; }

protected:
    /// Makes the audio signals of an audio input.
    void makeAudioSignals();

    VVValue mTags;
    VVAddress mOutputAddress;
    std::atomic<bool> mMute{false};
    std::atomic<bool> mBypass{false};
    VVObject mInputSignal;
    VVObject mOutputSignal;
    VVObject mZeroSignal;
    VVAudioSignal* mInputSignalPointer = nullptr;
    VVAudioSignal* mOutputSignalPointer = nullptr;
    VVAudioSignal* mZeroSignalPointer = nullptr;

private:
    friend class VVOutput;

    /// Stops following the stored address (the observer is removed).
    void stopFollowing();

    std::atomic<VVOutput*> mLinkedOutput{nullptr};
    /// The outputs whose linked input is this one, unlinked when it goes.
    std::vector<VVOutput*> mLinkedBy;
    VVObject mSignalCallback;
    VVObject mAddressObserver;
    VVValue mSignal;
    VVAttribute* mSignalRecord = nullptr;
};

/// The function of an input's address observer; baton [pointer to the
/// input], data [address, node, flag, observer]. kVVErrNone.
VVErr VVInputDirectoryCallback(const VVValue& baton, const VVValue& data);
