// The application manager's remote request service: what the protocol units'
// entry points ask of the namespaces (discover, discover-all, get, set) and
// the listen requests and answers that pass between applications.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "VVApplication.h"
#include "VVApplicationManager.h"
#include "VVDataType.h"
#include "VVGlobalsCache.h"
#include "VVList.h"
#include "VVMessaging.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVNodeLib.h"
#include "VVRemoteAccess.h"

using VVMessaging::objectsOf;
using VVMessaging::replyCode;
using VVMessaging::sendCode;
using VVRemoteAccess::kLoggedTextLimit;

namespace {

struct Names {
    VVSymbol addDirectoryListener{"AddDirectoryListener"};
    VVSymbol addAttributeListener{"AddAttributeListener"};
    VVSymbol removeDirectoryListener{"RemoveDirectoryListener"};
    VVSymbol removeAttributeListener{"RemoveAttributeListener"};
    VVSymbol updateDirectory{"UpdateDirectory"};
    VVSymbol updateAttribute{"UpdateAttribute"};
    VVSymbol isRegistered{"isRegistered"};
};

const Names& names() {
    static const Names sNames;
    return sNames;
}

/// An address element: the symbol's text read as an address, instance zeros
/// removed; any other element is the empty address. An entry that is an
/// address already and has no ".0" in it is taken as it is, which spares
/// interning on every request from a unit.
VVAddress addressOf(const VVValue& input, std::size_t index) {
    if (index >= input.size() || input[index].type() != kVVDataTypeSymbol)
        return kVVAdrsEmpty;
    const VVSymbol symbol = input[index].symbol();
    if (symbol.base()->getTableId() == kVVAdrsEmpty.base()->getTableId() &&
        std::strstr(symbol.c_str(), ".0") == nullptr)
        return VVAddress(symbol.base());
    return VVAddress(symbol.c_str());
}

/// addressOf, and whether the address holds a wildcard. Each thread keeps
/// its last answer: a peer sets the same address over and over, and the
/// entries are never destroyed, so a kept one stays valid.
VVAddress addressOf(const VVValue& input, std::size_t index, bool& hasWildcard) {
    thread_local const VVSymbolBase* sLastElement = nullptr;
    thread_local VVAddressBase* sLastAddress = nullptr;
    thread_local bool sLastHasWildcard = false;
    const VVSymbolBase* element = index < input.size() && input[index].type() == kVVDataTypeSymbol
                                      ? input[index].symbol().base()
                                      : nullptr;
    if (element == nullptr || element != sLastElement) {
        const VVAddress address = addressOf(input, index);
        sLastElement = element;
        sLastAddress = address.base();
        sLastHasWildcard = std::strchr(address.c_str(), '*') != nullptr;
    }
    hasWildcard = sLastHasWildcard;
    return VVAddress(sLastAddress);
}

bool isTrue(const VVElement& element) {
    return (element.isNumerical() || element.type() == kVVDataTypeBoolean) &&
           static_cast<bool>(element);
}

VVErr refuse(const char* request, VVSymbol name) {
    VVLogError("VVApplicationManager::%s : %.*s may not be reached remotely\n", request,
               kLoggedTextLimit, name.c_str());
    return kVVErrGeneric;
}

/// The instance as an application, or null. The class record of the first
/// application met is kept, and an instance of that record is one without
/// a cast that walks the type's bases (every request asks this).
VVApplication* asApplication(VVObjectBase* instance) {
    static std::atomic<const VVClass*> sApplicationClass{nullptr};
    if (instance == nullptr)
        return nullptr;
    const VVClass* record = instance->getClass();
    if (record != nullptr && record == sApplicationClass.load(std::memory_order_relaxed))
        return static_cast<VVApplication*>(instance);
    auto* application = dynamic_cast<VVApplication*>(instance);
    if (application != nullptr && record != nullptr)
        sApplicationClass.store(record, std::memory_order_relaxed);
    return application;
}

/// The directory of an application, locked for as long as the guard lives.
class LockedDirectory {
public:
    explicit LockedDirectory(const VVObject& application)
        : mApplication(asApplication(application.instance())) {
        if (mApplication)
            mLock = std::unique_lock(mApplication->getDirectoryMutex());
    }
    VVNodeDirectory* get() const { return mApplication ? mApplication->getDirectory() : nullptr; }

private:
    VVApplication* mApplication;
    std::unique_lock<std::recursive_mutex> mLock;
};

/// "name" or "name.instance": a child's address below its parent.
VVSymbol relativeName(const VVNode* child) {
    const VVSymbol instance = child->getInstance();
    if (instance == kVVSymEmpty)
        return child->getName();
    std::string text(child->getName().c_str());
    text += '.';
    text += instance.c_str();
    return VVSymbol(text.c_str());
}

/// Copies node and its subtree into copy (a directory without observers) at
/// the same addresses: names, instances and objects, each copied node taking
/// a counted handle on its original's object. The ancestors the copy needs
/// to reach the node's address hold no object. Under the lock of node's
/// directory. The copied node, or null when it could not be made.
VVNode* copySubtree(const VVNode& node, VVNodeDirectory& copy) {
    VVAddress address;
    (void)node.getAddress(address); // always kVVErrNone
    VVNode* top = copy.getRoot();
    if (node.getParent() == nullptr) {
        (void)top->setObject(node.getObject()); // always kVVErrNone
    } else {
        bool newInstance = false;
        if (copy.VVNodeCreate(address, node.getObject(), nullptr, &top, &newInstance) !=
                kVVErrNone ||
            top == nullptr)
            return nullptr;
    }
    // Without recursion: a namespace may be deep. Each node's children are
    // made in their original order, so the copy lists them alike.
    std::vector<std::pair<const VVNode*, VVAddress>> pending{{&node, address}};
    while (!pending.empty()) {
        const auto [original, parentAddress] = pending.back();
        pending.pop_back();
        for (const VVNode* child : original->getChildNodes()) {
            const VVAddress childAddress =
                parentAddress.appendAddress(VVAddress(relativeName(child).c_str()));
            VVNode* made = nullptr;
            bool newInstance = false;
            if (copy.VVNodeCreate(childAddress, child->getObject(), nullptr, &made, &newInstance) ==
                kVVErrNone)
                pending.emplace_back(child, childAddress);
        }
    }
    return top;
}

} // namespace

