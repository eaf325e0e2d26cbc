// Building the local copy of a distant application's namespace: mirrors or
// proxy data objects made from discovery, single ones on request, and the
// reported creations, destructions and values applied.
#include "VVApplication.h"

#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "VVApplicationManager.h"
#include "VVAttribute.h"
#include "VVCallback.h"
#include "VVGlobalsCache.h"
#include "VVList.h"
#include "VVMirror.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVProtocol.h"
#include "application/VVRemoteAccess.h"

namespace {

using VVRemoteAccess::kLoggedTextLimit;

struct Names {
    VVSymbol get{"get"};
    VVSymbol set{"set"};
    VVSymbol listen{"listen"};
    VVSymbol attributesInstantiate{"AttributesInstantiate"};
    VVSymbol attributeCache{"AttributeCache"};
    VVSymbol deleted{"delete"};
    VVSymbol directoryClear{"DirectoryClear"};
};

const Names& names() {
    static const Names sNames;
    return sNames;
}

/// The protocol's capability flag; an empty value is false.
bool capability(VVProtocol* protocol, VVSymbol name) {
    bool flag = false;
    return protocol->getAttributeValue(name, flag) == kVVErrNone && flag;
}

bool isTwoSymbols(const VVValue& input) {
    return input.size() == 2 && input[0].type() == kVVDataTypeSymbol &&
           input[1].type() == kVVDataTypeSymbol;
}

/// Element 0 as an address (the empty address unless a symbol).
VVAddress addressOf(const VVValue& input) {
    return !input.empty() && input[0].type() == kVVDataTypeSymbol
               ? VVAddress(input[0].symbol().c_str())
               : kVVAdrsEmpty;
}

/// True when text names one level ("name" or "name.instance"): not empty,
/// not "." or "..", and without a separator or a wildcard.
bool isOneLevelName(std::string_view text) {
    return !text.empty() && text != "." && text != ".." &&
           text.find_first_of("/:*") == std::string_view::npos;
}

/// The value element 1 points to, or an empty value.
VVValue reportedOf(const VVValue& input) {
    if (input.size() > 1 && input[1].type() == kVVDataTypePointer && input[1].pointer() != nullptr)
        return *static_cast<const VVValue*>(input[1].pointer());
    return VVValue();
}

} // namespace

VVErr VVApplicationProxyDataValueCallback(const VVValue& baton, const VVValue& data) {
    VVValue value(data);
    return VVProtocolSetAttributeCallback(baton, VVValue(kVVSym_value, static_cast<void*>(&value)));
}

VVObject VVApplication::firstProtocol() const {
    VVApplicationManager* manager = VVModularApplicationManager;
    if (manager == nullptr)
        return VVObject();
    const VVValue protocolNames = manager->getApplicationProtocolNames(mName);
    const VVSymbol name = !protocolNames.empty() && protocolNames[0].type() == kVVDataTypeSymbol
                              ? protocolNames[0].symbol()
                              : kVVSymEmpty;
    VVObject protocol(manager->findProtocol(name));
    if (dynamic_cast<VVProtocol*>(protocol.instance()) == nullptr)
        return VVObject();
    return protocol;
}

VVObject VVApplication::placeObject(VVAddress address, const VVObject& object) {
    std::scoped_lock lock(mDirectoryMutex);
    VVNode* node = nullptr;
    if (mDirectory->getVVNode(address, &node) == kVVErrNone) {
        VVObject replaced = node->getObject();
        (void)node->setObject(object); // always kVVErrNone
        return replaced;
    }
    bool newInstance = false;
    // A node that cannot be made leaves the object out of the tree, where lookups find nothing.
    (void)mDirectory->VVNodeCreate(address, object, nullptr, &node, &newInstance);
    return VVObject();
}

bool VVApplication::placeObjectWhereNoneIs(VVAddress address, const VVObject& object) {
    std::scoped_lock lock(mDirectoryMutex);
    VVList found;
    VVNode* first = nullptr;
    if (mDirectory->Lookup(address, found, &first) == kVVErrNone)
        return false;
    VVNode* node = nullptr;
    bool newInstance = false;
    return mDirectory->VVNodeCreate(address, object, nullptr, &node, &newInstance) == kVVErrNone;
}

bool VVApplication::isHeld(VVAddress address) const {
    std::scoped_lock lock(mDirectoryMutex);
    VVList found;
    VVNode* first = nullptr;
    return mDirectory->Lookup(address, found, &first) == kVVErrNone;
}

