/*
 * Ties one address to a host function in both directions. Send passes input to an inner sender,
 * while an inner receiver brings values back through the dataspace converter to the host's
 * function and the returnedValue attribute. Two more receivers follow the address's dataspace and
 * dataspaceUnit attributes and set up that converter. mActive gates Send and the arriving values,
 * and is lowered while the inner objects bind. The inner callbacks hold the viewer as a raw
 * pointer, so teardown detaches them before the members go.
 */
#include "VVViewer.h"

#include "VVAttribute.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVRemoteSupport.h"

namespace {

const VVSymbol kConvert("convert");

/// An object of the class, or an empty handle when it cannot be made.
VVObject makeObject(VVSymbol className, const VVValue& arguments = VVValue()) {
    // An unregistered class is ruled out before construction, and a constructor that throws ends
    // the same way, so callers only have to test instance().
    if (vvEnvironment == nullptr || vvEnvironment->isClassRegistered(className) != kVVErrNone)
        return VVObject();
    try {
        return VVObject(className, arguments);
    } catch (const VVException&) {
        return VVObject();
    }
}

/// The first element when it is a symbol, else the empty symbol.
VVSymbol symbolOf(const VVValue& value) {
    return value.empty() ? kVVSymEmpty : value[0].symbol();
}

// The record may be null, because the constructor ignores the outcome of its attribute lookups;
// the notification is then skipped.
void notifyRecord(VVAttribute* record, const VVValue& value) {
    if (record != nullptr)
        (void)record->sendNotification(kVVSym_notify, value); // observers' answers are theirs
}

} // namespace

VVErr VVViewer::registerClass() {
    return VVClassRegister(kVVSym_Viewer, "viewer", &VVViewer::instantiate);
}

VVObjectBase* VVViewer::instantiate(VVSymbol, VVValue arguments) {
    return new VVViewer(arguments);
}

// The converter is made once, here. When its class is not available the handle stays empty, and
// valueReceived passes values on unconverted.
VVViewer::VVViewer(const VVValue& arguments)
    : VVCallback(arguments), mDescription(kVVSym_none), mType(kVVSym_generic),
      mTags(kVVSym_none), mDataspace(kVVSym_none), mDataspaceUnit(kVVSym_none),
      mConverter(makeObject(kVVSym_dataspace)) {
    checkSetUp(registerAttribute(kVVSym_address, kVVDataTypeSymbol, &mAddress,
                                 VVAttributeSetter(&VVViewer::setAddress)));
    checkSetUp(registerAttribute(kVVSym_description, kVVDataTypeSymbol, &mDescription));
    checkSetUp(registerAttribute(kVVSym_type, kVVDataTypeSymbol, &mType));
    checkSetUp(registerAttribute(kVVSym_tags, kVVDataTypeSymbol, &mTags));
    checkSetUp(registerAttribute(kVVSym_highlight, kVVDataTypeBoolean, &mHighlight,
                                 VVAttributeSetter(&VVViewer::setHighlight)));
    checkSetUp(registerAttribute(kVVSym_freeze, kVVDataTypeBoolean, &mFreeze,
                                 VVAttributeSetter(&VVViewer::setFreeze)));
    // The viewer changes this one itself: dataspaceReceived writes the member directly, without
    // passing through the refusing setter.
    checkSetUp(registerAttribute(kVVSym_dataspace, kVVDataTypeSymbol, &mDataspace,
                                 VVAttributeSetter(&VVViewer::refuseSet)));
    checkSetUp(makeAttributeReadOnly(kVVSym_dataspace));
    checkSetUp(hideAttribute(kVVSym_dataspace));
    checkSetUp(registerAttribute(kVVSym_dataspaceUnit, kVVDataTypeSymbol, &mDataspaceUnit,
                                 VVAttributeSetter(&VVViewer::setDataspaceUnit)));
    checkSetUp(registerAttribute(kVVSym_active, kVVDataTypeBoolean, &mActive,
                                 VVAttributeSetter(&VVViewer::setActive)));
    // Written directly by valueReceived, which then notifies observers through the record looked
    // up at the end of this constructor.
    checkSetUp(registerAttribute(kVVSym_returnedValue, kVVDataTypeValue, &mReturnedValue,
                                 VVAttributeSetter(&VVViewer::refuseSet)));
    checkSetUp(makeAttributeReadOnly(kVVSym_returnedValue));
    checkSetUp(hideAttribute(kVVSym_returnedValue));
    checkSetUp(registerMessage(kVVSym_Send, &VVViewer::Send));
    checkSetUp(registerMessage(kVVSym_Grab, &VVViewer::Grab));
    checkSetUp(hideMessage(kVVSym_Send));
    checkSetUp(hideMessage(kVVSym_Grab));
    (void)findAttribute(kVVSym_highlight, &mHighlightRecord);
    (void)findAttribute(kVVSym_returnedValue, &mReturnedValueRecord);
}

