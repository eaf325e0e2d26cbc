#include "VVMirror.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "VVAttribute.h"
#include "VVBase.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVList.h"

namespace {

struct Names {
    VVSymbol attributesInstantiate{"AttributesInstantiate"};
    VVSymbol messagesInstantiate{"MessagesInstantiate"};
    VVSymbol attributeCache{"AttributeCache"};
    VVSymbol attributeUncache{"AttributeUncache"};
};

const Names& names() {
    static const Names sNames;
    return sNames;
}

/// The classes a namespace holds. Only these are instantiated to describe a
/// mirror: making them has no effect beyond the object itself, while other
/// registered classes (the manager, applications, protocols, plug-ins) would
/// act on the process.
const std::array<VVSymbol, 8>& describableClasses() {
    static const std::array<VVSymbol, 8> sClasses = {
        kVVSym_Data,   kVVSym_Container,  kVVSym_Viewer,      kVVSym_Input,
        kVVSym_Output, kVVSym_InputAudio, kVVSym_OutputAudio, kVVSym_NodeInfo};
    return sClasses;
}

/// A temporary instance, released when the description is done.
class TemporaryInstance {
public:
    explicit TemporaryInstance(VVSymbol className) {
        if (VVObjectBaseInstantiate(className, &mInstance, VVValue()) != kVVErrNone)
            mInstance = nullptr;
    }
    ~TemporaryInstance() {
        if (mInstance != nullptr)
            (void)VVObjectBaseRelease(&mInstance); // a refused release is logged by the environment
    }
    TemporaryInstance(const TemporaryInstance&) = delete;
    TemporaryInstance& operator=(const TemporaryInstance&) = delete;
    VVObjectBase* get() const noexcept { return mInstance; }

private:
    VVObjectBase* mInstance = nullptr;
};

/// Where the baton of callbacks given as functions starts in the arguments.
constexpr std::size_t kBatonStart = 5;

/// A "callback" calling function with baton; empty when it cannot be made.
VVObject makeCallback(const VVValue& baton, void* function) {
    static const VVSymbol sCallback("callback");
    try {
        VVObject callback(sCallback);
        // A callback's baton takes any value.
        (void)callback.instance()->setAttributeValue(kVVSym_baton, baton);
        // A callback's function takes any pointer.
        (void)callback.instance()->setAttributeValue(kVVSym_function, VVValue(function));
        return callback;
    } catch (...) {
        VVLogError("VVMirror : a callback could not be made\n");
        return VVObject();
    }
}

/// Class names come from peers and files: the log shows a bounded part.
constexpr int kLoggedNameLimit = 128;

/// What a mirror copies of a class: its visible attributes with their types
/// and its messages.
struct ClassDescription {
    std::vector<std::pair<VVSymbol, VVDataType>> attributes;
    std::vector<VVSymbol> messages;
};

/// Describes className by a temporary instance; null when it cannot be made.
std::shared_ptr<const ClassDescription> describeByInstance(VVSymbol className) {
    if (vvEnvironment == nullptr || vvEnvironment->isClassRegistered(className) != kVVErrNone)
        return nullptr;
    const TemporaryInstance temporary(className);
    VVObjectBase* instance = temporary.get();
    if (instance == nullptr || !instance->isValid())
        return nullptr;
    auto description = std::make_shared<ClassDescription>();
    VVValue attributeNames;
    // Fails only when memory runs out, leaving fewer names.
    (void)instance->getAttributeNames(attributeNames);
    for (const VVElement& element : attributeNames) {
        VVAttribute* record = nullptr;
        if (instance->findAttribute(element.symbol(), &record) != kVVErrNone)
            continue;
        // What only this process uses never travels to another one.
        if (record->isHidden() || record->getType() == kVVDataTypePointer)
            continue;
        description->attributes.emplace_back(element.symbol(), record->getType());
    }
    VVValue messageNames;
    // Fails only when memory runs out, leaving fewer names.
    (void)instance->getMessageNames(messageNames);
    for (const VVElement& element : messageNames)
        description->messages.push_back(element.symbol());
    return description;
}

/// The description of one of the describable classes, made once per class:
/// those are the library's own classes, whose records do not change.
std::shared_ptr<const ClassDescription> describe(VVSymbol className) {
    static std::mutex sMutex;
    static std::vector<std::pair<VVSymbol, std::shared_ptr<const ClassDescription>>> sKnown;
    {
        std::scoped_lock lock(sMutex);
        for (const auto& [name, description] : sKnown)
            if (name == className)
                return description;
    }
    // Made without the lock: the instance may itself make mirrors.
    std::shared_ptr<const ClassDescription> description = describeByInstance(className);
    if (description == nullptr)
        return nullptr;
    std::scoped_lock lock(sMutex);
    sKnown.emplace_back(className, description);
    return description;
}

} // namespace

