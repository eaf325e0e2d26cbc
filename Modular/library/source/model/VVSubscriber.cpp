/*
 * Places an object at a node of the local directory and publishes chosen messages and attributes
 * of it as data objects below that node. Subscribe walks a list of [name, context] items from the
 * root, creating nodes as needed, and puts the object at its relative address below the last one.
 * Exposing needs the resulting node address, so it comes after Subscribe. Each exposed name has a
 * table entry [data, object, observer], which the callbacks use to carry values between data and
 * object and which removal uses to undo the set-up. Batons hold a bare pointer to the subscriber,
 * so names have to be removed before it goes away.
 */
#include "VVSubscriber.h"

#include "VVAttribute.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVList.h"
#include "VVModelSupport.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"

namespace {

struct SubscriberNames {
    VVSymbol relativeAddress{"relativeAddress"};
    VVSymbol contextAddress{"contextAddress"};
    VVSymbol newInstanceCreated{"newInstanceCreated"};
    VVSymbol newContextInstanceCreated{"newContextInstanceCreated"};
    VVSymbol subscribed{"subscribed"};
    VVSymbol unsubscribe{"Unsubscribe"};
    VVSymbol aliasRemove{"AliasRemove"};
};

const SubscriberNames& names() {
    static const SubscriberNames sNames;
    return sNames;
}

/// The subscriber named by a baton [pointer, name], or null once it detached.
VVSubscriber* subscriberOf(const VVValue& baton) {
    // A detached data object's baton holds a single null pointer, so it fails the size test. The
    // callbacks stop at the null returned and do not go on to read baton[1].
    if (baton.size() < 2 || baton[0].type() != kVVDataTypePointer)
        return nullptr;
    return static_cast<VVSubscriber*>(baton[0].pointer());
}

/// The node's absolute address.
VVAddress addressOf(const VVNode& node) {
    VVAddress address;
    (void)node.getAddress(address); // always kVVErrNone
    return address;
}

/// The address below node where an exposed name lives: "rampDrive" gives
/// <node>/ramp/drive.
VVAddress exposedAddress(const VVAddress& nodeAddress, VVSymbol name) {
    VVAddress relative;
    (void)convertUpperCasedNameInAddress(name, relative); // a name without capitals stays as it is
    return nodeAddress.appendAddress(relative);
}

/// The child of current for one context list item, created when missing.
VVNode* contextChild(VVNodeDirectory& directory, VVNode& current, const VVAddress& level,
                     void* context, bool& newInstanceCreated) {
    VVList children;
    // The star asks for the children of this name whatever their instance, since the one that
    // holds the context may have a different instance from the one asked for.
    if (current.getChildren(level.getName(), kVVSymStar, children) == kVVErrNone) {
        for (children.begin(); children.end(); children.next()) {
            auto* child = static_cast<VVNode*>(children.current()[0].pointer());
            if (child == nullptr)
                continue;
            // A child matches when it already belongs to this context, under whatever instance, or
            // when it has the instance asked for and no object yet. The first child that meets
            // either test is taken.
            const bool holdsContext = child->getContext() == context;
            const bool isMatchingPlaceholder =
                child->getInstance() == level.getInstance() && !child->getObject().valid();
            if (holdsContext || isMatchingPlaceholder)
                return child;
        }
    }
    // The root is not created as a child of anything: an item "/" stays at the current node and
    // gives it the context only if it has none.
    if (level == VVAddress("/")) {
        if (current.getContext() == nullptr)
            (void)current.setContext(context); // always kVVErrNone
        return &current;
    }
    // The node is created without an object, which makes it a placeholder that a later Subscribe
    // can fill.
    VVNode* created = nullptr;
    if (directory.VVNodeCreate(addressOf(current).appendAddress(level), VVObject(), context,
                               &created, &newInstanceCreated) != kVVErrNone)
        return nullptr;
    return created;
}

} // namespace

