// The container's messages that act on its model: Send, Init, the alias and
// Rename.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "VVApplication.h"
#include "VVAttribute.h"
#include "VVContainer.h"
#include "VVContainerNames.h"
#include "VVGlobalsCache.h"
#include "VVHash.h"
#include "VVList.h"
#include "VVModelSupport.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVNodeLib.h"
#include "application/VVRemoteAccess.h"

namespace {

/// The "priority" of an object as int32; 0 when it is not valid or has none.
std::int32_t priorityOf(const VVObject& object) {
    if (!object.valid())
        return 0;
    VVValue value;
    if (object.instance()->getAttributeValue(kVVSym_priority, value) != kVVErrNone || value.empty())
        return 0;
    return value[0].as<std::int32_t>();
}

/// The attribute part converted through the local application's name table.
VVSymbol convertedAttribute(VVSymbol attribute) {
    if (attribute == kVVSymEmpty)
        return kVVSym_value;
    VVApplication* application = VVModelLocalApplication();
    if (application == nullptr)
        return attribute;
    VVValue stored;
    if (application->getAppNameTable().lookup(attribute, stored) != kVVErrNone)
        return attribute;
    return !stored.empty() && stored[0].type() == kVVDataTypeSymbol ? stored[0].symbol()
                                                                    : kVVSymEmpty;
}

/// The service of a data object; the empty symbol when it is not a symbol.
VVSymbol serviceOf(const VVObject& object) {
    VVValue service;
    // An object without a service answers an empty one.
    (void)object.instance()->getAttributeValue(kVVSym_service, service);
    return !service.empty() && service[0].type() == kVVDataTypeSymbol ? service[0].symbol()
                                                                      : kVVSymEmpty;
}

/// Clears the flag when the scope ends.
struct SendingScope {
    bool& flag;
    explicit SendingScope(bool& f) : flag(f) { flag = true; }
    ~SendingScope() { flag = false; }
    SendingScope(const SendingScope&) = delete;
    SendingScope& operator=(const SendingScope&) = delete;
};

} // namespace

bool VVContainerCompareObjectPriority(VVValue& a, VVValue& b) {
    const std::int32_t pa = a.size() > 1 ? a[1].as<std::int32_t>() : 0;
    const std::int32_t pb = b.size() > 1 ? b[1].as<std::int32_t>() : 0;
    if (pa != 0 && pb == 0)
        return true;
    if (pa == 0 && pb != 0)
        return false;
    if (pa != 0)
        return pa < pb;
    return std::strcmp(a[0].symbol().c_str(), b[0].symbol().c_str()) < 0;
}

std::vector<VVSymbol> VVContainer::keysByPriority() const {
    std::vector<VVValue> keys;
    keys.reserve(mCache.size());
    for (const auto& [key, element] : mCache)
        keys.push_back(VVValue(key, priorityOf(element.object)));
    std::stable_sort(keys.begin(), keys.end(), [](const VVValue& a, const VVValue& b) {
        return VVContainerCompareObjectPriority(const_cast<VVValue&>(a), const_cast<VVValue&>(b));
    });
    std::vector<VVSymbol> ordered;
    ordered.reserve(keys.size());
    for (const VVValue& key : keys)
        ordered.push_back(key[0].symbol());
    return ordered;
}

VVErr VVContainer::Send(const VVValue& input, VVValue&) {
    // The address must be a symbol and the value a caller's VVValue.
    if (input.size() < 2 || input[0].type() != kVVDataTypeSymbol ||
        input[1].type() != kVVDataTypePointer || input[1].pointer() == nullptr)
        return kVVErrInvalidValue;
    // The delivery may release our last handle; the sending flag is ours.
    const VVSelfReference self(*this);
    if (mIsSending) {
        // A Send caused by the delivery of another is dropped, and the
        // guard opens for the next one.
        mIsSending = false;
        return kVVErrNone;
    }
    const VVAddress address(input[0].symbol());
    const VVValue& value = *static_cast<const VVValue*>(input[1].pointer());
    const VVSymbol attribute = convertedAttribute(address.getAttribute());
    if (std::strchr(address.c_str(), '*') != nullptr)
        return sendWildcard(address, value, attribute);
    return sendTo(address, value, attribute);
}

VVErr VVContainer::sendWildcard(const VVAddress& address, const VVValue& value,
                                VVSymbol attribute) {
    VVAddress head;
    VVAddress tail;
    (void)address.splitAt(0, head, tail); // without a '/' the head is the whole address
    VVErr answer = kVVErrNone;
    for (const VVSymbol& key : keysByPriority()) {
        const VVAddress cached(key);
        std::int8_t depth = 0;
        const VVAddressComparisonFlag comparison = head.compare(cached, depth);
        VVAddress target;
        if (comparison == kVVAddressEqual)
            target = cached.appendAddress(tail).appendAttribute(attribute);
        else if (comparison == kVVAddressUpper && address.compare(cached, depth) == kVVAddressEqual)
            target = cached.appendAttribute(attribute);
        else
            continue;
        // Delivered without expanding again: the first level now names a
        // cached key, and a wildcard left in the tail is a sub-container's to
        // expand one level down. Sent through Send, "filter/*" would expand
        // to itself without end.
        if (sendTo(target, value, attribute) != kVVErrNone)
            answer = kVVErrGeneric;
    }
    return answer;
}

