#include "VVExplorer.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "VVApplicationManager.h"
#include "VVCallback.h"
#include "VVEnvironment.h"
#include "VVExplorerNames.h"
#include "VVExplorerPriority.h"
#include "VVGlobalsCache.h"
#include "VVHash.h"
#include "VVList.h"
#include "VVModularSelections.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVNodeLib.h"

namespace {

VVExplorer* explorerOf(const VVValue& baton) {
    if (baton.empty() || baton[0].type() != kVVDataTypePointer)
        return nullptr;
    return static_cast<VVExplorer*>(baton[0].pointer());
}

/// Element 2 of a notification read as int8; a non-number reads as 0.
int flagOf(const VVValue& data) {
    if (data.size() < 3 || !data[2].isNumerical())
        return 0;
    return data[2].as<std::int8_t>();
}

/// A "callback" calling function with [explorer]; an empty handle when the
/// class cannot be made.
VVObject makeCallback(VVCallbackFunction function, VVExplorer* explorer) {
    VVObject callback;
    try {
        callback = VVObject(VVExplorerNames::callbackClass());
    } catch (const VVException&) {
        return VVObject();
    }
    VVObjectBase* instance = callback.instance();
    if (instance->setAttributeValue(kVVSym_baton, VVValue(static_cast<void*>(explorer))) !=
            kVVErrNone ||
        instance->setAttributeValue(kVVSym_function, VVValue(reinterpret_cast<void*>(function))) !=
            kVVErrNone)
        return VVObject();
    return callback;
}

bool isOutput(VVSymbol name) {
    const VVSymbol* const outputs[] = {&kVVSym_descendants, &kVVSym_children, &kVVSym_brothers,
                                       &kVVSym_attributes};
    return std::any_of(std::begin(outputs), std::end(outputs),
                       [&](const VVSymbol* output) { return *output == name; });
}

bool isSort(VVSymbol name) {
    return name == kVVSym_none || name == kVVSym_alphabetic || name == kVVSym_priority;
}

/// Element 0 read as a boolean: a number when not 0; else false.
bool booleanOf(const VVValue& value) {
    if (value.empty())
        return false;
    const VVElement& first = value[0];
    if (first.type() == kVVDataTypeBoolean)
        return first.as<int>() != 0;
    return first.isNumerical() && first.as<std::int64_t>() != 0;
}

VVSymbol symbolOf(const VVValue& value) {
    return !value.empty() && value[0].type() == kVVDataTypeSymbol ? value[0].symbol() : kVVSymEmpty;
}

/// The texts of two keys in byte order, as the alphabetic sort orders them
/// (strcmp compares as unsigned bytes and measures neither text first).
bool keyBefore(const VVElement& a, const VVSymbol& b) {
    return std::strcmp(a.symbol().c_str(), b.c_str()) < 0;
}

} // namespace

//==============================================================================
// Registration and life.

VVErr VVExplorer::registerClass() {
    return VVClassRegister(kVVSym_Explorer, "explorer", &VVExplorer::instantiate);
}

VVObjectBase* VVExplorer::instantiate(VVSymbol, VVValue arguments) {
    return new VVExplorer(arguments);
}

