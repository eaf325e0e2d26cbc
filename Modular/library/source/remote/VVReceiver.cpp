/*
 * Watches one attribute on the objects found at an address and passes address and value to two
 * callbacks. Setting the address binds it: cacheFound looks up the nodes present,
 * cacheNodeObserver gives each suitable one an attribute observer, and directory notifications add
 * or drop nodes later. Values come in through VVReceiverAttributeCallback or are read by Get, and
 * both ways end in report. A report can re-address or release the receiver, so entry points such
 * as setAddress and Get hold a self reference, and walks over the cache use copies or check the
 * binding's generation.
 */
#include "VVReceiver.h"

#include "VVAddressBinding.h"
#include "VVApplicationManager.h"
#include "VVAttribute.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVList.h"
#include "VVMirror.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVRemoteSupport.h"

namespace {

constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

/// Sets a flag for a scope and puts back what it was.
class VVFlagRaised {
public:
    // A nested setAddress finds true here and puts true back, so the outer call's suppression
    // lasts until the outer scope ends.
    explicit VVFlagRaised(std::atomic<bool>& flag) noexcept
        : mFlag(flag), mBefore(flag.exchange(true)) {}
    ~VVFlagRaised() { mFlag.store(mBefore); }
    VVFlagRaised(const VVFlagRaised&) = delete;
    VVFlagRaised& operator=(const VVFlagRaised&) = delete;

private:
    std::atomic<bool>& mFlag;
    bool mBefore;
};

/// One level of report nesting; false when the level is past the limit.
class VVDepthScope {
public:
    // fetch_add yields the count before this level, so with a limit of N the levels 0 to N-1 pass.
    // A refused level is counted too, which is why the destructor lowers the count without asking.
    explicit VVDepthScope(std::atomic<int>& depth) noexcept
        : mDepth(depth), mWithin(depth.fetch_add(1, std::memory_order_relaxed) <
                                 kVVReceiverReportDepthLimit) {}
    ~VVDepthScope() { mDepth.fetch_sub(1, std::memory_order_relaxed); }
    VVDepthScope(const VVDepthScope&) = delete;
    VVDepthScope& operator=(const VVDepthScope&) = delete;
    explicit operator bool() const noexcept { return mWithin; }

private:
    std::atomic<int>& mDepth;
    bool mWithin;
};

VVNode* nodeOf(const VVValue& item) {
    return item.empty() ? nullptr : static_cast<VVNode*>(item[0].pointer());
}

} // namespace

/// The receiver's share of the address binding.
class VVReceiver::Binding final : public VVAddressBinding::Owner {
public:
    explicit Binding(VVReceiver& receiver)
        : binding(*this, &receiver, &VVReceiverDirectoryCallback,
                  &VVReceiverApplicationManagerCallback),
          mReceiver(receiver) {}

    // Runs inside bindAddress, before the directory observer is registered. A failed lookup just
    // leaves no entries: the binding goes on, and nodes created later arrive through nodeNotified.
    void cacheFound(VVNodeDirectory& directory, VVAddress address) override {
        const VVSymbol attribute = mReceiver.frameworkAttribute();
        if (attribute == kVVSym_created || attribute == kVVSym_destroyed)
            return; // these observe the address itself, no object
        VVList found;
        VVNode* first = nullptr;
        if (directory.Lookup(address, found, &first) != kVVErrNone)
            return;
        // Addresses first: a report may remove nodes found here, so each is
        // looked up again before it is used.
        std::vector<std::pair<VVNode*, VVAddress>> nodes;
        nodes.reserve(found.getSize());
        for (found.begin(); found.end(); found.next())
            if (VVNode* node = nodeOf(found.current())) {
                VVAddress nodeAddress;
                if (node->getAddress(nodeAddress) == kVVErrNone)
                    nodes.emplace_back(node, nodeAddress);
            }
        mReceiver.reserve(nodes.size());
        // bindAddress has raised the number already, so a change seen in the loop comes from a
        // nested bind or unbind, and the remaining nodes belong to a binding that is over.
        const std::uint64_t generation = binding.generation();
        for (const auto& [node, nodeAddress] : nodes) {
            VVNode* current = nullptr;
            // Until the directory returns it again, node is only compared and never followed: an
            // earlier report may have destroyed it or put another node at its address.
            if (directory.getVVNode(nodeAddress, &current) != kVVErrNone || current != node)
                continue;
            mReceiver.cacheNodeObserver(node, nodeAddress, attribute);
            if (binding.generation() != generation)
                return; // re-addressed or unbound from inside a report
        }
    }
    void uncacheAll() override { mReceiver.uncacheAll(); }

