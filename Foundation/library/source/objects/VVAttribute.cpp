#include "VVAttribute.h"

#include <utility>

#include "VVCallback.h"
#include "VVGlobalsCache.h"
#include "VVObject.h"

namespace {

//==============================================================================
// The default accessors, one row per data type, each made from one template
// per kind of member.

using MemberGetter = VVErr (*)(void* member, VVValue& value);
using MemberSetter = VVErr (*)(void* member, const VVValue& value);

template <class T> VVErr getNumber(void* member, VVValue& value) {
    value = *static_cast<const T*>(member);
    return kVVErrNone;
}
template <class T> VVErr setNumber(void* member, const VVValue& value) {
    *static_cast<T*>(member) = value.empty() ? T{} : value[0].as<T>();
    return kVVErrNone;
}
/// Member types whose element form is the member itself (symbol, object handle,
/// pointer, whole value).
template <class T> VVErr getCopy(void* member, VVValue& value) {
    value = *static_cast<const T*>(member);
    return kVVErrNone;
}
VVErr getNothing(void*, VVValue&) {
    return kVVErrNone;
}
VVErr setNothing(void*, const VVValue&) {
    return kVVErrNone;
}
VVErr getRefused(void*, VVValue&) {
    return kVVErrInvalidType;
}
VVErr setRefused(void*, const VVValue&) {
    return kVVErrInvalidType;
}
/// True when the first element, read as an int32, is not 0 (a true boolean
/// reads 1); false for an empty value and for kinds without a number.
bool firstAsFlag(const VVValue& value) {
    return !value.empty() && value[0].as<std::int32_t>() != 0;
}
VVErr setBoolean(void* member, const VVValue& value) {
    *static_cast<bool*>(member) = firstAsFlag(value);
    return kVVErrNone;
}
VVErr setSymbol(void* member, const VVValue& value) {
    *static_cast<VVSymbol*>(member) = value.empty() ? VVSymbol() : value[0].symbol();
    return kVVErrNone;
}
VVErr setObject(void* member, const VVValue& value) {
    // The handle's assignment references the new instance and releases the old.
    *static_cast<VVObject*>(member) = value.empty() ? VVObject() : VVObject(value[0].object());
    return kVVErrNone;
}
VVErr setPointer(void* member, const VVValue& value) {
    *static_cast<void**>(member) = value.empty() ? nullptr : value[0].pointer();
    return kVVErrNone;
}

struct DefaultAccessors {
    MemberGetter get;
    MemberSetter set;
};

/// Indexed by VVDataType: strings, 17 and beyond are refused (the getter of a
/// whole value member is the one exception).
constexpr DefaultAccessors kDefaultAccessors[kVVDataTypeCount] = {
    {getNothing, setNothing},                     // none
    {getNumber<VVFloat32>, setNumber<VVFloat32>}, // float32
    {getNumber<VVFloat64>, setNumber<VVFloat64>}, // float64
    {getNumber<VVInt8>, setNumber<VVInt8>},       // int8
    {getNumber<VVUInt8>, setNumber<VVUInt8>},     // uint8
    {getNumber<VVInt16>, setNumber<VVInt16>},     // int16
    {getNumber<VVUInt16>, setNumber<VVUInt16>},   // uint16
    {getNumber<VVInt32>, setNumber<VVInt32>},     // int32
    {getNumber<VVUInt32>, setNumber<VVUInt32>},   // uint32
    {getNumber<VVInt64>, setNumber<VVInt64>},     // int64
    {getNumber<VVUInt64>, setNumber<VVUInt64>},   // uint64
    {getNumber<bool>, setBoolean},                // boolean
    {getCopy<VVSymbol>, setSymbol},               // symbol
    {getCopy<VVObject>, setObject},               // object
    {getCopy<void*>, setPointer},                 // pointer
    {getRefused, setRefused},                     // string
    {getCopy<VVValue>, setRefused},               // value
    {getRefused, setRefused},                     // 17
    {getRefused, setRefused},                     // dictionary
    {getRefused, setRefused},                     // error
};

//==============================================================================
// The built-in accessors the records install.

/// The default accessors as the records call them: one trampoline per member
/// kind, so a get or set of a member is a single indirect call.
template <MemberGetter kGet>
VVErr memberGetterInvoker(VVObjectBase& owner, const VVAttributeGetter&,
                          const VVAttribute& attribute, VVValue& value) {
    void* member = attribute.memberOf(owner);
    return member ? kGet(member, value) : kVVErrInvalidValue;
}
template <MemberSetter kSet>
VVErr memberSetterInvoker(VVObjectBase& owner, const VVAttributeSetter&,
                          const VVAttribute& attribute, const VVValue& value) {
    void* member = attribute.memberOf(owner);
    return member ? kSet(member, value) : kVVErrInvalidValue;
}

struct DefaultInvokers {
    VVAttributeGetter::Invoker get;
    VVAttributeSetter::Invoker set;
};

template <std::size_t... kTypes>
constexpr auto makeDefaultInvokers(std::index_sequence<kTypes...>) {
    struct Table {
        DefaultInvokers rows[sizeof...(kTypes)];
    };
    return Table{{{&memberGetterInvoker<kDefaultAccessors[kTypes].get>,
                   &memberSetterInvoker<kDefaultAccessors[kTypes].set>}...}};
}
constexpr auto kDefaultInvokers = makeDefaultInvokers(std::make_index_sequence<kVVDataTypeCount>{});

VVErr refusedGetterInvoker(VVObjectBase&, const VVAttributeGetter&, const VVAttribute&, VVValue&) {
    return kVVErrInvalidType;
}
VVErr refusedSetterInvoker(VVObjectBase&, const VVAttributeSetter&, const VVAttribute&,
                           const VVValue&) {
    return kVVErrInvalidType;
}
VVErr nothingGetterInvoker(VVObjectBase&, const VVAttributeGetter&, const VVAttribute&, VVValue&) {
    return kVVErrNone;
}
VVErr nothingSetterInvoker(VVObjectBase&, const VVAttributeSetter&, const VVAttribute&,
                           const VVValue&) {
    return kVVErrNone;
}

/// The default getter for a member of type (type none does nothing, even
/// without a member).
VVAttributeGetter defaultGetterFor(VVDataType type) {
    if (type >= kVVDataTypeCount)
        return VVAttributeGetter::builtIn(refusedGetterInvoker);
    if (type == kVVDataTypeNone)
        return VVAttributeGetter::builtIn(nothingGetterInvoker);
    return VVAttributeGetter::builtIn(kDefaultInvokers.rows[type].get);
}
VVAttributeSetter defaultSetterFor(VVDataType type) {
    if (type >= kVVDataTypeCount)
        return VVAttributeSetter::builtIn(refusedSetterInvoker);
    if (type == kVVDataTypeNone)
        return VVAttributeSetter::builtIn(nothingSetterInvoker);
    return VVAttributeSetter::builtIn(kDefaultInvokers.rows[type].set);
}

/// Calls the callback object's function with value as its data. The callback
/// fills value in place when it serves a getter.
VVErr callCallback(VVObjectBase* object, const VVValue& value) {
    auto* callback = dynamic_cast<VVCallback*>(object);
    if (!callback)
        return kVVErrGeneric;
    VVValue unused;
    return callback->notify(value, unused);
}
VVErr callbackGetterInvoker(VVObjectBase&, const VVAttributeGetter&, const VVAttribute& attribute,
                            VVValue& value) {
    return callCallback(attribute.getGetterObject(), value);
}
VVErr callbackSetterInvoker(VVObjectBase&, const VVAttributeSetter&, const VVAttribute& attribute,
                            const VVValue& value) {
    return callCallback(attribute.getSetterObject(), value);
}

VVErr forwardingGetterInvoker(VVObjectBase&, const VVAttributeGetter&, const VVAttribute& attribute,
                              VVValue& value) {
    VVObjectBase* target = attribute.getGetterObject();
    return target ? target->getAttributeValue(attribute.getAttributeName(), value) : kVVErrGeneric;
}
VVErr forwardingSetterInvoker(VVObjectBase&, const VVAttributeSetter&, const VVAttribute& attribute,
                              const VVValue& value) {
    VVObjectBase* target = attribute.getSetterObject();
    return target ? target->setAttributeValue(attribute.getAttributeName(), value) : kVVErrGeneric;
}

/// The default value of a record that never set one. Never destroyed:
/// records may still be read while the library's statics go away.
const VVValue& builtDefaultValue() {
    static const VVValue& sValue = *new VVValue(std::int32_t{0});
    return sValue;
}

} // namespace

