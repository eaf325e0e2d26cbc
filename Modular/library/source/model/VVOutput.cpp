/*
 * Passes values sent to an output on to the host's callback object and to the observers of the
 * signal attribute, subject to mute and freeze. It also keeps the link to an input: a bare pointer
 * on this side and an entry in the input's mLinkedBy list on the other, which have to change
 * together. Setting inputAddress links an input already registered there and follows the address,
 * so that the directory callback can link or unlink later. Mix and gain are stored in any case,
 * but reach a processing unit only when a derived class has made one.
 */
#include "VVOutput.h"

#include <algorithm>

#include "VVAttribute.h"
#include "VVAudioObjectBase.h"
#include "VVAudioSignal.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVInput.h"
#include "VVModelSupport.h"
#include "VVNodeDirectory.h"
#include "application/VVMessaging.h"

namespace {

struct OutputNames {
    VVSymbol inputAddress{"inputAddress"};
    VVSymbol link{"Link"};
    VVSymbol unlink{"Unlink"};
    VVSymbol sendBypassed{"SendBypassed"};
    VVSymbol mixMessage{"Mix"};
    VVSymbol position{"position"};
    VVSymbol linearGain{"linearGain"};
};

// Built on the first call, which keeps the symbols out of static initialisation.
const OutputNames& names() {
    static const OutputNames sNames;
    return sNames;
}

// A baton emptied by VVModelDetachCallback also ends as null here, so a late call finds no output.
VVOutput* outputOf(const VVValue& baton) {
    return !baton.empty() && baton[0].type() == kVVDataTypePointer
               ? static_cast<VVOutput*>(baton[0].pointer())
               : nullptr;
}

/// The first element as float32: numbers by value, booleans as 0 or 1,
/// anything else (and an empty value) 0.
float floatOf(const VVValue& value) {
    if (value.empty())
        return 0.0f;
    const VVElement& first = value[0];
    if (first.isNumerical() || first.type() == kVVDataTypeBoolean)
        return first.as<float>();
    return 0.0f;
}

} // namespace

VVErr VVOutput::registerClass() {
    return VVClassRegister(kVVSym_Output, "output", &VVOutput::instantiate);
}

VVObjectBase* VVOutput::instantiate(VVSymbol, VVValue arguments) {
    return new VVOutput(arguments);
}

// The first argument, when it is an object, is the host's signal callback. An output can be built
// without one, but Send then fails.
VVOutput::VVOutput(const VVValue& arguments) : VVObjectBase(arguments), mTags(kVVSym_none) {
    if (!arguments.empty() && arguments[0].type() == kVVDataTypeObject)
        mSignalCallback = static_cast<VVObject>(arguments[0]);
    const OutputNames& n = names();
    checkSetUp(registerAttribute(kVVSym_tags, kVVDataTypeValue, &mTags));
    checkSetUp(registerAttribute(n.inputAddress, kVVDataTypeSymbol, &mInputAddress,
                                 &VVOutput::setInputAddress));
    checkSetUp(hideAttribute(n.inputAddress));
    // Mute, mix and gain have no member bound to them. They go through setters, because a change
    // also has to reach the gain or mix unit.
    checkSetUp(registerAttribute(kVVSym_mute, kVVDataTypeBoolean, nullptr, &VVOutput::getMute,
                                 &VVOutput::setMute));
    checkSetUp(registerAttribute(kVVSym_mix, kVVDataTypeFloat64, nullptr, &VVOutput::getMix,
                                 &VVOutput::setMix));
    checkSetUp(registerAttribute(kVVSym_gain, kVVDataTypeFloat64, nullptr, &VVOutput::getGain,
                                 &VVOutput::setGain));
    checkSetUp(registerAttribute(kVVSym_freeze, kVVDataTypeBoolean, &mFreeze));
    checkSetUp(registerAttribute(kVVSym_signal, kVVDataTypeValue, &mSignal));
    checkSetUp(hideAttribute(kVVSym_signal));
    // Read-only as an attribute; Send and notifySignalObserver write the member directly and then
    // notify through mSignalRecord.
    checkSetUp(makeAttributeReadOnly(kVVSym_signal));

    checkSetUp(registerMessage(kVVSym_Send, &VVOutput::Send));
    checkSetUp(registerMessage(n.sendBypassed, &VVOutput::SendBypassed));
    checkSetUp(registerMessage(n.link, &VVOutput::Link));
    checkSetUp(registerMessage(n.unlink, &VVOutput::Unlink));
    checkSetUp(registerMessage(n.mixMessage, &VVOutput::Mix));
    for (const VVSymbol& message : {kVVSym_Send, n.sendBypassed, n.link, n.unlink, n.mixMessage})
        checkSetUp(hideMessage(message));
    // Looked up once, after the attribute is registered, so that sending a signal needs no search
    // by name.
    checkSetUp(findAttribute(kVVSym_signal, &mSignalRecord));
}

