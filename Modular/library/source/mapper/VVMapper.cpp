// The mapper's attributes, its binding through inner receivers and a sender,
// and the bounds that follow the parameters' ranges. The mapping itself and
// the function unit are in VVMapperMapping.cpp.
#include "VVMapper.h"

#include <algorithm>

#include "VVApplicationManager.h"
#include "VVAttribute.h"
#include "VVCallback.h"
#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVMapperNames.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"

namespace {

/// The mapper a callback's baton points to; null once the mapper detached it.
VVMapper* mapperOf(const VVValue& baton) {
    return !baton.empty() ? static_cast<VVMapper*>(baton[0].pointer()) : nullptr;
}

/// The address of element 0 when it is a symbol (a ".0" instance dropped),
/// else the empty address.
VVAddress addressOf(const VVValue& value) {
    if (value.empty() || value[0].type() != kVVDataTypeSymbol)
        return kVVAdrsEmpty;
    return VVAddress(value[0].symbol().c_str());
}

VVNodeDirectory* directoryOf(VVAddress address) {
    return VVModularApplicationManager != nullptr
               ? VVModularApplicationManager->findApplicationDirectoryFrom(address)
               : nullptr;
}

/// A "callback" calling function with [mapper] (a plain pointer: the inner
/// objects keep no reference on their mapper); an empty handle on failure.
VVObject makeCallback(VVCallbackFunction function, VVMapper* mapper) {
    VVObject callback;
    try {
        callback = VVObject(vvMapperNames().callback);
    } catch (const VVException&) {
        return VVObject();
    }
    VVObjectBase* instance = callback.instance();
    if (instance == nullptr ||
        instance->setAttributeValue(kVVSym_baton, VVValue(static_cast<void*>(mapper))) !=
            kVVErrNone ||
        instance->setAttributeValue(kVVSym_function, VVValue(reinterpret_cast<void*>(function))) !=
            kVVErrNone)
        return VVObject();
    return callback;
}

/// One attribute of the mapper: its accessors and its initial value, which
/// an empty value sets.
struct AttributeRow {
    VVSymbol name;
    VVDataType type;
    void* member;
    VVAttributeGetter getter;
    VVAttributeSetter setter;
    bool readOnly;
    VVValue initial;
};

} // namespace

VVErr VVMapper::registerClass() {
    return VVClassRegister(kVVSym_Mapper, "mapper", &VVMapper::instantiate);
}

VVObjectBase* VVMapper::instantiate(VVSymbol, VVValue arguments) {
    auto* mapper = new VVMapper(arguments);
    if (mapper->mConstructionError != kVVErrNone) {
        delete mapper;
        return nullptr;
    }
    return mapper;
}

VVMapper::VVMapper(const VVValue& arguments)
    : VVObjectBase(arguments), mFunction(kVVSymEmpty), mClipmode(kVVSym_none) {
    mOutput.isInput = false;
    VVObject* const callbacks[] = {&mValueCallback, &mInputGoingDownCallback,
                                   &mInputGoingUpCallback, &mOutputGoingDownCallback,
                                   &mOutputGoingUpCallback};
    const std::size_t given = std::min(arguments.size(), std::size(callbacks));
    for (std::size_t i = 0; i < given; ++i)
        if (arguments[i].type() == kVVDataTypeObject)
            *callbacks[i] = static_cast<VVObject>(arguments[i]);
    mConstructionError = registerAttributes();
    scaleInput();
    scaleOutput();
    if (mConstructionError == kVVErrNone) {
        VVValue library;
        mConstructionError = getFunctionLibrary(library);
    }
}