    VVAddressBinding binding;

private:
    VVReceiver& mReceiver;
};

VVErr VVReceiver::registerClass() {
    return VVClassRegister(kVVSym_Receiver, "node, receiver", &VVReceiver::instantiate);
}

VVObjectBase* VVReceiver::instantiate(VVSymbol, VVValue arguments) {
    return new VVReceiver(arguments);
}

VVReceiver::VVReceiver(const VVValue& arguments)
    : VVObjectBase(arguments), mObjectCache(std::make_unique<VVList>()),
      mBinding(std::make_unique<Binding>(*this)) {
    // Arguments fill the slots in this order. With two given, mSignal stays empty; a fourth would
    // not be looked at here.
    VVObject* const slots[] = {&mAddressCallback, &mValueCallback, &mSignal};
    for (std::size_t i = 0; i < std::size(slots) && i < arguments.size(); ++i)
        *slots[i] = static_cast<VVObject>(arguments[i]);
    checkSetUp(registerAttribute(kVVSym_address, kVVDataTypeSymbol, nullptr,
                                 VVAttributeGetter(&VVReceiver::getAddressValue),
                                 VVAttributeSetter(&VVReceiver::setAddress)));
    checkSetUp(registerAttribute(kVVSym_active, kVVDataTypeBoolean, nullptr,
                                 VVAttributeGetter(&VVReceiver::getActive),
                                 VVAttributeSetter(&VVReceiver::setActive)));
    checkSetUp(registerAttribute(kVVSym_objectCache, kVVDataTypePointer, nullptr,
                                 VVAttributeGetter(&VVReceiver::getObjectCachePointer)));
    checkSetUp(makeAttributeReadOnly(kVVSym_objectCache));
    checkSetUp(hideAttribute(kVVSym_objectCache));
    checkSetUp(registerMessage(kVVSym_Get, &VVReceiver::Get));
    checkSetUp(registerMessage(kVVSym_Grab, &VVReceiver::Grab));
    checkSetUp(hideMessage(kVVSym_Get));
    checkSetUp(hideMessage(kVVSym_Grab));
}

// Unbinding has to happen in this body, because unbindAddress calls uncacheAll, which still needs
// the entry tables and the object cache whole.
VVReceiver::~VVReceiver() {
    mAddressChanging = true; // nothing reported during the teardown
    (void)mBinding->binding.unbindAddress();     // always kVVErrNone
    (void)mBinding->binding.unbindApplication(); // always kVVErrNone
}

VVAddress VVReceiver::getAddress() const noexcept {
    return mBinding->binding.getAddress();
}

VVErr VVReceiver::getAddressValue(VVValue& value) {
    value = static_cast<const VVSymbol&>(getAddress());
    return kVVErrNone;
}

VVErr VVReceiver::getActive(VVValue& value) {
    value = isActive();
    return kVVErrNone;
}

// Hands out the receiver's own list, not a copy. It changes with each node cached or dropped and
// goes when the receiver goes.
VVErr VVReceiver::getObjectCachePointer(VVValue& value) {
    value = static_cast<void*>(mObjectCache.get());
    return kVVErrNone;
}

// The name to look for on the objects; an absent or untranslatable attribute counts as the value
// attribute. It is derived from the stored address on each call, so setAddress must unbind before
// storing the new address: otherwise uncacheAll would look for the new attribute while stopping
// observers of the old one.
VVSymbol VVReceiver::frameworkAttribute() const {
    const VVSymbol& attribute = getAddress().getAttribute();
    if (attribute == kVVSymEmpty)
        return kVVSym_value;
    const VVSymbol translated = VVRemoteToFrameworkName(attribute);
    return translated == kVVSymEmpty ? kVVSym_value : translated;
}