VVErr VVSubscriber::registerClass() {
    return VVClassRegister(kVVSym_Subscriber, "node, subscriber", &VVSubscriber::instantiate);
}

VVObjectBase* VVSubscriber::instantiate(VVSymbol, VVValue arguments) {
    // The first argument must be an object handle, but the handle may be invalid: Subscribe has
    // its own cases for that.
    if (arguments.size() < 2 || arguments[0].type() != kVVDataTypeObject)
        return nullptr;
    return new VVSubscriber(arguments);
}

VVSubscriber::VVSubscriber(const VVValue& arguments)
    : VVObjectBase(arguments), mExposedMessages(std::make_unique<VVHash>()),
      mExposedAttributes(std::make_unique<VVHash>()) {
    if (!arguments.empty())
        mObject = static_cast<VVObject>(arguments[0]);
    // Without a symbol the address keeps its initial value, and Subscribe later refuses it unless
    // it is a relative address.
    if (arguments.size() > 1 && arguments[1].type() == kVVDataTypeSymbol)
        mRelativeAddress = VVAddress(arguments[1].symbol());

    const SubscriberNames& n = names();
    // Bound straight to the members, so what Subscribe stores there is what a reader of the
    // attribute gets.
    checkSetUp(registerAttribute(n.relativeAddress, kVVDataTypeSymbol, &mRelativeAddress));
    checkSetUp(registerAttribute(kVVSym_nodeAddress, kVVDataTypeSymbol, &mNodeAddress));
    checkSetUp(registerAttribute(n.contextAddress, kVVDataTypeSymbol, &mContextAddress));
    checkSetUp(registerAttribute(n.newInstanceCreated, kVVDataTypeBoolean, &mNewInstanceCreated));
    checkSetUp(registerAttribute(n.newContextInstanceCreated, kVVDataTypeBoolean,
                                 &mNewContextInstanceCreated));
    checkSetUp(registerAttribute(n.subscribed, kVVDataTypeBoolean, &mSubscribed));
    for (const VVSymbol& name : {n.relativeAddress, kVVSym_nodeAddress, n.contextAddress,
                                 n.newInstanceCreated, n.subscribed})
        checkSetUp(makeAttributeReadOnly(name));

    checkSetUp(registerMessage(kVVSym_Subscribe, &VVSubscriber::Subscribe));
    checkSetUp(registerMessage(n.unsubscribe, &VVSubscriber::Unsubscribe));
}

VVSubscriber::~VVSubscriber() {
    if (mSubscribed)
        // A destructor cannot answer Whatever is still exposed (the directory went first) is
        // detached, so.
        (void)Unsubscribe();
    // that no data object or observer keeps a pointer to this subscriber.
    removeAllExposed(*mExposedMessages, false);
    // After an Unsubscribe the tables have normally been emptied already, and then there is
    // nothing left to do here.
    removeAllExposed(*mExposedAttributes, true);
}

// Gives the node of the last item, or null when the list or directory is null, or when an item
// lacks a name or a context pointer. Nodes made for earlier items stay in the tree in that case.
// For [/, A] and [voice, B] the walk stays at the root, then finds or creates /voice and returns
// it.
VVNode* VVSubscriber::registerContextList(VVList* contextList) {
    VVNodeDirectory* directory = VVModelLocalDirectory();
    if (contextList == nullptr || directory == nullptr)
        return nullptr;
    VVNode* current = directory->getRoot();
    for (contextList->begin(); contextList->end(); contextList->next()) {
        const VVValue& item = contextList->current();
        const VVSymbol name =
            !item.empty() && item[0].type() == kVVDataTypeSymbol ? item[0].symbol() : kVVSymEmpty;
        const VVAddress level(name.c_str());
        // Covers both an empty item and one whose first element is not a symbol, as each was given
        // the empty name above.
        if (level.isEmpty())
            return nullptr;
        void* context =
            item.size() > 1 && item[1].type() == kVVDataTypePointer ? item[1].pointer() : nullptr;
        if (context == nullptr)
            return nullptr;
        current = contextChild(*directory, *current, level, context, mNewContextInstanceCreated);
        if (current == nullptr)
            return nullptr;
    }
    // For an empty list this is the root.
    return current;
}

