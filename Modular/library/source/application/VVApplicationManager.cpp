/*
 * Keeps a table of applications by name and a table of protocols, and lets callers create, rename,
 * release and find applications through messages sent to one manager object. Creation builds an
 * application, puts it at the root of its own directory, stores its handle and then tells the
 * observers of that name; release runs the opposite way, telling observers and protocols while the
 * application can still be found. The table's handle keeps an application alive, and the root's
 * handle on it is a self-reference that release or the destructor has to break. Observer lists
 * have their own lock, and a separate one guards the globally published manager.
 */
#include "VVApplicationManager.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "VVApplication.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVList.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"

// Written under the lock of publication(); null whenever no manager is alive, so readers test it
// before use.
VVApplicationManager* VVModularApplicationManager = nullptr;

namespace {

struct Names {
    VVSymbol applications{"applications"};
    VVSymbol applicationLocal{"applicationLocal"};
    VVSymbol applicationNames{"applicationNames"};
    VVSymbol applicationLocalName{"applicationLocalName"};
    VVSymbol protocolNames{"protocolNames"};
    VVSymbol readNodeLimit{"readNodeLimit"};
    VVSymbol applicationRename{"ApplicationRename"};
    VVSymbol applicationUnregister{"ApplicationUnregister"};
    VVSymbol objectRegister{"ObjectRegister"};
    VVSymbol objectUnregister{"ObjectUnregister"};
};

// Built on the first call rather than at program start, so no symbol is created during static
// initialisation.
const Names& names() {
    static const Names sNames;
    return sNames;
}

/// The managers alive now, in construction order, and the lock that guards
/// them together with the published pointer. Never destroyed: a manager may
/// be released while the process exits.
struct Publication {
    std::mutex mutex;
    std::vector<VVApplicationManager*> alive;
};

Publication& publication() {
    static Publication& sPublication = *new Publication;
    return sPublication;
}

// A later manager does not displace the published one: with A built before B, the pointer stays on
// A until A goes.
void publish(VVApplicationManager* manager) {
    Publication& p = publication();
    std::scoped_lock lock(p.mutex);
    p.alive.push_back(manager);
    if (VVModularApplicationManager == nullptr)
        VVModularApplicationManager = manager;
}

// The pointer moves only if the published manager is the one leaving, and then to the newest
// survivor. With A, B and C alive and A published, removing B changes nothing, while removing A
// publishes C.
void unpublish(VVApplicationManager* manager) {
    Publication& p = publication();
    std::scoped_lock lock(p.mutex);
    std::erase(p.alive, manager);
    if (VVModularApplicationManager == manager)
        VVModularApplicationManager = p.alive.empty() ? nullptr : p.alive.back();
}

// The size is tested first, so an empty value is refused without reading element 0; extra elements
// are refused too.
bool isOneSymbol(const VVValue& value) {
    return value.size() == 1 && value[0].type() == kVVDataTypeSymbol;
}

/// The manager's messages in registration order, with their hidden flag.
struct MessageRow {
    const char* name;
    bool hidden;
    VVErr (VVApplicationManager::*method)(const VVValue&, VVValue&);
};

} // namespace

VVErr VVApplicationManager::registerClass() {
    return VVClassRegister(kVVSym_ApplicationManager, "application, manager",
                           &VVApplicationManager::instantiate);
}

VVObjectBase* VVApplicationManager::instantiate(VVSymbol, VVValue arguments) {
    return new VVApplicationManager(arguments);
}