VVErr VVReceiver::setAddress(const VVValue& value) {
    const VVSelfReference self(*this); // a report while binding may release us
    const VVFlagRaised changing(mAddressChanging);
    VVAddressBinding& binding = mBinding->binding;
    (void)binding.unbindAddress();     // always kVVErrNone
    (void)binding.unbindApplication(); // always kVVErrNone
    const VVAddress address = VVRemoteAddressOf(value);
    binding.storeAddress(address);
    // The empty address is stored by now and nothing is bound, so an error here still means the
    // former address is gone.
    if (address.isEmpty())
        return kVVErrGeneric;
    // Without a directory for the address, the binding waits for the application and
    // applicationNotified binds later.
    return binding.bindAddress(VVRemoteDirectoryOf(address));
}

VVErr VVReceiver::setActive(const VVValue& value) {
    const VVSelfReference self(*this); // a mirror's listen callback may release us
    const bool active = VVRemoteBooleanOf(value);
    // Stored before the walk, so a node cached from inside a listen callback already starts in the
    // new state.
    mActive.store(active);
    const VVSymbol attribute = frameworkAttribute();
    for (std::size_t i = 0; i < mNodeObservers.size(); ++i)
        listen(mNodeObservers[i], attribute, active);
    return kVVErrNone;
}

// Brings an entry to the wanted state and does nothing when it is there already, so activating
// twice registers one observer. If the object no longer has the attribute, the listening mark
// stays as it was.
void VVReceiver::listen(NodeObserver& entry, VVSymbol attribute, bool on) {
    if (entry.listening == on || !entry.object.valid())
        return;
    VVAttribute* record = nullptr;
    if (entry.object.instance()->findAttribute(attribute, &record) != kVVErrNone)
        return;
    listen(entry, *record, on);
}

void VVReceiver::listen(NodeObserver& entry, VVAttribute& record, bool on) {
    entry.listening = on;
    const VVErr registered = on ? record.registerObserverForNotifications(entry.observer)
                                : record.unregisterObserverForNotifications(entry.observer);
    if (registered != kVVErrNone)
        return;
    // A mirror stands for an object in a distant application, so besides the local observer its
    // peer has to be told to start or stop sending. This is asked only after the local
    // registration has succeeded.
    if (auto* mirror = dynamic_cast<VVMirror*>(entry.object.instance()))
        (void)mirror->enableListening(record, on); // a peer that refuses changes nothing here
}

// Adds an entry for a node whose object has the attribute and passes over other nodes silently.
// mObservedNodes keeps a node from being entered twice, whether it comes from cacheFound or from a
// creation notification.
void VVReceiver::cacheNodeObserver(VVNode* node, const VVAddress& nodeAddress, VVSymbol attribute) {
    if (node == nullptr || mObservedNodes.count(node) != 0)
        return;
    const VVObject object = node->getObject();
    VVAttribute* record = nullptr;
    if (!object.valid() || object.instance()->findAttribute(attribute, &record) != kVVErrNone)
        return;
    // A node at /gain watched for its value reports as /gain; any other attribute is appended
    // under its application name. The result goes into the callback's baton, so a later
    // notification brings its address along.
    VVAddress reportAddress = nodeAddress;
    if (attribute != kVVSym_value)
        reportAddress = nodeAddress.appendAttribute(VVRemoteToApplicationName(attribute));
    NodeObserver entry;
    entry.node = node;
    entry.object = object;
    entry.reportAddress = reportAddress;
    entry.observer = VVRemoteMakeCallback(
        &VVReceiverAttributeCallback,
        VVValue(static_cast<void*>(this), static_cast<const VVSymbol&>(reportAddress)));
    if (!entry.observer.valid())
        return;
    const bool active = isActive();
    if (active)
        listen(entry, *record, true);
    mNodeObservers.push_back(entry);
    mObservedNodes.insert(node);
    // Several nodes may hold one object, which the cache lists once. The first node finds 0 and
    // appends it, the second finds 1 and does not; the count is then 2, and the object leaves the
    // cache only when both nodes have gone.
    if (mObjectCount[object.instance()]++ == 0)
        (void)mObjectCache->append(VVValue(object)); // a copy of one element: cannot fail
    // An inactive receiver stays silent, and the signal attribute gets no initial report: its
    // value is passed on only by a notification or by Get.
    if (!active || attribute == kVVSym_signal)
        return;
    VVValue current;
    // The report comes last because it may re-address the receiver: the tables already hold the
    // entry, so uncacheAll can undo it, and nothing after the call relies on the cache.
    if (object.instance()->getAttributeValue(attribute, current) == kVVErrNone && !current.empty())
        report(reportAddress, &current);
}