VVExplorer::VVExplorer(const VVValue& arguments)
    : VVObjectBase(arguments), mNamespace(kVVSym_none), mOutput(kVVSym_descendants),
      mSort(kVVSym_alphabetic), mFilterList(std::make_unique<VVList>()),
      mResults(std::make_unique<VVHash>()), mLastResult(std::make_shared<VVValue>()) {
    if (arguments.size() > 0 && arguments[0].type() == kVVDataTypeObject)
        mValueCallback = static_cast<VVObject>(arguments[0]);
    if (arguments.size() > 1 && arguments[1].type() == kVVDataTypePointer &&
        arguments[1].pointer() != nullptr)
        mFilterBank.reset(static_cast<VVHash*>(arguments[1].pointer()));
    else
        mFilterBank = std::make_unique<VVHash>();
    if (arguments.size() > 2 && arguments[2].type() == kVVDataTypeObject)
        mSelectionCallback = static_cast<VVObject>(arguments[2]);

    checkSetUp(registerAttribute(kVVSym_namespace, kVVDataTypeSymbol, &mNamespace,
                                 &VVExplorer::setNamespace));
    checkSetUp(
        registerAttribute(kVVSym_address, kVVDataTypeSymbol, &mAddress, &VVExplorer::setAddress));
    checkSetUp(registerAttribute(VVExplorerNames::output(), kVVDataTypeSymbol, &mOutput,
                                 &VVExplorer::setOutput));
    checkSetUp(registerAttribute(VVExplorerNames::update(), kVVDataTypeBoolean, &mUpdate,
                                 &VVExplorer::setUpdate));
    checkSetUp(registerAttribute(VVExplorerNames::sort(), kVVDataTypeSymbol, &mSort,
                                 &VVExplorer::setSort));
    checkSetUp(registerAttribute(VVExplorerNames::depth(), kVVDataTypeUInt8, &mDepth,
                                 &VVExplorer::setDepth));
    checkSetUp(registerAttribute(VVExplorerNames::filterList(), kVVDataTypeValue, nullptr,
                                 &VVExplorer::getFilterList, &VVExplorer::setFilterList));

    checkSetUp(
        registerMessage(VVExplorerNames::Explore(), &VVExplorer::Explore, kVVMessagePassNone));
    checkSetUp(registerMessage(VVExplorerNames::Select(), &VVExplorer::Select));
    checkSetUp(registerMessage(VVExplorerNames::SelectAll(), &VVExplorer::SelectAll));
    checkSetUp(registerMessage(VVExplorerNames::SelectNone(), &VVExplorer::SelectNone));
    checkSetUp(registerMessage(kVVSym_SelectionRefresh, &VVExplorer::SelectionRefresh,
                               kVVMessagePassNone));
    checkSetUp(registerMessage(VVExplorerNames::SelectionClear(), &VVExplorer::SelectionClear,
                               kVVMessagePassNone));
    checkSetUp(registerMessage(VVExplorerNames::FilterSet(), &VVExplorer::FilterSet));
    checkSetUp(registerMessage(VVExplorerNames::FilterRemove(), &VVExplorer::FilterRemove));
    checkSetUp(registerMessage(VVExplorerNames::FilterInfo(), &VVExplorer::FilterInfo));
}

VVExplorer::~VVExplorer() {
    // Observers first: their removal waits for a delivery under way on
    // another thread, which then finds this explorer no longer valid.
    (void)unbindAddress();     // kVVErrGeneric when it was not observing: nothing to undo
    (void)unbindApplication(); // always kVVErrNone
    (void)setNamespace(VVValue(kVVSym_none)); // leaves the selection; always kVVErrNone
    deleteFilterBank();
}

//==============================================================================
// Attributes.

VVErr VVExplorer::setAddress(const VVValue& value) {
    (void)unbindAddress();     // kVVErrGeneric when not observing: nothing to undo
    (void)unbindApplication(); // always kVVErrNone
    const VVAddress address = !value.empty() && value[0].type() == kVVDataTypeSymbol
                                  ? VVAddress(value[0].symbol())
                                  : kVVAdrsEmpty;
    VVNodeDirectory* directory =
        VVModularApplicationManager != nullptr
            ? VVModularApplicationManager->findApplicationDirectoryFrom(address)
            : nullptr;
    {
        std::scoped_lock lock(mMutex);
        mAddress = address;
        mDirectory = directory;
    }
    // Followed also when the directory is there, so that its release is
    // heard and the directory is never used once its application has gone.
    const VVErr following = bindApplication();
    if (directory == nullptr)
        return following;
    return bindAddress();
}

VVErr VVExplorer::rebind() {
    VVAddress address;
    {
        std::scoped_lock lock(mMutex);
        address = mAddress;
    }
    return setAddress(VVValue(address));
}

VVErr VVExplorer::setOutput(const VVValue& value) {
    const VVSymbol output = symbolOf(value);
    if (!isOutput(output))
        return kVVErrGeneric;
    {
        std::scoped_lock lock(mMutex);
        mOutput = output;
        mLastResultMirrorsTable = false;
    }
    (void)rebind(); // the answer of setting the address again is not the setter's
    return kVVErrNone;
}

