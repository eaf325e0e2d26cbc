/*
 * Keeps a table of registered applications, each with its own parameter table, and a selected
 * application that parameter reads and writes act on. mApplicationParameters maps a name to a raw
 * table pointer while mParameterTables owns the tables, so the two must change together.
 * Registering and unregistering also move the selection. The application manager's handle and its
 * request interface change together under mManagerMutex, and callers work on a copy of the handle
 * outside the lock.
 */
#include "VVProtocol.h"

#include "VVGlobalsCache.h"
#include "VVProtocolRequests.h"

namespace {

struct Names {
    VVSymbol applicationNames{"applicationNames"};
    VVSymbol version{"version"};
    VVSymbol author{"author"};
    VVSymbol get{"get"};
    VVSymbol set{"set"};
    VVSymbol listen{"listen"};
    VVSymbol discover{"discover"};
    VVSymbol discoverAll{"discoverAll"};
    VVSymbol applicationLocalName{"applicationLocalName"};
    VVSymbol applicationFind{"ApplicationFind"};
};

// Built once, on the first call; the language makes that initialisation thread-safe.
const Names& names() {
    static const Names sNames;
    return sNames;
}

// The count must match exactly, so surplus arguments are refused like missing ones.
bool isSymbols(const VVValue& value, std::size_t count) {
    if (value.size() != count)
        return false;
    for (const VVElement& element : value)
        if (element.type() != kVVDataTypeSymbol)
            return false;
    return true;
}

// A missing element gives an empty handle, which makes the constructor's arguments optional.
VVObject objectAt(const VVValue& value, std::size_t index) {
    return index < value.size() ? static_cast<VVObject>(value[index]) : VVObject();
}

} // namespace

// The arguments are, in order, the application manager, the callback for incoming activity and the
// callback for outgoing activity.
VVProtocol::VVProtocol(const VVValue& arguments)
    : VVObjectBase(arguments), mActivityInCallback(objectAt(arguments, 1)),
      mActivityOutCallback(objectAt(arguments, 2)) {
    // Goes through the same function as later changes, so the handle and mManagerRequests are set
    // as a pair from the start.
    storeApplicationManager(objectAt(arguments, 0));
    mApplicationParameters.setThreadProtection(true);
    const Names& n = names();
    checkSetUp(registerAttribute(n.applicationNames, kVVDataTypeValue, nullptr,
                                 &VVProtocol::getApplicationNames));
    checkSetUp(makeAttributeReadOnly(n.applicationNames));
    struct SymbolRow {
        VVSymbol name;
        VVSymbol* member;
    };
    // Each row ties an attribute to the member that stores it. Read-only applies to writes through
    // the attribute; the member itself stays assignable in code.
    for (const SymbolRow& row : {SymbolRow{kVVSym_name, &mName}, SymbolRow{n.version, &mVersion},
                                 SymbolRow{n.author, &mAuthor}}) {
        checkSetUp(registerAttribute(row.name, kVVDataTypeSymbol, row.member));
        checkSetUp(makeAttributeReadOnly(row.name));
    }
    struct FlagRow {
        VVSymbol name;
        bool* member;
    };
    for (const FlagRow& row :
         {FlagRow{n.get, &mGet}, FlagRow{n.set, &mSet}, FlagRow{n.listen, &mListen},
          FlagRow{n.discover, &mDiscover}, FlagRow{n.discoverAll, &mDiscoverAll}}) {
        checkSetUp(registerAttribute(row.name, kVVDataTypeBoolean, row.member));
        checkSetUp(makeAttributeReadOnly(row.name));
    }
    // Unlike the flags above, this one is left writable, so monitoring can be switched through the
    // attribute.
    checkSetUp(registerAttribute(kVVSym_monitor, kVVDataTypeBoolean, &mMonitor));

    checkSetUp(registerMessage(VVSymbol("ApplicationRegister"), &VVProtocol::ApplicationRegister));
    checkSetUp(registerMessage(VVSymbol("ApplicationRename"), &VVProtocol::ApplicationRename));
    checkSetUp(
        registerMessage(VVSymbol("ApplicationUnregister"), &VVProtocol::ApplicationUnregister));
    checkSetUp(registerMessage(VVSymbol("ApplicationSelect"), &VVProtocol::ApplicationSelect));
    checkSetUp(
        registerMessage(VVSymbol("ApplicationSelectLocal"), &VVProtocol::ApplicationSelectLocal));
    checkSetUp(registerMessage(VVSymbol("isRegistered"), &VVProtocol::isRegistered));
    checkSetUp(registerMessage(VVSymbol("Scan"), &VVProtocol::Scan));
    checkSetUp(registerMessage(kVVSym_Run, &VVProtocol::Run));
    checkSetUp(registerMessage(kVVSym_Stop, &VVProtocol::Stop));
}