VVApplicationManager::VVApplicationManager(const VVValue& arguments) : VVObjectBase(arguments) {
    const Names& n = names();
    // Attributes registered with a null storage pointer have no member behind them: the getter
    // computes the value at each read, and refuseSet answers writes.
    checkSetUp(registerAttribute(n.applications, kVVDataTypePointer, nullptr,
                                 &VVApplicationManager::getApplications,
                                 &VVApplicationManager::refuseSet));
    checkSetUp(makeAttributeReadOnly(n.applications));
    checkSetUp(hideAttribute(n.applications));
    // Bound straight to the member, so instantiation and release update this attribute simply by
    // assigning mApplicationLocal.
    checkSetUp(registerAttribute(n.applicationLocal, kVVDataTypeObject, &mApplicationLocal));
    checkSetUp(registerAttribute(n.applicationNames, kVVDataTypeValue, nullptr,
                                 &VVApplicationManager::getApplicationNames,
                                 &VVApplicationManager::refuseSet));
    checkSetUp(registerAttribute(n.applicationLocalName, kVVDataTypeValue, nullptr,
                                 &VVApplicationManager::getApplicationLocalName,
                                 &VVApplicationManager::refuseSet));
    checkSetUp(registerAttribute(n.protocolNames, kVVDataTypeValue, nullptr,
                                 &VVApplicationManager::getProtocolNames,
                                 &VVApplicationManager::refuseSet));
    // The default is assigned directly, without passing through setReadNodeLimit; later writes to
    // the attribute go through that setter's checks.
    mReadNodeLimit = kVVReadNodeLimit;
    checkSetUp(registerAttribute(n.readNodeLimit, kVVDataTypeInt32, &mReadNodeLimit,
                                 &VVApplicationManager::setReadNodeLimit));

    using M = VVApplicationManager;
    // Adding a message takes one row here: the loop below registers the name with its method and
    // hides it when the flag is set.
    static constexpr MessageRow kMessages[] = {
        {"ApplicationInstantiateLocal", false, &M::ApplicationInstantiateLocal},
        {"ApplicationInstantiateDistant", false, &M::ApplicationInstantiateDistant},
        {"ApplicationRename", true, &M::ApplicationRename},
        {"ApplicationRelease", false, &M::ApplicationRelease},
        {"ApplicationFind", false, &M::ApplicationFind},
        {"ApplicationDiscover", true, &M::ApplicationDiscover},
        {"ApplicationDiscoverAll", true, &M::ApplicationDiscoverAll},
        {"ApplicationGet", true, &M::ApplicationGet},
        {"ApplicationSet", true, &M::ApplicationSet},
        {"ApplicationListen", true, &M::ApplicationListen},
        {"ApplicationListenAnswer", true, &M::ApplicationListenAnswer},
        {"ProtocolInstantiate", false, &M::ProtocolInstantiate},
        {"ProtocolRelease", false, &M::ProtocolRelease},
        {"ProtocolFind", false, &M::ProtocolFind},
        {"ProtocolScan", false, &M::ProtocolScan},
        {"ProtocolRun", false, &M::ProtocolRun},
        {"ProtocolStop", false, &M::ProtocolStop},
        {"WriteAsXml", true, &M::WriteAsXml},
        {"ReadFromXml", true, &M::ReadFromXml},
    };
    for (const MessageRow& row : kMessages) {
        const VVSymbol name(row.name);
        checkSetUp(registerMessage(name, row.method));
        if (row.hidden)
            checkSetUp(hideMessage(name));
    }

    mApplicationObservers.setThreadProtection(true);
    // notifyApplicationObservers holds this lock while observers run, and they may add or remove
    // observers on the same thread, so that thread must be able to lock it again.
    mObserverMutex = std::make_unique<VVMutex>(true);
    publish(this);
    mApplications.setThreadProtection(true);
    mProtocols.setThreadProtection(true);
}