// On success output becomes [node, context node]. On failure output is left alone, though context
// nodes made on the way remain.
VVErr VVSubscriber::Subscribe(const VVValue& input, VVValue& output) {
    // The directory's observers, told of the new node, may release us.
    const VVSelfReference self(*this);
    // Cleared before the checks, so that after a refused call the flags do not still describe an
    // earlier one.
    mNewInstanceCreated = false;
    mNewContextInstanceCreated = false;
    VVNodeDirectory* directory = VVModelLocalDirectory();
    // The address has to be relative because it is appended below the context node.
    if (input.empty() || input[0].type() != kVVDataTypePointer || input[0].pointer() == nullptr ||
        mSubscribed || directory == nullptr || mRelativeAddress.getType() != kVVAddressRelative)
        return kVVErrGeneric;

    VVNode* contextNode = registerContextList(static_cast<VVList*>(input[0].pointer()));
    if (contextNode == nullptr)
        return kVVErrGeneric;
    // A node created for the object takes the context of the last node in the list.
    void* context = contextNode->getContext();
    const VVAddress contextAddress = addressOf(*contextNode);
    const VVAddress target = contextAddress.appendAddress(mRelativeAddress);

    VVNode* found = nullptr;
    // Reset on failure, so that null means "nothing at the target" in the cases below.
    if (directory->getVVNode(target, &found) != kVVErrNone)
        found = nullptr;
    VVNode* node = nullptr;
    const bool objectIsValid = mObject.valid();
    // Nothing at the target: a valid object gets a new node. An empty handle can join an existing
    // node but not make one.
    if (found == nullptr) {
        if (!objectIsValid || directory->VVNodeCreate(target, mObject, context, &node,
                                                      &mNewInstanceCreated) != kVVErrNone)
            return kVVErrGeneric;
    } else if (!objectIsValid || (found->getObject().valid() && found == contextNode)) {
        // No node is made: a subscriber without an object shares the one found, and so does one
        // whose target is the context node itself, already holding an object.
        node = found;
    } else if (found->getObject().valid()) {
        // An object already lives at the target. The directory decides where the new node goes and
        // reports through mNewInstanceCreated.
        if (directory->VVNodeCreate(target, mObject, context, &node, &mNewInstanceCreated) !=
            kVVErrNone)
            return kVVErrGeneric;
    } else {
        // A placeholder left for this address: the object moves in.
        (void)found->setObject(mObject); // always kVVErrNone
        // A context the placeholder already has is kept.
        if (found->getContext() == nullptr)
            (void)found->setContext(context); // always kVVErrNone
        // No node is created in this case, so the created notification is sent explicitly below.
        node = found;
        // Observers' answers are ignored.
        (void)directory->notifyObservers(target, node, kVVAddressCreated);
    }

    // Read back from the node and not copied from target, since the two can differ. If
    // /synth/voice was taken and the node became /synth/voice.1, nodeAddress holds the latter and
    // relativeAddress becomes the part below the context.
    mNodeAddress = addressOf(*node);
    mContextAddress = contextAddress;
    (void)node->getAddress(mRelativeAddress, mContextAddress); // always kVVErrNone
    mSubscribed = true;
    output = VVValue(static_cast<void*>(node), static_cast<void*>(contextNode));
    return kVVErrNone;
}