//==============================================================================
VVAttribute::VVAttribute(VVSymbol name, VVDataType type, void* memberAddress)
    : VVAttribute(name, type, memberAddress, defaultGetterFor(type), defaultSetterFor(type)) {}

VVAttribute::VVAttribute(VVSymbol name, VVDataType type, void* memberAddress,
                         VVAttributeGetter getter)
    : VVAttribute(name, type, memberAddress, getter, defaultSetterFor(type)) {}

VVAttribute::VVAttribute(VVSymbol name, VVDataType type, void* memberAddress,
                         VVAttributeSetter setter)
    : VVAttribute(name, type, memberAddress, defaultGetterFor(type), setter) {}

VVAttribute::VVAttribute(VVSymbol name, VVDataType type, void* memberAddress,
                         VVAttributeGetter getter, VVAttributeSetter setter)
    : VVObjectBase(VVValue()), mName(name), mType(type),
      mMember(reinterpret_cast<std::uintptr_t>(memberAddress)), mGetter(getter), mSetter(setter) {}

VVAttribute::VVAttribute(const VVAttribute& other)
    : VVObjectBase(other, CopyRecordsTag{}), mName(other.mName), mType(other.mType),
      mMemberRelative(other.mMemberRelative), mMember(other.mMember), mGetter(other.mGetter),
      mSetter(other.mSetter), mGetterFlags(other.mGetterFlags), mSetterFlags(other.mSetterFlags),
      mReadOnly(other.mReadOnly), mClipMode(other.mClipMode), mHidden(other.mHidden),
      mRare(other.mRare ? std::make_unique<Rare>(*other.mRare) : nullptr) {}

