#include "VVElement.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "VVEnvironment.h"
#include "VVObject.h"
#include "VVString.h"

/// The heap text of a string element, shared by the element's copies and
/// freed when the last of them goes.
struct VVSharedString {
    explicit VVSharedString(const VVString& source) : text(source) {}
    // 64 bits: the count cannot wrap.
    std::atomic<std::size_t> users{1};
    VVString text;
};

namespace {

using Payload = VVElementPayload;

//==============================================================================
// The per-kind behaviour, one row per VVDataType code, made from templates
// over the payload member of each kind (VVPayloadOf).

/// The families that order among themselves by content; elements of different
/// families order by family, in this order.
enum class Family : std::uint8_t { None, Number, Text, Address, Value, Unused, Dictionary };

/// How an element compares with an int.
enum class IntRule : std::uint8_t { Never, ByValue, By32Bits, ByUnsigned64 };

/// An exact number: integers keep every bit, so that elements of different
/// widths compare by their true values.
struct Number {
    enum class Kind : std::uint8_t { Signed, Unsigned, Floating } kind;
    std::int64_t s = 0;
    std::uint64_t u = 0;
    double d = 0;
};

struct KindRow {
    Family family;
    IntRule intRule;
    bool (*equal)(const Payload& a, const Payload& b) noexcept;
    /// Number family only: the exact number.
    Number (*number)(const Payload& p) noexcept;
    /// Numerical kinds only (1 to 10): clips in place; a null bound is absent.
    void (*clip)(Payload& p, const double* low, const double* high) noexcept;
    /// Numerical kinds only: whether the number is not 0 (NaN is not 0).
    bool (*isNonZero)(const Payload& p) noexcept;
};

template <VVDataType kType> bool equalNumber(const Payload& a, const Payload& b) noexcept {
    // Floats compare numerically (NaN equals nothing), integers by their bits.
    return VVPayloadOf<kType>::read(a) == VVPayloadOf<kType>::read(b);
}

template <VVDataType kType> Number numberOf(const Payload& p) noexcept {
    using Type = typename VVPayloadOf<kType>::Type;
    const Type x = VVPayloadOf<kType>::read(p);
    if constexpr (std::is_floating_point_v<Type>)
        return {Number::Kind::Floating, 0, 0, static_cast<double>(x)};
    else if constexpr (std::is_signed_v<Type>)
        return {Number::Kind::Signed, static_cast<std::int64_t>(x), 0, 0};
    else
        return {Number::Kind::Unsigned, 0, static_cast<std::uint64_t>(x), 0};
}

/// Error codes order as signed 32-bit numbers.
Number numberOfError(const Payload& p) noexcept {
    return {Number::Kind::Signed, static_cast<std::int32_t>(p.error), 0, 0};
}

/// A bound brought into the element's type: rounded for floats, truncated and
/// held within the range for integers (never wrapped).
template <class Type> Type boundAs(double bound) noexcept {
    if constexpr (std::is_floating_point_v<Type>)
        return static_cast<Type>(bound);
    else
        return VVSaturatingTruncate<Type>(bound);
}

template <VVDataType kType>
void clipNumber(Payload& p, const double* low, const double* high) noexcept {
    using Type = typename VVPayloadOf<kType>::Type;
    const Type x = VVPayloadOf<kType>::read(p);
    if (low != nullptr && !std::isnan(*low)) {
        const Type bound = boundAs<Type>(*low);
        if (x < bound) {
            VVPayloadOf<kType>::write(p, bound);
            return;
        }
    }
    if (high != nullptr && !std::isnan(*high)) {
        const Type bound = boundAs<Type>(*high);
        if (x > bound)
            VVPayloadOf<kType>::write(p, bound);
    }
}

template <VVDataType kType> bool isNonZeroNumber(const Payload& p) noexcept {
    return VVPayloadOf<kType>::read(p) != 0;
}

bool equalNever(const Payload&, const Payload&) noexcept {
    return false;
}
bool equalSymbol(const Payload& a, const Payload& b) noexcept {
    return *a.symbol == *b.symbol;
}
bool equalObject(const Payload& a, const Payload& b) noexcept {
    return a.object == b.object;
}
bool equalPointer(const Payload& a, const Payload& b) noexcept {
    return reinterpret_cast<std::uintptr_t>(a.pointer) ==
           reinterpret_cast<std::uintptr_t>(b.pointer);
}
bool equalString(const Payload& a, const Payload& b) noexcept {
    return a.string == b.string || a.string->text.view() == b.string->text.view();
}

template <VVDataType kType> constexpr KindRow numericRow(IntRule intRule) {
    return {Family::Number,      intRule,
            &equalNumber<kType>, &numberOf<kType>,
            &clipNumber<kType>,  &isNonZeroNumber<kType>};
}

constexpr KindRow kKindRows[kVVDataTypeCount] = {
    /* 0 none */ {Family::None, IntRule::Never, &equalNever, nullptr, nullptr, nullptr},
    numericRow<kVVDataTypeFloat32>(IntRule::Never),
    numericRow<kVVDataTypeFloat64>(IntRule::Never),
    numericRow<kVVDataTypeInt8>(IntRule::ByValue),
    numericRow<kVVDataTypeUInt8>(IntRule::ByValue),
    numericRow<kVVDataTypeInt16>(IntRule::ByValue),
    numericRow<kVVDataTypeUInt16>(IntRule::ByValue),
    numericRow<kVVDataTypeInt32>(IntRule::By32Bits),
    numericRow<kVVDataTypeUInt32>(IntRule::By32Bits),
    numericRow<kVVDataTypeInt64>(IntRule::ByValue),
    numericRow<kVVDataTypeUInt64>(IntRule::ByUnsigned64),
    /* 11 boolean */
    {Family::Number, IntRule::Never, &equalNumber<kVVDataTypeBoolean>,
     &numberOf<kVVDataTypeBoolean>, nullptr, nullptr},
    /* 12 symbol */ {Family::Text, IntRule::Never, &equalSymbol, nullptr, nullptr, nullptr},
    /* 13 object */ {Family::Address, IntRule::Never, &equalObject, nullptr, nullptr, nullptr},
    /* 14 pointer */ {Family::Address, IntRule::Never, &equalPointer, nullptr, nullptr, nullptr},
    /* 15 string */ {Family::Text, IntRule::Never, &equalString, nullptr, nullptr, nullptr},
    /* 16 value */ {Family::Value, IntRule::Never, &equalNever, nullptr, nullptr, nullptr},
    /* 17 */ {Family::Unused, IntRule::Never, &equalNever, nullptr, nullptr, nullptr},
    /* 18 dictionary */
    {Family::Dictionary, IntRule::Never, &equalNever, nullptr, nullptr, nullptr},
    /* 19 error */
    {Family::Number, IntRule::By32Bits, &equalNumber<kVVDataTypeError>, &numberOfError, nullptr,
     nullptr},
};

const KindRow& rowOf(VVDataType type) noexcept {
    assert(type < kVVDataTypeCount);
    return kKindRows[type];
}

//==============================================================================
// Exact comparison of numbers of any two kinds.

bool lessInteger(const Number& a, const Number& b) noexcept {
    const bool aSigned = a.kind == Number::Kind::Signed;
    const bool bSigned = b.kind == Number::Kind::Signed;
    if (aSigned)
        return bSigned ? a.s < b.s : std::cmp_less(a.s, b.u);
    return bSigned ? std::cmp_less(a.u, b.s) : a.u < b.u;
}

/// The sign of d - i for a finite or infinite d (not NaN) and an integer i.
int compareFloatingInteger(double d, const Number& i) noexcept {
    constexpr double kMinInt64 = -9223372036854775808.0;     // -2^63
    constexpr double kBeyondUInt64 = 18446744073709551616.0; // 2^64
    if (d < kMinInt64)
        return -1;
    if (d >= kBeyondUInt64)
        return 1;
    // floor(d) is an integer in [-2^63, 2^64), so it converts exactly.
    const double whole = std::floor(d);
    const Number w = whole < 0
                         ? Number{Number::Kind::Signed, static_cast<std::int64_t>(whole), 0, 0}
                         : Number{Number::Kind::Unsigned, 0, static_cast<std::uint64_t>(whole), 0};
    if (lessInteger(w, i))
        return -1; // d < whole + 1 <= i
    if (lessInteger(i, w))
        return 1; // i < whole <= d
    return d > whole ? 1 : 0;
}

/// NaN orders after every other number, so that the order stays a strict weak
/// ordering (sorting stays sound).
bool lessNumber(const Number& a, const Number& b) noexcept {
    const bool aFloating = a.kind == Number::Kind::Floating;
    const bool bFloating = b.kind == Number::Kind::Floating;
    if (!aFloating && !bFloating)
        return lessInteger(a, b);
    if (aFloating && std::isnan(a.d))
        return false;
    if (bFloating && std::isnan(b.d))
        return true;
    if (aFloating && bFloating)
        return a.d < b.d;
    if (aFloating)
        return compareFloatingInteger(a.d, b) < 0;
    return compareFloatingInteger(b.d, a) > 0;
}

const char* textOf(const VVElement& element) noexcept {
    return element.type() == kVVDataTypeSymbol ? element.payload().symbol->c_str()
                                               : element.payload().string->text.c_str();
}

std::uintptr_t addressOf(const VVElement& element) noexcept {
    return element.type() == kVVDataTypeObject
               ? reinterpret_cast<std::uintptr_t>(element.payload().object)
               : reinterpret_cast<std::uintptr_t>(element.payload().pointer);
}

} // namespace