VVApplicationManager::~VVApplicationManager() {
    // Done first, so that code reading the global pointer from here on no longer picks up a
    // manager whose tables are being taken apart.
    unpublish(this);
    // Each application is the object of its own root node; without taking it
    // off, that reference would keep it (and its directory) alive for ever.
    VVValue keys;
    // A destructor cannot answer; fails only when memory runs out.
    (void)mApplications.getKeys(keys);
    // The loop walks a copy of the keys, and the local handle keeps each application alive while
    // its root lets go of it.
    for (const VVElement& key : keys) {
        VVObject application = findApplicationHandle(key.symbol());
        if (auto* app = dynamic_cast<VVApplication*>(application.instance()))
            (void)app->getDirectory()->getRoot()->setObject(VVObject()); // always kVVErrNone
    }
    // The observer lists are owned through pointer elements.
    VVValue observed;
    // A destructor cannot answer; fails only when memory runs out.
    (void)mApplicationObservers.getKeys(observed);
    // From the first delete until the clear below, the table holds pointers to freed lists, so
    // nothing may look up an observer list in between.
    for (const VVElement& key : observed) {
        VVValue stored;
        if (mApplicationObservers.lookup(key.symbol(), stored) == kVVErrNone && !stored.empty())
            delete static_cast<VVList*>(stored[0].pointer());
    }
    (void)mApplicationObservers.clear(); // always kVVErrNone
}

//==============================================================================
// Messages on applications.

VVErr VVApplicationManager::instantiateApplication(const VVValue& input, VVValue& output,
                                                   bool isLocal) {
    // Only one local application may exist at a time; distant ones are limited only by the
    // uniqueness of their names.
    if ((isLocal && mApplicationLocal.valid()) || !isOneSymbol(input))
        return kVVErrGeneric;
    const VVSymbol name = input[0].symbol();
    if (findApplication(name) != nullptr) {
        VVLogError("%s application already exists\n", name.c_str());
        return kVVErrGeneric;
    }
    VVObject application(kVVSym_Application); // may throw VVException, before any change
    // The name and type are set before anything is stored, so a refusal here leaves the table
    // unchanged and the new object goes with its handle.
    if (const VVErr err = application.instance()->setAttributeValue(kVVSym_name, VVValue(name));
        err != kVVErrNone)
        return err;
    if (!isLocal)
        if (const VVErr err =
                application.instance()->setAttributeValue(kVVSym_type, VVValue(kVVSym_mirror));
            err != kVVErrNone)
            return err;
    // The root address makes ObjectRegister store the application as its own root's object and
    // return without filling the output. This is the self-reference that ApplicationRelease undoes
    // with ObjectUnregister.
    VVValue registered;
    (void)application.send(names().objectRegister, VVValue(kVVAdrsRoot, application), registered);
    (void)mApplications.remove(name); // always kVVErrNone; an absent entry is fine
    if (const VVErr err = mApplications.append(name, VVValue(application)); err != kVVErrNone)
        return err;
    // Assigned only once the table has accepted the entry, so a failed append does not leave a
    // local application that cannot be found by name.
    if (isLocal)
        mApplicationLocal = application;
    output = application;
    // Observers' answers are ignored.
    (void)notifyApplicationObservers(name, application, kVVAppNotifyInstantiated);
    VVLogMessage("%s application instantiated\n", name.c_str());
    return kVVErrNone;
}

VVErr VVApplicationManager::ApplicationInstantiateLocal(const VVValue& input, VVValue& output) {
    return instantiateApplication(input, output, true);
}

VVErr VVApplicationManager::ApplicationInstantiateDistant(const VVValue& input, VVValue& output) {
    return instantiateApplication(input, output, false);
}