VVAttribute::VVAttribute(VVSymbol name, VVObjectBase* getterObject, VVObjectBase* setterObject)
    : VVAttribute(name, kVVDataTypeNone, nullptr, VVAttributeGetter::builtIn(callbackGetterInvoker),
                  VVAttributeSetter::builtIn(callbackSetterInvoker)) {
    rare().getterObject = getterObject;
    rare().setterObject = setterObject;
    mGetterFlags = kVVAttributePassAttribute;
    mSetterFlags = kVVAttributePassAttribute;
}

VVAttribute::VVAttribute(const VVAttribute& other, VVObjectBase* object)
    : VVAttribute(other.mName, other.mType, nullptr,
                  VVAttributeGetter::builtIn(forwardingGetterInvoker),
                  VVAttributeSetter::builtIn(forwardingSetterInvoker)) {
    rare().getterObject = object;
    rare().setterObject = object;
    mGetterFlags = kVVAttributePassAttribute;
    mSetterFlags = kVVAttributePassAttribute;
    mReadOnly = other.mReadOnly;
    if (other.mRare) {
        // The range and its checking only: the description and the default
        // stay this record's own.
        Rare& own = rare();
        own.rangeLow = other.mRare->rangeLow;
        own.rangeHigh = other.mRare->rangeHigh;
        own.rangeChecking = other.mRare->rangeChecking;
    }
    mClipMode = other.mClipMode;
}

VVAttribute::~VVAttribute() = default;

VVAttribute::Rare& VVAttribute::rare() {
    if (!mRare) {
        mRare = std::make_unique<Rare>();
        mRare->rangeChecking = kVVSym_none;
        mRare->defaultValue = builtDefaultValue();
    }
    return *mRare;
}

