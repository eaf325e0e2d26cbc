#include "VVContainer.h"

#include <cstdio>

#include "VVAttribute.h"
#include "VVContainerNames.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVList.h"
#include "VVModelSupport.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"

const VVContainerNames& vvContainerNames() {
    static const VVContainerNames sNames;
    return sNames;
}

namespace {

/// The container of a baton [pointer, ...], or null once it detached.
VVContainer* containerOf(const VVValue& baton) {
    return !baton.empty() && baton[0].type() == kVVDataTypePointer
               ? static_cast<VVContainer*>(baton[0].pointer())
               : nullptr;
}

/// The attribute whose changes a cached object of that class reports, or
/// the empty symbol.
VVSymbol observedAttribute(const VVObject& object) {
    const VVSymbol name = object.name();
    if (name == kVVSym_Data) {
        VVValue service;
        // An object without a service answers an empty one.
        (void)object.instance()->getAttributeValue(kVVSym_service, service);
        const bool isMessage = !service.empty() && service[0].type() == kVVDataTypeSymbol &&
                               service[0].symbol() == kVVSym_message;
        return isMessage ? kVVSymEmpty : kVVSym_value;
    }
    if (name == kVVSym_Viewer)
        return kVVSym_returnedValue;
    if (name == kVVSym_Container)
        return kVVSym_monitor;
    return kVVSymEmpty;
}

} // namespace

VVErr VVContainer::registerClass() {
    return VVClassRegister(kVVSym_Container, "node, container", &VVContainer::instantiate);
}

VVObjectBase* VVContainer::instantiate(VVSymbol, VVValue arguments) {
    return new VVContainer(arguments);
}

VVContainer::VVContainer(const VVValue& arguments)
    : VVObjectBase(arguments), mDescription(kVVSym_none), mService(kVVSym_none),
      mTags(kVVSym_none) {
    if (arguments.size() == 2) {
        mAddressCallback = static_cast<VVObject>(arguments[0]);
        mValueCallback = static_cast<VVObject>(arguments[1]);
    }
    const VVContainerNames& n = vvContainerNames();
    checkSetUp(registerAttribute(kVVSym_priority, kVVDataTypeInt32, &mPriority,
                                 &VVContainer::setPriority));
    checkSetUp(registerAttribute(kVVSym_description, kVVDataTypeSymbol, &mDescription));
    checkSetUp(registerAttribute(kVVSym_service, kVVDataTypeSymbol, &mService));
    checkSetUp(registerAttribute(kVVSym_tags, kVVDataTypeValue, &mTags, &VVContainer::setTags));
    checkSetUp(registerAttribute(kVVSym_initialized, kVVDataTypeBoolean, &mInitialized));
    checkSetUp(hideAttribute(kVVSym_initialized));
    checkSetUp(makeAttributeReadOnly(kVVSym_initialized));
    checkSetUp(
        registerAttribute(kVVSym_active, kVVDataTypeBoolean, &mActive, &VVContainer::setActive));
    checkSetUp(
        registerAttribute(kVVSym_address, kVVDataTypeSymbol, &mAddress, &VVContainer::setAddress));
    checkSetUp(hideAttribute(kVVSym_address));
    checkSetUp(registerAttribute(kVVSym_alias, kVVDataTypeSymbol, &mAlias, &VVContainer::setAlias));
    checkSetUp(registerAttribute(kVVSym_monitor, kVVDataTypeValue, &mMonitor));
    checkSetUp(makeAttributeReadOnly(kVVSym_monitor));
    checkSetUp(
        registerAttribute(kVVSym_content, kVVDataTypeValue, nullptr, &VVContainer::getContent));
    checkSetUp(makeAttributeReadOnly(kVVSym_content));

    checkSetUp(registerMessage(kVVSym_Send, &VVContainer::Send));
    checkSetUp(registerMessage(kVVSym_Init, &VVContainer::Init));
    checkSetUp(registerMessage(n.rename, &VVContainer::Rename));
    checkSetUp(registerMessage(n.aliasRemove, &VVContainer::AliasRemove));
    checkSetUp(registerMessage(n.writeAsText, &VVContainer::WriteAsText));
    for (const VVSymbol& message : {kVVSym_Send, n.rename, n.writeAsText})
        checkSetUp(hideMessage(message));
    checkSetUp(findAttribute(kVVSym_monitor, &mMonitorRecord));
    checkSetUp(findAttribute(kVVSym_content, &mContentRecord));
}

VVContainer::~VVContainer() {
    (void)AliasRemove(); // a destructor cannot answer
    (void)unbind();      // a destructor cannot answer
}

VVErr VVContainer::setPriority(const VVValue& value) {
    const VVSelfReference self(*this); // an observer may release us; the record is ours
    mPriority = value.empty() ? 0 : value[0].as<std::int32_t>();
    VVAttribute* record = nullptr;
    if (findAttribute(kVVSym_priority, &record) == kVVErrNone)
        VVModelNotify(record, VVValue(mPriority));
    return kVVErrNone;
}

