/*
 * Implements the application object, which publishes its attributes and messages by name in the
 * constructor and owns the directory of nodes below it. A setter first updates the object's own
 * state and then passes the change on: a new name to the directory and the application manager,
 * the monitor flag to the application's protocols, a new list of cached attributes to the objects
 * in the directory. When there is no manager, the name and the monitor flag change locally and the
 * setter succeeds. Two hashes translate between application names and VV names, one for each
 * direction.
 */
#include "VVApplication.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "VVApplicationManager.h"
#include "VVAttribute.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVUnitTest.h"

namespace {

struct Names {
    VVSymbol version{"version"};
    VVSymbol author{"author"};
    VVSymbol learn{"learn"};
    VVSymbol buildRequestLimit{"buildRequestLimit"};
    VVSymbol cachedAttributes{"cachedAttributes"};
    VVSymbol allAppNames{"allAppNames"};
    VVSymbol allVVNames{"allVVNames"};
    VVSymbol applicationRename{"ApplicationRename"};
    VVSymbol attributeCache{"AttributeCache"};
    VVSymbol attributeUncache{"AttributeUncache"};
};

// The symbols are made on the first call and shared from then on; C++ makes this initialization
// safe when several threads arrive at once.
const Names& names() {
    static const Names sNames;
    return sNames;
}

using Application = VVApplication;
using InputOutputMethod = VVErr (Application::*)(const VVValue&, VVValue&);
using NoArgumentMethod = VVErr (Application::*)();

/// One message of the application, in registration order. Exactly one of the
/// two methods is set.
struct MessageRow {
    const char* name;
    bool hidden;
    InputOutputMethod method;
    NoArgumentMethod noArgumentMethod;
};

/// The names of a hash, or one empty symbol when it has none.
VVErr keysOrEmptySymbol(const VVHash& table, VVValue& value) {
    if (table.isEmpty()) {
        value = kVVSymEmpty;
        return kVVErrNone;
    }
    return table.getKeys(value);
}

} // namespace

VVErr VVApplication::registerClass() {
    return VVClassRegister(kVVSym_Application, "modularLibrary, application",
                           &VVApplication::instantiate);
}

// The object comes from new, so whoever receives the pointer takes over its lifetime.
VVObjectBase* VVApplication::instantiate(VVSymbol, VVValue arguments) {
    return new VVApplication(arguments);
}