VVErr VVApplicationManager::ApplicationRename(const VVValue& input, VVValue&) {
    // Expects exactly [old name, new name]; the same pair is later forwarded unchanged to the
    // protocols.
    if (input.size() != 2 || input[0].type() != kVVDataTypeSymbol ||
        input[1].type() != kVVDataTypeSymbol)
        return kVVErrGeneric;
    const VVSymbol oldName = input[0].symbol();
    const VVSymbol newName = input[1].symbol();
    // Renaming to the current name is refused as well, since that name is still in the table at
    // this point.
    if (findApplication(newName) != nullptr) {
        VVLogError("%s application already exists\n", newName.c_str());
        return kVVErrGeneric;
    }
    // This handle holds a reference while the application is in neither entry, between the removal
    // of the old name and the append of the new one.
    const VVObject application = findApplicationHandle(oldName);
    if (!application.instance())
        return kVVErrGeneric;
    // Observers' answers are ignored.
    (void)notifyApplicationObservers(oldName, application, kVVAppNotifyReleased);
    (void)mApplications.remove(oldName); // always kVVErrNone; an absent entry is fine
    if (const VVErr err = mApplications.append(newName, VVValue(application)); err != kVVErrNone)
        return err;
    VVValue protocolNames;
    if (const VVErr err = mProtocols.getKeys(protocolNames); err != kVVErrNone)
        return err;
    // Every protocol in the table is told, not just those serving this application, and their
    // answers do not affect the result. Observers are registered by name, so those of the old name
    // saw a release above and those of the new name see an instantiation below.
    for (const VVElement& protocolName : protocolNames) {
        VVValue unused;
        if (VVObjectBase* protocol = findProtocol(protocolName.symbol()))
            (void)protocol->sendMessage(names().applicationRename, input, unused);
    }
    // Observers' answers are ignored.
    (void)notifyApplicationObservers(newName, application, kVVAppNotifyInstantiated);
    return kVVErrNone;
}

VVErr VVApplicationManager::ApplicationRelease(const VVValue& input, VVValue&) {
    if (!isOneSymbol(input))
        return kVVErrGeneric;
    const VVSymbol name = input[0].symbol();
    // Held until the function returns, so the instance survives the removal of its table entry and
    // can still be passed to observers.
    const VVObject application = findApplicationHandle(name);
    if (!application.instance()) {
        VVLogError("%s application doesn't exist\n", name.c_str());
        return kVVErrValueNotFound;
    }
    // Observers' answers are ignored.
    (void)notifyApplicationObservers(name, application, kVVAppNotifyReleased);
    // Only the protocols serving this application are told, and this happens while its name still
    // resolves in the table.
    for (const VVElement& protocolName : getApplicationProtocolNames(name)) {
        VVValue unused;
        if (VVObjectBase* protocol = findProtocol(protocolName.symbol()))
            (void)protocol->sendMessage(names().applicationUnregister, VVValue(name), unused);
    }
    // ObjectUnregister empties the root and hands the removed object back here, which breaks the
    // self-reference. Without it, removing the table entry would not free the application.
    VVValue unregistered;
    (void)application.send(names().objectUnregister, VVValue(kVVAdrsRoot), unregistered);
    // Clearing the slot drops one more reference and lets a new local application be instantiated.
    if (mApplicationLocal == application)
        mApplicationLocal = VVObject();
    (void)mApplications.remove(name); // always kVVErrNone; an absent entry is fine
    VVLogMessage("%s application released\n", name.c_str());
    return kVVErrNone;
}

VVErr VVApplicationManager::ApplicationFind(const VVValue& input, VVValue& output) {
    // Elements after the name are ignored; an unknown name gives back the table's own lookup
    // error.
    if (input.empty() || input[0].type() != kVVDataTypeSymbol)
        return kVVErrGeneric;
    return mApplications.lookup(input[0].symbol(), output);
}

VVErr VVApplicationManager::setReadNodeLimit(const VVValue& value) {
    if (value.size() != 1 || !value[0].isNumerical())
        return kVVErrInvalidValue;
    const std::int32_t limit = value[0].as<std::int32_t>();
    // Zero is accepted and negative values are refused. A refused value leaves the previous limit
    // in place: after 50, setting -1 keeps 50.
    if (limit < 0)
        return kVVErrInvalidValue;
    mReadNodeLimit = limit;
    return kVVErrNone;
}

VVErr VVApplicationManager::refuseSet(const VVValue&) {
    return kVVErrReadOnly;
}

//==============================================================================
// Direct services.