// Expects an entry the caller has already taken out of mNodeObservers and mObservedNodes; what
// remains is to stop its observer and lower the object's count.
void VVReceiver::uncacheNodeObserver(NodeObserver& entry, VVSymbol attribute) {
    stopObserving(entry, attribute);
    const auto counted = mObjectCount.find(entry.object.instance());
    if (counted != mObjectCount.end() && --counted->second == 0) {
        mObjectCount.erase(counted);
        (void)mObjectCache->remove(VVValue(entry.object)); // absent is fine
    }
}

// Unregistering comes first, while the entry still has its callback intact. For an entry that is
// not listening, the first step returns at once and just the detaching takes effect.
void VVReceiver::stopObserving(NodeObserver& entry, VVSymbol attribute) {
    listen(entry, attribute, false);
    VVRemoteDetachCallback(entry.observer); // a report already on its way finds no receiver
}

void VVReceiver::uncacheAll() {
    const VVSymbol attribute = frameworkAttribute();
    // Taken out first: a mirror's listen callback may come back here.
    std::vector<NodeObserver> entries;
    entries.swap(mNodeObservers);
    mObservedNodes.clear();
    // The object cache is emptied once below: removing entry by entry would
    // cost the square of the cache's size.
    for (NodeObserver& entry : entries)
        stopObserving(entry, attribute);
    // stopObserving leaves the counts alone, so they are dropped here together with the list they
    // describe.
    mObjectCount.clear();
    (void)mObjectCache->clear(); // always kVVErrNone
}

// An upper estimate, made once before the caching loop; nodes that turn out unsuitable merely
// leave room unused.
void VVReceiver::reserve(std::size_t more) {
    mNodeObservers.reserve(mNodeObservers.size() + more);
    mObservedNodes.reserve(mObservedNodes.size() + more);
    mObjectCount.reserve(mObjectCount.size() + more);
}

// The pointer is compared and not followed, so a node that has been destroyed can still be asked
// for.
std::size_t VVReceiver::findNode(const VVNode* node) const noexcept {
    for (std::size_t i = 0; i < mNodeObservers.size(); ++i)
        if (mNodeObservers[i].node == node)
            return i;
    return kNotFound;
}

// Sends the address first and the value second, so the value callback can rely on the address
// having gone out. A null value sends the address alone, as the created and destroyed attributes
// need.
void VVReceiver::report(VVAddress address, const VVValue* value) {
    const VVDepthScope depth(mReportDepth);
    if (!depth)
        return; // feedback: a callback that answers each report with another
    const VVSelfReference self(*this); // a callback may release us
    VVValue ignored;
    if (mAddressCallback.valid())
        (void)mAddressCallback.send(kVVSym_notify, VVValue(static_cast<const VVSymbol&>(address)),
                                    ignored); // the callbacks' answers are theirs
    if (value != nullptr && mValueCallback.valid())
        (void)mValueCallback.send(kVVSym_notify, *value, ignored);
}

// The way in for attribute notifications. The address-changing flag is tested here and not in
// report, so the initial values that cacheNodeObserver reports still go out while setAddress is
// running.
void VVReceiver::attributeChanged(VVAddress reportAddress, const VVValue& value) {
    if (!isActive() || mAddressChanging.load())
        return;
    report(reportAddress, &value);
}

// Reads and reports the cached objects now, whether active or not. An object that cannot answer is
// skipped, but an empty value ends the walk with an error: of three entries with the second empty,
// only the first is reported.
VVErr VVReceiver::Get() {
    const VVSelfReference self(*this);
    if (mNodeObservers.empty())
        return kVVErrGeneric;
    const VVSymbol attribute = frameworkAttribute();
    // A copy to walk: a report may change the cache. An entry that has gone
    // meanwhile (its node no longer observed by the same observer) is skipped.
    const std::vector<NodeObserver> entries = mNodeObservers;
    for (const NodeObserver& entry : entries) {
        // The observer is compared as well as the node, since a node dropped and cached again has
        // the same pointer but a new callback.
        const std::size_t position = findNode(entry.node);
        if (position == kNotFound || mNodeObservers[position].observer != entry.observer)
            continue;
        if (!entry.object.valid())
            continue;
        VVValue current;
        if (entry.object.instance()->getAttributeValue(attribute, current) != kVVErrNone)
            continue;
        if (current.empty())
            return kVVErrGeneric;
        report(entry.reportAddress, &current);
    }
    return kVVErrNone;
}