VVValue VVApplication::cachedAttributeNames() const {
    VVValue cachedNames;
    std::scoped_lock lock(mDirectoryMutex);
    // Fails only when memory runs out, leaving fewer names.
    (void)mCachedAttributes.getKeys(cachedNames);
    return cachedNames;
}

VVObject VVApplication::makeMirrorObject(VVProtocol* protocol, VVAddress address,
                                         VVSymbol objectType, const VVValue& attributes) const {
    if (objectType == kVVSymEmpty || objectType == kVVSym_none || protocol == nullptr)
        return VVObject();
    const Names& n = names();
    // The callbacks go as functions sharing one baton: the mirror makes each
    // callback object the first time it is used.
    VVValue arguments(objectType);
    auto append = [&](bool allowed, VVCallbackFunction function) {
        arguments.push_back(allowed ? reinterpret_cast<void*>(function) : nullptr);
    };
    const bool canSet = capability(protocol, n.set);
    append(capability(protocol, n.get), &VVProtocolGetAttributeCallback);
    append(canSet, &VVProtocolSetAttributeCallback);
    append(canSet, &VVProtocolSendMessageCallback);
    append(capability(protocol, n.listen), &VVProtocolListenAttributeCallback);
    arguments.push_back(VVObject(protocol));
    arguments.push_back(mName);
    arguments.push_back(static_cast<VVSymbol>(address));

    VVObject mirror(kVVSym_Mirror, arguments);
    VVValue attributeNames;
    // An empty list, the case asked below, is also what a failure leaves.
    (void)mirror.attributes(attributeNames);
    if (attributeNames.empty()) {
        VVValue unused;
        // A mirror that mirrors nothing still stands for the node.
        (void)mirror.send(n.attributesInstantiate, attributes, unused);
    }
    return mirror;
}

VVObject VVApplication::makeProxyData(VVProtocol* protocol, VVAddress address,
                                      VVSymbol service) const {
    VVObject data(kVVSym_Data, VVValue(service));
    // A refused setting keeps the proxy's default.
    (void)data.instance()->setAttributeValue(
        kVVSym_baton, VVValue(VVObject(protocol), mName, static_cast<VVSymbol>(address)));
    // A refused setting keeps the proxy's default.
    (void)data.instance()->setAttributeValue(
        kVVSym_function, VVValue(reinterpret_cast<void*>(&VVApplicationProxyDataValueCallback)));
    return data;
}

VVObject VVApplication::appendMirrorObject(VVProtocol* protocol, VVAddress address,
                                           VVSymbol objectType, const VVValue& attributes) {
    // Made before the lock: describing a class instantiates it. An object a
    // node held before is released after it.
    VVObject mirror = makeMirrorObject(protocol, address, objectType, attributes);
    if (mirror.valid())
        (void)placeObject(address, mirror);
    return mirror;
}

VVObject VVApplication::appendProxyData(VVProtocol* protocol, VVAddress address, VVSymbol service) {
    VVObject data = makeProxyData(protocol, address, service);
    (void)placeObject(address, data);
    return data;
}

VVObject VVApplication::appendProxyContainer(VVProtocol*, VVAddress address) {
    VVObject container(kVVSym_Container);
    std::scoped_lock lock(mDirectoryMutex);
    VVNode* node = nullptr;
    bool newInstance = false;
    // A node that cannot be made leaves the container out of the tree, where lookups find nothing.
    (void)mDirectory->VVNodeCreate(address, container, container.instance(), &node, &newInstance);
    return container;
}

VVErr VVApplication::buildNode(VVProtocol* protocol, VVAddress address, unsigned int depth) {
    std::int64_t requestsLeft = mBuildRequestLimit;
    const VVErr err = buildNodeWithin(protocol, address, depth, requestsLeft);
    if (requestsLeft < 0)
        VVLogError("VVApplication::DirectoryBuild : %.*s stopped after %d requests "
                   "(buildRequestLimit)\n",
                   kLoggedTextLimit, mName.c_str(), static_cast<int>(mBuildRequestLimit));
    return err;
}