VVViewer::~VVViewer() {
    mActive = false; // nothing arriving during the teardown is output
    // Detaching comes before unbinding and release: a callback kept alive elsewhere, or called
    // during the steps below, then finds no owner instead of a half-destroyed viewer.
    for (const VVObject& callback : mInnerCallbacks)
        VVRemoteDetachCallback(callback);
    const VVValue empty(static_cast<const VVSymbol&>(kVVAdrsEmpty));
    for (VVObject* inner : {&mSender, &mValueReceiver, &mDataspaceReceiver, &mUnitReceiver})
        if (inner->instance() != nullptr)
            (void)inner->instance()->setAttributeValue(kVVSym_address, empty); // unbinds: kVVErrGeneric by design
    // In the order the objects were declared to go.
    mSender = VVObject();
    mValueReceiver = VVObject();
    mReturnedValue.clear();
    mUnitReceiver = VVObject();
    mDataspaceReceiver = VVObject();
    mConverter = VVObject();
}

// Shared setter of the read-only attributes; it leaves the member as it is.
VVErr VVViewer::refuseSet(const VVValue&) {
    return kVVErrReadOnly;
}

// The baton is a plain pointer and does not keep the viewer alive. The handle is recorded so that
// the destructor can detach it, even after the receiver using it has been released.
VVObject VVViewer::innerCallback(VVCallbackFunction function) {
    VVObject callback = VVRemoteMakeCallback(function, VVValue(static_cast<void*>(this)));
    mInnerCallbacks.push_back(callback);
    return callback;
}

void VVViewer::releaseInnerObjects() {
    const VVValue empty(static_cast<const VVSymbol&>(kVVAdrsEmpty));
    // Each object is unbound before its handle is dropped, since dropping the handle alone would
    // leave it bound if something else still held it.
    for (VVObject* inner : {&mSender, &mValueReceiver, &mDataspaceReceiver, &mUnitReceiver}) {
        if (inner->instance() != nullptr)
            (void)inner->instance()->setAttributeValue(kVVSym_address, empty); // unbinds: kVVErrGeneric by design
        *inner = VVObject();
    }
}

// Rebinds everything to a new address: inner objects are made where missing, the sender and value
// receiver are bound, then the two followers, and last the current value is fetched. An empty
// address releases the inner objects and reports kVVErrGeneric.
VVErr VVViewer::setAddress(const VVValue& value) {
    const VVSelfReference self(*this); // an output while binding may release us
    mAddress = VVRemoteAddressOf(value);
    // Saved so that a viewer that was inactive before stays inactive afterwards.
    const bool wasActive = mActive;
    mActive = false; // values delivered while the inner objects bind are dropped
    if (mAddress.isEmpty()) {
        releaseInnerObjects();
        mActive = wasActive;
        return kVVErrGeneric;
    }
    const VVValue address(static_cast<const VVSymbol&>(mAddress));
    // Inner objects from an earlier address are kept and only given the new one; creation happens
    // on first use, after a release, or after a failed attempt.
    if (mSender.instance() == nullptr)
        mSender = makeObject(kVVSym_Sender);
    if (mValueReceiver.instance() == nullptr)
        mValueReceiver =
            makeObject(kVVSym_Receiver, VVValue(innerCallback(&VVViewerReceiveAddressCallback),
                                                innerCallback(&VVViewerReceiveValueCallback)));
    // The receiver takes its address callback first and its value callback second. An empty handle
    // fills the first place because only values matter here.
    if (mDataspaceReceiver.instance() == nullptr)
        mDataspaceReceiver =
            makeObject(kVVSym_Receiver, VVValue(VVObject(), innerCallback(&VVViewerDataspaceCallback)));
    if (mUnitReceiver.instance() == nullptr)
        mUnitReceiver = makeObject(kVVSym_Receiver,
                                   VVValue(VVObject(), innerCallback(&VVViewerDataspaceUnitCallback)));
    // The answers of these settings and fetches are not ours: an address
    // where nothing lives yet binds all the same and waits.
    if (VVObjectBase* sender = mSender.instance())
        (void)sender->setAttributeValue(kVVSym_address, address);
    if (VVObjectBase* receiver = mValueReceiver.instance())
        (void)receiver->setAttributeValue(kVVSym_address, address);
    const struct {
        VVObject& receiver;
        VVSymbol attribute;
    } followers[] = {{mDataspaceReceiver, kVVSym_dataspace}, {mUnitReceiver, kVVSym_dataspaceUnit}};
    // The followers are fetched before the value, so that the converter knows its dataspace and
    // units by the time the value arrives. Their callbacks do not test mActive, so they take
    // effect while the viewer is still quiet.
    for (const auto& follower : followers) {
        if (follower.receiver.instance() == nullptr)
            continue;
        const VVAddress followed = mAddress.appendAttribute(follower.attribute);
        (void)follower.receiver.instance()->setAttributeValue(
            kVVSym_address, VVValue(static_cast<const VVSymbol&>(followed)));
        (void)follower.receiver.send(kVVSym_Get);
    }
    // Has to precede the final Get: valueReceived would drop the fetched value if mActive were
    // still false.
    mActive = wasActive;
    return mValueReceiver.instance() != nullptr ? mValueReceiver.send(kVVSym_Get) : kVVErrGeneric;
}