VVErr VVMirror::registerClass() {
    return VVClassRegister(kVVSym_Mirror, "mirror", &VVMirror::instantiate);
}

VVObjectBase* VVMirror::instantiate(VVSymbol, VVValue arguments) {
    if (!arguments.empty() && arguments[0].type() == kVVDataTypeSymbol)
        if (const VVMirror* prototype = prototypeOf(arguments[0].symbol()))
            return new VVMirror(*prototype, arguments);
    return new VVMirror(arguments);
}

const VVMirror* VVMirror::prototypeOf(VVSymbol className) {
    // A class not described yet (not registered) is tried again next time.
    if (!isDescribableClass(className) || describe(className) == nullptr)
        return nullptr;
    // Kept until the process ends: copies share the prototype's records, and
    // these are a handful of small objects, one per describable class.
    static std::mutex sMutex;
    static std::vector<std::pair<VVSymbol, std::unique_ptr<const VVMirror>>> sPrototypes;
    {
        std::scoped_lock lock(sMutex);
        for (const auto& [name, prototype] : sPrototypes)
            if (name == className)
                return prototype.get();
    }
    // Made without the lock: describing the class may itself make mirrors.
    auto made = std::make_unique<VVMirror>(VVValue(className));
    std::scoped_lock lock(sMutex);
    for (const auto& [name, prototype] : sPrototypes)
        if (name == className)
            return prototype.get();
    return sPrototypes.emplace_back(className, std::move(made)).second.get();
}

bool VVMirror::isDescribableClass(VVSymbol className) {
    const auto& classes = describableClasses();
    return std::find(classes.begin(), classes.end(), className) != classes.end();
}

VVMirror::VVMirror(const VVValue& arguments) : VVObjectBase(arguments) {
    if (!arguments.empty() && arguments[0].type() == kVVDataTypeSymbol)
        mType = arguments[0].symbol();
    if (!(mType == kVVSymEmpty)) {
        takeCallbacks(arguments);
        describeClass();
    }
    const Names& n = names();
    checkSetUp(registerMessage(n.attributesInstantiate, &VVMirror::AttributesInstantiate));
    checkSetUp(registerMessage(n.messagesInstantiate, &VVMirror::MessagesInstantiate));
    checkSetUp(registerMessage(n.attributeCache, &VVMirror::AttributeCache));
    checkSetUp(registerMessage(n.attributeUncache, &VVMirror::AttributeUncache));
}

VVMirror::VVMirror(const VVMirror& prototype, const VVValue& arguments)
    : VVObjectBase(prototype, CopyRecordsTag{}), mType(prototype.mType) {
    takeCallbacks(arguments);
    // With no get callback the only source of values is the cache.
    if (hasCallback(kGet))
        return;
    VVValue cachedNames;
    {
        std::scoped_lock lock(prototype.mCacheMutex);
        checkSetUp(prototype.mAttributeCache.getKeys(cachedNames));
    }
    for (const VVElement& name : cachedNames)
        checkSetUp(mAttributeCache.append(name.symbol(), VVValue()));
}

VVMirror::~VVMirror() = default;