VVObject VVApplicationManager::targetApplication(VVAddress address) {
    VVApplicationManager* manager = VVModularApplicationManager;
    if (manager == nullptr)
        return VVObject();
    const VVSymbol directory = address.getDirectory();
    if (directory == kVVSymEmpty)
        return VVObject(manager->getApplicationLocal());
    return manager->findApplicationHandle(directory);
}

VVErr VVApplicationManager::ApplicationDiscover(const VVValue& input, VVValue& output) {
    if (output.size() < 3)
        return kVVErrGeneric;
    auto* type = static_cast<VVSymbol*>(output[0].pointer());
    auto* childrenOut = static_cast<VVValue*>(output[1].pointer());
    auto* attributes = static_cast<VVValue*>(output[2].pointer());
    if (type == nullptr || childrenOut == nullptr || attributes == nullptr)
        return kVVErrGeneric;
    const VVAddress address = addressOf(input, 0);
    struct Child {
        VVSymbol name;
        VVObject object;
    };
    VVObject discovered;
    std::vector<Child> children;
    {
        const LockedDirectory directory(targetApplication(address));
        if (directory.get() == nullptr)
            return kVVErrGeneric;
        VVList found;
        VVNode* first = nullptr;
        if (directory.get()->Lookup(address, found, &first) != kVVErrNone || first == nullptr)
            return kVVErrGeneric;
        discovered = first->getObject();
        VVList childNodes;
        if (first->getChildren(kVVSymStar, kVVSymStar, childNodes) == kVVErrNone) {
            if (const VVErr err = childNodes.sort(&compareNodePriorityThenNameThenInstance);
                err != kVVErrNone)
                return err;
            VVValue items;
            if (const VVErr err = childNodes.assignToValue(items); err != kVVErrNone)
                return err;
            for (const VVElement& item : items) {
                const auto* child = static_cast<const VVNode*>(item.pointer());
                children.push_back({relativeName(child), child->getObject()});
            }
        }
    }
    // The objects are asked without the directory's lock: a getter may reach
    // the directory in turn.
    *type = kVVSym_none;
    if (discovered.valid()) {
        if (discovered.name() != kVVSymEmpty)
            *type = discovered.name();
        if (const VVErr err = discovered.attributes(*attributes); err != kVVErrNone)
            return err;
    }
    for (const Child& child : children) {
        if (child.object.valid() && child.object.name() == kVVSym_Container) {
            VVValue service;
            if (child.object.instance()->getAttributeValue(kVVSym_service, service) == kVVErrNone &&
                !service.empty() && service[0].symbol() == kVVSym_view)
                continue;
        }
        childrenOut->push_back(child.name);
    }
    return kVVErrNone;
}

