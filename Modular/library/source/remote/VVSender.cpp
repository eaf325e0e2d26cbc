#include "VVSender.h"

#include <algorithm>
#include <limits>

#include "VVAddressBinding.h"
#include "VVApplication.h"
#include "VVApplicationManager.h"
#include "VVData.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVList.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVRemoteSupport.h"

namespace {

/// How a bound object receives a Send.
enum class VVSendRoad { command, containerSend, signalSend };

/// The class and attribute that choose a road other than setting the
/// attribute or sending the message of that name.
struct VVSendRoadRow {
    const VVSymbol* className;
    const VVSymbol* attribute;
    VVSendRoad road;
};
constexpr VVSendRoadRow kVVSendRoads[] = {
    {&kVVSym_Data, &kVVSym_value, VVSendRoad::command},
    {&kVVSym_Container, &kVVSym_value, VVSendRoad::containerSend},
    {&kVVSym_Input, &kVVSym_signal, VVSendRoad::signalSend},
    {&kVVSym_InputAudio, &kVVSym_signal, VVSendRoad::signalSend},
};

const VVSendRoadRow* roadOf(VVSymbol className, VVSymbol attribute) {
    for (const VVSendRoadRow& row : kVVSendRoads)
        if (*row.className == className && *row.attribute == attribute)
            return &row;
    return nullptr;
}

/// Clears a flag when the scope ends.
class VVFlagScope {
public:
    explicit VVFlagScope(bool& flag) noexcept : mFlag(flag) { mFlag = true; }
    ~VVFlagScope() { mFlag = false; }
    VVFlagScope(const VVFlagScope&) = delete;
    VVFlagScope& operator=(const VVFlagScope&) = delete;

private:
    bool& mFlag;
};

/// Past any cache: a walk that meets it ends.
constexpr std::ptrdiff_t kWalkAbandoned = std::numeric_limits<std::ptrdiff_t>::max() - 1;

} // namespace

/// The sender's share of the address binding.
class VVSender::Binding final : public VVAddressBinding::Owner {
public:
    explicit Binding(VVSender& sender)
        : binding(*this, &sender, &VVSenderDirectoryCallback,
                  &VVSenderApplicationManagerCallback),
          mSender(sender) {}

    void cacheFound(VVNodeDirectory& directory, VVAddress address) override {
        VVList found;
        VVNode* first = nullptr;
        if (directory.Lookup(address, found, &first) != kVVErrNone)
            return; // nothing there yet: the address observer hears of it
        for (found.begin(); found.end(); found.next()) {
            const VVValue& item = found.current();
            auto* node = item.empty() ? nullptr : static_cast<VVNode*>(item[0].pointer());
            if (node != nullptr)
                mSender.appendTarget(node->getObject());
        }
    }
    void uncacheAll() override { mSender.clearTargets(); }

    VVAddressBinding binding;

private:
    VVSender& mSender;
};

VVErr VVSender::registerClass() {
    return VVClassRegister(kVVSym_Sender, "node, sender", &VVSender::instantiate);
}

VVObjectBase* VVSender::instantiate(VVSymbol, VVValue arguments) {
    return new VVSender(arguments);
}

VVSender::VVSender(const VVValue& arguments)
    : VVObjectBase(arguments), mObjectCache(std::make_unique<VVList>()),
      mBinding(std::make_unique<Binding>(*this)) {
    if (arguments.size() == 1)
        mSignal = static_cast<VVObject>(arguments[0]);
    checkSetUp(registerAttribute(kVVSym_address, kVVDataTypeSymbol, nullptr,
                                 VVAttributeGetter(&VVSender::getAddressValue),
                                 VVAttributeSetter(&VVSender::setAddress)));
    checkSetUp(registerAttribute(kVVSym_objectCache, kVVDataTypePointer, nullptr,
                                 VVAttributeGetter(&VVSender::getObjectCachePointer)));
    checkSetUp(makeAttributeReadOnly(kVVSym_objectCache));
    checkSetUp(hideAttribute(kVVSym_objectCache));
    checkSetUp(registerMessage(kVVSym_Send, &VVSender::Send));
    checkSetUp(hideMessage(kVVSym_Send));
}