void VVMirror::takeCallbacks(const VVValue& arguments) {
    bool anyFunction = false;
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
        const std::size_t index = slot + 1;
        if (index >= arguments.size())
            break;
        const VVElement& element = arguments[index];
        if (element.type() == kVVDataTypeObject) {
            mCallbacks[slot].object = static_cast<VVObject>(element);
        } else if (element.type() == kVVDataTypePointer) {
            mCallbacks[slot].function = element.pointer();
            anyFunction = anyFunction || element.pointer() != nullptr;
        }
    }
    if (anyFunction)
        for (std::size_t index = kBatonStart; index < arguments.size(); ++index)
            mBaton.push_back(arguments[index]);
}

bool VVMirror::hasCallback(Slot slot) const noexcept {
    const Callback& entry = mCallbacks[slot];
    return entry.function != nullptr || entry.object.valid();
}

const VVObject& VVMirror::callback(Slot slot) {
    Callback& entry = mCallbacks[slot];
    if (entry.function != nullptr)
        std::call_once(entry.made, [&] { entry.object = makeCallback(mBaton, entry.function); });
    return entry.object;
}

void VVMirror::describeClass() {
    if (!isDescribableClass(mType)) {
        VVLogMessage(
            "VVMirror : %.*s is not described for mirroring, the mirror has no attribute\n",
            kLoggedNameLimit, mType.c_str());
        return;
    }
    const std::shared_ptr<const ClassDescription> description = describe(mType);
    if (description == nullptr)
        return;
    for (const auto& [name, type] : description->attributes)
        checkSetUp(addMirroredAttribute(name, type));
    for (const VVSymbol& name : description->messages)
        checkSetUp(addMirroredMessage(name));
}

VVErr VVMirror::addMirroredAttribute(VVSymbol name, VVDataType type) {
    // With no get callback the only source of values is the cache.
    if (!hasCallback(kGet)) {
        std::scoped_lock lock(mCacheMutex);
        if (const VVErr err = mAttributeCache.append(name, VVValue()); err != kVVErrNone)
            return err;
    }
    const VVErr err = registerAttribute(name, type, nullptr, &VVMirror::getMirrorAttribute,
                                        &VVMirror::setMirrorAttribute);
    if (const VVErr err = setAttributeGetterFlags(name, kVVAttributePassAttribute);
        err != kVVErrNone)
        return err;
    if (const VVErr err = setAttributeSetterFlags(name, kVVAttributePassAttribute);
        err != kVVErrNone)
        return err;
    return err;
}

VVErr VVMirror::addMirroredMessage(VVSymbol name) {
    return registerMessage(name, &VVMirror::sendMirrorMessage, kVVMessagePassNameAndValue);
}

bool VVMirror::replaceCached(VVSymbol name, const VVValue& value) {
    // Replaced under one hold of the lock: a reader never finds the entry
    // gone between the removal and the new value.
    std::scoped_lock lock(mCacheMutex);
    VVValue unused;
    if (mAttributeCache.lookup(name, unused) != kVVErrNone)
        return false;
    (void)mAttributeCache.remove(name); // always kVVErrNone
    return mAttributeCache.append(name, value) == kVVErrNone;
}

VVErr VVMirror::ask(const VVObject& callback, const VVValue& data) {
    VVValue answer;
    const VVErr err = callback.send(kVVSym_notify, data, answer);
    if (err != kVVErrNone)
        return err;
    if (!answer.empty() && answer[0].type() == kVVDataTypeError)
        return answer[0].error();
    return kVVErrNone;
}

void VVMirror::notifyRecord(const VVAttribute& attribute, const VVValue& value) {
    // Observers' answers are ignored.
    (void)const_cast<VVAttribute&>(attribute).sendNotification(kVVSym_notify, value);
}

//==============================================================================
// Messages.

VVErr VVMirror::AttributesInstantiate(const VVValue& input, VVValue&) {
    for (const VVElement& element : input)
        if (element.type() == kVVDataTypeSymbol)
            checkSetUp(addMirroredAttribute(element.symbol(), kVVDataTypeValue));
    return kVVErrNone;
}