VVApplication::VVApplication(const VVValue& arguments)
    : VVObjectBase(arguments), mType(kVVSym_local), mReadingAddress(kVVAdrsRoot) {
    // The directory is made before the attributes are registered because setName dereferences it
    // without a check.
    mDirectory = new VVNodeDirectory(mName);
    mDirectoryPointer = mDirectory;

    const Names& n = names();

    checkSetUp(registerAttribute(kVVSym_name, kVVDataTypeSymbol, &mName, &Application::setName));
    checkSetUp(registerAttribute(kVVSym_type, kVVDataTypeSymbol, &mType));
    checkSetUp(registerAttribute(n.version, kVVDataTypeSymbol, &mVersion));
    checkSetUp(registerAttribute(n.author, kVVDataTypeSymbol, &mAuthor));
    checkSetUp(registerAttribute(kVVSym_debug, kVVDataTypeBoolean, &mDebug));
    checkSetUp(
        registerAttribute(kVVSym_monitor, kVVDataTypeBoolean, &mMonitor, &Application::setMonitor));
    checkSetUp(registerAttribute(n.learn, kVVDataTypeBoolean, &mLearn));
    checkSetUp(registerAttribute(n.buildRequestLimit, kVVDataTypeInt32, &mBuildRequestLimit,
                                 &Application::setBuildRequestLimit));
    // A null member pointer means that nothing is stored for this attribute: the getter leaves its
    // argument untouched and the setter only notifies observers. "monitorOut" works the same way.
    checkSetUp(registerAttribute(kVVSym_monitorIn, kVVDataTypeValue, nullptr,
                                 &Application::getMonitorIn, &Application::setMonitorIn));
    checkSetUp(hideAttribute(kVVSym_monitorIn));
    checkSetUp(registerAttribute(kVVSym_monitorOut, kVVDataTypeValue, nullptr,
                                 &Application::getMonitorOut, &Application::setMonitorOut));
    checkSetUp(hideAttribute(kVVSym_monitorOut));
    checkSetUp(registerAttribute(n.cachedAttributes, kVVDataTypeValue, nullptr,
                                 &Application::getCachedAttributes,
                                 &Application::setCachedAttributes));
    checkSetUp(hideAttribute(n.cachedAttributes));
    // The attribute exposes mDirectoryPointer, a second copy of the address, while the code here
    // works through mDirectory. Read-only keeps the two from drifting apart.
    checkSetUp(registerAttribute(kVVSym_directory, kVVDataTypePointer, &mDirectoryPointer));
    checkSetUp(hideAttribute(kVVSym_directory));
    checkSetUp(makeAttributeReadOnly(kVVSym_directory));

    static constexpr MessageRow kMessages[] = {
        {"Init", false, nullptr, &Application::Init},
        {"DirectoryClear", false, nullptr, &Application::DirectoryClear},
        {"DirectoryBuild", false, nullptr, &Application::DirectoryBuild},
        {"DirectoryObserve", false, &Application::DirectoryObserve, nullptr},
        {"AddDirectoryListener", true, &Application::AddDirectoryListener, nullptr},
        {"AddAttributeListener", true, &Application::AddAttributeListener, nullptr},
        {"RemoveDirectoryListener", true, &Application::RemoveDirectoryListener, nullptr},
        {"RemoveAttributeListener", true, &Application::RemoveAttributeListener, nullptr},
        {"UpdateDirectory", true, &Application::UpdateDirectory, nullptr},
        {"UpdateAttribute", true, &Application::UpdateAttribute, nullptr},
        {"ObjectRegister", true, &Application::ObjectRegister, nullptr},
        {"ObjectUnregister", true, &Application::ObjectUnregister, nullptr},
        {"ObjectRename", true, &Application::ObjectRename, nullptr},
        {"ObjectRetreive", true, &Application::ObjectRetreive, nullptr},
        {"ObjectSend", true, &Application::ObjectSend, nullptr},
        {"ConvertToAppName", true, &Application::ConvertToAppName, nullptr},
        {"ConvertToVVName", true, &Application::ConvertToVVName, nullptr},
        {"WriteAsXml", true, &Application::WriteAsXml, nullptr},
        {"ReadFromXml", true, &Application::ReadFromXml, nullptr},
        {"ProxyDataInstantiate", true, &Application::ProxyDataInstantiate, nullptr},
        {"MirrorObjectInstantiate", true, &Application::MirrorObjectInstantiate, nullptr},
    };
    for (const MessageRow& row : kMessages) {
        const VVSymbol name(row.name);
        // The row's other pointer is null, so this test alone decides which overload of
        // registerMessage is used.
        if (row.method)
            checkSetUp(registerMessage(name, row.method));
        else
            checkSetUp(registerMessage(name, row.noArgumentMethod));
        if (row.hidden)
            checkSetUp(hideMessage(name));
        // These two attributes are registered inside the loop so that they directly follow
        // "ObjectSend" in the order of registration; moving them out of the loop would change that
        // order.
        if (name == VVSymbol("ObjectSend")) {
            checkSetUp(registerAttribute(n.allAppNames, kVVDataTypeValue, nullptr,
                                         &Application::getAllAppNames));
            checkSetUp(hideAttribute(n.allAppNames));
            checkSetUp(makeAttributeReadOnly(n.allAppNames));
            checkSetUp(registerAttribute(n.allVVNames, kVVDataTypeValue, nullptr,
                                         &Application::getAllVVNames));
            checkSetUp(hideAttribute(n.allVVNames));
            checkSetUp(makeAttributeReadOnly(n.allVVNames));
        }
    }
}

VVApplication::~VVApplication() {
    // mDirectoryPointer holds the same address and must not be deleted as well.
    delete mDirectory;
}

//==============================================================================
// Attributes.

