// The application's messages on its node directory: registration,
// unregistration, renaming, retrieval, sending, initialisation and clearing.
#include <vector>

#include "VVApplication.h"
#include "VVApplicationManager.h"
#include "VVGlobalsCache.h"
#include "VVList.h"
#include "VVMessaging.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVNodeLib.h"
#include "VVProtocol.h"

using VVMessaging::objectsOf;
using VVMessaging::sendCode;

namespace {

/// An address element: a symbol's text read as VVAddress(const char*) reads
/// it (instance zeros removed); any other element is the empty address.
VVAddress addressOf(const VVElement& element) {
    if (element.type() != kVVDataTypeSymbol)
        return kVVAdrsEmpty;
    return VVAddress(element.symbol().c_str());
}

bool isOneSymbol(const VVValue& value) {
    return value.size() == 1 && value[0].type() == kVVDataTypeSymbol;
}

} // namespace

VVErr VVApplication::ObjectRegister(const VVValue& input, VVValue& output) {
    if (input.size() < 2 || input[0].type() != kVVDataTypeSymbol ||
        input[1].type() != kVVDataTypeObject)
        return kVVErrGeneric;
    const VVAddress address = addressOf(input[0]);
    const VVObject object = static_cast<VVObject>(input[1]);
    void* context =
        input.size() == 3 && input[2].type() == kVVDataTypePointer ? input[2].pointer() : nullptr;
    std::scoped_lock lock(mDirectoryMutex);
    if (address == kVVAdrsRoot)
        return mDirectory->getRoot()->setObject(object);
    VVNode* node = nullptr;
    bool newInstanceCreated = false;
    const VVErr err =
        mDirectory->VVNodeCreate(address, object, context, &node, &newInstanceCreated);
    if (err != kVVErrNone)
        return err;
    VVAddress effective = address;
    if (newInstanceCreated)
        (void)node->getAddress(effective); // always kVVErrNone
    output.clear();
    output.append(effective);
    output.append(static_cast<void*>(node));
    return kVVErrNone;
}

VVErr VVApplication::ObjectUnregister(const VVValue& input, VVValue& output) {
    if (!isOneSymbol(input))
        return kVVErrGeneric;
    const VVAddress address = addressOf(input[0]);
    VVObject removed;
    VVErr err = kVVErrNone;
    {
        std::scoped_lock lock(mDirectoryMutex);
        VVNode* node = nullptr;
        if (mDirectory->getVVNode(address, &node) != kVVErrNone)
            return kVVErrGeneric;
        removed = node->getObject();
        err = address == kVVAdrsRoot ? node->setObject(VVObject())
                                     : mDirectory->VVNodeRemove(address);
    }
    // Handed out after the lock: the caller may hold the object's last reference.
    output = removed;
    return err;
}

VVErr VVApplication::ObjectRename(const VVValue& input, VVValue& output) {
    if (input.size() != 2 || input[0].type() != kVVDataTypeObject ||
        input[1].type() != kVVDataTypeSymbol)
        return kVVErrGeneric;
    VVAddress newName = addressOf(input[1]);
    if (newName.getType() != kVVAddressRelative || newName.getParent() != kVVAdrsEmpty)
        return kVVErrGeneric;
    std::scoped_lock lock(mDirectoryMutex);
    VVList start;
    if (const VVErr err = start.append(VVValue(static_cast<void*>(mDirectory->getRoot())));
        err != kVVErrNone)
        return err;
    bool found = false;
    VVNode* node = nullptr;
    if (mDirectory->IsThere(&start, &testNodeObject, input[0].object(), &found, &node) !=
            kVVErrNone ||
        !found || node == nullptr)
        return kVVErrGeneric;
    VVSymbol newInstance;
    bool newInstanceCreated = false;
    const VVErr err = node->setNameInstance(newName, newInstance, &newInstanceCreated);
    if (err != kVVErrNone)
        return err;
    VVAddress renamed;
    (void)node->getAddress(renamed); // always kVVErrNone
    output = renamed.getNameInstance();
    return kVVErrNone;
}

VVErr VVApplication::ObjectRetreive(const VVValue& input, VVValue& output) {
    if (!isOneSymbol(input))
        return kVVErrGeneric;
    std::vector<VVObject> objects;
    {
        std::scoped_lock lock(mDirectoryMutex);
        VVList found;
        VVNode* first = nullptr;
        const VVErr err = mDirectory->Lookup(addressOf(input[0]), found, &first);
        if (err != kVVErrNone)
            return err;
        objects = objectsOf(found);
    }
    for (const VVObject& object : objects)
        output.append(object);
    return kVVErrNone;
}