VVErr VVApplicationManager::ApplicationDiscoverAll(const VVValue& input, VVValue& output) {
    auto* copy = input.size() > 1 && input[1].type() == kVVDataTypePointer
                     ? static_cast<VVNodeDirectory*>(input[1].pointer())
                     : nullptr;
    if (copy == nullptr)
        return kVVErrGeneric;
    const VVAddress address = addressOf(input, 0);
    VVNode* copied = nullptr;
    {
        const LockedDirectory directory(targetApplication(address));
        if (directory.get() == nullptr)
            return kVVErrGeneric;
        VVNode* node = nullptr;
        const VVErr err = directory.get()->getVVNode(address, &node);
        if (err != kVVErrNone)
            return err;
        if (const VVErr err = copy->setName(directory.get()->getName()); err != kVVErrNone)
            return err;
        copied = copySubtree(*node, *copy);
    }
    if (copied == nullptr)
        return kVVErrGeneric;
    output = VVValue(static_cast<void*>(copied));
    return kVVErrNone;
}

VVErr VVApplicationManager::ApplicationGet(const VVValue& input, VVValue& output) {
    const VVAddress address = addressOf(input, 0);
    VVObject object;
    {
        const LockedDirectory directory(targetApplication(address));
        VVNode* node = nullptr;
        if (directory.get() == nullptr || directory.get()->getVVNode(address, &node) != kVVErrNone)
            return kVVErrGeneric;
        object = node->getObject();
    }
    if (!object.valid())
        return kVVErrGeneric;
    const VVSymbol attribute = address.getAttribute();
    if (!VVRemoteAccess::isReadableAttribute(*object.instance(), attribute))
        return refuse("ApplicationGet", attribute);
    return object.instance()->getAttributeValue(attribute, output);
}

VVErr VVApplicationManager::ApplicationSet(const VVValue& input, VVValue&) {
    const auto* value =
        input.size() > 1 ? static_cast<const VVValue*>(input[1].pointer()) : nullptr;
    if (value == nullptr)
        return kVVErrGeneric;
    bool hasWildcard = false;
    const VVAddress address = addressOf(input, 0, hasWildcard);
    // One object is the common case (a peer sets one parameter): found
    // through the directory's index, without the lookup's list.
    VVObject single;
    std::vector<VVObject> objects;
    {
        const LockedDirectory directory(targetApplication(address));
        if (directory.get() == nullptr)
            return kVVErrGeneric;
        if (!hasWildcard) {
            VVNode* node = nullptr;
            if (directory.get()->getVVNode(address, &node) != kVVErrNone)
                return kVVErrGeneric;
            single = node->getObject();
        } else {
            VVList found;
            VVNode* first = nullptr;
            if (directory.get()->Lookup(address, found, &first) != kVVErrNone)
                return kVVErrGeneric;
            objects = objectsOf(found);
        }
    }
    if (single.valid())
        return setOne(single, address.getAttribute(), *value);
    const VVSymbol attribute = address.getAttribute();
    for (const VVObject& object : objects)
        if (const VVErr err = setOne(object, attribute, *value); err != kVVErrNone)
            return err;
    return kVVErrNone;
}

VVErr VVApplicationManager::setRequested(const VVValue& request) {
    VVValue unused;
    return ApplicationSet(request, unused);
}