VVOutput::~VVOutput() {
    // The directory is left and the baton emptied before the links are undone, so the directory
    // callback finds no output to link again.
    stopFollowing();
    VVModelDetachCallback(mAddressObserver);
    linkInput(nullptr);
    // These inputs hold a bare pointer to this output, which would dangle if it were not cleared
    // here.
    for (VVInput* input : mLinkedBy)
        input->mLinkedOutput.store(nullptr, std::memory_order_release);
    mLinkedBy.clear();
}

// Moves the link from the old input to the new one; null only unlinks. Linking the same input
// again returns early, which keeps this output from entering the list twice.
void VVOutput::linkInput(VVInput* input) {
    VVInput* old = mLinkedInput.load(std::memory_order_relaxed);
    if (old == input)
        return;
    if (old != nullptr)
        std::erase(old->mLinkedBy, this);
    if (input != nullptr)
        input->mLinkedBy.push_back(this);
    // Published last: a thread that loads the pointer with acquire also sees the writes made
    // before this store.
    mLinkedInput.store(input, std::memory_order_release);
}

VVErr VVOutput::Send(const VVValue& input, VVValue&) {
    // The host's signal callback may release us; the signal is stored after.
    const VVSelfReference self(*this);
    if (!mSignalCallback.valid())
        return kVVErrGeneric;
    // While muted nothing goes out, but the value is remembered unless frozen. A freeze set later
    // therefore repeats the latest value, even one that arrived during the mute.
    if (isMuted()) {
        if (!mFreeze)
            mLastValue = input;
        return kVVErrNone;
    }
    VVValue reply;
    // Frozen, the input is ignored and the remembered value goes out again: after 3, a freeze and
    // then 5, the host and the observers get 3.
    if (mFreeze) {
        // The host's answer travels in reply.
        (void)mSignalCallback.send(kVVSym_notify, mLastValue, reply);
        mSignal = mLastValue;
        VVModelNotify(mSignalRecord, mSignal);
    } else {
        // The host's answer travels in reply.
        (void)mSignalCallback.send(kVVSym_notify, input, reply);
        mSignal = input;
        VVModelNotify(mSignalRecord, mSignal);
        mLastValue = input;
    }
    // The result comes from the host's reply alone; the observers have no part in it.
    return VVMessaging::replyCode(reply);
}

VVErr VVOutput::SendBypassed(const VVValue& input, VVValue& output) {
    return Send(input, output);
}

VVErr VVOutput::Link(const VVValue& input, VVValue&) {
    VVInput* linked = input.empty() ? nullptr : dynamic_cast<VVInput*>(input[0].object());
    // An empty value or an object of another class leaves the present link as it was.
    if (linked == nullptr)
        return kVVErrInvalidValue;
    linkInput(linked);
    return kVVErrNone;
}

VVErr VVOutput::Unlink() {
    linkInput(nullptr);
    return kVVErrNone;
}