VVSender::~VVSender() {
    (void)mBinding->binding.unbindAddress();     // always kVVErrNone
    (void)mBinding->binding.unbindApplication(); // always kVVErrNone
}

VVAddress VVSender::getAddress() const noexcept {
    return mBinding->binding.getAddress();
}

VVErr VVSender::getAddressValue(VVValue& value) {
    value = static_cast<const VVSymbol&>(getAddress());
    return kVVErrNone;
}

VVErr VVSender::getObjectCachePointer(VVValue& value) {
    value = static_cast<void*>(mObjectCache.get());
    return kVVErrNone;
}

VVErr VVSender::setAddress(const VVValue& value) {
    const VVSelfReference self(*this); // a delivery while binding may release us
    VVAddressBinding& binding = mBinding->binding;
    (void)binding.unbindAddress();     // always kVVErrNone
    (void)binding.unbindApplication(); // always kVVErrNone
    VVAddress address = VVRemoteAddressOf(value);
    binding.storeAddress(address);
    if (address.isEmpty())
        return kVVErrGeneric;
    if (address.getAttribute() == kVVSymEmpty) {
        address = address.appendAttribute(kVVSym_value);
        binding.storeAddress(address);
    }
    return binding.bindAddress(VVRemoteDirectoryOf(address));
}

VVErr VVSender::Send(const VVValue& input, VVValue&) {
    const VVAddress address = getAddress();
    if (address.isEmpty())
        return kVVErrGeneric;
    // The local application answers both questions of a local address (its
    // directory, its names): this is the hot path.
    VVApplication* local = localApplication();
    VVNodeDirectory* directory = address.getDirectory() == kVVSymEmpty
                                     ? (local != nullptr ? local->getDirectory() : nullptr)
                                     : VVRemoteDirectoryOf(address);
    if (directory == nullptr)
        return kVVErrGeneric;
    if (mIsSending)
        return kVVErrNone;
    const VVSelfReference self(*this); // a target's answer may release us
    // An application released while the sender was bound to it directly
    // went without telling; one of the same name took its place. The
    // targets held are those of the old one: bind to the new one instead.
    if (!mBinding->binding.observes(directory))
        (void)mBinding->binding.bindAddress(directory); // kVVErrNone, or no observer: nothing to send to then
    const VVFlagScope sending(mIsSending);
    if (mTargets.empty())
        return kVVErrNone;
    // Without names of its own the local application translates nothing:
    // no call for the common case.
    const VVSymbol attribute = local == nullptr || local->getAppNameTable().isEmpty()
                                   ? address.getAttribute()
                                   : VVRemoteToFrameworkName(address.getAttribute(), local);
    // The data road ("Command" to a data object's value) takes the method
    // found at binding, and one output for the whole walk (it is not read).
    const bool toValue = attribute == kVVSym_value;
    VVValue ignored;
    VVErr result = kVVErrNone;
    // By position: a delivery may add targets (reached in turn) or remove
    // them (removals before the position move it back). No copy of the
    // handle: a target removed while it is delivered to waits in mRetired
    // until the walk ends.
    for (mWalkPosition = 0; mWalkPosition < static_cast<std::ptrdiff_t>(mTargets.size());
         ++mWalkPosition) {
        const Target& target = mTargets[static_cast<std::size_t>(mWalkPosition)];
        if (toValue && target.data != nullptr) {
            if (target.data->isValid()) // the data object is the handle's instance
                (void)target.data->Command(input, ignored); // the target's answer is its own
        } else if (target.object.valid() && deliver(target.object, attribute, input) != kVVErrNone) {
            result = kVVErrGeneric;
        }
    }
    mRetired.clear();
    return result;
}

VVApplication* VVSender::localApplication() {
    const VVObjectBase* current = VVModularApplicationManager != nullptr
                                      ? VVModularApplicationManager->getApplicationLocal()
                                      : nullptr;
    // Every local application is made by the one class "Application", so an
    // instance at the address seen before casts as that one did.
    if (current != mLocalSeen) {
        mLocalSeen = current;
        mLocal = VVRemoteLocalApplication();
    }
    return mLocal;
}