VVErr VVApplication::buildNodeWithin(VVProtocol* protocol, VVAddress address, unsigned int depth,
                                     std::int64_t& requestsLeft) {
    // Every request counts down one; below zero the build has run out and
    // nothing more is asked, whatever the peer's answers still name.
    auto mayRequest = [&requestsLeft] { return --requestsLeft >= 0; };
    if (!mayRequest())
        return kVVErrGeneric;
    VVSymbol objectType;
    VVValue children;
    VVValue attributes;
    const VVErr discovered =
        protocol->EmitDiscoverRequest(mName, address, objectType, children, attributes, 0);
    if (discovered != kVVErrNone)
        return discovered;

    VVErr result = kVVErrNone;
    if (!(address == kVVAdrsRoot)) {
        if (mType == kVVSym_mirror) {
            const VVObject mirror = appendMirrorObject(protocol, address, objectType, attributes);
            if (mirror.valid()) {
                // Read through the mirror without the lock: a read asks the
                // distant application and waits for its answer.
                for (const VVElement& name : cachedAttributeNames()) {
                    if (!mayRequest()) {
                        result = kVVErrGeneric;
                        break;
                    }
                    VVValue read;
                    if (mirror.instance()->getAttributeValue(name.symbol(), read) ==
                        kVVErrAttributeNotFound)
                        continue;
                    VVValue unused;
                    // An attribute the mirror cannot cache is asked of the peer instead.
                    (void)mirror.send(names().attributeCache,
                                      VVValue(name.symbol(), static_cast<void*>(&read)), unused);
                }
            }
        } else if (mType == kVVSym_proxy && objectType == kVVSym_Data) {
            VVValue service;
            result = !mayRequest()
                         ? kVVErrGeneric
                         : protocol->EmitGetRequest(mName, address.appendAttribute(kVVSym_service),
                                                    service, 0);
            if (result == kVVErrNone)
                appendProxyData(protocol, address,
                                !service.empty() && service[0].type() == kVVDataTypeSymbol
                                    ? service[0].symbol()
                                    : kVVSymEmpty);
        }
    }

    // A child named twice is built once: a peer repeating names would
    // otherwise make every level cost its repeats again, without end.
    std::unordered_set<const VVAddressBase*> built;
    for (const VVElement& child : children) {
        // A child must name one level below; anything else ("..", "a/b",
        // "*", "") would discover another address than a child's.
        if (child.type() != kVVDataTypeSymbol || !isOneLevelName(child.symbol().c_str()) ||
            depth + 1 > kVVDistantDepthLimit) {
            result = kVVErrGeneric;
            continue;
        }
        const VVAddress childAddress = address.appendAddress(VVAddress(child.symbol().c_str()));
        if (childAddress == address || !(childAddress.getParent() == address)) {
            result = kVVErrGeneric;
            continue;
        }
        if (!built.insert(childAddress.base()).second)
            continue;
        if (buildNodeWithin(protocol, childAddress, depth + 1, requestsLeft) != kVVErrNone)
            result = kVVErrGeneric;
    }
    return result;
}

VVErr VVApplication::DirectoryBuild() {
    if (mType == kVVSym_local)
        return kVVErrGeneric;
    // A directory DirectoryBuild is about to fill: only the local application refuses, and it
    // returned above.
    (void)DirectoryClear();
    const VVObject protocol = firstProtocol();
    auto* unit = dynamic_cast<VVProtocol*>(protocol.instance());
    if (unit == nullptr)
        return kVVErrGeneric;
    return buildNode(unit, kVVAdrsRoot);
}

VVErr VVApplication::DirectoryObserve(const VVValue& input, VVValue&) {
    if (input.size() != 1 ||
        (input[0].type() != kVVDataTypeInt32 && input[0].type() != kVVDataTypeBoolean))
        return kVVErrGeneric;
    const bool enable = static_cast<bool>(input[0]);
    if (mType == kVVSym_local)
        return kVVErrGeneric;
    const VVObject protocol = firstProtocol();
    auto* unit = dynamic_cast<VVProtocol*>(protocol.instance());
    if (unit == nullptr)
        return kVVErrGeneric;
    return unit->EmitListenRequest(mName, VVAddress(kVVAdrsRoot).appendAttribute(kVVSym_life),
                                   enable, 0);
}

VVErr VVApplication::MirrorObjectInstantiate(const VVValue& input, VVValue& output) {
    const VVObject protocol = firstProtocol();
    auto* unit = dynamic_cast<VVProtocol*>(protocol.instance());
    if (mType != kVVSym_mirror || unit == nullptr || !isTwoSymbols(input))
        return kVVErrGeneric;
    const VVAddress address = VVAddress(input[0].symbol().c_str()).normalize().removeAttribute();
    const VVObject mirror = appendMirrorObject(unit, address, input[1].symbol(), VVValue());
    if (mirror.valid()) {
        for (const VVElement& name : cachedAttributeNames()) {
            if (mirror.instance()->findAttribute(name.symbol(), nullptr) != kVVErrNone)
                continue;
            VVValue unused;
            // An attribute the mirror cannot cache is asked of the peer instead.
            (void)mirror.send(names().attributeCache, VVValue(name.symbol()), unused);
        }
    }
    output = VVValue(mirror);
    return kVVErrNone;
}

