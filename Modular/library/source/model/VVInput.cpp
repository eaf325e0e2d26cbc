/*
 * Passes incoming signals to a host callback, or directly to a linked output when bypassed, and
 * keeps the latest one in an observable attribute. The link is held on both sides, as a pointer
 * here and as an entry in the output's mLinkedBy, and linkOutput changes the two together. It can
 * be set by message, by writing an output address, or by the directory callback when an output
 * appears at or leaves the followed address. Destruction has to undo the observer and the links in
 * both directions, since they are raw pointers.
 */
#include "VVInput.h"

#include <algorithm>

#include "VVAttribute.h"
#include "VVAudioSignal.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVModelSupport.h"
#include "VVNodeDirectory.h"
#include "VVOutput.h"
#include "application/VVMessaging.h"

namespace {

struct InputNames {
    VVSymbol outputAddress{"outputAddress"};
    VVSymbol link{"Link"};
    VVSymbol unlink{"Unlink"};
    VVSymbol sendBypassed{"SendBypassed"};
};

// Built on the first call rather than during static initialisation, whose order between source
// files is not fixed.
const InputNames& names() {
    static const InputNames sNames;
    return sNames;
}

/// The input of a baton [pointer], or null once it detached.
VVInput* inputOf(const VVValue& baton) {
    // The cast holds only for a pointer stored from a VVInput, which is what setOutputAddress
    // hands over as this.
    return !baton.empty() && baton[0].type() == kVVDataTypePointer
               ? static_cast<VVInput*>(baton[0].pointer())
               : nullptr;
}

} // namespace

VVErr VVInput::registerClass() {
    return VVClassRegister(kVVSym_Input, "input", &VVInput::instantiate);
}

VVObjectBase* VVInput::instantiate(VVSymbol, VVValue arguments) {
    return new VVInput(arguments);
}

// The host callback is optional here: if the first argument is not an object, the input is still
// built, but Send answers kVVErrGeneric.
VVInput::VVInput(const VVValue& arguments) : VVObjectBase(arguments), mTags(kVVSym_none) {
    if (!arguments.empty() && arguments[0].type() == kVVDataTypeObject)
        mSignalCallback = static_cast<VVObject>(arguments[0]);
    const InputNames& n = names();
    checkSetUp(registerAttribute(kVVSym_tags, kVVDataTypeValue, &mTags));
    checkSetUp(registerAttribute(n.outputAddress, kVVDataTypeSymbol, &mOutputAddress,
                                 &VVInput::setOutputAddress));
    checkSetUp(hideAttribute(n.outputAddress));
    // Mute and bypass register no field, only a getter and setter, because their flags are atomics
    // that must be read and written through load and store.
    checkSetUp(registerAttribute(kVVSym_mute, kVVDataTypeBoolean, nullptr, &VVInput::getMute,
                                 &VVInput::setMute));
    checkSetUp(registerAttribute(kVVSym_bypass, kVVDataTypeBoolean, nullptr, &VVInput::getBypass,
                                 &VVInput::setBypass));
    checkSetUp(registerAttribute(kVVSym_signal, kVVDataTypeValue, &mSignal));
    checkSetUp(hideAttribute(kVVSym_signal));
    checkSetUp(makeAttributeReadOnly(kVVSym_signal));

    checkSetUp(registerMessage(kVVSym_Send, &VVInput::Send));
    checkSetUp(registerMessage(n.link, &VVInput::Link));
    checkSetUp(registerMessage(n.unlink, &VVInput::Unlink));
    for (const VVSymbol& message : {kVVSym_Send, n.link, n.unlink})
        checkSetUp(hideMessage(message));
    // The record can be looked up only after the signal attribute is registered above; Send and
    // notifySignalObserver notify through it.
    checkSetUp(findAttribute(kVVSym_signal, &mSignalRecord));
}

VVInput::~VVInput() {
    // The directory callback is cut off first, so that it cannot link an output again while the
    // links are being taken down.
    stopFollowing();
    VVModelDetachCallback(mAddressObserver);
    linkOutput(nullptr);
    // These outputs still point at this input; each pointer is cleared with a release store before
    // the object goes.
    for (VVOutput* output : mLinkedBy)
        output->mLinkedInput.store(nullptr, std::memory_order_release);
    mLinkedBy.clear();
}

void VVInput::makeAudioSignals() {
    mInputSignal = VVModelMakeSignal();
    mOutputSignal = VVModelMakeSignal();
    mZeroSignal = VVModelMakeSignal();
    // The raw pointers are taken from the objects just made and depend on them staying held, so
    // both must be replaced together. A signal of another class gives null.
    mInputSignalPointer = dynamic_cast<VVAudioSignal*>(mInputSignal.instance());
    mOutputSignalPointer = dynamic_cast<VVAudioSignal*>(mOutputSignal.instance());
    mZeroSignalPointer = dynamic_cast<VVAudioSignal*>(mZeroSignal.instance());
}