VVErr VVSubscriber::Unsubscribe() {
    // The directory's observers, told of the removal, may release us.
    const VVSelfReference self(*this);
    VVNodeDirectory* directory = VVModelLocalDirectory();
    // A subscriber without an object has only joined a node, so it leaves that node alone.
    if (directory != nullptr && mObject.valid()) {
        // Searched by object, with the stored address as a hint, because the node may have been
        // renamed since Subscribe.
        if (VVNode* node = VVModelFindNodeOf(*directory, mObject, mNodeAddress)) {
            const VVAddress address = addressOf(*node);
            // Only a childless node other than the root is removed. Otherwise the node stays for
            // what lies below it and loses just its object, which leaves a placeholder for a later
            // Subscribe.
            if (!node->hasChildren() && node != directory->getRoot()) {
                // A node already gone is fine.
                (void)directory->VVNodeRemove(address);
            } else {
                // The object leaves the node after these steps, so observers of the destroyed
                // notification can still reach it through the node, as VVOutputDirectoryCallback
                // does to check its class.
                if (mObject.name() == kVVSym_Container)
                    // Its answer is not used.
                    (void)mObject.send(names().aliasRemove);
                // Observers' answers are ignored.
                (void)directory->notifyObservers(address, node, kVVAddressDestroyed);
                (void)node->setObject(VVObject()); // always kVVErrNone
            }
        }
    }
    // Done even when no directory or node was found, since the data objects and observers still
    // point to this subscriber.
    removeAllExposed(*mExposedMessages, false);
    removeAllExposed(*mExposedAttributes, true);
    return kVVErrNone;
}

// Null while nodeAddress is empty. The object is the first key, because it is found even after a
// rename; the stored address serves a subscriber without an object, or one whose object is no
// longer in the tree.
VVNode* VVSubscriber::findOwnNode(VVNodeDirectory& directory) const {
    if (mNodeAddress.isEmpty())
        return nullptr;
    VVNode* node = nullptr;
    if (mObject.valid())
        node = VVModelFindNodeOf(directory, mObject, mNodeAddress);
    if (node == nullptr && directory.getVVNode(mNodeAddress, &node) != kVVErrNone)
        node = nullptr;
    return node;
}

VVErr VVSubscriber::registerExposed(VVNodeDirectory& directory, VVNode& node, VVSymbol name,
                                    const VVObject& data) {
    VVNode* created = nullptr;
    // Not passed on: removeExposed searches for the data object itself, so it finds the node even
    // at an address other than the one asked for.
    bool renamed = false;
    return directory.VVNodeCreate(exposedAddress(addressOf(node), name), data, node.getContext(),
                                  &created, &renamed);
}

// What the new data object returns is sent to object by VVSubscriberMessageReturnValueCallback.
// The baton carries only the subscriber and the name; the callback gets the object from the table
// entry.
VVErr VVSubscriber::exposeMessage(VVObject object, VVSymbol messageName, VVObject& returnedData) {
    VVNodeDirectory* directory = VVModelLocalDirectory();
    VVNode* node = directory != nullptr ? findOwnNode(*directory) : nullptr;
    // A name exposed already keeps its data object: a second one would get
    // no entry of its own, so nothing would ever take it out again.
    VVValue exposed;
    if (node == nullptr || mExposedMessages->lookup(messageName, exposed) == kVVErrNone)
        return kVVErrGeneric;
    returnedData = VVObject(kVVSym_Data, VVValue(kVVSym_message));
    VVObjectBase* data = returnedData.instance();
    if (data == nullptr)
        return kVVErrGeneric;
    // A callback takes any baton and function.
    (void)data->setAttributeValue(kVVSym_baton, VVValue(static_cast<void*>(this), messageName));
    // A callback takes any baton and function.
    (void)data->setAttributeValue(
        kVVSym_function, VVValue(reinterpret_cast<void*>(&VVSubscriberMessageReturnValueCallback)));
    // A name that cannot be exposed stays unreachable; the others are exposed.
    (void)registerExposed(*directory, *node, messageName, returnedData);
    // The third place is for an attribute observer. It is an empty handle for a message, so
    // removeExposed has nothing to unregister.
    return mExposedMessages->append(messageName, VVValue(returnedData, object, VVObject()));
}