VVErr VVApplication::ProxyDataInstantiate(const VVValue& input, VVValue& output) {
    const VVObject protocol = firstProtocol();
    auto* unit = dynamic_cast<VVProtocol*>(protocol.instance());
    if (mType != kVVSym_proxy || unit == nullptr || !isTwoSymbols(input))
        return kVVErrGeneric;
    const VVAddress address = VVAddress(input[0].symbol().c_str()).normalize().removeAttribute();
    output = VVValue(appendProxyData(unit, address, input[1].symbol()));
    return kVVErrNone;
}

VVErr VVApplication::UpdateDirectory(const VVValue& input, VVValue&) {
    if (mType == kVVSym_local)
        return kVVErrGeneric;
    const VVAddress address = addressOf(input).removeAttribute();
    if (address.isEmpty())
        return kVVErrGeneric;
    const VVValue reported = reportedOf(input);
    const VVSymbol objectType =
        mLearn
            ? kVVSym_Data
            : (!reported.empty() && reported[0].type() == kVVDataTypeSymbol ? reported[0].symbol()
                                                                            : kVVSymEmpty);
    if (objectType == names().deleted) {
        // The removed nodes' objects are let go after the lock: the last
        // reference of a mirror may be the last one of its protocol too.
        std::vector<VVObject> removed;
        std::scoped_lock lock(mDirectoryMutex);
        VVList found;
        VVNode* first = nullptr;
        if (mDirectory->Lookup(address, found, &first) != kVVErrNone)
            return kVVErrGeneric;
        VVNode* node = nullptr;
        if (mDirectory->getVVNode(address, &node) == kVVErrNone)
            collectObjects(node, removed);
        return mDirectory->VVNodeRemove(address);
    }
    // Refused before anything is made; asked again when placing, since
    // another report may have made the node meanwhile.
    if (isHeld(address))
        return kVVErrGeneric;
    const VVObject protocol = firstProtocol();
    auto* unit = dynamic_cast<VVProtocol*>(protocol.instance());
    if (unit == nullptr)
        return kVVErrGeneric;
    const VVObject made = mType == kVVSym_mirror
                              ? makeMirrorObject(unit, address, objectType, VVValue())
                              : makeProxyData(unit, address, kVVSym_parameter);
    if (!made.valid())
        return kVVErrNone; // a type that makes no mirror ("none"): nothing to hold
    if (!placeObjectWhereNoneIs(address, made))
        return kVVErrGeneric;
    // Set once placed, without the lock: the data object outputs the value.
    // A reported value the proxy refuses leaves its default; the node is placed.
    if (mType != kVVSym_mirror)
        (void)made.instance()->setAttributeValue(kVVSym_value, reported);
    return kVVErrNone;
}

VVErr VVApplication::UpdateAttribute(const VVValue& input, VVValue& output) {
    if (mType == kVVSym_local)
        return kVVErrGeneric;
    if (mLearn)
        (void)UpdateDirectory(input, output);
    const VVAddress address = addressOf(input);
    if (address.isEmpty())
        return kVVErrGeneric;
    VVObject object;
    {
        std::scoped_lock lock(mDirectoryMutex);
        VVNode* node = nullptr;
        if (mDirectory->getVVNode(address.removeAttribute(), &node) != kVVErrNone)
            return kVVErrGeneric;
        object = node->getObject();
    }
    // The object takes the report without the lock: it notifies its observers.
    if (!object.valid())
        return kVVErrGeneric;
    const VVValue reported = reportedOf(input);
    VVSymbol attribute = address.getAttribute();
    if (attribute == kVVSymEmpty)
        attribute = kVVSym_value;
    if (auto* mirror = dynamic_cast<VVMirror*>(object.instance()))
        return mirror->updateAttributeValue(attribute, reported);
    // A report never reaches what the remote requests may not touch: an
    // application's own attributes, hidden ones, pointers and objects.
    if (!VVRemoteAccess::isWritableAttribute(*object.instance(), attribute))
        return kVVErrGeneric;
    return object.instance()->setAttributeValue(attribute, reported);
}

void VVApplication::collectObjects(VVNode* node, std::vector<VVObject>& objects) {
    // A node before its children, in their order, without recursion: a
    // peer's namespace may be deep.
    std::vector<VVNode*> pending{node};
    while (!pending.empty()) {
        VVNode* next = pending.back();
        pending.pop_back();
        if (next->getObject().valid())
            objects.push_back(next->getObject());
        const std::vector<VVNode*>& children = next->getChildNodes();
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}