VVErr VVExplorer::setUpdate(const VVValue& value) {
    const bool update = booleanOf(value);
    {
        std::scoped_lock lock(mMutex);
        if (update == mUpdate)
            return kVVErrNone;
        mUpdate = update;
    }
    return rebind();
}

VVErr VVExplorer::setSort(const VVValue& value) {
    const VVSymbol sort = symbolOf(value);
    std::scoped_lock lock(mMutex);
    const bool unchanged = sort == mSort;
    mSort = sort;
    if (!unchanged)
        mLastResultMirrorsTable = false;
    return unchanged || isSort(sort) ? kVVErrNone : kVVErrGeneric;
}

VVErr VVExplorer::setDepth(const VVValue& value) {
    const std::uint8_t depth =
        !value.empty() && value[0].isNumerical() ? value[0].as<std::uint8_t>() : 0;
    {
        std::scoped_lock lock(mMutex);
        if (depth == mDepth)
            return kVVErrNone;
        mDepth = depth;
    }
    return rebind();
}

//==============================================================================
// Binding.

VVErr VVExplorer::bindAddress() {
    VVNodeDirectory* directory = nullptr;
    VVAddress address;
    signed char limit = -1;
    {
        std::scoped_lock lock(mMutex);
        if (mAddress.getType() != kVVAddressAbsolute || mDirectory == nullptr)
            return kVVErrGeneric;
        if (!mUpdate)
            return kVVErrNone;
        directory = mDirectory;
        address = mAddress;
        // A signed depth: 128 and more would read as negative, which means
        // no limit; the deepest limit an observer can have is 127.
        if (mDepth != 0)
            limit = static_cast<signed char>(std::min<int>(mDepth, 127));
    }
    // A second binding (a repeated instantiation) first undoes the first, so
    // that no observer stays registered with this explorer in its baton.
    (void)unbindAddress(); // not observing: nothing to undo
    VVObject observer = makeCallback(&VVExplorerDirectoryCallback, this);
    if (!observer.valid())
        return kVVErrGeneric;
    {
        std::scoped_lock lock(mMutex);
        mAddressObserver = observer;
        mObservedDirectory = directory;
        mObservedAddress = address;
    }
    return directory->addObserverForNotifications(address, observer, limit);
}

VVErr VVExplorer::unbindAddress() {
    VVNodeDirectory* directory = nullptr;
    VVAddress address;
    VVObject observer;
    {
        // The directory and address the observer was registered with, which
        // the address and the directory may have left since.
        std::scoped_lock lock(mMutex);
        if (mObservedDirectory == nullptr || !mAddressObserver.valid())
            return kVVErrGeneric;
        directory = mObservedDirectory;
        address = mObservedAddress;
        observer = std::move(mAddressObserver);
        mAddressObserver = VVObject();
        mObservedDirectory = nullptr;
    }
    // Without the explorer's lock: the removal waits for a delivery under
    // way, which takes that lock.
    (void)directory->removeObserverForNotifications(address, observer); // gone already: fine
    return kVVErrNone;
}

VVSymbol VVExplorer::applicationName() const {
    const VVSymbol named = mAddress.getDirectory();
    if (named != kVVSymEmpty || VVModularApplicationManager == nullptr)
        return named;
    VVValue local;
    if (VVModularApplicationManager->getApplicationLocalName(local) != kVVErrNone ||
        local.empty() || local[0].type() != kVVDataTypeSymbol)
        return kVVSymEmpty;
    return local[0].symbol();
}

VVErr VVExplorer::bindApplication() {
    if (mApplicationObserver.valid())
        return kVVErrGeneric;
    VVSymbol name;
    {
        std::scoped_lock lock(mMutex);
        name = applicationName();
    }
    VVObject observer = makeCallback(&VVExplorerApplicationManagerCallback, this);
    if (!observer.valid())
        return kVVErrGeneric;
    mApplicationObserver = observer;
    mFollowedApplication = name;
    return VVApplicationManagerAddApplicationObserver(name, observer);
}