VVSymbol VVAttribute::rangeChecking() const noexcept {
    return mRare ? mRare->rangeChecking : kVVSym_none;
}

const VVValue& VVAttribute::defaultValue() const noexcept {
    return mRare ? mRare->defaultValue : builtDefaultValue();
}

//==============================================================================
// The gate.

VVErr VVAttribute::setDefault(VVObjectBase& owner) const {
    // The default stands in for the empty value. It is clipped as a copy, so
    // a range set after the default never changes the stored default. An
    // empty default goes through the rest of the gate as it is.
    VVValue substitute(defaultValue());
    return setChecked(owner, substitute);
}

VVErr VVAttribute::defaultGetter(const VVAttribute& attribute, VVValue& value) {
    const VVDataType type = attribute.mType;
    if (type >= kVVDataTypeCount)
        return kVVErrInvalidType;
    void* member = attribute.getMemberAddress();
    if (!member)
        return type == kVVDataTypeNone ? kVVErrNone : kVVErrInvalidValue;
    return kDefaultAccessors[type].get(member, value);
}

VVErr VVAttribute::defaultSetter(const VVAttribute& attribute, const VVValue& value) {
    const VVDataType type = attribute.mType;
    if (type >= kVVDataTypeCount)
        return kVVErrInvalidType;
    void* member = attribute.getMemberAddress();
    if (!member)
        return type == kVVDataTypeNone ? kVVErrNone : kVVErrInvalidValue;
    return kDefaultAccessors[type].set(member, value);
}

//==============================================================================
// Properties.

VVErr VVAttribute::setReadOnly(const VVValue& value) {
    mReadOnly = firstAsFlag(value);
    return kVVErrNone;
}
VVErr VVAttribute::getReadOnly(VVValue& value) {
    value = mReadOnly;
    return kVVErrNone;
}

VVErr VVAttribute::setRange(const VVValue& value) {
    if (value.size() != 2)
        return kVVErrWrongNumValues;
    Rare& own = rare();
    own.rangeLow = value[0].as<double>();
    own.rangeHigh = value[1].as<double>();
    return kVVErrNone;
}
VVErr VVAttribute::getRange(VVValue& value) {
    value = rangeLow();
    value.append(rangeHigh());
    return kVVErrNone;
}

VVErr VVAttribute::setRangeChecking(const VVValue& value) {
    const VVSymbol checking = value.empty() ? VVSymbol() : value[0].symbol();
    rare().rangeChecking = checking;
    // Resolved once here, so the gate compares no symbols.
    const std::pair<const VVSymbol*, ClipMode> modes[] = {
        {&kVVSym_clip, ClipMode::both},
        {&kVVSym_cliplow, ClipMode::low},
        {&kVVSym_cliphigh, ClipMode::high},
    };
    mClipMode = ClipMode::none;
    for (const auto& [name, mode] : modes)
        if (checking == *name)
            mClipMode = mode;
    return kVVErrNone;
}
VVErr VVAttribute::getRangeChecking(VVValue& value) {
    value = rangeChecking();
    return kVVErrNone;
}

VVErr VVAttribute::setHidden(const VVValue& value) {
    mHidden = firstAsFlag(value);
    return kVVErrNone;
}
VVErr VVAttribute::getHidden(VVValue& value) {
    value = mHidden;
    return kVVErrNone;
}

VVErr VVAttribute::setDescription(const VVValue& value) {
    rare().description = value.empty() ? VVSymbol() : value[0].symbol();
    return kVVErrNone;
}
VVErr VVAttribute::getDescription(VVValue& value) {
    value = description();
    return kVVErrNone;
}

VVErr VVAttribute::setDefaultValue(const VVValue& value) {
    rare().defaultValue = value;
    return kVVErrNone;
}
VVErr VVAttribute::getDefaultValue(VVValue& value) {
    value = defaultValue();
    return kVVErrNone;
}