VVErr VVViewer::setHighlight(const VVValue& value) {
    const VVSelfReference self(*this); // an observer may release us
    mHighlight = VVRemoteBooleanOf(value);
    // Observers are told on each set, even when the flag keeps its value.
    notifyRecord(mHighlightRecord, VVValue(mHighlight));
    return kVVErrNone;
}

// The flag is stored even when there is no receiver yet, although the answer is then
// kVVErrGeneric. Freezing needs no further step, as valueReceived looks at the flag.
VVErr VVViewer::setFreeze(const VVValue& value) {
    mFreeze = VVRemoteBooleanOf(value);
    if (mValueReceiver.instance() == nullptr)
        return kVVErrGeneric;
    if (mFreeze)
        return kVVErrNone;
    // Thawing fetches the current value, since arrivals during the freeze only repeated the old
    // output.
    return mValueReceiver.send(kVVSym_Get);
}

// The member is set before the converter is looked for, so Send adds the unit even without a
// converter.
VVErr VVViewer::setDataspaceUnit(const VVValue& value) {
    mDataspaceUnit = symbolOf(value);
    if (mConverter.instance() == nullptr)
        return kVVErrGeneric;
    return mConverter.instance()->setAttributeValue(kVVSym_outputUnit, VVValue(mDataspaceUnit));
}

// The flag is set before the fetch, so that the fetched value gets through valueReceived.
// Activating thus catches up with what was dropped while inactive; deactivating fetches nothing.
VVErr VVViewer::setActive(const VVValue& value) {
    mActive = VVRemoteBooleanOf(value);
    if (mValueReceiver.instance() == nullptr)
        return kVVErrGeneric;
    (void)mValueReceiver.instance()->setAttributeValue(kVVSym_active, VVValue(mActive)); // always kVVErrNone
    return mActive ? mValueReceiver.send(kVVSym_Get) : kVVErrNone;
}

VVErr VVViewer::Send(const VVValue& input, VVValue&) {
    // Being inactive is not an error: the input is dropped and the caller sees success.
    if (!mActive)
        return kVVErrNone;
    const VVSymbol& attribute = mAddress.getAttribute();
    // A unit only makes sense for the value itself. Input for another attribute, empty input, and
    // input sent while no unit is chosen go out as they came.
    const bool unchanged = input.empty() || mDataspaceUnit == kVVSym_none ||
                           (attribute != kVVSymEmpty && attribute != kVVSym_value);
    VVValue composed;
    if (unchanged) {
        composed = input;
    } else {
        // The unit goes before a ramp, else at the end: the form a data
        // object's "Command" reads.
        composed.reserve(input.size() + 1);
        bool ramped = false;
        // With the unit mm, "10 ramp 500" becomes "10 mm ramp 500", and "10" alone becomes "10
        // mm".
        for (const VVElement& element : input) {
            if (element.type() == kVVDataTypeSymbol && element.symbol() == kVVSym_ramp) {
                composed.append(mDataspaceUnit);
                ramped = true;
            }
            composed.push_back(element);
        }
        if (!ramped)
            composed.append(mDataspaceUnit);
    }
    if (mSender.instance() == nullptr)
        return kVVErrGeneric;
    VVValue ignored;
    (void)mSender.send(kVVSym_Send, composed, ignored); // the sender's answer is not passed on
    return kVVErrNone;
}