VVErr VVContainer::setTags(const VVValue& value) {
    const VVSelfReference self(*this); // an observer may release us; the record is ours
    mTags = value;
    VVAttribute* record = nullptr;
    if (findAttribute(kVVSym_tags, &record) == kVVErrNone)
        VVModelNotify(record, mTags);
    return kVVErrNone;
}

VVErr VVContainer::setActive(const VVValue& value) {
    const VVSelfReference self(*this); // an observer may release us; the record is ours
    mActive = VVModelFlagOf(value);
    VVAttribute* record = nullptr;
    if (findAttribute(kVVSym_active, &record) == kVVErrNone)
        VVModelNotify(record, VVValue(mActive));
    return kVVErrNone;
}

VVErr VVContainer::setAddress(const VVValue& value) {
    const VVSelfReference self(*this); // the content notification may release us
    // A container unbinds as far as it can; rebinding follows.
    (void)unbind();
    mAddress = VVModelAddressOf(value);
    if (mAddress.isEmpty())
        return kVVErrNone;
    return bind();
}

VVErr VVContainer::getContent(VVValue& value) {
    value.clear();
    value.reserve(mContent.size());
    for (const VVSymbol& key : mContent)
        value.append(key);
    return kVVErrNone;
}

VVErr VVContainer::bind() {
    const VVSelfReference self(*this); // the directory and our observers may release us
    for (auto& [key, element] : mCache)
        releaseObserver(element);
    mCache.clear();
    mContent.clear();
    VVNodeDirectory* directory = VVModelLocalDirectory();
    if (directory == nullptr || mAddress.isEmpty())
        return kVVErrGeneric;
    VVList found;
    VVNode* first = nullptr;
    if (directory->Lookup(mAddress, found, &first) != kVVErrNone || first == nullptr) {
        // The content is reported as it stands; the binding goes on.
        (void)updateContent();
        return kVVErrGeneric;
    }
    mContext = first->getContext();
    VVValue argument(mContext);
    VVList below;
    VVNode* firstBelow = nullptr;
    const VVErr err = directory->LookFor(&found, &VVContainerTestObjectAndContext, &argument, below,
                                         &firstBelow, 0, nullptr);
    for (below.begin(); below.end(); below.next())
        // A node that cannot be cached is left out; the others are cached.
        (void)makeCacheElement(static_cast<VVNode*>(below.current()[0].pointer()));
    if (mDirectoryObserver.valid()) {
        // An observer no longer registered there is fine.
        (void)directory->removeObserverForNotifications(mAddress, mDirectoryObserver);
        VVModelDetachCallback(mDirectoryObserver);
    }
    mDirectoryObserver = VVModelMakeCallback(&VVContainerDirectoryCallback,
                                             VVValue(static_cast<void*>(this), mContext));
    // The directory takes any address to observe.
    (void)directory->addObserverForNotifications(mAddress, mDirectoryObserver, -1);
    // The content is reported as it stands; the binding goes on.
    (void)updateContent();
    return err;
}

VVErr VVContainer::unbind() {
    const VVSelfReference self(*this); // the content notification may release us
    for (auto& [key, element] : mCache)
        releaseObserver(element);
    mCache.clear();
    mContent.clear();
    // The content is reported as it stands; the binding goes on.
    (void)updateContent();
    VVNodeDirectory* directory = VVModelLocalDirectory();
    if (mDirectoryObserver.valid()) {
        if (directory != nullptr)
            // An observer no longer registered there is fine.
            (void)directory->removeObserverForNotifications(mAddress, mDirectoryObserver);
        VVModelDetachCallback(mDirectoryObserver);
        mDirectoryObserver = VVObject();
    }
    mAddress = kVVAdrsEmpty;
    mContext = nullptr;
    return kVVErrNone;
}

void VVContainer::releaseObserver(CacheElement& element) {
    if (!element.observer.valid())
        return;
    VVAttribute* record = nullptr;
    if (element.object.instance() != nullptr &&
        element.object.instance()->findAttribute(element.observed, &record) == kVVErrNone)
        // An observer not registered is fine.
        (void)record->unregisterObserverForNotifications(element.observer);
    // A notification already on its way finds no container.
    VVModelDetachCallback(element.observer);
    element.observer = VVObject();
}

VVErr VVContainer::makeCacheElement(VVNode* node) {
    if (node == nullptr)
        return kVVErrGeneric;
    VVAddress key;
    (void)node->getAddress(key, mAddress); // always kVVErrNone
    const VVObject& object = node->getObject();
    // The empty key is the container's own node (announced when it is
    // registered again at the address it follows): never its own element.
    if (!object.valid() || key.isEmpty())
        return kVVErrGeneric;
    if (auto existing = mCache.find(key); existing != mCache.end()) {
        std::printf("VVContainer::makeCacheElement -- object at %s already exists\n", key.c_str());
        std::fflush(stdout);
        releaseObserver(existing->second);
        mCache.erase(existing);
    }
    CacheElement element;
    element.object = object;
    element.node = node;
    element.observed = observedAttribute(object);
    VVAttribute* record = nullptr;
    if (element.observed != kVVSymEmpty &&
        object.instance()->findAttribute(element.observed, &record) == kVVErrNone) {
        element.observer = VVModelMakeCallback(&VVContainerValueAttributeCallback,
                                               VVValue(static_cast<void*>(this), key));
        // Always kVVErrNone.
        (void)record->registerObserverForNotifications(element.observer);
    }
    mCache.emplace(key, std::move(element));
    mContent.insert(key);
    return updateContent();
}