// Joins data and attribute in both directions: the data object's function sets the attribute on
// object, and an observer on the attribute writes its changes into the data object's value.
VVErr VVSubscriber::exposeAttribute(VVObject object, VVSymbol attributeName, VVSymbol service,
                                    VVObject& returnedData) {
    VVNodeDirectory* directory = VVModelLocalDirectory();
    VVNode* node = directory != nullptr ? findOwnNode(*directory) : nullptr;
    VVValue exposed; // exposed already: as for messages
    // A service other than parameter or return is refused before a data object is made.
    if (node == nullptr || (service != kVVSym_parameter && service != kVVSym_return) ||
        mExposedAttributes->lookup(attributeName, exposed) == kVVErrNone)
        return kVVErrGeneric;
    returnedData = VVObject(kVVSym_Data, VVValue(service));
    VVObjectBase* data = returnedData.instance();
    if (data == nullptr)
        return kVVErrGeneric;
    // Both callbacks get the same pair, so each finds the same table entry by name.
    const VVValue baton(static_cast<void*>(this), attributeName);
    // A callback takes any baton and function.
    (void)data->setAttributeValue(kVVSym_baton, baton);
    // A callback takes any baton and function.
    (void)data->setAttributeValue(kVVSym_function, VVValue(reinterpret_cast<void*>(
                                                       &VVSubscriberAttributeReturnValueCallback)));
    // A name that cannot be exposed stays unreachable; the others are exposed.
    (void)registerExposed(*directory, *node, attributeName, returnedData);

    // Stays empty when object has no such attribute. The entry is stored all the same, and removal
    // then skips the unregistering.
    VVObject observer;
    VVAttribute* record = nullptr;
    if (object.instance() != nullptr &&
        object.instance()->findAttribute(attributeName, &record) == kVVErrNone) {
        observer = VVModelMakeCallback(&VVSubscriberAttributeObserveValueCallback, baton);
        // Always kVVErrNone.
        (void)record->registerObserverForNotifications(observer);
    }
    // Until this entry exists both callbacks answer kVVErrGeneric, so a change that arrives
    // earlier is not carried over. The observer is kept because unregistering needs the same
    // handle.
    return mExposedAttributes->append(attributeName, VVValue(returnedData, object, observer));
}

VVErr VVSubscriber::unexposeMessage(VVSymbol messageName) {
    VVValue entry;
    if (mExposedMessages->lookup(messageName, entry) != kVVErrNone)
        return kVVErrGeneric;
    removeExposed(messageName, entry, false);
    return kVVErrNone;
}

VVErr VVSubscriber::unexposeAttribute(VVSymbol attributeName) {
    VVValue entry;
    if (mExposedAttributes->lookup(attributeName, entry) != kVVErrNone)
        return kVVErrGeneric;
    removeExposed(attributeName, entry, true);
    return kVVErrNone;
}

VVErr VVSubscriber::lookupExposedMessage(VVSymbol name, VVValue& entry) const {
    return mExposedMessages->lookup(name, entry);
}

VVErr VVSubscriber::lookupExposedAttribute(VVSymbol name, VVValue& entry) const {
    return mExposedAttributes->lookup(name, entry);
}