//==============================================================================
// Construction and assignment of the counted kinds.

VVElement::VVElement(const VVObject& object) noexcept
    : mValue{.bits = 0}, mType(kVVDataTypeObject) {
    mValue.object = VVObjectBaseReference(object.instance());
}

VVElement::VVElement(const VVObjectBase& instance) noexcept
    : mValue{.bits = 0}, mType(kVVDataTypeObject) {
    mValue.object = VVObjectBaseReference(const_cast<VVObjectBase*>(&instance));
}

VVElement::VVElement(const VVString& text) : mValue{.bits = 0}, mType(kVVDataTypeString) {
    mValue.string = new VVSharedString(text);
}

VVElement& VVElement::operator=(const VVObject& object) noexcept {
    // Reference first: the handle may hold the instance this element holds.
    VVObjectBase* instance = VVObjectBaseReference(object.instance());
    chuck();
    mType = kVVDataTypeObject;
    mValue.object = instance;
    return *this;
}

VVElement& VVElement::operator=(const VVObjectBase& instance) noexcept {
    VVObjectBase* held = VVObjectBaseReference(const_cast<VVObjectBase*>(&instance));
    chuck();
    mType = kVVDataTypeObject;
    mValue.object = held;
    return *this;
}

VVElement& VVElement::operator=(const VVString& text) {
    // Copy first: text may be this element's own shared string.
    VVSharedString* shared = new VVSharedString(text);
    chuck();
    mType = kVVDataTypeString;
    mValue.string = shared;
    return *this;
}

