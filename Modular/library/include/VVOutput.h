/// The registered class "Output" (tag "output"): the control exit of a model.
/// A value sent to it leaves the model through its signal callback, unless
/// it is muted (held back) or frozen (the value it had when frozen is output
/// again). It also takes what a bypassed input passes through
/// ("SendBypassed"), carries the "mix" and "gain" that the audio output
/// applies, and follows the address of its input as the input follows it.
/// "Output.audio" (VVOutputAudio) derives from it.
///
/// Attributes: "tags", "inputAddress" (hidden), "mute", "mix" and "gain"
/// (float32 stored, read as float64, 100 at first), "freeze", "signal"
/// (hidden, read-only). Messages (hidden): "Send", "SendBypassed", "Link"
/// [input], "Unlink", "Mix".
///
/// The link is not a counted reference (see VVInput).
/// Threads: as VVInput; mute and the link are atomic for the audio routine.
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
class VVAudioObjectBase;
class VVAudioSignal;
class VVInput;

class VVOutput : public VVObjectBase {
public:
    /// Registers "Output" with the tag "output".
    static VVErr registerClass();
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    /// arguments [signal callback (object element)].
    explicit VVOutput(const VVValue& arguments);
    ~VVOutput() override;

    /// Passes value on: muted, nothing (the last value follows unless
    /// frozen); frozen, the last value again; else the value, which becomes
    /// the last value. kVVErrGeneric without a signal callback.
    VVErr Send(const VVValue& input, VVValue& output);
    /// The same as Send.
    VVErr SendBypassed(const VVValue& input, VVValue& output);
    /// [input]: links to it. kVVErrInvalidValue, changing nothing, for
    /// anything but an "Input" or "Input.audio".
    VVErr Link(const VVValue& input, VVValue& output);
    VVErr Unlink();
    /// Runs setMix.
    VVErr Mix(const VVValue& input, VVValue& output);

    /// As VVInput::setOutputAddress, following an "Input" or "Input.audio".
    VVErr setInputAddress(const VVValue& value);
    /// Stores the mix (percent); sets the mix unit's "position" to mix/100.
    /// kVVErrGeneric without a mix unit (the value stays stored).
    VVErr setMix(const VVValue& value);
    VVErr getMix(VVValue& value);
    /// Stores the gain (percent); sets the gain unit's "linearGain" to
    /// gain/100. kVVErrGeneric without a gain unit.
    VVErr setGain(const VVValue& value);
    VVErr getGain(VVValue& value);
    /// Stores the flag (numbers truncated: 0.5 is false); the gain unit's
    /// "linearGain" becomes 0 or follows the gain. kVVErrGeneric without a
    /// gain unit (the flag still holds for Send).
    VVErr setMute(const VVValue& value);
    VVErr getMute(VVValue& value);

    /// For the host externals: "signal" becomes value, observers told.
    VVErr notifySignalObserver(const VVValue& value);

    /// Links to input (null unlinks). Message thread.
    void linkInput(VVInput* input) noexcept;
    /// The linked input, or null. Any thread.
    VVInput* getLinkedInput() const noexcept {
        return mLinkedInput.load(std::memory_order_acquire);
    }
    bool isMuted() const noexcept { return mMute.load(std::memory_order_relaxed); }
    VVAddress getInputAddress() const noexcept { return mInputAddress; }

protected:
    /// Sets the gain unit's "linearGain" from mute and gain.
    VVErr applyGain();

    VVValue mTags;
    VVAddress mInputAddress;
    std::atomic<bool> mMute{false};
    float mMix = 100.0f;
    float mGain = 100.0f;
    bool mFreeze = false;
    VVObject mInputSignal;
    VVObject mOutputSignal;
    VVObject mMixSignal;
    VVObject mZeroSignal;
    VVObject mMixUnit;
    VVObject mGainUnit;
    VVAudioSignal* mInputSignalPointer = nullptr;
    VVAudioSignal* mOutputSignalPointer = nullptr;
    VVAudioSignal* mMixSignalPointer = nullptr;
    VVAudioSignal* mZeroSignalPointer = nullptr;
    VVAudioObjectBase* mMixUnitPointer = nullptr;
    VVAudioObjectBase* mGainUnitPointer = nullptr;
    VVObject mSignalCallback;

private:
    friend class VVInput;

    void stopFollowing();

    std::atomic<VVInput*> mLinkedInput{nullptr};
    /// The inputs whose linked output is this one, unlinked when it goes.
    std::vector<VVInput*> mLinkedBy;
    VVValue mLastValue;
    VVObject mAddressObserver;
    VVValue mSignal;
    VVAttribute* mSignalRecord = nullptr;
};

/// The function of an output's address observer; baton [pointer to the
/// output]. kVVErrNone.
VVErr VVOutputDirectoryCallback(const VVValue& baton, const VVValue& data);
