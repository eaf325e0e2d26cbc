/// The registered class "Viewer" (tags "viewer"): the remote face of one
/// parameter. "Send" reaches whatever lives at its address (through an inner
/// "Sender"), with the viewer's own unit added; what comes back (through an
/// inner "Receiver") is converted into that unit by a "dataspace" converter
/// and output through the viewer's own callback function (a viewer is a
/// "callback") and to the observers of "returnedValue". Two more inner
/// receivers follow the "dataspace" and "dataspaceUnit" of the object at the
/// address, so the converter always converts from the unit the parameter
/// holds. Without the "dataspace" class a viewer still works: values pass
/// unconverted.
///
/// Attributes: "address", "description", "type", "tags", "highlight",
/// "freeze", "dataspace" (read-only, hidden), "dataspaceUnit", "active",
/// "returnedValue" (read-only, hidden), besides the callback's "function",
/// "baton" and "notification". Messages (hidden): "Send", "Grab".
///
/// The inner objects' callbacks reach the viewer by a plain pointer; the
/// viewer empties them and unbinds its inner objects when it goes, so
/// nothing is output once its host has let go of it.
///
/// Threads: messages on the caller's thread; values are output on the
/// thread that changed the parameter, inside its notification. No lock.
#pragma once

#include <vector>

#include "VVAddress.h"
#include "VVBase.h"
#include "VVCallback.h"
#include "VVObject.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVAttribute;

class VVViewer : public VVCallback {
public:
    /// Registers "Viewer" with the tags "viewer".
    static VVErr registerClass();
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    /// arguments go to the callback base. Makes the converter when the class
    /// "dataspace" is registered (none otherwise, and no error).
    explicit VVViewer(const VVValue& arguments);
    /// Stops output first, then unbinds and releases the inner objects.
    ~VVViewer() override;

    /// The first element as an address (a symbol, ".0" instances removed).
    /// Creates the missing inner objects and binds them (values arriving
    /// meanwhile are dropped), then fetches and outputs the current value:
    /// answers the value receiver's "Get" (kVVErrGeneric while nothing is
    /// there yet; the viewer binds when it comes). The empty address
    /// releases the inner objects (not the converter) and answers
    /// kVVErrGeneric.
    VVErr setAddress(const VVValue& value);
    /// Stores the flag and notifies "highlight" with [flag]. kVVErrNone.
    VVErr setHighlight(const VVValue& value);
    /// Stores the flag; unfreezing fetches and outputs the current value
    /// (the "Get" answer). kVVErrGeneric before an address is bound.
    VVErr setFreeze(const VVValue& value);
    /// Stores the first symbol (else the empty symbol) as the viewer's unit
    /// and answers the converter's acceptance of it; kVVErrGeneric without
    /// converter. The unit stays stored when refused.
    VVErr setDataspaceUnit(const VVValue& value);
    /// Stores the flag and switches the value receiver; activating fetches
    /// and outputs the current value (the "Get" answer). kVVErrGeneric
    /// before an address is bound.
    VVErr setActive(const VVValue& value);

    /// Sends input to the object at the address, the unit added before each
    /// "ramp" or at the end (not for an empty input, the unit "none", or an
    /// address naming an attribute other than "value"). kVVErrNone, also
    /// when inactive (nothing sent then); kVVErrGeneric without address.
    VVErr Send(const VVValue& input, VVValue& output);
    /// output becomes the raw value of the first object bound (the value
    /// receiver's "Grab"); kVVErrGeneric without address.
    VVErr Grab(const VVValue& input, VVValue& output);

    /// For the inner callbacks.
    void valueReceived(const VVValue& value);
    VVErr dataspaceReceived(const VVValue& value);
    void unitReceived(const VVValue& value);

    VVSymbol getDataspaceUnit() const noexcept { return mDataspaceUnit; }
    const VVValue& getReturnedValue() const noexcept { return mReturnedValue; }

private:
    VVErr refuseSet(const VVValue& value);
    /// A callback for an inner object, remembered to be emptied later.
    VVObject innerCallback(VVCallbackFunction function);
    /// Gives each inner receiver and the sender the empty address and
    /// releases them.
    void releaseInnerObjects();

    VVAddress mAddress;
    VVSymbol mDescription;
    VVSymbol mType;
    VVSymbol mTags;
    bool mHighlight = false;
    bool mFreeze = false;
    VVSymbol mDataspace;
    VVSymbol mDataspaceUnit;
    VVObject mConverter;
    VVObject mDataspaceReceiver;
    VVObject mUnitReceiver;
    bool mActive = true;
    VVValue mReturnedValue;
    VVObject mValueReceiver;
    VVObject mSender;
    std::vector<VVObject> mInnerCallbacks;
    VVAttribute* mHighlightRecord = nullptr;
    VVAttribute* mReturnedValueRecord = nullptr;
};

/// The inner callbacks' functions; baton [pointer to the viewer]. Each
/// answers kVVErrNone (the dataspace one: the converter's answer).
VVErr VVViewerReceiveAddressCallback(const VVValue& baton, const VVValue& data);
VVErr VVViewerReceiveValueCallback(const VVValue& baton, const VVValue& data);
VVErr VVViewerDataspaceCallback(const VVValue& baton, const VVValue& data);
VVErr VVViewerDataspaceUnitCallback(const VVValue& baton, const VVValue& data);