VVProtocol::~VVProtocol() = default;

//==============================================================================
// Manager and local name.

VVObject VVProtocol::applicationManager() const {
    // Returns a copy made under the lock, so the caller's handle keeps the manager alive even if
    // another thread replaces it meanwhile.
    std::scoped_lock lock(mManagerMutex);
    return mApplicationManager;
}

// Reads the handle and the interface under one lock so that they belong to the same manager. The
// interface pointer owns nothing: use it only while holding the returned handle, and expect null
// when the manager does not implement it.
VVObject VVProtocol::applicationManager(VVProtocolRequests*& requests) const {
    std::scoped_lock lock(mManagerMutex);
    requests = mManagerRequests;
    return mApplicationManager;
}

void VVProtocol::storeApplicationManager(VVObject manager) {
    // Null for an empty handle or a manager without this interface. The cast needs no lock, as it
    // touches only the caller's handle.
    auto* requests = dynamic_cast<VVProtocolRequests*>(manager.instance());
    // The lock is a local and ends before the parameter is destroyed, so the old manager is let go
    // with the mutex free.
    std::scoped_lock lock(mManagerMutex);
    std::swap(mApplicationManager, manager);
    mManagerRequests = requests;
    // manager now holds the old handle and goes at the end of the call.
}

// An empty value stores an empty handle, which detaches the current manager.
VVErr VVProtocol::setApplicationManager(const VVValue& value) {
    storeApplicationManager(objectAt(value, 0));
    return kVVErrNone;
}

void VVProtocol::releaseApplicationManager() {
    VVObject released;
    {
        std::scoped_lock lock(mManagerMutex);
        released = std::move(mApplicationManager);
        // Cleared in the same locked step as the handle, so no caller can pick up an interface
        // pointer to a manager that is going away.
        mManagerRequests = nullptr;
    }
    // released goes here, outside the lock: it may be the manager's last
    // reference, and the manager's destruction may reach back into this unit.
}

// Caches the local name for ApplicationRegister and ApplicationSelectLocal. Without a manager, or
// when the read fails, the cached name becomes empty instead of keeping an outdated one.
void VVProtocol::refreshLocalApplicationName() {
    const VVObject manager = applicationManager();
    VVValue name;
    if (!manager.instance() ||
        manager.instance()->getAttributeValue(names().applicationLocalName, name) != kVVErrNone)
        name.clear();
    mLocalApplicationName = !name.empty() ? name[0].symbol() : kVVSymEmpty;
}

//==============================================================================
// Parameters.

VVHash* VVProtocol::findParameters(VVSymbol name) const {
    // The result is borrowed from mParameterTables and dangles once ApplicationUnregister, or a
    // rename onto this name, frees the table. Null means that no table is stored under the name.
    VVValue stored;
    if (mApplicationParameters.lookup(name, stored) != kVVErrNone || stored.empty())
        return nullptr;
    return static_cast<VVHash*>(stored[0].pointer());
}

bool VVProtocol::isApplicationRegistered(VVSymbol name) const {
    VVValue stored;
    return mApplicationParameters.lookup(name, stored) == kVVErrNone;
}

VVErr VVProtocol::getApplicationNames(VVValue& value) {
    return mApplicationParameters.getKeys(value);
}

// Acts on the selected application; a selection that is empty or not registered gives
// kVVErrGeneric.
VVErr VVProtocol::getApplicationParameters(VVSymbol parameterName, VVValue& value) const {
    const VVHash* parameters = findParameters(mSelectedApplication);
    if (parameters == nullptr)
        return kVVErrGeneric;
    return parameters->lookup(parameterName, value);
}

VVErr VVProtocol::setApplicationParameters(VVSymbol parameterName, const VVValue& value) {
    VVHash* parameters = findParameters(mSelectedApplication);
    // Serves only as an existence check: a parameter must already be in the table, so this call
    // changes values but cannot add new names.
    VVValue old;
    if (parameters == nullptr || parameters->lookup(parameterName, old) != kVVErrNone)
        return kVVErrGeneric;
    (void)parameters->remove(parameterName); // always kVVErrNone; an absent entry is fine
    return parameters->append(parameterName, value);
}

//==============================================================================
// Activity.

VVErr VVProtocol::MonitorInMessage(const VVValue& message) {
    VVValue unused;
    return mActivityInCallback.send(kVVSym_notify, message, unused);
}

VVErr VVProtocol::MonitorOutMessage(const VVValue& message) {
    VVValue unused;
    return mActivityOutCallback.send(kVVSym_notify, message, unused);
}

//==============================================================================
// Messages.