VVErr VVMirror::MessagesInstantiate(const VVValue& input, VVValue&) {
    for (const VVElement& element : input)
        if (element.type() == kVVDataTypeSymbol)
            checkSetUp(addMirroredMessage(element.symbol())); // as for the attributes above
    return kVVErrNone;
}

VVErr VVMirror::AttributeCache(const VVValue& input, VVValue&) {
    if (input.empty() || input[0].type() != kVVDataTypeSymbol)
        return kVVErrGeneric;
    const VVSymbol name = input[0].symbol();
    if (findAttribute(name, nullptr) != kVVErrNone)
        return kVVErrGeneric;
    const auto* pointed = input.size() == 2 && input[1].type() == kVVDataTypePointer
                              ? static_cast<const VVValue*>(input[1].pointer())
                              : nullptr;
    const VVValue first = pointed != nullptr ? *pointed : VVValue();
    std::scoped_lock lock(mCacheMutex);
    VVValue unused;
    if (mAttributeCache.lookup(name, unused) == kVVErrNone)
        return kVVErrGeneric;
    return mAttributeCache.append(name, first);
}

VVErr VVMirror::AttributeUncache(const VVValue& input, VVValue&) {
    if (input.size() != 1 || input[0].type() != kVVDataTypeSymbol)
        return kVVErrGeneric;
    std::scoped_lock lock(mCacheMutex);
    VVValue unused;
    if (mAttributeCache.lookup(input[0].symbol(), unused) != kVVErrNone)
        return kVVErrGeneric;
    return mAttributeCache.remove(input[0].symbol());
}

//==============================================================================
// Accessors.

VVErr VVMirror::getMirrorAttribute(const VVAttribute& attribute, VVValue& value) {
    const VVSymbol name = attribute.getAttributeName();
    {
        std::scoped_lock lock(mCacheMutex);
        VVValue cached;
        if (mAttributeCache.lookup(name, cached) == kVVErrNone) {
            value = std::move(cached);
            return value.empty() ? kVVErrGeneric : kVVErrNone;
        }
    }
    if (!hasCallback(kGet))
        return kVVErrGeneric;
    value.clear();
    // The answer is what ask leaves in value, checked below.
    (void)ask(callback(kGet), VVValue(name, static_cast<void*>(&value)));
    return value.empty() ? kVVErrGeneric : kVVErrNone;
}

VVErr VVMirror::setMirrorAttribute(const VVAttribute& attribute, const VVValue& value) {
    // The set callback may let go of this mirror; its records are read after.
    const VVSelfReference self(*this);
    if (!hasCallback(kSet))
        return kVVErrNone;
    const VVSymbol name = attribute.getAttributeName();
    (void)replaceCached(name, value); // a live attribute has no entry to replace
    VVValue sent(value);
    const VVErr err = ask(callback(kSet), VVValue(name, static_cast<void*>(&sent)));
    // No report will come back without listening: tell the observers now.
    if (!hasCallback(kListen))
        notifyRecord(attribute, value);
    return err;
}

VVErr VVMirror::sendMirrorMessage(VVSymbol name, const VVValue& input, VVValue&) {
    if (!hasCallback(kSend))
        return kVVErrNone;
    VVValue sent(input);
    return ask(callback(kSend), VVValue(name, static_cast<void*>(&sent)));
}

VVErr VVMirror::enableListening(const VVAttribute& attribute, bool on) {
    const unsigned int observers = const_cast<VVAttribute&>(attribute).getObservers().getSize();
    if (on ? observers != 1 : observers != 0)
        return kVVErrGeneric;
    if (!hasCallback(kListen))
        return kVVErrNone;
    return ask(callback(kListen), VVValue(attribute.getAttributeName(), on));
}

VVErr VVMirror::updateAttributeValue(VVSymbol name, const VVValue& value) {
    if (!hasCallback(kGet))
        (void)replaceCached(name, value); // only a cached attribute keeps reports
    VVAttribute* record = nullptr;
    const VVErr found = findAttribute(name, &record);
    if (found == kVVErrNone)
        notifyRecord(*record, value);
    return found;
}