VVObject VVApplicationManager::findApplicationHandle(VVSymbol name) const {
    // A missing name and an empty entry both give an invalid handle, so callers test the instance
    // rather than an error code.
    VVValue stored;
    if (mApplications.lookup(name, stored) != kVVErrNone || stored.empty())
        return VVObject();
    return static_cast<VVObject>(stored[0]);
}

// Gives null when there is no local application; the overload below reports that case as an error
// and leaves its output untouched.
VVObjectBase* VVApplicationManager::getApplicationLocal() const {
    return mApplicationLocal.instance();
}

VVErr VVApplicationManager::getApplicationLocal(VVValue& output) const {
    if (!mApplicationLocal.valid())
        return kVVErrGeneric;
    output = mApplicationLocal;
    return kVVErrNone;
}

VVObjectBase* VVApplicationManager::findApplication(VVSymbol name) const {
    // The table keeps a reference, so the instance outlives the handle here.
    return findApplicationHandle(name).instance();
}

// A dynamic_cast of null is null, so an unknown name needs no separate test and gives a null
// directory.
VVNodeDirectory* VVApplicationManager::findApplicationDirectory(VVSymbol name) const {
    auto* application = dynamic_cast<VVApplication*>(findApplication(name));
    return application ? application->getDirectory() : nullptr;
}

VVObjectBase* VVApplicationManager::findApplicationFrom(VVAddress address) const {
    const VVSymbol directory = address.getDirectory();
    // An address that names no directory belongs to the local application, so the result is null
    // if none has been instantiated.
    if (directory == kVVSymEmpty)
        return getApplicationLocal();
    return findApplication(directory);
}

VVNodeDirectory* VVApplicationManager::findApplicationDirectoryFrom(VVAddress address) const {
    auto* application = dynamic_cast<VVApplication*>(findApplicationFrom(address));
    return application ? application->getDirectory() : nullptr;
}

VVObject VVApplicationManager::findProtocolHandle(VVSymbol name) const {
    VVValue stored;
    if (mProtocols.lookup(name, stored) != kVVErrNone || stored.empty())
        return VVObject();
    return static_cast<VVObject>(stored[0]);
}

VVObjectBase* VVApplicationManager::findProtocol(VVSymbol name) const {
    // The table keeps a reference, so the instance outlives the handle here.
    VVObjectBase* protocol = findProtocolHandle(name).instance();
    // An empty name ends here too: VVApplication::ObjectSend passes one when no protocol serves
    // the application, and relies on the null result.
    if (protocol == nullptr)
        VVLogError("VVApplicationManager::findProtocol : wrong protocol name\n");
    return protocol;
}

//==============================================================================
// Application observers.

VVErr VVApplicationManager::notifyApplicationObservers(VVSymbol name, VVObject application,
                                                       VVApplicationNotificationFlag flag) {
    // Leaves before taking the lock when nobody observes anything. The error here and below means
    // only that no one was notified, which is why callers drop it.
    if (mApplicationObservers.isEmpty())
        return kVVErrGeneric;
    std::scoped_lock lock(*mObserverMutex);
    VVValue stored;
    if (mApplicationObservers.lookup(name, stored) != kVVErrNone || stored.empty())
        return kVVErrGeneric;
    auto* list = static_cast<VVList*>(stored[0].pointer());
    if (list == nullptr || list->isEmpty())
        return kVVErrGeneric;
    // Deliver from a snapshot: an observer may add or remove observers of
    // this name from inside its notification.
    VVValue observers;
    if (const VVErr err = list->assignToValue(observers); err != kVVErrNone)
        return err;
    // From here on the list itself is not touched, because removing its last observer deletes it.
    // An observer removed by an earlier one during this loop is still notified: if A removes B, B
    // gets this notification and not the next.
    for (const VVElement& item : observers) {
        const VVObject observer = static_cast<VVObject>(item);
        if (!observer.valid())
            continue;
        // The observer receives [name, application, flag, itself].
        VVValue data(name, application, static_cast<std::int8_t>(flag), observer);
        VVValue unused;
        (void)observer.send(kVVSym_notify, data, unused);
    }
    return kVVErrNone;
}