VVErr VVOutput::Mix(const VVValue& input, VVValue&) {
    return setMix(input);
}

void VVOutput::stopFollowing() {
    VVModelStopFollowing(mAddressObserver, mInputAddress);
}

VVErr VVOutput::setInputAddress(const VVValue& value) {
    const VVAddress address = VVModelAddressOf(value);
    // Without a usable address the observer is unregistered, emptied and dropped, so the next
    // valid address makes a new one.
    if (address.isEmpty()) {
        stopFollowing();
        VVModelDetachCallback(mAddressObserver);
        mAddressObserver = VVObject();
        return kVVErrGeneric;
    }
    // The input may have been registered before this output began to follow the address, so it is
    // linked now. One that appears later is linked by the directory callback.
    if (auto* input =
            dynamic_cast<VVInput*>(VVModelObjectAt(address, kVVSym_Input, kVVSym_InputAudio)))
        linkInput(input);
    VVModelFollowAddress(mAddressObserver, &VVOutputDirectoryCallback, this, mInputAddress,
                         address);
    // Stored after the move, because until then it names the address to leave.
    mInputAddress = address;
    return kVVErrNone;
}

// The percentage is kept even without a unit, though the call then answers kVVErrGeneric. With a
// unit, 25 becomes the position 0.25.
VVErr VVOutput::setMix(const VVValue& value) {
    mMix = floatOf(value);
    if (!mMixUnit.valid())
        return kVVErrGeneric;
    return mMixUnit.instance()->setAttributeValue(names().position,
                                                  VVValue(static_cast<double>(mMix) * 0.01));
}

VVErr VVOutput::getMix(VVValue& value) {
    value = static_cast<double>(mMix);
    return kVVErrNone;
}

// A gain set while muted is stored, but the unit stays at 0 until the mute ends.
VVErr VVOutput::setGain(const VVValue& value) {
    mGain = floatOf(value);
    if (!mGainUnit.valid())
        return kVVErrGeneric;
    return applyGain();
}

VVErr VVOutput::getGain(VVValue& value) {
    value = static_cast<double>(mGain);
    return kVVErrNone;
}

VVErr VVOutput::setMute(const VVValue& value) {
    // Stored before applyGain, which reads the flag back through isMuted.
    mMute.store(VVModelFlagOf(value), std::memory_order_relaxed);
    if (!mGainUnit.valid())
        return kVVErrGeneric;
    return applyGain();
}

VVErr VVOutput::getMute(VVValue& value) {
    value = isMuted();
    return kVVErrNone;
}

// The caller must have checked that mGainUnit is valid. Mute wins without overwriting the gain: 50
// gives 0.5, a mute gives 0, and unmuting gives 0.5 again.
VVErr VVOutput::applyGain() {
    // The gain is a percentage: 100 is unity, as the unit's 1.0 at creation.
    const double linear = isMuted() ? 0.0 : static_cast<double>(mGain) * 0.01;
    return mGainUnit.instance()->setAttributeValue(names().linearGain, VVValue(linear));
}

// Stores and announces a value without the host callback, and without regard to mute or freeze.
VVErr VVOutput::notifySignalObserver(const VVValue& value) {
    mSignal = value;
    VVModelNotify(mSignalRecord, mSignal);
    return kVVErrNone;
}

VVErr VVOutputDirectoryCallback(const VVValue& baton, const VVValue& data) {
    VVOutput* output = outputOf(baton);
    int flag = -1;
    auto* input =
        dynamic_cast<VVInput*>(VVModelNotifiedObject(data, kVVSym_Input, kVVSym_InputAudio, flag));
    // A detached baton, or a node whose object is not one of the two input classes, is no failure:
    // there is just nothing to link.
    if (output == nullptr || input == nullptr)
        return kVVErrNone;
    if (flag == kVVAddressDestroyed)
        output->linkInput(nullptr);
    else if (flag == kVVAddressCreated)
        output->linkInput(input);
    return kVVErrNone;
}