VVErr VVMapper::registerAttributes() {
    const VVMapperNames& n = vvMapperNames();
    const VVValue noAddress(kVVSymEmpty);
    // clang-format off
    const AttributeRow rows[] = {
        {n.input, kVVDataTypeSymbol, &mInput.address, {}, &VVMapper::setInput, false, noAddress},
        {n.inputMin, kVVDataTypeFloat64, &mInput.minimum, {}, &VVMapper::setInputMin, false,
         VVValue(0.0)},
        {n.inputMax, kVVDataTypeFloat64, &mInput.maximum, {}, &VVMapper::setInputMax, false,
         VVValue(1.0)},
        {n.inputIndex, kVVDataTypeUInt32, &mInputIndex, {}, {}, false, VVValue(std::uint32_t{0})},
        {n.inputThresholdDown, kVVDataTypeFloat64, &mInput.thresholdDown, {}, {}, false,
         VVValue(0.0)},
        {n.inputThresholdUp, kVVDataTypeFloat64, &mInput.thresholdUp, {}, {}, false, VVValue(1.0)},
        {n.output, kVVDataTypeSymbol, &mOutput.address, {}, &VVMapper::setOutput, false,
         noAddress},
        {n.outputMin, kVVDataTypeFloat64, &mOutput.minimum, {}, &VVMapper::setOutputMin, false,
         VVValue(0.0)},
        {n.outputMax, kVVDataTypeFloat64, &mOutput.maximum, {}, &VVMapper::setOutputMax, false,
         VVValue(1.0)},
        {n.outputThresholdDown, kVVDataTypeFloat64, &mOutput.thresholdDown, {}, {}, false,
         VVValue(0.0)},
        {n.outputThresholdUp, kVVDataTypeFloat64, &mOutput.thresholdUp, {}, {}, false,
         VVValue(1.0)},
        {kVVSym_active, kVVDataTypeBoolean, &mActive, {}, &VVMapper::setActive, false,
         VVValue(true)},
        {kVVSym_clipmode, kVVDataTypeSymbol, &mClipmode, {}, &VVMapper::setClipmode, false,
         VVValue(kVVSym_none)},
        {n.inverse, kVVDataTypeBoolean, &mInverse, {}, {}, false, VVValue(false)},
        {n.functionLibrary, kVVDataTypeValue, nullptr, &VVMapper::getFunctionLibrary, {}, true,
         VVValue()},
        {kVVSym_function, kVVDataTypeSymbol, &mFunction, {}, &VVMapper::setFunction, false,
         VVValue(kVVSymEmpty)},
        {n.functionParameters, kVVDataTypeValue, &mFunctionParameters, {}, {}, true, VVValue()},
        {n.functionSamples, kVVDataTypeValue, nullptr, &VVMapper::getFunctionSamples, {}, true,
         VVValue()},
        {kVVSym_ramp, kVVDataTypeUInt32, &mRamp, {}, {}, false, VVValue(std::uint32_t{0})},
    };
    // clang-format on
    for (const AttributeRow& row : rows) {
        VVErr err = kVVErrNone;
        if (row.getter.invoke != nullptr)
            err = registerAttribute(row.name, row.type, row.member, row.getter);
        else if (row.setter.invoke != nullptr)
            err = registerAttribute(row.name, row.type, row.member, row.setter);
        else
            err = registerAttribute(row.name, row.type, row.member);
        if (err == kVVErrNone && row.readOnly)
            err = makeAttributeReadOnly(row.name);
        if (err == kVVErrNone && !row.readOnly)
            err = registerAttributeProperty(row.name, n.defaultValue, row.initial,
                                            &VVAttribute::getDefaultValue,
                                            &VVAttribute::setDefaultValue);
        if (err != kVVErrNone)
            return err;
    }
    VVErr err = registerMessage(kVVSym_Map, &VVMapper::Map);
    if (err == kVVErrNone)
        err = hideMessage(kVVSym_Map);
    // The records the setters notify, resolved once: looking them up later
    // would change the tables while another thread may read them.
    const std::pair<VVSymbol, VVAttribute**> records[] = {
        {n.inputMin, &mInput.minimumRecord},   {n.inputMax, &mInput.maximumRecord},
        {n.outputMin, &mOutput.minimumRecord}, {n.outputMax, &mOutput.maximumRecord},
        {kVVSym_active, &mActiveRecord},       {kVVSym_clipmode, &mClipmodeRecord},
        {kVVSym_function, &mFunctionRecord},   {n.functionParameters, &mFunctionParametersRecord},
    };
    for (const auto& [name, record] : records)
        if (err == kVVErrNone)
            err = findAttribute(name, record);
    return err;
}

VVMapper::~VVMapper() {
    removeFunction();
    for (Side* side : {&mOutput, &mInput}) {
        release(side->rangeObserver);
        release(side->observer);
        release(side->link);
    }
}

void VVMapper::release(Link& link) {
    // An empty address unbinds (it answers kVVErrGeneric by design); once it
    // returns no delivery runs through the receiver any more, so the callback
    // can be disarmed without racing one: should anything still hold the
    // receiver, it then finds no mapper behind its callback.
    if (VVObjectBase* object = link.object.instance())
        (void)object->setAttributeValue(kVVSym_address, VVValue(kVVSymEmpty));
    if (VVObjectBase* callback = link.callback.instance())
        (void)callback->setAttributeValue(kVVSym_baton, VVValue(static_cast<void*>(nullptr)));
    link = Link{};
}