VVErr VVApplicationManager::addApplicationObserver(VVSymbol name, const VVObject& observer) {
    // Lookup and append happen under one lock, so two threads adding the first observer of a name
    // cannot each create a list for it.
    std::scoped_lock lock(*mObserverMutex);
    VVValue stored;
    if (mApplicationObservers.lookup(name, stored) == kVVErrNone && !stored.empty()) {
        // Adding the same observer twice keeps a single entry, so one removal is enough to stop
        // its notifications.
        return static_cast<VVList*>(stored[0].pointer())->appendUnique(VVValue(observer));
    }
    // Owned here until the table's entry holds it, then freed with the entry.
    auto list = std::make_unique<VVList>();
    if (const VVErr err = list->append(VVValue(observer)); err != kVVErrNone)
        return err;
    if (const VVErr err =
            mApplicationObservers.append(name, VVValue(static_cast<void*>(list.get())));
        err != kVVErrNone)
        return err;
    static_cast<void>(list.release()); // the entry owns it now
    return kVVErrNone;
}

VVErr VVApplicationManager::removeApplicationObserver(VVSymbol name, const VVObject& observer) {
    std::scoped_lock lock(*mObserverMutex);
    VVValue stored;
    if (mApplicationObservers.lookup(name, stored) != kVVErrNone || stored.empty())
        return kVVErrValueNotFound;
    auto* list = static_cast<VVList*>(stored[0].pointer());
    VVValue found;
    // Searched for beforehand because remove succeeds for an absent entry too and could not report
    // an unknown observer.
    if (list->findEquals(VVValue(observer), found) != kVVErrNone)
        return kVVErrValueNotFound;
    (void)list->remove(VVValue(observer)); // always kVVErrNone; an absent entry is fine
    // An emptied list goes together with its entry, the entry first, so the table does not point
    // to freed memory. This also lets notifyApplicationObservers return early once no observer is
    // left.
    if (list->isEmpty()) {
        (void)mApplicationObservers.remove(name); // always kVVErrNone; an absent entry is fine
        delete list;
    }
    return kVVErrNone;
}

//==============================================================================
// Attribute getters.

VVErr VVApplicationManager::getApplications(VVValue& value) {
    // Hands out the address of the live table, not a copy: it follows later changes and is valid
    // only while this manager exists.
    value = static_cast<void*>(&mApplications);
    return kVVErrNone;
}

VVErr VVApplicationManager::getApplicationNames(VVValue& value) {
    return mApplications.getKeys(value);
}

VVErr VVApplicationManager::getApplicationLocalName(VVValue& value) {
    if (!mApplicationLocal.valid())
        return kVVErrGeneric;
    // Read from the application's own name attribute, not from its key in the table.
    return mApplicationLocal.instance()->getAttributeValue(kVVSym_name, value);
}

VVErr VVApplicationManager::getProtocolNames(VVValue& value) {
    return mProtocols.getKeys(value);
}

//==============================================================================

VVErr VVApplicationManagerAddApplicationObserver(VVSymbol name, VVObject observer) {
    // The global is read once into a local, so the null test and the call use the same pointer.
    VVApplicationManager* manager = VVModularApplicationManager;
    return manager ? manager->addApplicationObserver(name, observer) : kVVErrGeneric;
}

VVErr VVApplicationManagerRemoveApplicationObserver(VVSymbol name, VVObject observer) {
    // With no manager published this answers kVVErrGeneric, whereas an unknown observer gives
    // kVVErrValueNotFound.
    VVApplicationManager* manager = VVModularApplicationManager;
    return manager ? manager->removeApplicationObserver(name, observer) : kVVErrGeneric;
}