VVErr VVContainer::sendTo(const VVAddress& address, const VVValue& value, VVSymbol attribute) {
    SendingScope sending(mIsSending);
    auto found = mCache.find(address.removeAttribute());
    if (found != mCache.end()) {
        const VVObject object = found->second.object;
        const VVSymbol className = object.name();
        VVValue ignored;
        if (className == kVVSym_Data && attribute == kVVSym_value) {
            // The command's answer is not used: a value the parameter
            // refuses is its own business, not the sender's.
            if (serviceOf(object) != kVVSym_return)
                (void)object.send(kVVSym_Command, value, ignored);
            return kVVErrNone;
        }
        if (className == kVVSym_Viewer && attribute == kVVSym_value) {
            (void)object.send(kVVSym_Send, value, ignored); // its answer is not used
            return kVVErrNone;
        }
        VVObjectBase* target = object.instance();
        if (target == nullptr)
            return kVVErrGeneric;
        // An address reaches what a peer's request may reach: never internal
        // state (hidden), nor a pointer or an object ("gain:function" would
        // cut a parameter off from its host).
        if (!VVRemoteAccess::isReachableAttribute(*target, attribute))
            return kVVErrGeneric;
        const VVErr err = target->setAttributeValue(attribute, VVValue(value));
        // Not an attribute: the message of that name is sent instead, its
        // answer not used; kVVErrAttributeNotFound stays the answer.
        if (err == kVVErrAttributeNotFound &&
            VVRemoteAccess::isReachableMessage(*target, attribute))
            (void)object.send(attribute, value, ignored);
        return err;
    }
    VVAddress head;
    VVAddress tail;
    (void)address.splitAt(0, head, tail); // without a '/' the head is the whole address
    found = mCache.find(head);
    if (found == mCache.end())
        return kVVErrValueNotFound;
    const VVObject object = found->second.object;
    if (object.name() == kVVSym_Container) {
        VVValue ignored;
        // The sub-container's answer is not used.
        (void)object.send(kVVSym_Send,
                          VVValue(tail, const_cast<void*>(static_cast<const void*>(&value))),
                          ignored);
    }
    return kVVErrNone;
}

VVErr VVContainer::Init() {
    const VVSelfReference self(*this); // an initialised child's output may release us
    VVAttribute* record = nullptr;
    (void)findAttribute(kVVSym_initialized, &record); // registered by the constructor
    mInitialized = false;
    VVModelNotify(record, VVValue(false));
    VVNodeDirectory* directory = VVModelLocalDirectory();
    VVList found;
    VVNode* first = nullptr;
    if (directory != nullptr && !mAddress.isEmpty() &&
        directory->Lookup(mAddress, found, &first) == kVVErrNone && first != nullptr)
        // Each node answers for its own initialisation; the container is initialised either way.
        (void)initNode(first);
    mInitialized = true;
    VVModelNotify(record, VVValue(true));
    return kVVErrNone;
}

namespace {

/// The children of node sorted by priority, name and instance, as
/// [name, instance] pairs, leaving out those done already.
std::vector<std::pair<VVSymbol, VVSymbol>>
sortedChildren(VVNode* node, const std::vector<std::pair<VVSymbol, VVSymbol>>& done) {
    std::vector<VVValue> children;
    for (VVNode* child : node->getChildNodes())
        children.push_back(VVValue(static_cast<void*>(child)));
    std::stable_sort(children.begin(), children.end(), [](const VVValue& a, const VVValue& b) {
        return compareNodePriorityThenNameThenInstance(const_cast<VVValue&>(a),
                                                       const_cast<VVValue&>(b));
    });
    std::vector<std::pair<VVSymbol, VVSymbol>> pairs;
    for (const VVValue& child : children) {
        const auto* c = static_cast<const VVNode*>(child[0].pointer());
        std::pair<VVSymbol, VVSymbol> pair{c->getName(), c->getInstance()};
        if (std::find(done.begin(), done.end(), pair) == done.end())
            pairs.push_back(pair);
    }
    return pairs;
}

} // namespace