VVErr VVExplorer::unbindApplication() {
    if (mApplicationObserver.valid()) {
        // kVVErrValueNotFound when the manager forgot it (or is gone): nothing to undo.
        (void)VVApplicationManagerRemoveApplicationObserver(mFollowedApplication,
                                                            mApplicationObserver);
        mApplicationObserver = VVObject();
    }
    std::scoped_lock lock(mMutex);
    mDirectory = nullptr;
    return kVVErrNone;
}

VVErr VVExplorer::applicationChanged(int flag) {
    const VVSelfReference self(*this); // a result sent by Explore may release us
    switch (flag) {
    case kVVAppNotifyInstantiated: {
        VVAddress address;
        {
            std::scoped_lock lock(mMutex);
            address = mAddress;
        }
        VVNodeDirectory* directory =
            VVModularApplicationManager != nullptr
                ? VVModularApplicationManager->findApplicationDirectoryFrom(address)
                : nullptr;
        {
            std::scoped_lock lock(mMutex);
            mDirectory = directory;
        }
        (void)bindAddress(); // a relative address stays unobserved, as when it is set
        break;
    }
    case kVVAppNotifyProtocolStarted:
        (void)Explore(); // nothing at the address yet: nothing to send
        break;
    case kVVAppNotifyProtocolStopped:
        break;
    default: {
        // Released: the directory goes with the application, so it is
        // forgotten, not only unobserved.
        (void)unbindAddress(); // not observing: nothing to undo
        std::scoped_lock lock(mMutex);
        mDirectory = nullptr;
        mExploredNode = nullptr;
        break;
    }
    }
    return kVVErrNone;
}

VVErr VVExplorerApplicationManagerCallback(const VVValue& baton, const VVValue& data) {
    VVExplorer* explorer = explorerOf(baton);
    if (explorer == nullptr)
        return kVVErrNone;
    const VVObjectInUse use(*explorer); // refused once the explorer is being freed
    if (!use)
        return kVVErrNone;
    (void)explorer->applicationChanged(flagOf(data)); // always kVVErrNone
    return kVVErrNone;
}

//==============================================================================
// Exploring.

VVErr VVExplorer::Explore() {
    const VVSelfReference self(*this); // the value callback may release us
    VVExplorerOutgoing outgoing;
    VVErr answer;
    {
        std::scoped_lock lock(mMutex);
        answer = exploreLocked(outgoing);
    }
    send(outgoing);
    return answer;
}

VVErr VVExplorer::exploreLocked(VVExplorerOutgoing& outgoing) {
    VVErr answer = mResults->clear();
    if (answer != kVVErrNone)
        return answer;
    mLastResult = std::make_shared<VVValue>();
    mLastResultMirrorsTable = false;
    mExploredNode = nullptr;
    if (mDirectory == nullptr)
        return kVVErrGeneric;

    const bool brothers = mOutput == kVVSym_brothers;
    const VVAddress lookupAddress = brothers ? mAddress.getParent() : mAddress;
    VVList found;
    found.setThreadProtection(false); // local to this call
    if (mDirectory->Lookup(lookupAddress, found, &mExploredNode) != kVVErrNone)
        return kVVErrGeneric;

    if (mOutput == kVVSym_attributes) {
        VVValue names;
        if (mExploredNode != nullptr && mExploredNode->getObject().valid() &&
            mExploredNode->getObject().attributes(names) == kVVErrNone)
            for (const VVElement& name : names) {
                const VVSymbol key = name.type() == kVVDataTypeSymbol ? name.symbol() : kVVSymEmpty;
                if ((answer = mResults->append(key, VVValue())) != kVVErrNone)
                    return answer;
            }
        return returnResultBackLocked(outgoing);
    }

    VVValue filters(static_cast<void*>(mFilterBank.get()), static_cast<void*>(mFilterList.get()));
    VVList accepted;
    accepted.setThreadProtection(false);
    VVNode* first = nullptr;
    if ((answer = mDirectory->LookFor(&found, &testNodeUsingFilter, &filters, accepted, &first,
                                      mDepth, nullptr)) != kVVErrNone)
        return answer;
    const VVAddress from = brothers ? lookupAddress : mAddress;
    const bool children = mOutput == kVVSym_children;
    for (accepted.begin(); accepted.end(); accepted.next()) {
        auto* node = static_cast<VVNode*>(accepted.current()[0].pointer());
        VVAddress key;
        (void)node->getAddress(key, from); // always kVVErrNone
        if (brothers && !(key.getParent() == kVVAdrsEmpty && key.getName() == mAddress.getName()))
            continue;
        if (children && key.getParent() != kVVAdrsEmpty)
            continue;
        // append keeps the first node stored under a key.
        if ((answer = mResults->append(key, VVValue(static_cast<void*>(node)))) != kVVErrNone)
            return answer;
    }
    return returnResultBackLocked(outgoing);
}