// Undoes one name step by step: directory node, data baton, attribute observer, table entry. A
// step is skipped when what it needs is gone, so a name can be cleared even after the directory or
// the object has disappeared.
void VVSubscriber::removeExposed(VVSymbol name, const VVValue& entry, bool isAttribute) {
    const VVObject data = entry.size() > 0 ? static_cast<VVObject>(entry[0]) : VVObject();
    const VVObject object = entry.size() > 1 ? static_cast<VVObject>(entry[1]) : VVObject();
    const VVObject observer = entry.size() > 2 ? static_cast<VVObject>(entry[2]) : VVObject();
    VVNodeDirectory* directory = VVModelLocalDirectory();
    if (directory != nullptr && data.instance() != nullptr) {
        // Where the data object really is: a rename of an enclosing node
        // moves it away from the address computed from nodeAddress.
        if (VVNode* node = VVModelFindNodeOf(*directory, data, exposedAddress(mNodeAddress, name)))
            (void)directory->VVNodeRemove(addressOf(*node)); // a node already gone is fine
    }
    // Someone may still hold the data object. With its baton emptied, the callback answers
    // kVVErrGeneric and does not reach this subscriber.
    if (data.instance() != nullptr)
        // A callback's baton takes any value.
        (void)data.instance()->setAttributeValue(kVVSym_baton,
                                                 VVValue(static_cast<void*>(nullptr)));
    // Looked up again by name, because the entry stores no pointer to the attribute's record.
    VVAttribute* record = nullptr;
    if (observer.instance() != nullptr && object.instance() != nullptr &&
        object.instance()->findAttribute(name, &record) == kVVErrNone)
        // An observer not registered is fine.
        (void)record->unregisterObserverForNotifications(observer);
    // Always kVVErrNone; an absent entry is fine.
    (void)(isAttribute ? mExposedAttributes : mExposedMessages)->remove(name);
}

// The table must be the one isAttribute selects, since removeExposed picks the table to erase from
// by that flag.
void VVSubscriber::removeAllExposed(VVHash& table, bool isAttribute) {
    // The names are collected first, because removeExposed takes entries out of the table while
    // the loop runs.
    VVValue keys;
    (void)table.getKeys(keys); // fails only when memory runs out, leaving fewer names
    for (const VVElement& key : keys) {
        VVValue entry;
        // An earlier removal may have led an observer to unexpose this name already.
        if (table.lookup(key.symbol(), entry) == kVVErrNone)
            removeExposed(key.symbol(), entry, isAttribute);
    }
}

// Carries a value from data to object. The name in the baton is both the table key and the
// message: an exposed "Reset" whose data returns 1 becomes a send of Reset with 1. An error means
// that the subscriber has detached or the entry is not there, not that the message failed.
VVErr VVSubscriberMessageReturnValueCallback(const VVValue& baton, const VVValue& data) {
    VVSubscriber* subscriber = subscriberOf(baton);
    VVValue entry;
    if (subscriber == nullptr ||
        subscriber->lookupExposedMessage(baton[1].symbol(), entry) != kVVErrNone ||
        entry.size() < 2)
        return kVVErrGeneric;
    const VVObject object = static_cast<VVObject>(entry[1]);
    VVValue ignored;
    (void)object.send(baton[1].symbol(), data, ignored); // the return's answer is not used
    return kVVErrNone;
}

// Carries a value from data to the attribute of the same name. Success means that the value was
// handed over, not that the attribute accepted it.
VVErr VVSubscriberAttributeReturnValueCallback(const VVValue& baton, const VVValue& data) {
    VVSubscriber* subscriber = subscriberOf(baton);
    VVValue entry;
    if (subscriber == nullptr ||
        subscriber->lookupExposedAttribute(baton[1].symbol(), entry) != kVVErrNone ||
        entry.size() < 2 || entry[1].object() == nullptr)
        return kVVErrGeneric;
    VVValue copy(data);
    (void)entry[1].object()->setAttributeValue(baton[1].symbol(), copy); // answer not used
    return kVVErrNone;
}

// The opposite direction: a change of the attribute is written into the data object in the entry's
// first place, where the return callback above uses the object in the second.
VVErr VVSubscriberAttributeObserveValueCallback(const VVValue& baton, const VVValue& data) {
    VVSubscriber* subscriber = subscriberOf(baton);
    VVValue entry;
    if (subscriber == nullptr ||
        subscriber->lookupExposedAttribute(baton[1].symbol(), entry) != kVVErrNone ||
        entry.empty() || entry[0].object() == nullptr)
        return kVVErrGeneric;
    VVValue copy(data);
    (void)entry[0].object()->setAttributeValue(kVVSym_value, copy); // answer not used
    return kVVErrNone;
}