void VVElement::retainPayload() const noexcept {
    if (mType == kVVDataTypeObject)
        VVObjectBaseReference(mValue.object);
    else if (mType == kVVDataTypeString)
        mValue.string->users.fetch_add(1, std::memory_order_relaxed);
}

void VVElement::releasePayload() noexcept {
    if (mType == kVVDataTypeObject) {
        VVObjectBase* instance = mValue.object;
        mValue.object = nullptr;
        // A refused release is logged by the environment; nothing more to do here.
        (void)VVObjectBaseRelease(&instance);
    } else if (mType == kVVDataTypeString) {
        VVSharedString* shared = mValue.string;
        mValue.string = nullptr;
        if (shared->users.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete shared;
    }
}

//==============================================================================
// Reading.

VVElement::operator VVObject() const {
    return VVObject(object());
}

VVString* VVElement::string() const noexcept {
    return mType == kVVDataTypeString ? &mValue.string->text : nullptr;
}

VVElement::operator VVString() const {
    return mType == kVVDataTypeString ? mValue.string->text : VVString();
}

//==============================================================================
// Changing in place.

void VVElement::truncate() noexcept {
    if (mType == kVVDataTypeFloat32 || mType == kVVDataTypeFloat64) {
        const double x = mType == kVVDataTypeFloat32 ? mValue.float32 : mValue.float64;
        mValue.bits = 0;
        mValue.int32 = VVSaturatingTruncate<std::int32_t>(x);
        mType = kVVDataTypeInt32;
    }
}

void VVElement::booleanize() noexcept {
    if (!isNumerical())
        return;
    const bool truth = rowOf(mType).isNonZero(mValue);
    mValue.bits = 0;
    mValue.boolean = truth;
    mType = kVVDataTypeBoolean;
}

void VVElement::clip(const double& low, const double& high) noexcept {
    if (isNumerical())
        rowOf(mType).clip(mValue, &low, &high);
}

void VVElement::cliplow(const double& low) noexcept {
    if (isNumerical())
        rowOf(mType).clip(mValue, &low, nullptr);
}

void VVElement::cliphigh(const double& high) noexcept {
    if (isNumerical())
        rowOf(mType).clip(mValue, nullptr, &high);
}

//==============================================================================
// Comparison.

bool operator==(const VVElement& a, const VVElement& b) noexcept {
    return a.mType == b.mType && rowOf(a.mType).equal(a.mValue, b.mValue);
}

bool operator==(const VVElement& element, const int& number) noexcept {
    switch (rowOf(element.mType).intRule) {
    case IntRule::Never:
        return false;
    case IntRule::ByValue:
        return element.as<std::int64_t>() == number;
    case IntRule::By32Bits:
        return element.as<std::uint32_t>() == static_cast<std::uint32_t>(number);
    case IntRule::ByUnsigned64: {
        const std::uint64_t bits = element.mValue.uint64;
        return (bits >> 32) == 0 &&
               static_cast<std::uint32_t>(bits) == static_cast<std::uint32_t>(number);
    }
    }
    return false;
}

bool operator<(const VVElement& a, const VVElement& b) noexcept {
    const KindRow& left = rowOf(a.mType);
    const KindRow& right = rowOf(b.mType);
    if (left.family != right.family)
        return left.family < right.family;
    switch (left.family) {
    case Family::Number:
        return lessNumber(left.number(a.mValue), right.number(b.mValue));
    case Family::Text:
        return std::strcmp(textOf(a), textOf(b)) < 0;
    case Family::Address:
        return addressOf(a) < addressOf(b);
    default:
        return false;
    }
}

//==============================================================================
// Elements allocated on their own.

void* VVElement::operator new(std::size_t size) {
    if (void* address = VVMalloc16(size))
        return address;
    throw std::bad_alloc();
}

void* VVElement::operator new[](std::size_t size) {
    if (void* address = VVMalloc16(size))
        return address;
    throw std::bad_alloc();
}

void VVElement::operator delete(void* address) noexcept {
    VVFree16(address);
}

void VVElement::operator delete[](void* address) noexcept {
    VVFree16(address);
}

bool VVElementAsWholeInt32(const VVElement& element, VVInt32& number) noexcept {
    const VVDataType type = element.type();
    if (type == kVVDataTypeInt32) {
        number = element.payload().int32;
        return true;
    }
    if (type != kVVDataTypeFloat64 && type != kVVDataTypeFloat32)
        return false;
    const double x = element.as<double>();
    // Written so that NaN fails every comparison and is refused.
    if (!(x >= -2147483648.0 && x <= 2147483647.0) || x != std::trunc(x))
        return false;
    number = static_cast<VVInt32>(x);
    return true;
}