VVErr VVApplication::setName(const VVValue& value) {
    const VVSymbol oldName = mName;
    // Built while mName still holds the old name. Renaming "a" to "b" gives ["a", "b"]; an empty
    // value gives the old name followed by an empty element.
    const VVValue renaming(oldName, value.empty() ? VVElement() : value[0]);
    mName = value.empty() ? kVVSymEmpty : value[0].symbol();
    (void)mDirectory->setName(mName); // always kVVErrNone
    VVApplicationManager* manager = VVModularApplicationManager;
    if (manager == nullptr)
        return kVVErrNone;
    VVValue unused;
    const VVErr renamed = manager->sendMessage(names().applicationRename, renaming, unused);
    // The manager refuses a name that another application holds: keep the old
    // name, so that this name and the manager's table agree.
    if (renamed != kVVErrNone && mName != oldName) {
        // A refusal is undone only when a different application holds the new name. If "a" becomes
        // "b" and another object is found under "b", the name returns to "a" and the answer is
        // kVVErrGeneric. If nobody is found there, or this object itself, the new name stays and
        // the answer is kVVErrNone.
        VVObjectBase* holder = manager->findApplication(mName);
        if (holder != nullptr && holder != this) {
            // The directory received the new name above, so both have to go back together.
            mName = oldName;
            (void)mDirectory->setName(oldName); // always kVVErrNone
            return kVVErrGeneric;
        }
    }
    return kVVErrNone;
}

VVErr VVApplication::setBuildRequestLimit(const VVValue& value) {
    if (value.size() != 1 || !value[0].isNumerical())
        return kVVErrInvalidValue;
    const double count = value[0].as<double>();
    // Written as a negated comparison so that NaN, which fails every comparison, is refused along
    // with values below 1 such as 0.5.
    if (!(count >= 1.0))
        return kVVErrInvalidValue;
    // The upper bound is tested before the cast because converting a double outside the range of
    // int32 is undefined. Fractions are cut off: 2.7 becomes 2, and 1e12 becomes INT32_MAX.
    mBuildRequestLimit =
        count >= static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<std::int32_t>(count);
    return kVVErrNone;
}

VVErr VVApplication::setMonitor(const VVValue& value) {
    // An empty value switches monitoring off.
    mMonitor = !value.empty() && static_cast<bool>(value[0]);
    VVApplicationManager* manager = VVModularApplicationManager;
    if (manager == nullptr)
        return kVVErrNone;
    // Names for which the manager finds no protocol are skipped, and a protocol that refuses the
    // flag does not change the answer.
    for (const VVElement& protocolName : manager->getApplicationProtocolNames(mName))
        if (VVObjectBase* protocol = manager->findProtocol(protocolName.symbol()))
            (void)protocol->setAttributeValue(kVVSym_monitor, VVValue(mMonitor));
    return kVVErrNone;
}

// Hands value to the observers of one of this object's own attributes without storing it. An
// attribute that is not found is passed over, and the answer is kVVErrNone either way.
VVErr VVApplication::notifyOwnAttribute(VVSymbol attribute, const VVValue& value) {
    VVAttribute* record = nullptr;
    if (findAttribute(attribute, &record) == kVVErrNone)
        (void)record->sendNotification(kVVSym_notify, value); // observers' answers are ignored
    return kVVErrNone;
}

VVErr VVApplication::getMonitorIn(VVValue&) {
    return kVVErrNone;
}

VVErr VVApplication::setMonitorIn(const VVValue& value) {
    return notifyOwnAttribute(kVVSym_monitorIn, value);
}

VVErr VVApplication::getMonitorOut(VVValue&) {
    return kVVErrNone;
}

VVErr VVApplication::setMonitorOut(const VVValue& value) {
    return notifyOwnAttribute(kVVSym_monitorOut, value);
}

VVErr VVApplication::getCachedAttributes(VVValue& value) {
    // Only an application of type "mirror" has this list; for other types value is left as it
    // came.
    if (mType != kVVSym_mirror)
        return kVVErrGeneric;
    value = cachedAttributeNames();
    return kVVErrNone;
}

VVErr VVApplication::setCachedAttributes(const VVValue& value) {
    if (mType != kVVSym_mirror)
        return kVVErrGeneric;
    // The old names are kept so that objects hear only about differences. Going from [a, b] to [b,
    // c] sends "AttributeCache" for c and "AttributeUncache" for a, and nothing for b.
    VVValue oldNames;
    std::vector<VVObject> objects;
    {
        std::scoped_lock lock(mDirectoryMutex);
        if (const VVErr err = mCachedAttributes.getKeys(oldNames); err != kVVErrNone)
            return err;
        (void)mCachedAttributes.clear(); // always kVVErrNone
        for (const VVElement& name : value)
            if (const VVErr err = mCachedAttributes.append(name.symbol(), VVValue());
                err != kVVErrNone)
                return err;
        // Collected under the same lock as the change of the table, so that the sends below work
        // on a list of their own and need not walk the directory.
        collectObjects(mDirectory->getRoot(), objects);
    }
    // Told without the lock: a mirror's cache has a lock of its own.
    auto tellAll = [&](VVSymbol name, bool cache) {
        const VVSymbol message = cache ? names().attributeCache : names().attributeUncache;
        for (const VVObject& object : objects) {
            VVValue unused;
            (void)object.send(message, VVValue(name), unused);
        }
    };
    auto contains = [](const VVValue& list, VVSymbol name) {
        return std::any_of(list.begin(), list.end(),
                           [&](const VVElement& e) { return e.symbol() == name; });
    };
    for (const VVElement& name : value)
        if (!contains(oldNames, name.symbol()))
            tellAll(name.symbol(), true);
    for (const VVElement& name : oldNames)
        if (!contains(value, name.symbol()))
            tellAll(name.symbol(), false);
    return kVVErrNone;
}