VVErr VVContainer::initNode(VVNode* node) {
    if (node == nullptr)
        return kVVErrNone;
    // One frame per level being walked, without recursion: a model may be as
    // deep as its longest address. A child is walked right after its own
    // Init, its children listed then.
    struct Frame {
        VVNode* node;
        std::vector<std::pair<VVSymbol, VVSymbol>> done;
        std::vector<std::pair<VVSymbol, VVSymbol>> pending;
    };
    std::vector<Frame> frames;
    frames.push_back({node, {}, sortedChildren(node, {})});
    while (!frames.empty()) {
        Frame& frame = frames.back();
        if (frame.pending.empty()) {
            frames.pop_back();
            continue;
        }
        const auto pair = frame.pending.front();
        VVNode* child = frame.node->findChild(pair.first, pair.second);
        if (child == nullptr) {
            // The child went while earlier ones were initialised: list anew.
            frame.pending = sortedChildren(frame.node, frame.done);
            continue;
        }
        frame.pending.erase(frame.pending.begin());
        frame.done.push_back(pair);
        const VVObject object = child->getObject();
        if (object.valid()) {
            const VVSymbol className = object.name();
            if (className == kVVSym_Data) {
                if (child->getContext() != frame.node->getContext())
                    continue;
                if (serviceOf(object) == kVVSym_parameter)
                    // Each object answers for its own initialisation; the walk goes on.
                    (void)object.send(kVVSym_Init);
            } else if (className == kVVSym_Container) {
                // Each object answers for its own initialisation; the walk goes on.
                (void)object.send(kVVSym_Init);
            }
        }
        frames.push_back({child, {}, sortedChildren(child, {})}); // frame is stale from here
    }
    return kVVErrNone;
}

void VVContainer::notifyAlias(const VVAddress& alias, bool created) {
    VVNodeDirectory* directory = VVModelLocalDirectory();
    if (directory == nullptr)
        return;
    // Copied first: an observer told of the alias may change the cache.
    std::vector<std::pair<VVSymbol, CacheElement>> elements(mCache.begin(), mCache.end());
    for (const auto& [key, element] : elements) {
        const VVAddress aliased(std::string(alias.c_str()) + "/" + key.c_str());
        // Observers' answers are ignored.
        (void)directory->notifyObservers(aliased, element.node,
                                         created ? kVVAddressCreated : kVVAddressDestroyed);
        if (element.object.valid() && element.object.name() == kVVSym_Container)
            // A container that refuses the alias keeps its old one.
            (void)element.object.instance()->setAttributeValue(
                kVVSym_alias, VVValue(created ? static_cast<VVSymbol>(aliased)
                                              : static_cast<VVSymbol>(kVVAdrsEmpty)));
    }
}

VVErr VVContainer::setAlias(const VVValue& value) {
    const VVSelfReference self(*this); // the alias's observers may release us
    const VVAddress old = mAlias;
    const VVAddress requested = VVModelAddressOf(value);
    if (requested.isEmpty())
        mAlias = kVVAdrsEmpty;
    else if (requested.getType() == kVVAddressAbsolute)
        mAlias = requested;
    else
        mAlias = mAddress.getParent().appendAddress(requested);
    if (mAlias == old)
        return kVVErrGeneric;
    VVNodeDirectory* directory = VVModelLocalDirectory();
    if (!old.isEmpty() && directory != nullptr) {
        // An alias not in the directory is fine.
        (void)directory->AliasRemove(old);
        notifyAlias(old, false);
    }
    if (!mAlias.isEmpty() && !mAddress.isEmpty() && directory != nullptr) {
        // A refused alias stays out of the directory; the attribute keeps the name asked for.
        (void)directory->AliasCreate(mAlias, mAddress);
        notifyAlias(mAlias, true);
    }
    VVAttribute* record = nullptr;
    if (findAttribute(kVVSym_alias, &record) == kVVErrNone)
        VVModelNotify(record, VVValue(static_cast<VVSymbol>(mAlias)));
    return kVVErrNone;
}

VVErr VVContainer::AliasRemove() {
    return setAlias(VVValue(static_cast<VVSymbol>(kVVAdrsEmpty)));
}

VVErr VVContainer::Rename(const VVValue& input, VVValue& output) {
    if (input.size() != 1 || input[0].type() != kVVDataTypeSymbol)
        return kVVErrGeneric;
    const VVSelfReference self(*this); // the renaming notifies the directory's observers
    const VVAddress old = mAddress;
    // A container unbinds as far as it can.
    (void)unbind();
    VVApplication* application = VVModelLocalApplication();
    VVErr err = kVVErrGeneric;
    if (application != nullptr)
        err = application->sendMessage(vvContainerNames().objectRename,
                                       VVValue(VVObject(this), input[0].symbol()), output);
    if (err != kVVErrNone) {
        // The node kept its name: bind to it again rather than to an address
        // where nothing is registered.
        mAddress = old;
        // A container whose address has no node yet binds when the node is registered.
        (void)bind();
        return err;
    }
    const VVSymbol name =
        !output.empty() && output[0].type() == kVVDataTypeSymbol ? output[0].symbol() : kVVSymEmpty;
    mAddress = old.getParent().appendAddress(VVAddress(name.c_str()));
    // A container whose address has no node yet binds when the node is registered.
    (void)bind();
    return err;
}