// A direct query through the value receiver. Neither mActive nor mFreeze is tested here, and the
// output is handed back without passing through the converter.
VVErr VVViewer::Grab(const VVValue& input, VVValue& output) {
    if (mValueReceiver.instance() == nullptr)
        return kVVErrGeneric;
    return mValueReceiver.send(kVVSym_Grab, input, output);
}

// Takes a value from the address to the host: choose the output, call the host's function, then
// store the output and notify observers. An inactive viewer does none of this.
void VVViewer::valueReceived(const VVValue& value) {
    if (!mActive)
        return;
    const VVSelfReference self(*this); // the host's function may release us
    VVValue output;
    // While frozen, an arrival still triggers the function and the notification, but with the last
    // output in place of the new value.
    if (mFreeze)
        output = mReturnedValue;
    else if (mConverter.instance() != nullptr)
        (void)mConverter.send(kConvert, value, output); // its output is what we show
    else
        output = value;
    VVValue ignored;
    // Having no host function is normal; the output is still stored and announced below.
    if (getFunction() != nullptr)
        (void)notify(output, ignored); // the host's answer is its own
    // Stored after the host's function has run, so during that call returnedValue still reads as
    // the previous output.
    mReturnedValue = output;
    notifyRecord(mReturnedValueRecord, mReturnedValue);
}

VVErr VVViewer::dataspaceReceived(const VVValue& value) {
    const VVSymbol dataspace = symbolOf(value);
    // A repeated dataspace stops here and does not reach the converter.
    if (dataspace == mDataspace)
        return kVVErrNone;
    mDataspace = dataspace;
    if (mConverter.instance() == nullptr)
        return kVVErrNone;
    return mConverter.instance()->setAttributeValue(kVVSym_dataspace, VVValue(dataspace));
}

// The arriving unit is the one the values come in, so it becomes the converter's input unit. The
// output unit belongs to the viewer and is taken from the address only while none is chosen. With
// none chosen, "meter" sets both; if "cm" arrives later, the input becomes cm and the output stays
// meter.
void VVViewer::unitReceived(const VVValue& value) {
    VVObjectBase* converter = mConverter.instance();
    if (converter != nullptr)
        (void)converter->setAttributeValue(kVVSym_inputUnit, value); // a refused unit leaves its own
    if (mDataspaceUnit == kVVSym_none)
        mDataspaceUnit = symbolOf(value);
    if (converter == nullptr)
        return;
    if (converter->setAttributeValue(kVVSym_outputUnit, VVValue(mDataspaceUnit)) == kVVErrNone)
        return;
    // The converter refused the output unit, so its current one is read back, keeping the unit
    // that Send attaches in step with the converter.
    VVValue inForce;
    (void)converter->getAttributeValue(kVVSym_outputUnit, inForce); // empty on failure: the empty unit
    mDataspaceUnit = symbolOf(inForce);
    (void)converter->setAttributeValue(kVVSym_outputUnit, VVValue(mDataspaceUnit)); // the unit in force
}

// Fills the address callback's place when the value receiver is made; the viewer does nothing on
// such notices.
VVErr VVViewerReceiveAddressCallback(const VVValue&, const VVValue&) {
    return kVVErrNone;
}

// A detached baton gives no viewer, and a late value is then dropped with kVVErrNone.
VVErr VVViewerReceiveValueCallback(const VVValue& baton, const VVValue& data) {
    if (VVViewer* viewer = VVRemoteOwnerOf<VVViewer>(baton))
        viewer->valueReceived(data);
    return kVVErrNone;
}

// Unlike the value and unit callbacks, this one passes the viewer's own answer back, which may be
// the converter's refusal of the dataspace.
VVErr VVViewerDataspaceCallback(const VVValue& baton, const VVValue& data) {
    VVViewer* viewer = VVRemoteOwnerOf<VVViewer>(baton);
    return viewer != nullptr ? viewer->dataspaceReceived(data) : kVVErrNone;
}

VVErr VVViewerDataspaceUnitCallback(const VVValue& baton, const VVValue& data) {
    if (VVViewer* viewer = VVRemoteOwnerOf<VVViewer>(baton))
        viewer->unitReceived(data);
    return kVVErrNone;
}