VVErr VVApplication::cacheAttributeNode(VVNode* node, VVSymbol attributeName, bool cache) {
    // A node before its children, without recursion: a namespace may be as
    // deep as its longest address.
    const VVSymbol message = cache ? names().attributeCache : names().attributeUncache;
    // The vector serves as a stack, with the next node to visit at its end.
    std::vector<VVNode*> pending{node};
    while (!pending.empty()) {
        VVNode* next = pending.back();
        pending.pop_back();
        const VVObject object = next->getObject();
        // A node without an object is not sent anything, but its children are still visited.
        if (object.valid()) {
            VVValue unused;
            (void)object.send(message, VVValue(attributeName), unused);
        }
        // Copied after the call: the object may have changed them.
        const std::vector<VVNode*>& children = next->getChildNodes();
        // Pushed in reverse so that the first child is popped first. For a node with children c1
        // and c2, c1 and everything below it come before c2.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return kVVErrNone;
}

VVErr VVApplication::getAllAppNames(VVValue& value) {
    // The keys of mAppNames are application names, the same table that ConvertToVVName searches.
    return keysOrEmptySymbol(mAppNames, value);
}

VVErr VVApplication::getAllVVNames(VVValue& value) {
    return keysOrEmptySymbol(mVVNames, value);
}

//==============================================================================
// Name conversion.

VVErr VVApplication::convertNames(const VVHash& table, const VVValue& input,
                                  VVValue& output) const {
    // An empty input succeeds and leaves output as it came.
    if (input.empty())
        return kVVErrNone;
    // A single symbol gets the whole stored value and the answer of the lookup itself, so a caller
    // can tell that a name is unknown. Longer inputs answer kVVErrNone even when names are
    // missing.
    if (input.size() == 1 && input[0].type() == kVVDataTypeSymbol)
        return table.lookup(input[0].symbol(), output);
    // Positions the output lacks start as the input's own elements, so every
    // position of the input has a place and nothing is written past the end.
    for (std::size_t i = output.size(); i < input.size(); ++i)
        output.push_back(input[i]);
    // With an empty output, the input [x, 5, y] and a table that only maps x to p, the output
    // starts as [x, 5, y] and ends as [p, 5, y]. Where output already held an element, a number or
    // an unknown name in the input leaves that element in place.
    for (std::size_t i = 0; i < input.size(); ++i) {
        if (input[i].type() != kVVDataTypeSymbol)
            continue;
        VVValue stored;
        // Only the first element of the stored value is used, so that one input position fills
        // exactly one output position.
        if (table.lookup(input[i].symbol(), stored) == kVVErrNone)
            output[i] = stored.empty() ? kVVSymEmpty : stored[0].symbol();
    }
    return kVVErrNone;
}

VVErr VVApplication::ConvertToAppName(const VVValue& input, VVValue& output) {
    // The tables are keyed by the name to convert from, so converting to an application name
    // searches mVVNames.
    return convertNames(mVVNames, input, output);
}

VVErr VVApplication::ConvertToVVName(const VVValue& input, VVValue& output) {
    return convertNames(mAppNames, input, output);
}

//==============================================================================

VVErr VVApplication::test(VVValue& result) {
    // Both counters go to the assertion and then to VVTestFinish, so a further assertion has to
    // use them and stand before that call to be counted.
    int assertions = 0;
    int errors = 0;
    VVTestAssertionResult("VVApplication: Test passes because it is a fake test", true, assertions,
                          errors, __FILE__, __LINE__);
    return VVTestFinish(assertions, errors, result);
}