VVErr VVProtocol::ApplicationRegister(const VVValue& input, VVValue&) {
    refreshLocalApplicationName();
    if (!isSymbols(input, 1))
        return kVVErrGeneric;
    const VVSymbol name = input[0].symbol();
    // Selected before the duplicate check, so registering a known name still fails but leaves that
    // application selected.
    mSelectedApplication = name;
    if (isApplicationRegistered(name))
        return kVVErrGeneric;
    // Each name in mParameterNames gets an empty value, which is what later lets
    // setApplicationParameters accept it. If an append fails, the unique pointer frees the table
    // before anything refers to it.
    auto table = std::make_unique<VVHash>();
    for (const VVElement& parameter : mParameterNames)
        if (const VVErr err = table->append(parameter.symbol(), VVValue()); err != kVVErrNone)
            return err;
    if (mApplicationParameters.append(name, VVValue(static_cast<void*>(table.get()))) != kVVErrNone)
        return kVVErrAllocFailed;
    // Ownership is handed over only after the map accepted the raw pointer; on refusal the table
    // is freed on return and no entry points to it.
    mParameterTables.push_back(std::move(table));

    const VVObject manager = applicationManager();
    VVValue found;
    // An application the manager does not know is no failure, and the local one keeps its type.
    // Others become mirrors if the protocol has either discovery flag, else proxies: mDiscover
    // false with mDiscoverAll true gives mirror, both false gives proxy.
    if (manager.send(names().applicationFind, VVValue(name), found) == kVVErrNone &&
        name != mLocalApplicationName) {
        const VVObject application = objectAt(found, 0);
        if (application.instance())
            (void)application.instance()->setAttributeValue(
                kVVSym_type, VVValue((mDiscover || mDiscoverAll) ? kVVSym_mirror : kVVSym_proxy));
    }
    return kVVErrNone;
}

// Moves the same table to the new key, so the parameter values survive and ownership in
// mParameterTables is untouched.
VVErr VVProtocol::ApplicationRename(const VVValue& input, VVValue&) {
    if (!isSymbols(input, 2))
        return kVVErrGeneric;
    const VVSymbol oldName = input[0].symbol();
    const VVSymbol newName = input[1].symbol();
    VVHash* table = findParameters(oldName);
    if (table == nullptr)
        return kVVErrGeneric;
    (void)mApplicationParameters.remove(oldName); // always kVVErrNone; an absent entry is fine
    // A different application already under the new name is replaced and its table freed. Renaming
    // a to a finds nothing here, since the entry was just removed, and the append below puts the
    // same table back.
    if (VVHash* replaced = findParameters(newName); replaced != nullptr && replaced != table) {
        (void)mApplicationParameters.remove(newName); // always kVVErrNone; an absent entry is fine
        std::erase_if(mParameterTables, [&](const auto& owned) { return owned.get() == replaced; });
    }
    if (const VVErr err =
            mApplicationParameters.append(newName, VVValue(static_cast<void*>(table)));
        err != kVVErrNone)
        return err;
    refreshLocalApplicationName();
    return kVVErrNone;
}

VVErr VVProtocol::ApplicationUnregister(const VVValue& input, VVValue&) {
    refreshLocalApplicationName();
    if (!isSymbols(input, 1))
        return kVVErrGeneric;
    const VVSymbol name = input[0].symbol();
    mSelectedApplication = name;
    VVHash* table = findParameters(name);
    if (table == nullptr)
        return kVVErrGeneric;
    // Stop runs while the application is still registered and selected, so its parameters can
    // still be read during the stop.
    VVValue scratch;
    (void)Stop(VVValue(name), scratch);
    (void)mApplicationParameters.remove(name); // always kVVErrNone; an absent entry is fine
    // The map entry is gone before the table is freed, so later lookups cannot return a dangling
    // pointer. The match is by address.
    std::erase_if(mParameterTables, [&](const auto& owned) { return owned.get() == table; });
    return kVVErrNone;
}

// Empty input clears the selection. The name is not checked against the registered ones; an
// unknown one shows up as kVVErrGeneric when its parameters are used.
VVErr VVProtocol::ApplicationSelect(const VVValue& input, VVValue&) {
    mSelectedApplication = input.empty() ? kVVSymEmpty : input[0].symbol();
    return kVVErrNone;
}

// Uses the name cached by the last refreshLocalApplicationName and does not ask the manager again.
VVErr VVProtocol::ApplicationSelectLocal() {
    mSelectedApplication = mLocalApplicationName;
    return kVVErrNone;
}

// The answer is the boolean in output; the returned code is kVVErrNone either way, and the
// selection is left alone.
VVErr VVProtocol::isRegistered(const VVValue& input, VVValue& output) {
    const VVSymbol name = input.empty() ? kVVSymEmpty : input[0].symbol();
    output = VVValue(isApplicationRegistered(name));
    return kVVErrNone;
}
