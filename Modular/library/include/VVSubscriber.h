/// The registered class "Subscriber": registers one object of a host patch in
/// the local application's namespace below the chain of its host contexts
/// (one node per enclosing patcher, the top-level one first), numbering a new
/// instance where the address is taken, and exposes single messages and
/// attributes of the object as data objects of their own below its node.
/// "Unsubscribe", or the destruction, takes all of it out again; a node that
/// still has children stays as an empty placeholder.
///
/// Attributes: "relativeAddress", "nodeAddress", "contextAddress" (symbols),
/// "newInstanceCreated", "subscribed" (booleans), all read-only, and
/// "newContextInstanceCreated" (boolean, settable).
///
/// The data objects and observers it makes refer to it by a plain pointer,
/// never by a counted handle, so releasing the subscriber's last reference
/// frees it and everything it made; it detaches them before it goes.
///
/// Threads: everything runs on the caller's (the host's) thread; directory
/// observers may run inside "Subscribe" and "Unsubscribe".
#pragma once

#include <memory>

#include "VVAddress.h"
#include "VVBase.h"
#include "VVHash.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVList;
class VVNode;
class VVNodeDirectory;

class VVSubscriber : public VVObjectBase {
public:
    /// Registers "Subscriber" with the tags "node, subscriber".
    static VVErr registerClass();
    /// A new subscriber for the arguments [object, relative address], or null
    /// when element 0 is not an object element or element 1 is missing.
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    /// Takes the object of element 0 and the relative address of element 1
    /// (a symbol, ".0" instances removed; anything else gives the empty
    /// address).
    explicit VVSubscriber(const VVValue& arguments);
    /// Runs Unsubscribe when subscribed, then detaches every exposed name.
    ~VVSubscriber() override;

    /// input [pointer to a VVList of [name, context pointer] items, top-level
    /// first]: finds or creates the context nodes, then registers the object
    /// below the innermost one (or fills a placeholder there). output becomes
    /// [object's node, context node] (pointers). kVVErrGeneric, leaving the
    /// addresses and output untouched, for a missing or null list, a second
    /// subscription, no local directory, an absolute relative address, a
    /// list item without name or context, or an invalid object with nothing
    /// registered at the target.
    VVErr Subscribe(const VVValue& input, VVValue& output);
    /// Takes the object's node (found where it really is, also after a
    /// rename) and the exposed names out of the directory. Always kVVErrNone.
    VVErr Unsubscribe();

    /// The innermost context node for the list, created where missing; null
    /// for a null list, a missing local directory, or an item without name
    /// or context. An empty list gives the root.
    VVNode* registerContextList(VVList* contextList);

    /// Registers a data object of service "message" at the object's node
    /// joined with messageName (in address form); each value it outputs is
    /// sent to object as that message. kVVErrGeneric, making nothing, when
    /// the object's node is not found or messageName is exposed already.
    VVErr exposeMessage(VVObject object, VVSymbol messageName, VVObject& returnedData);
    /// Registers a data object of service "parameter" or "return" at the
    /// object's node joined with attributeName in address form ("rampDrive"
    /// gives ramp/drive); each value it outputs sets the attribute, and the
    /// attribute's notifications set the data object's "value".
    /// kVVErrGeneric, making nothing, for another service, when the node is
    /// not found or when attributeName is exposed already.
    VVErr exposeAttribute(VVObject object, VVSymbol attributeName, VVSymbol service,
                          VVObject& returnedData);
    /// Removes the node of the exposed name where it really is, its observer
    /// and its entry. kVVErrGeneric when the name is not exposed.
    VVErr unexposeMessage(VVSymbol messageName);
    VVErr unexposeAttribute(VVSymbol attributeName);

    /// The subscribed object.
    const VVObject& getObject() const noexcept { return mObject; }
    VVAddress getRelativeAddress() const noexcept { return mRelativeAddress; }
    VVAddress getNodeAddress() const noexcept { return mNodeAddress; }
    VVAddress getContextAddress() const noexcept { return mContextAddress; }
    bool isSubscribed() const noexcept { return mSubscribed; }

    /// The entry of an exposed name ([data object, object, observer]) for
    /// the callbacks; kVVErrValueNotFound when not exposed.
    VVErr lookupExposedMessage(VVSymbol name, VVValue& entry) const;
    VVErr lookupExposedAttribute(VVSymbol name, VVValue& entry) const;

private:
    /// The node of the object's own address where exposed names go.
    VVNode* findOwnNode(VVNodeDirectory& directory) const;
    /// Registers data below the object's node under name; kVVErrGeneric
    /// when that fails.
    VVErr registerExposed(VVNodeDirectory& directory, VVNode& node, VVSymbol name,
                          const VVObject& data);
    /// Removes the node of one entry and detaches its data object and
    /// observer from this subscriber.
    void removeExposed(VVSymbol name, const VVValue& entry, bool isAttribute);
    /// Removes every entry of table.
    void removeAllExposed(VVHash& table, bool isAttribute);

    VVObject mObject;
    VVAddress mRelativeAddress;
    VVAddress mNodeAddress;
    VVAddress mContextAddress;
    bool mNewInstanceCreated = false;
    bool mNewContextInstanceCreated = false;
    bool mSubscribed = false;
    std::unique_ptr<VVHash> mExposedMessages;
    std::unique_ptr<VVHash> mExposedAttributes;
};

/// The function of an exposed message's data object; baton [pointer to the
/// subscriber, name]. Sends the message to the object. kVVErrGeneric when
/// the subscriber is gone or the name not exposed.
VVErr VVSubscriberMessageReturnValueCallback(const VVValue& baton, const VVValue& data);
/// The function of an exposed attribute's data object: sets the attribute.
VVErr VVSubscriberAttributeReturnValueCallback(const VVValue& baton, const VVValue& data);
/// The observer of an exposed attribute: sets the data object's "value".
VVErr VVSubscriberAttributeObserveValueCallback(const VVValue& baton, const VVValue& data);