VVErr VVApplicationManager::setOne(const VVObject& object, VVSymbol attribute,
                                   const VVValue& value) {
    const bool isData = object.name() == kVVSym_Data;
    // The value of a data object goes through its command, so that units,
    // ramps, clipping and the repetition filter apply.
    if (isData && attribute == kVVSym_value)
        return sendCode(object, kVVSym_Command, value);
    // An application (the object of a root, local or distant) is never set
    // nor sent to: its attributes and messages are its host's.
    if (!VVRemoteAccess::isWritableAttribute(*object.instance(), attribute))
        return refuse("ApplicationSet", attribute);
    VVValue copy(value);
    const VVErr err = object.instance()->setAttributeValue(attribute, copy);
    if (err != kVVErrAttributeNotFound || isData)
        return err;
    // Not an attribute: tried as a message, never a hidden one. A name that
    // is neither keeps the attribute's refusal instead of reading as done.
    if (VVRemoteAccess::isReachableMessage(*object.instance(), attribute))
        return sendCode(object, attribute, value);
    if (object.instance()->findMessage(attribute, nullptr) == kVVErrNone)
        return refuse("ApplicationSet", attribute);
    return kVVErrAttributeNotFound;
}

VVErr VVApplicationManager::ApplicationListen(const VVValue& input, VVValue&) {
    if (input.size() < 4)
        return kVVErrGeneric;
    const VVSymbol protocolName = input[0].symbol();
    const VVSymbol listener = input[1].symbol();
    const VVAddress address = addressOf(input, 2);
    const bool enable = isTrue(input[3]);
    const VVSymbol directory = address.getDirectory();
    const VVObject application = directory == kVVSymEmpty ? VVObject(getApplicationLocal())
                                                          : findApplicationHandle(directory);
    if (!application.valid())
        return kVVErrGeneric;
    const VVObject protocol = findProtocolHandle(protocolName);
    if (protocol.instance() == nullptr)
        return kVVErrGeneric;
    // A listener acts in the name of a distant application the unit serves.
    const VVValue served = protocol.send(names().isRegistered, VVValue(listener));
    const bool isServed = !served.empty() && isTrue(served[0]);
    auto* localApplication = dynamic_cast<VVApplication*>(getApplicationLocal());
    const bool isLocalName =
        localApplication != nullptr && localApplication->getApplicationName() == listener;
    if (!isServed || isLocalName) {
        VVLogError("VVApplicationManager::Listen : %.*s is no distant application of %.*s\n",
                   kLoggedTextLimit, listener.c_str(), kLoggedTextLimit, protocolName.c_str());
        return kVVErrGeneric;
    }
    VVLogDebug("VVApplicationManager::Listen\n");
    const bool isLife = address.getAttribute() == kVVSym_life;
    const Names& n = names();
    const VVSymbol message = enable
                                 ? (isLife ? n.addDirectoryListener : n.addAttributeListener)
                                 : (isLife ? n.removeDirectoryListener : n.removeAttributeListener);
    const VVValue request =
        enable ? VVValue(protocol, listener, address) : VVValue(listener, address);
    return replyCode(application.send(message, request));
}

VVErr VVApplicationManager::ApplicationListenAnswer(const VVValue& input, VVValue&) {
    const VVSymbol reporter = input.empty() ? kVVSymEmpty : input[0].symbol();
    const VVAddress address = addressOf(input, 1);
    void* value = input.size() > 2 ? input[2].pointer() : nullptr;
    const VVObject application = findApplicationHandle(reporter);
    auto* target = dynamic_cast<VVApplication*>(application.instance());
    if (target == nullptr)
        return kVVErrGeneric;
    // Updates rebuild a mirror of a distant namespace; the local one is never
    // rewritten from outside.
    if (application == mApplicationLocal || target->getType() == kVVSym_local) {
        VVLogError("VVApplicationManager::ListenAnswer : %.*s is no distant application\n",
                   kLoggedTextLimit, reporter.c_str());
        return kVVErrGeneric;
    }
    VVLogDebug("VVApplicationManager::ListenAnswer\n");
    const VVSymbol message =
        address.getAttribute() == kVVSym_life ? names().updateDirectory : names().updateAttribute;
    return replyCode(application.send(message, VVValue(address, value)));
}