VVErr VVContainer::deleteCacheElement(VVNode* node) {
    if (node == nullptr)
        return kVVErrValueNotFound;
    VVAddress key;
    (void)node->getAddress(key, mAddress); // always kVVErrNone
    auto found = mCache.find(key);
    if (found == mCache.end())
        return kVVErrValueNotFound;
    releaseObserver(found->second);
    mCache.erase(found);
    mContent.erase(key);
    return updateContent();
}

VVErr VVContainer::updateContent() {
    const VVSelfReference self(*this); // the record notifying is ours
    // Building the whole key list costs as much as the cache is large: only
    // done when someone listens (a reader asks "content" itself).
    if (mContentRecord != nullptr && mContentRecord->getObservers().getSize() > 0) {
        VVValue content;
        // Always kVVErrNone.
        (void)getContent(content);
        // Observers' answers are ignored.
        (void)mContentRecord->sendNotification(kVVSym_notify, content);
    }
    return kVVErrNone;
}

VVErr VVContainer::reportChange(VVSymbol key, const VVValue& data) {
    // Either callback may release our last handle (a host deleting its model
    // from a value's output); the other callback and the monitor come after.
    const VVSelfReference self(*this);
    if (!mAddressCallback.valid() || !mValueCallback.valid())
        return kVVErrGeneric;
    const VVAddress relative(key);
    auto found = mCache.find(relative);
    if (found == mCache.end())
        return kVVErrGeneric;
    const VVObject& object = found->second.object;
    if (!object.valid()) {
        std::printf("VVContainerValueAttributeCallback -- object at %s is not valid\n",
                    relative.c_str());
        std::fflush(stdout);
        return kVVErrGeneric;
    }
    VVAddress reported = relative;
    VVValue monitor;
    if (object.name() == kVVSym_Container) {
        // A sub-container reports [sub-address, value...].
        if (!data.empty() && data[0].type() == kVVDataTypeSymbol)
            reported = relative.appendAddress(VVAddress(data[0].symbol()));
        monitor.reserve(data.size());
        monitor.append(reported);
        for (std::size_t i = 1; i < data.size(); ++i)
            monitor.push_back(data[i]);
    } else {
        monitor.reserve(data.size() + 1);
        monitor.append(reported);
        for (const VVElement& element : data)
            monitor.push_back(element);
    }
    VVValue ignored;
    // The host callback's answer is its own; the monitor goes on.
    (void)mAddressCallback.send(kVVSym_notify, VVValue(reported), ignored);
    // Copied element by element: copyRange counts in 16 bits, and a value
    // of 65,535 elements or more came out cut or empty.
    VVValue value;
    value.reserve(monitor.size() - 1);
    for (std::size_t i = 1; i < monitor.size(); ++i)
        value.push_back(monitor[i]);
    // The host callback's answer is its own; the monitor goes on.
    (void)mValueCallback.send(kVVSym_notify, value, ignored);
    VVModelNotify(mMonitorRecord, monitor);
    return kVVErrNone;
}

bool VVContainerTestObjectAndContext(VVNode* node, void* arguments) {
    const auto* value = static_cast<const VVValue*>(arguments);
    void* context = value != nullptr && !value->empty() && (*value)[0].type() == kVVDataTypePointer
                        ? (*value)[0].pointer()
                        : nullptr;
    if (node == nullptr)
        return false;
    if (node->getContext() == context)
        return true;
    VVNode* parent = node->getParent();
    return parent != nullptr && parent->getName() != kVVSymSlash && parent->getContext() == context;
}

VVErr VVContainerDirectoryCallback(const VVValue& baton, const VVValue& data) {
    VVContainer* container = containerOf(baton);
    if (container == nullptr || baton.size() < 2 || data.size() < 3 ||
        data[1].type() != kVVDataTypePointer)
        return kVVErrNone;
    auto* node = static_cast<VVNode*>(data[1].pointer());
    VVValue argument(baton[1].pointer());
    const auto flag = data[2].as<std::uint8_t>();
    if (!VVContainerTestObjectAndContext(node, &argument))
        return kVVErrNone;
    if (flag == kVVAddressCreated) {
        // A node that cannot be cached is left out; the others are cached.
        (void)container->makeCacheElement(node);
    } else if (flag == kVVAddressDestroyed)
        // A node not cached is fine.
        (void)container->deleteCacheElement(node);
    return kVVErrNone;
}

VVErr VVContainerValueAttributeCallback(const VVValue& baton, const VVValue& data) {
    if (baton.size() != 2 || baton[1].type() != kVVDataTypeSymbol)
        return kVVErrGeneric;
    VVContainer* container = containerOf(baton);
    if (container == nullptr)
        return kVVErrGeneric;
    return container->reportChange(baton[1].symbol(), data);
}