VVErr VVSender::deliver(const VVObject& target, VVSymbol attribute, const VVValue& input) {
    VVValue ignored;
    const VVSendRoadRow* road = roadOf(target.name(), attribute);
    if (road == nullptr) {
        VVObjectBase* instance = target.instance();
        // The target's own checks decide; its refusal is not ours to report.
        if (instance->setAttributeValue(attribute, input) == kVVErrAttributeNotFound)
            (void)target.send(attribute, input, ignored);
        return kVVErrNone;
    }
    switch (road->road) {
    case VVSendRoad::command:
    case VVSendRoad::signalSend:
        (void)target.send(road->road == VVSendRoad::command ? kVVSym_Command : kVVSym_Send, input,
                          ignored); // the target's answer is its own
        return kVVErrNone;
    case VVSendRoad::containerSend: {
        if (input.empty() || input[0].type() != kVVDataTypeSymbol)
            return kVVErrGeneric;
        const VVAddress relative(input[0].symbol().c_str());
        VVValue rest;
        rest.reserve(input.size() - 1);
        for (std::size_t i = 1; i < input.size(); ++i)
            rest.push_back(input[i]);
        (void)target.send(kVVSym_Send,
                          VVValue(static_cast<const VVSymbol&>(relative), static_cast<void*>(&rest)),
                          ignored); // the container's answer is its own
        return kVVErrNone;
    }
    }
    return kVVErrNone;
}

void VVSender::appendTarget(const VVObject& object) {
    // The class name picks the road (as in deliver); the cast confirms that
    // the instance has the data object's "Command".
    VVData* data =
        object.name() == kVVSym_Data ? dynamic_cast<VVData*>(object.instance()) : nullptr;
    mTargets.push_back(Target{object, data});
    ++mTargetCount[object.instance()];
    (void)mObjectCache->append(VVValue(object)); // a copy of one element: cannot fail
}

void VVSender::removeTarget(const VVObject& object) {
    const auto counted = mTargetCount.find(object.instance());
    if (counted == mTargetCount.end())
        return;
    mTargetCount.erase(counted);
    for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(mTargets.size());) {
        if (mTargets[static_cast<std::size_t>(i)].object != object) {
            ++i;
            continue;
        }
        if (mIsSending)
            mRetired.push_back(std::move(mTargets[static_cast<std::size_t>(i)].object));
        mTargets.erase(mTargets.begin() + i);
        if (mIsSending && i <= mWalkPosition)
            --mWalkPosition;
    }
    (void)mObjectCache->remove(VVValue(object)); // absent is fine
}

void VVSender::clearTargets() {
    if (mIsSending)
        for (Target& target : mTargets)
            mRetired.push_back(std::move(target.object));
    mTargets.clear();
    mTargetCount.clear();
    (void)mObjectCache->clear(); // always kVVErrNone
    if (mIsSending)
        mWalkPosition = kWalkAbandoned; // the walk was for the binding that ended
}

void VVSender::nodeNotified(const VVValue& data) {
    auto* node = data.size() > 1 ? static_cast<VVNode*>(data[1].pointer()) : nullptr;
    if (node == nullptr)
        return;
    const std::int8_t flag = VVRemoteFlagOf(data, 2);
    const VVObject& object = node->getObject();
    if (flag == kVVAddressCreated) {
        if (object.valid() && mTargetCount.find(object.instance()) == mTargetCount.end())
            appendTarget(object);
    } else if (flag == kVVAddressDestroyed) {
        removeTarget(object);
    }
}

void VVSender::applicationNotified(const VVValue& data) {
    const VVSelfReference self(*this);
    (void)mBinding->binding.applicationNotified(data); // protocol flags mean nothing here
}

VVErr VVSenderDirectoryCallback(const VVValue& baton, const VVValue& data) {
    if (VVSender* sender = VVRemoteOwnerOf<VVSender>(baton))
        sender->nodeNotified(data);
    return kVVErrNone;
}

VVErr VVSenderApplicationManagerCallback(const VVValue& baton, const VVValue& data) {
    if (VVSender* sender = VVRemoteOwnerOf<VVSender>(baton))
        sender->applicationNotified(data);
    return kVVErrNone;
}