// Moves the link from the old output to the new one: going from A to B removes this input from A's
// mLinkedBy and adds it to B's. Null only unlinks. The early return for an unchanged output keeps
// it from being listed twice.
void VVInput::linkOutput(VVOutput* output) {
    VVOutput* old = mLinkedOutput.load(std::memory_order_relaxed);
    if (old == output)
        return;
    if (old != nullptr)
        std::erase(old->mLinkedBy, this);
    if (output != nullptr)
        output->mLinkedBy.push_back(this);
    mLinkedOutput.store(output, std::memory_order_release);
}

VVErr VVInput::Send(const VVValue& input, VVValue&) {
    // The host's signal callback may release us; the signal is stored after.
    const VVSelfReference self(*this);
    // A missing callback is an error even when muted or bypassed. A muted input answers success,
    // but neither delivers nor stores the signal.
    if (!mSignalCallback.valid())
        return kVVErrGeneric;
    if (isMuted())
        return kVVErrNone;
    VVValue reply;
    VVOutput* output = getLinkedOutput();
    // Bypass takes effect only with a linked output; without one the signal still goes to the host
    // callback.
    if (isBypassed() && output != nullptr)
        // The answer travels in reply, answered below.
        (void)output->sendMessage(names().sendBypassed, input, reply);
    else
        // The answer travels in reply, answered below.
        (void)mSignalCallback.send(kVVSym_notify, input, reply);
    mSignal = input;
    VVModelNotify(mSignalRecord, mSignal);
    return VVMessaging::replyCode(reply);
}

VVErr VVInput::Link(const VVValue& input, VVValue&) {
    VVOutput* output = input.empty() ? nullptr : dynamic_cast<VVOutput*>(input[0].object());
    if (output == nullptr)
        return kVVErrInvalidValue;
    linkOutput(output);
    return kVVErrNone;
}

VVErr VVInput::Unlink() {
    linkOutput(nullptr);
    return kVVErrNone;
}

void VVInput::stopFollowing() {
    VVModelStopFollowing(mAddressObserver, mOutputAddress);
}

VVErr VVInput::setOutputAddress(const VVValue& value) {
    const VVAddress address = VVModelAddressOf(value);
    if (address.isEmpty()) {
        stopFollowing();
        VVModelDetachCallback(mAddressObserver);
        mAddressObserver = VVObject();
        return kVVErrGeneric;
    }
    if (auto* output =
            dynamic_cast<VVOutput*>(VVModelObjectAt(address, kVVSym_Output, kVVSym_OutputAudio)))
        linkOutput(output);
    // mOutputAddress still holds the previous address here and is passed beside the new one, so it
    // is assigned only afterwards. An output already present was linked above; one that arrives
    // later is linked by the callback.
    VVModelFollowAddress(mAddressObserver, &VVInputDirectoryCallback, this, mOutputAddress,
                         address);
    mOutputAddress = address;
    return kVVErrNone;
}

VVErr VVInput::setMute(const VVValue& value) {
    // Relaxed order is enough, as the flag stands alone and publishes no other data.
    mMute.store(VVModelFlagOf(value), std::memory_order_relaxed);
    return kVVErrNone;
}

VVErr VVInput::getMute(VVValue& value) {
    value = isMuted();
    return kVVErrNone;
}

VVErr VVInput::setBypass(const VVValue& value) {
    mBypass.store(VVModelFlagOf(value), std::memory_order_relaxed);
    return kVVErrNone;
}

VVErr VVInput::getBypass(VVValue& value) {
    value = isBypassed();
    return kVVErrNone;
}

// Stores and announces a signal without calling the host callback or checking mute.
VVErr VVInput::notifySignalObserver(const VVValue& value) {
    mSignal = value;
    VVModelNotify(mSignalRecord, mSignal);
    return kVVErrNone;
}

VVErr VVInputDirectoryCallback(const VVValue& baton, const VVValue& data) {
    VVInput* input = inputOf(baton);
    int flag = -1;
    auto* output = dynamic_cast<VVOutput*>(
        VVModelNotifiedObject(data, kVVSym_Output, kVVSym_OutputAudio, flag));
    if (input == nullptr || output == nullptr)
        return kVVErrNone;
    // Any flag other than these two, including the initial -1, leaves the link as it is.
    if (flag == kVVAddressDestroyed)
        input->linkOutput(nullptr);
    else if (flag == kVVAddressCreated)
        input->linkOutput(output);
    return kVVErrNone;
}