// Answers with the first entry's current value in output and calls neither callback. The order of
// the tests matters: node is followed only after liveDirectory() has shown that the directory
// holding it still exists.
VVErr VVReceiver::Grab(const VVValue&, VVValue& output) {
    if (mNodeObservers.empty())
        return kVVErrGeneric;
    const VVObject object = mNodeObservers.front().object;
    VVNode* node = mNodeObservers.front().node;
    // The node may hold another object now, or none: answer for what it
    // holds, and only while its directory exists (an application released
    // while bound directly takes its nodes without telling).
    if (!object.valid() || mBinding->binding.liveDirectory() == nullptr ||
        node->getObject() != object)
        return kVVErrGeneric;
    return object.instance()->getAttributeValue(frameworkAttribute(), output);
}

// Takes [address, node, flag] from the directory. For the created and destroyed attributes the
// event itself is the news and nothing is cached; for other attributes a creation adds an entry
// and a destruction drops it.
void VVReceiver::nodeNotified(const VVValue& data) {
    VVNode* node = data.size() > 1 ? static_cast<VVNode*>(data[1].pointer()) : nullptr;
    if (node == nullptr)
        return;
    const VVSelfReference self(*this);
    const std::int8_t flag = VVRemoteFlagOf(data, 2);
    const VVSymbol attribute = frameworkAttribute();
    const bool lifeAttribute = attribute == kVVSym_created || attribute == kVVSym_destroyed;
    if (flag == kVVAddressCreated) {
        // The bare address is reported, without the attribute that selected the event, and no
        // value follows.
        if (attribute == kVVSym_created)
            report(getAddress().removeAttribute(), nullptr);
        else if (!lifeAttribute)
            cacheNodeObserver(node, VVRemoteAddressOf(data), attribute);
    } else if (flag == kVVAddressDestroyed) {
        if (attribute == kVVSym_destroyed) {
            report(getAddress().removeAttribute(), nullptr);
        } else if (!lifeAttribute) {
            const std::size_t position = findNode(node);
            if (position == kNotFound)
                return;
            // Copied and erased before the observer is stopped: that step may call out through a
            // mirror, and a change to the vector would make a reference or position into it stale.
            NodeObserver entry = mNodeObservers[position];
            mNodeObservers.erase(mNodeObservers.begin() + static_cast<std::ptrdiff_t>(position));
            mObservedNodes.erase(node);
            uncacheNodeObserver(entry, attribute);
        }
    }
}

// The binding deals with release and instantiation first, then the protocol flags switch
// listening. A stop clears each reachable entry's listening mark, so the next start is not taken
// as already done and mirrors ask their peers again.
void VVReceiver::applicationNotified(const VVValue& data) {
    const VVSelfReference self(*this);
    const std::int8_t flag = mBinding->binding.applicationNotified(data);
    if (flag == kVVAppNotifyProtocolStarted)
        (void)setActive(VVValue(1)); // always kVVErrNone
    else if (flag == kVVAppNotifyProtocolStopped)
        (void)setActive(VVValue(0)); // always kVVErrNone
}

// A detached callback has an emptied baton, so no receiver is found and the late notification is
// dropped without an error.
VVErr VVReceiverDirectoryCallback(const VVValue& baton, const VVValue& data) {
    if (VVReceiver* receiver = VVRemoteOwnerOf<VVReceiver>(baton))
        receiver->nodeNotified(data);
    return kVVErrNone;
}

VVErr VVReceiverApplicationManagerCallback(const VVValue& baton, const VVValue& data) {
    if (VVReceiver* receiver = VVRemoteOwnerOf<VVReceiver>(baton))
        receiver->applicationNotified(data);
    return kVVErrNone;
}

// The second baton element is the report address stored by cacheNodeObserver, and data is the
// attribute's value itself.
VVErr VVReceiverAttributeCallback(const VVValue& baton, const VVValue& data) {
    VVReceiver* receiver = VVRemoteOwnerOf<VVReceiver>(baton);
    if (receiver != nullptr && baton.size() > 1)
        receiver->attributeChanged(VVAddress(baton[1].symbol()), data);
    return kVVErrNone;
}