void VVMapper::notifyObservers(VVAttribute* record, const VVValue& value) {
    if (record != nullptr)
        (void)record->sendNotification(kVVSym_notify, value); // observers' answers are theirs
}

//==============================================================================
// Sides.

VVErr VVMapper::setInput(const VVValue& value) {
    return setSide(mInput, value);
}

VVErr VVMapper::setOutput(const VVValue& value) {
    return setSide(mOutput, value);
}

VVErr VVMapper::setSide(Side& side, const VVValue& value) {
    // The receiver maps the input's current value at once, and our callbacks
    // may release us meanwhile.
    const VVSelfReference self(*this);
    const VVAddress address = addressOf(value);
    side.followRange = true;
    side.address = address;
    // Observers made for a former address would go on moving the bounds
    // with that parameter's range: they are made again below as needed.
    release(side.observer);
    release(side.rangeObserver);
    if (address.isEmpty()) {
        release(side.link);
        return kVVErrGeneric;
    }
    const VVErr err =
        side.isInput ? addressLink(side.link, kVVSym_Receiver, &VVMapper::receiveValueCallback,
                                   true, address, kVVSym_value)
                     : addressLink(side.link, kVVSym_Sender, nullptr, false, address, kVVSym_value);
    if (err != kVVErrNone)
        return err;
    if (side.address != address)
        return kVVErrNone; // a callback of the first value set the side again
    VVNodeDirectory* directory = directoryOf(address);
    VVNode* node = nullptr;
    if (directory == nullptr || directory->getVVNode(address, &node) != kVVErrNone ||
        node == nullptr)
        return observeCreation(side);
    const VVObject object = node->getObject(); // held: reading its range may notify
    if (!object.valid() || object.name() != kVVSym_Data)
        return kVVErrNone;
    VVValue range;
    if (object.instance()->getAttributeValue(kVVSym_rangeBounds, range) == kVVErrNone &&
        range.size() >= 2)
        takeRange(side, range);
    return observeRange(side);
}

VVErr VVMapper::addressLink(Link& link, VVSymbol className, VVCallbackFunction function,
                            bool callbackReturnsValue, VVAddress address, VVSymbol attribute) {
    if (!link.object.valid()) {
        Link made;
        VVValue arguments;
        if (function != nullptr) {
            made.callback = makeCallback(function, this);
            if (!made.callback.valid())
                return kVVErrInstantiationFailed;
            // A receiver takes [address callback, value callback].
            if (callbackReturnsValue)
                arguments = VVValue(VVObject(), made.callback);
            else
                arguments = VVValue(made.callback, VVObject());
        }
        try {
            made.object = VVObject(className, arguments);
        } catch (const VVException&) {
            return kVVErrInstantiationFailed;
        }
        if (!made.object.valid())
            return kVVErrInstantiationFailed;
        link = made;
    }
    // Held across the call: binding reports at once, and a report may make
    // us release this link.
    const VVObject object = link.object;
    return object.instance()->setAttributeValue(kVVSym_address,
                                                VVValue(address.appendAttribute(attribute)));
}

VVErr VVMapper::observeCreation(Side& side) {
    return addressLink(side.observer, kVVSym_Receiver,
                       side.isInput ? &VVMapper::inputCreationCallback
                                    : &VVMapper::outputCreationCallback,
                       false, side.address, kVVSym_created);
}

VVErr VVMapper::observeRange(Side& side) {
    return addressLink(side.rangeObserver, kVVSym_Receiver,
                       side.isInput ? &VVMapper::inputRangeCallback
                                    : &VVMapper::outputRangeCallback,
                       true, side.address, kVVSym_rangeBounds);
}

void VVMapper::takeRange(Side& side, const VVValue& range) {
    side.minimum = range[0].as<double>();
    side.thresholdDown = side.minimum;
    side.maximum = range[1].as<double>();
    side.thresholdUp = side.maximum;
    scale(side);
}