VVErr VVApplication::sendTo(const VVObject& object, VVSymbol attribute,
                            const VVValue& value) const {
    VVObjectBase* target = object.instance();
    const bool isData = object.name() == kVVSym_Data;
    if (isData && (attribute == kVVSym_value || attribute == kVVSymEmpty))
        return sendCode(object, kVVSym_Command, value);
    const VVErr err = target->setAttributeValue(attribute, value);
    // Only other objects take a name that is no attribute as a message: a
    // data object's messages ("Inc", "Init") would move its value.
    if (err == kVVErrAttributeNotFound && !isData)
        return sendCode(object, attribute, value);
    return err;
}

VVErr VVApplication::ObjectSend(const VVValue& input, VVValue&) {
    if (input.empty() || input[0].type() != kVVDataTypeSymbol)
        return kVVErrGeneric;
    // The value is taken with a 16-bit range: a longer one is refused whole
    // rather than cut short.
    if (input.size() > 0xFFFF)
        return kVVErrOutOfBounds;
    const VVAddress address = addressOf(input[0]);
    VVValue value;
    value.copyRange(input, 1, static_cast<unsigned short>(input.size()));
    std::vector<VVObject> objects;
    VVErr lookupError = kVVErrNone;
    {
        std::scoped_lock lock(mDirectoryMutex);
        VVList found;
        VVNode* first = nullptr;
        lookupError = mDirectory->Lookup(address, found, &first);
        if (lookupError == kVVErrNone)
            objects = objectsOf(found);
    }
    if (lookupError == kVVErrNone) {
        // Delivered without the lock: an object may register or send in turn.
        const VVSymbol attribute = address.getAttribute();
        for (const VVObject& object : objects)
            if (sendTo(object, attribute, value) != kVVErrNone)
                break;
        return kVVErrNone;
    }
    // A distant application forwards what its directory does not hold to the
    // first protocol serving it, as a set request.
    VVApplicationManager* manager = VVModularApplicationManager;
    if (mType == kVVSym_local || manager == nullptr)
        return lookupError;
    const VVValue protocolNames = manager->getApplicationProtocolNames(mName);
    const VVSymbol first = protocolNames.empty() ? kVVSymEmpty : protocolNames[0].symbol();
    auto* protocol = dynamic_cast<VVProtocol*>(manager->findProtocol(first));
    if (protocol == nullptr)
        return lookupError;
    return protocol->EmitSetRequest(mName, address, value, 0);
}

void VVApplication::collectInitOrder(VVNode* node, std::vector<VVObject>& objects) const {
    // A node before its children, siblings in priority order, without
    // recursion: a namespace may be as deep as its longest address.
    std::vector<VVNode*> pending{node};
    while (!pending.empty()) {
        VVNode* next = pending.back();
        pending.pop_back();
        const VVObject& object = next->getObject();
        if (object.valid() && object.instance() != this)
            objects.push_back(object);
        VVList children;
        if (next->getChildren(kVVSymStar, kVVSymStar, children) != kVVErrNone)
            continue;
        // Fails only when memory runs out; the walk then sees fewer children.
        (void)children.sort(&compareNodePriorityThenNameThenInstance);
        VVValue items;
        // Fails only when memory runs out; the walk then sees fewer children.
        (void)children.assignToValue(items);
        for (std::size_t i = items.size(); i > 0; --i)
            pending.push_back(static_cast<VVNode*>(items[i - 1].pointer()));
    }
}

VVErr VVApplication::Init() {
    std::vector<VVObject> objects;
    {
        std::scoped_lock lock(mDirectoryMutex);
        collectInitOrder(mDirectory->getRoot(), objects);
    }
    for (const VVObject& object : objects)
        (void)object.send(kVVSym_Init);
    return kVVErrNone;
}

VVErr VVApplication::DirectoryClear() {
    if (mType == kVVSym_local)
        return kVVErrGeneric;
    // Let go of after the lock: the old root's handle on this application
    // and the objects of the dropped tree (a mirror's last reference may be
    // its protocol's too).
    VVObject oldRootObject;
    std::vector<VVObject> released;
    {
        std::scoped_lock lock(mDirectoryMutex);
        // The old root's handle on this application goes first, or the
        // dropped tree would keep the application alive while it is kept.
        oldRootObject = mDirectory->getRoot()->getObject();
        (void)mDirectory->getRoot()->setObject(VVObject()); // always kVVErrNone
        if (const VVErr err = mDirectory->init(); err != kVVErrNone)
            return err;
        // Always kVVErrNone Every other reader of the tree holds this lock, so only a change or.
        (void)mDirectory->getRoot()->setObject(VVObject(this));
        // a delivery of the directory inside which this clear runs (an
        // observer's) may still hold dropped nodes: the directory then keeps
        // them until a later clear, or until it goes.
        (void)mDirectory->deleteDropped(released);
    }
    return kVVErrNone;
}