VVErr VVExplorer::returnResultBack() {
    const VVSelfReference self(*this); // the value callback may release us
    VVExplorerOutgoing outgoing;
    VVErr answer;
    {
        std::scoped_lock lock(mMutex);
        answer = returnResultBackLocked(outgoing);
    }
    send(outgoing);
    return answer;
}

void VVExplorer::buildResultList(VVValue& list) const {
    VVValue keys;
    VVErr answer;
    if (mSort == kVVSym_alphabetic)
        answer = mResults->getKeysSorted(keys);
    else if (mSort == kVVSym_priority)
        answer = mResults->getKeysSorted(keys, &VVExplorerCompareNodePriority);
    else
        answer = mResults->getKeys(keys);
    if (answer != kVVErrNone)
        keys.clear(); // out of memory: an empty list is what can be said
    list.reserve(keys.size());
    if (mOutput == kVVSym_children) {
        std::unordered_set<const VVSymbolBase*> names;
        for (const VVElement& key : keys) {
            const VVSymbol name = VVAddress(key.symbol()).getName();
            if (names.insert(name.base()).second)
                list.append(name);
        }
    } else if (mOutput == kVVSym_brothers) {
        for (const VVElement& key : keys)
            list.append(VVAddress(key.symbol()).getInstance());
    } else {
        for (const VVElement& key : keys)
            list.append(key.symbol());
    }
}

VVErr VVExplorer::returnResultBackLocked(VVExplorerOutgoing& outgoing) {
    if (!mValueCallback.valid())
        return kVVErrNone;
    VVValue list;
    buildResultList(list);
    if (!list.empty() && list == *mLastResult)
        return kVVErrNone;
    if (hasSelection())
        recordResult(list);
    mLastResult = std::make_shared<VVValue>(std::move(list));
    mLastResultMirrorsTable =
        mOutput == kVVSym_descendants && mSort == kVVSym_alphabetic && !hasSelection();
    outgoing.result = mLastResult;
    outgoing.valueCallback = mValueCallback;
    fillSelectionReport(outgoing);
    return kVVErrNone;
}

void VVExplorer::send(const VVExplorerOutgoing& outgoing, VVErr* reportAnswer) {
    if (outgoing.result != nullptr && outgoing.valueCallback.valid()) {
        VVValue ignored;
        // The callback's answer is its own business.
        (void)outgoing.valueCallback.send(kVVSym_notify, *outgoing.result, ignored);
    }
    if (outgoing.hasReport && outgoing.selectionCallback.valid()) {
        VVValue ignored;
        const VVErr answer =
            outgoing.selectionCallback.send(kVVSym_notify, outgoing.report, ignored);
        if (reportAnswer != nullptr)
            *reportAnswer = answer;
    }
}

//==============================================================================
// Keeping the result up to date.

bool VVExplorer::updateInPlace(VVSymbol key, const VVValue& stored, bool isStored, int flag,
                               VVExplorerOutgoing& outgoing) {
    VVValue& list = *mLastResult;
    const bool changes =
        (flag == kVVAddressCreated && !isStored) || (flag == kVVAddressDestroyed && isStored);
    if (!changes) {
        // The rebuilt list would equal the last one: sent again only when empty.
        if (list.empty()) {
            outgoing.result = mLastResult;
            outgoing.valueCallback = mValueCallback;
        }
        return true;
    }
    // A send under way on another thread holds the last list: change a copy.
    if (mLastResult.use_count() > 1) {
        mLastResult = std::make_shared<VVValue>(list);
    }
    VVValue& own = *mLastResult;
    auto place = std::lower_bound(own.begin(), own.end(), key, &keyBefore);
    if (flag == kVVAddressCreated) {
        if (mResults->append(key, stored) != kVVErrNone)
            return false;
        own.insert(place, VVElement(key));
    } else {
        if (mResults->remove(key) != kVVErrNone)
            return false;
        if (place != own.end() && place->symbol() == key)
            own.erase(place);
    }
    outgoing.result = mLastResult;
    outgoing.valueCallback = mValueCallback;
    return true;
}