VVErr VVMapper::takeCreatedRange(Side& side, const VVValue& data) {
    const VVAddress address = addressOf(data);
    VVNodeDirectory* directory = directoryOf(address);
    if (directory == nullptr)
        return kVVErrNone;
    VVNode* node = nullptr;
    const VVErr found = directory->getVVNode(address, &node);
    if (found != kVVErrNone || node == nullptr)
        return found != kVVErrNone ? found : kVVErrGeneric;
    const VVObject object = node->getObject();
    if (!object.valid() || (object.name() != kVVSym_Data && object.name() != kVVSym_Mirror))
        return kVVErrNone;
    // Bounds set by hand before the object came stay; 0 and 1, the initial
    // bounds, count as not set.
    VVValue range;
    if (object.instance()->getAttributeValue(kVVSym_rangeBounds, range) == kVVErrNone &&
        range.size() == 2) {
        if (side.minimum == 0.0 || side.followRange)
            side.minimum = range[0].as<double>();
        if (side.maximum == 1.0 || side.followRange)
            side.maximum = range[1].as<double>();
        scale(side);
    }
    return observeRange(side);
}

VVErr VVMapper::createdOn(Side VVMapper::*side, const VVValue& baton, const VVValue& data) {
    VVMapper* mapper = mapperOf(baton);
    if (mapper == nullptr)
        return kVVErrNone;
    const VVSelfReference self(*mapper);
    const VVObjectInUse use(*mapper); // a release begun elsewhere refuses us, a later one waits
    return use ? mapper->takeCreatedRange(mapper->*side, data) : kVVErrNone;
}

VVErr VVMapper::rangeOn(Side VVMapper::*side, const VVValue& baton, const VVValue& data) {
    VVMapper* mapper = mapperOf(baton);
    if (mapper == nullptr)
        return kVVErrNone;
    const VVObjectInUse use(*mapper); // a release begun elsewhere refuses us, a later one waits
    if (use && (mapper->*side).followRange && data.size() >= 2)
        mapper->takeRange(mapper->*side, data);
    return kVVErrNone;
}

VVErr VVMapper::inputCreationCallback(const VVValue& baton, const VVValue& data) {
    return createdOn(&VVMapper::mInput, baton, data);
}

VVErr VVMapper::outputCreationCallback(const VVValue& baton, const VVValue& data) {
    return createdOn(&VVMapper::mOutput, baton, data);
}

VVErr VVMapper::inputRangeCallback(const VVValue& baton, const VVValue& data) {
    return rangeOn(&VVMapper::mInput, baton, data);
}

VVErr VVMapper::outputRangeCallback(const VVValue& baton, const VVValue& data) {
    return rangeOn(&VVMapper::mOutput, baton, data);
}

//==============================================================================
// Bounds set by hand.

VVErr VVMapper::setInputMin(const VVValue& value) {
    return setBound(mInput, &Side::minimum, mInput.minimumRecord, value);
}

VVErr VVMapper::setInputMax(const VVValue& value) {
    return setBound(mInput, &Side::maximum, mInput.maximumRecord, value);
}

VVErr VVMapper::setOutputMin(const VVValue& value) {
    return setBound(mOutput, &Side::minimum, mOutput.minimumRecord, value);
}

VVErr VVMapper::setOutputMax(const VVValue& value) {
    return setBound(mOutput, &Side::maximum, mOutput.maximumRecord, value);
}

VVErr VVMapper::setBound(Side& side, double Side::*bound, VVAttribute* record,
                         const VVValue& value) {
    const VVSelfReference self(*this); // an observer may release us
    side.*bound = value.empty() ? 0.0 : value[0].as<double>();
    side.followRange = false;
    release(side.rangeObserver);
    // Scaled before the observers hear of it, so that one that maps at once
    // maps with the new bound.
    scale(side);
    notifyObservers(record, value);
    return kVVErrNone;
}

void VVMapper::scale(Side& side) noexcept {
    if (side.isInput)
        scaleInput();
    else
        scaleOutput();
}

void VVMapper::scaleInput() noexcept {
    // A NaN bound counts as different, so the scale then becomes NaN too.
    if (!(mInput.minimum == mInput.maximum)) {
        mInputScale = 1.0 / (mInput.maximum - mInput.minimum);
        mInputOffset = -mInput.minimum * mInputScale;
    } else {
        mInputScale = 1.0;
        mInputOffset = -mInput.minimum;
    }
}

void VVMapper::scaleOutput() noexcept {
    mOutputSpan = mOutput.maximum - mOutput.minimum;
    mOutputBase = mOutput.minimum;
}

//==============================================================================
// Switches.

VVErr VVMapper::setActive(const VVValue& value) {
    const VVSelfReference self(*this); // an observer may release us
    mActive = !value.empty() && static_cast<bool>(value[0]);
    notifyObservers(mActiveRecord, value);
    return kVVErrNone;
}