bool VVExplorer::isBeyondDepth(const VVNode* node) const {
    if (mDepth == 0)
        return false;
    // The directory counts at most 127 levels of difference: deeper limits
    // are checked here, on the node's own depth.
    const VVAddress normalized = mAddress.normalize();
    const std::size_t levels = normalized == kVVAdrsRoot ? 0 : normalized.countSeparator();
    return node->getDepth() > levels + mDepth;
}

VVErr VVExplorer::nodeChanged(VVNode* node, int flag) {
    const VVSelfReference self(*this); // the value callback may release us
    VVExplorerOutgoing outgoing;
    VVErr answer = kVVErrNone;
    {
        std::scoped_lock lock(mMutex);
        VVValue changedKeys;
        VVValue stored(static_cast<void*>(node));
        if (mOutput == kVVSym_attributes) {
            if (node != mExploredNode)
                return kVVErrGeneric;
            if ((answer = mResults->clear()) != kVVErrNone)
                return answer;
            if (node->getObject().valid())
                (void)node->getObject().attributes(changedKeys); // valid: always kVVErrNone
            stored.clear();
        } else {
            const bool brothers = mOutput == kVVSym_brothers;
            if ((brothers || mOutput == kVVSym_children) && node->getParent() != mExploredNode)
                return kVVErrGeneric;
            if (isBeyondDepth(node))
                return kVVErrGeneric;
            VVValue filters(static_cast<void*>(mFilterBank.get()),
                            static_cast<void*>(mFilterList.get()));
            // A destroyed node goes whatever the filters say.
            if (flag == kVVAddressDestroyed || testNodeUsingFilter(node, &filters)) {
                VVAddress key;
                (void)node->getAddress(key, brothers ? mAddress.getParent() : mAddress);
                // The node at the address itself is no descendant of it, as
                // in an exploration (which never lists its start nodes).
                if (brothers ? key.getName() == mAddress.getName() : !key.isEmpty())
                    changedKeys.append(static_cast<const VVSymbol&>(key));
            }
        }
        if (changedKeys.empty())
            return kVVErrGeneric;
        if (mLastResultMirrorsTable && mOutput == kVVSym_descendants &&
            mSort == kVVSym_alphabetic && !hasSelection() && mValueCallback.valid()) {
            VVValue present;
            const VVSymbol key = changedKeys[0].symbol();
            const bool isStored = mResults->lookup(key, present) == kVVErrNone;
            if (!updateInPlace(key, stored, isStored, flag, outgoing))
                return kVVErrAllocFailed;
        } else {
            for (const VVElement& key : changedKeys) {
                const VVSymbol name = key.type() == kVVDataTypeSymbol ? key.symbol() : kVVSymEmpty;
                if (flag == kVVAddressDestroyed)
                    answer = mResults->remove(name);
                else if (flag == kVVAddressCreated)
                    answer = mResults->append(name, stored);
                if (answer != kVVErrNone)
                    return answer;
            }
            answer = returnResultBackLocked(outgoing);
        }
    }
    send(outgoing);
    return answer;
}

VVErr VVExplorerDirectoryCallback(const VVValue& baton, const VVValue& data) {
    VVExplorer* explorer = explorerOf(baton);
    if (explorer == nullptr || data.size() < 2 || data[1].type() != kVVDataTypePointer ||
        data[1].pointer() == nullptr)
        return kVVErrGeneric;
    const VVObjectInUse use(*explorer); // refused once the explorer is being freed
    if (!use)
        return kVVErrGeneric;
    return explorer->nodeChanged(static_cast<VVNode*>(data[1].pointer()), flagOf(data));
}
