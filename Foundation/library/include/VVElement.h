/// One typed datum of a value: a number of one of ten widths, a boolean, a
/// symbol, an object, a raw pointer, a string, a dictionary name or an error
/// code. Elements are value types (no virtual members): copying one copies its
/// 8-byte payload, and only object and string payloads do any work on copy.
///
/// Payloads and ownership:
/// - numbers, boolean, error: held by value;
/// - symbol: the interned entry itself (a VVSymbolBase*), so copying and
///   comparing cost a pointer and never allocate;
/// - object: the instance (VVObjectBase*) with one counted reference, taken on
///   construction and copy, given back on destruction, overwrite or chuck();
/// - string: one heap VVString shared by all copies of the element (a change
///   through one copy is seen by all); it is freed when the last element that
///   refers to it goes, never earlier;
/// - pointer: a raw pointer, not owned;
/// - dictionary: the dictionary's name entry (VVSymbolBase*); storing a
///   dictionary keeps it registered for the rest of the process.
///
/// Conversions to a kind the element does not hold give 0, null or the empty
/// symbol; they never read one payload as another.
///
/// Threads: one element must not be changed by two threads at once; copies of
/// one element (sharing a string or an object) may be used by different
/// threads.
#pragma once

#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

#include "VVBase.h"
#include "VVDataType.h"
#include "VVSymbol.h"

class VVDictionary;
class VVObject;
class VVObjectBase;
class VVString;
struct VVSharedString;

/// The 8 bytes an element carries; the element's type tells which member is
/// live.
union VVElementPayload {
    VVFloat32 float32;
    VVFloat64 float64;
    VVInt8 int8;
    VVUInt8 uint8;
    VVInt16 int16;
    VVUInt16 uint16;
    VVInt32 int32;
    VVUInt32 uint32;
    VVInt64 int64;
    VVUInt64 uint64;
    bool boolean;
    VVSymbolBase* symbol;
    VVObjectBase* object;
    void* pointer;
    VVSharedString* string;
    VVSymbolBase* dictionary;
    VVErr error;
    std::uint64_t bits;
};
static_assert(sizeof(VVElementPayload) == 8);

//==============================================================================
// Numeric conversion rules shared by the element conversions, the value
// conversions and clipping. Floating to integer truncates toward zero; a value
// outside the target's range saturates at its limits and NaN gives 0 (the
// language leaves both undefined). Integer to integer keeps the low bits.

/// x truncated toward zero into I, saturated at I's limits; NaN gives 0.
template <class I> constexpr I VVSaturatingTruncate(double x) noexcept {
    static_assert(std::is_integral_v<I>);
    if (x != x)
        return 0;
    // 2^digits is the first number above the range; double(min) - 1 the first
    // below it (for 64 bits it rounds to min itself, which converts exactly).
    constexpr double kAbove =
        static_cast<double>(std::uint64_t{1} << (std::numeric_limits<I>::digits - 1)) * 2.0;
    constexpr double kBelow = static_cast<double>(std::numeric_limits<I>::min()) - 1.0;
    if (x >= kAbove)
        return std::numeric_limits<I>::max();
    if (x <= kBelow)
        return std::numeric_limits<I>::min();
    return static_cast<I>(x);
}

/// x converted to T by the element conversion rules: for 8- and 16-bit targets
/// a floating x is first truncated to 32 bits, for 32-bit unsigned targets
/// and negative x toward 64-bit unsigned targets through 64-bit signed
/// integers, then the low bits are kept.
template <class T, class S> constexpr T VVNumberCast(S x) noexcept {
    static_assert(std::is_arithmetic_v<T> && std::is_arithmetic_v<S>);
    if constexpr (std::is_same_v<T, bool>) {
        return x != 0;
    } else if constexpr (std::is_floating_point_v<T> || std::is_integral_v<S>) {
        return static_cast<T>(x);
    } else if constexpr (sizeof(T) <= 2) {
        return static_cast<T>(VVSaturatingTruncate<std::int32_t>(x));
    } else if constexpr (sizeof(T) == 4 && std::is_unsigned_v<T>) {
        return static_cast<T>(VVSaturatingTruncate<std::int64_t>(x));
    } else if constexpr (sizeof(T) == 8 && std::is_unsigned_v<T>) {
        return x < 0 ? static_cast<T>(VVSaturatingTruncate<std::int64_t>(x))
                     : VVSaturatingTruncate<T>(x);
    } else {
        return VVSaturatingTruncate<T>(x);
    }
}

/// A C++ number type an element can be built from (bool included).
template <class T>
concept VVArithmetic = std::is_arithmetic_v<T>;
/// A C++ number type an element converts to by the numeric rules (bool has
/// its own rule).
template <class T>
concept VVNumeric = VVArithmetic<T> && !std::is_same_v<T, bool>;

/// The element kind a C++ arithmetic type stores as: bool → boolean, float →
/// float32, double and long double → float64, integers by width and sign.
template <class T> constexpr VVDataType VVDataTypeOf() noexcept {
    static_assert(std::is_arithmetic_v<T>);
    if constexpr (std::is_same_v<T, bool>)
        return kVVDataTypeBoolean;
    else if constexpr (std::is_floating_point_v<T>)
        return sizeof(T) == 4 ? kVVDataTypeFloat32 : kVVDataTypeFloat64;
    else if constexpr (sizeof(T) == 1)
        return std::is_signed_v<T> ? kVVDataTypeInt8 : kVVDataTypeUInt8;
    else if constexpr (sizeof(T) == 2)
        return std::is_signed_v<T> ? kVVDataTypeInt16 : kVVDataTypeUInt16;
    else if constexpr (sizeof(T) == 4)
        return std::is_signed_v<T> ? kVVDataTypeInt32 : kVVDataTypeUInt32;
    else
        return std::is_signed_v<T> ? kVVDataTypeInt64 : kVVDataTypeUInt64;
}

/// Which payload member each kind with a numeric reading uses (the ten
/// numbers, boolean, and error read as unsigned 32 bits). Kinds without one
/// have kNumeric false.
template <VVDataType kType> struct VVPayloadOf { static constexpr bool kNumeric = false; };
#define VV_NUMERIC_PAYLOAD(kind, Scalar, member)                                                   \
    template <> struct VVPayloadOf<kind> {                                                         \
        static constexpr bool kNumeric = true;                                                     \
        using Type = Scalar;                                                                       \
        static constexpr Scalar read(const VVElementPayload& p) noexcept {                         \
            return static_cast<Scalar>(p.member);                                                  \
        }                                                                                          \
        static constexpr void write(VVElementPayload& p, Scalar x) noexcept {                      \
            p.member = static_cast<decltype(p.member)>(x);                                         \
        }                                                                                          \
    }
VV_NUMERIC_PAYLOAD(kVVDataTypeFloat32, VVFloat32, float32);
VV_NUMERIC_PAYLOAD(kVVDataTypeFloat64, VVFloat64, float64);
VV_NUMERIC_PAYLOAD(kVVDataTypeInt8, VVInt8, int8);
VV_NUMERIC_PAYLOAD(kVVDataTypeUInt8, VVUInt8, uint8);
VV_NUMERIC_PAYLOAD(kVVDataTypeInt16, VVInt16, int16);
VV_NUMERIC_PAYLOAD(kVVDataTypeUInt16, VVUInt16, uint16);
VV_NUMERIC_PAYLOAD(kVVDataTypeInt32, VVInt32, int32);
VV_NUMERIC_PAYLOAD(kVVDataTypeUInt32, VVUInt32, uint32);
VV_NUMERIC_PAYLOAD(kVVDataTypeInt64, VVInt64, int64);
VV_NUMERIC_PAYLOAD(kVVDataTypeUInt64, VVUInt64, uint64);
VV_NUMERIC_PAYLOAD(kVVDataTypeBoolean, bool, boolean);
VV_NUMERIC_PAYLOAD(kVVDataTypeError, VVUInt32, error);
#undef VV_NUMERIC_PAYLOAD

/// The reader of one kind's payload as T: the payload converted by
/// VVNumberCast for kinds with a numeric reading, else 0.
template <class T, VVDataType kType>
constexpr T VVReadPayloadAs(const VVElementPayload& p) noexcept {
    if constexpr (VVPayloadOf<kType>::kNumeric)
        return VVNumberCast<T>(VVPayloadOf<kType>::read(p));
    else
        return T{};
}

/// The conversion table to T: one reader per VVDataType, all made from the
/// one template above.
template <class T> using VVPayloadReader = T (*)(const VVElementPayload&) noexcept;
template <class T, std::size_t... kTypes>
constexpr auto VVMakePayloadReaders(std::index_sequence<kTypes...>) noexcept {
    struct Table {
        VVPayloadReader<T> rows[sizeof...(kTypes)];
    };
    return Table{{&VVReadPayloadAs<T, static_cast<VVDataType>(kTypes)>...}};
}
template <class T>
inline constexpr auto
    kVVPayloadReaders = VVMakePayloadReaders<T>(std::make_index_sequence<kVVDataTypeCount>{});

//==============================================================================
// 16-byte aligned, so that an element allocated on its own (VVMalloc16) and the
// elements of an array of them are all aligned.
class alignas(16) VVElement {
public:
    /// An element of type none with a zero payload.
    constexpr VVElement() noexcept : mValue{.bits = 0}, mType(kVVDataTypeNone) {}
    /// A number or boolean; the type follows the argument's type (see
    /// VVDataTypeOf).
    template <VVArithmetic T>
    VVElement(T number) noexcept : mValue{.bits = 0}, mType(kVVDataTypeNone) {
        setNumber(number);
    }
    /// An error element holding code.
    VVElement(VVErr code) noexcept : mValue{.bits = 0}, mType(kVVDataTypeError) {
        mValue.error = code;
    }
    /// A symbol element holding the symbol's entry.
    VVElement(const VVSymbol& symbol) noexcept : mValue{.bits = 0}, mType(kVVDataTypeSymbol) {
        mValue.symbol = symbol.base();
    }
    /// An object element holding a new reference to the handle's instance
    /// (an empty handle gives an object element holding null).
    VVElement(const VVObject& object) noexcept;
    /// An object element holding a new reference to instance.
    VVElement(const VVObjectBase& instance) noexcept;
    /// A pointer element (not owned). Pass a VVObject or *instance, not an
    /// instance pointer, to make an object element.
    VVElement(void* pointer) noexcept : mValue{.bits = 0}, mType(kVVDataTypePointer) {
        mValue.pointer = pointer;
    }
    /// A string element holding a new heap copy of text.
    VVElement(const VVString& text);
    /// A dictionary element naming dictionary (see operator=(const VVDictionary&)).
    VVElement(const VVDictionary& dictionary) : VVElement() { *this = dictionary; }

    VVElement(const VVElement& other) noexcept : mValue(other.mValue), mType(other.mType) {
        if (isCounted(mType))
            retainPayload();
    }
    /// Takes over other's payload; other becomes none.
    VVElement(VVElement&& other) noexcept : mValue(other.mValue), mType(other.mType) {
        other.mValue.bits = 0;
        other.mType = kVVDataTypeNone;
    }
    ~VVElement() {
        if (isCounted(mType))
            releasePayload();
    }

    //==========================================================================
    // Assignment. Each releases the old payload first (by the ownership rules
    // above); assigning an element to itself changes nothing.

    VVElement& operator=(const VVElement& other) noexcept {
        if (this != &other) {
            // Take the new reference before giving back the old one: both may
            // be the same object or string.
            if (isCounted(other.mType))
                other.retainPayload();
            if (isCounted(mType))
                releasePayload();
            mValue = other.mValue;
            mType = other.mType;
        }
        return *this;
    }
    VVElement& operator=(VVElement&& other) noexcept {
        if (this != &other) {
            if (isCounted(mType))
                releasePayload();
            mValue = other.mValue;
            mType = other.mType;
            other.mValue.bits = 0;
            other.mType = kVVDataTypeNone;
        }
        return *this;
    }
    template <VVArithmetic T> VVElement& operator=(T number) noexcept {
        if (isCounted(mType))
            releasePayload();
        setNumber(number);
        return *this;
    }
    VVElement& operator=(VVErr code) noexcept {
        chuck();
        mType = kVVDataTypeError;
        mValue.error = code;
        return *this;
    }
    VVElement& operator=(const VVSymbol& symbol) noexcept {
        chuck();
        mType = kVVDataTypeSymbol;
        mValue.symbol = symbol.base();
        return *this;
    }
    VVElement& operator=(const VVObject& object) noexcept;
    VVElement& operator=(const VVObjectBase& instance) noexcept;
    VVElement& operator=(void* pointer) noexcept {
        chuck();
        mType = kVVDataTypePointer;
        mValue.pointer = pointer;
        return *this;
    }
    /// The payload becomes a new heap copy of text (type string).
    VVElement& operator=(const VVString& text);
    /// Type dictionary, naming dictionary; the dictionary stays registered,
    /// with its content, for the rest of the process. Defined with VVDictionary.
    VVElement& operator=(const VVDictionary& dictionary);

    //==========================================================================
    // Reading.

    /// The element's kind.
    VVDataType type() const noexcept { return mType; }
    /// True for the ten numeric kinds (float32 to uint64).
    bool isNumerical() const noexcept {
        return mType >= kVVDataTypeFloat32 && mType <= kVVDataTypeUInt64;
    }

    /// The number converted to T: numbers, booleans (0 or 1) and error codes
    /// (as unsigned 32 bits) convert by VVNumberCast; every other kind gives 0.
    template <VVNumeric T> T as() const noexcept {
        assert(mType < kVVDataTypeCount);
        return kVVPayloadReaders<T>.rows[mType](mValue);
    }
    /// Numeric conversions (float, double and every integer type), as as<T>().
    template <VVNumeric T> operator T() const noexcept { return as<T>(); }
    /// Floats truncated to 32 bits, then not 0; 8- and 16-bit integers their
    /// own bits; 32- and 64-bit integers and errors their low 32 bits; a
    /// boolean itself; every other kind false.
    operator bool() const noexcept { return as<std::int32_t>() != 0; }

    /// The symbol of a symbol element, otherwise kVVSymEmpty.
    VVSymbol symbol() const noexcept {
        return mType == kVVDataTypeSymbol ? VVSymbol(mValue.symbol) : VVSymbol();
    }
    operator VVSymbol() const noexcept { return symbol(); }

    /// The pointer of a pointer element, otherwise null.
    void* pointer() const noexcept {
        return mType == kVVDataTypePointer ? mValue.pointer : nullptr;
    }
    operator void*() const noexcept { return pointer(); }

    /// The instance of an object element (no reference taken), otherwise null.
    VVObjectBase* object() const noexcept {
        return mType == kVVDataTypeObject ? mValue.object : nullptr;
    }
    /// A handle to the instance of an object element (a new reference);
    /// an empty handle for every other kind.
    operator VVObject() const;

    /// The shared text of a string element, otherwise null. A change through
    /// it is seen by every copy of the element; it lives as long as some
    /// element refers to it.
    VVString* string() const noexcept;
    /// A copy of the text of a string element; the empty text otherwise.
    operator VVString() const;

    /// The code of an error element, otherwise kVVErrNone.
    VVErr error() const noexcept { return mType == kVVDataTypeError ? mValue.error : kVVErrNone; }

    /// The name entry of a dictionary element, otherwise null.
    VVSymbolBase* dictionaryName() const noexcept {
        return mType == kVVDataTypeDictionary ? mValue.dictionary : nullptr;
    }
    /// Makes this a dictionary element naming name (an entry of
    /// gVVSymbolTable). Used by VVDictionary, which also keeps the dictionary
    /// registered; other code assigns a VVDictionary instead.
    void setDictionaryName(VVSymbolBase* name) noexcept {
        chuck();
        mType = kVVDataTypeDictionary;
        mValue.dictionary = name;
    }
    /// A dictionary element gives a handle on the dictionary of that name
    /// (created, schema "none", when none is registered); any other element
    /// gives a new dictionary with a generated name. Defined with VVDictionary.
    operator VVDictionary() const;

    /// The raw payload, for code that has checked type().
    const VVElementPayload& payload() const noexcept { return mValue; }

    //==========================================================================
    // Changing in place.

    /// Releases the payload and leaves type none with a zero payload.
    void chuck() noexcept {
        if (isCounted(mType))
            releasePayload();
        mType = kVVDataTypeNone;
        mValue.bits = 0;
    }
    /// A float32 or float64 element becomes an int32 holding the number
    /// truncated toward zero (saturated; NaN gives 0); others are unchanged.
    void truncate() noexcept;
    /// A numerical element becomes a boolean, true when the number is not 0
    /// (NaN is true); others, booleans included, are unchanged.
    void booleanize() noexcept;

    /// Numerical elements only: below low it becomes low, otherwise above
    /// high it becomes high; other kinds are unchanged. Each bound is first
    /// brought into the element's type (rounded to float for float32,
    /// truncated toward zero and held within the type's range for integers,
    /// so an unsigned element never takes a wrapped negative bound); a NaN
    /// bound is not applied.
    void clip(const double& low, const double& high) noexcept;
    /// As clip with the low bound only.
    void cliplow(const double& low) noexcept;
    /// As clip with the high bound only.
    void cliphigh(const double& high) noexcept;

    //==========================================================================
    // Comparison.

    /// Same type and equal content: numbers numerically (NaN equals nothing),
    /// booleans, pointers, errors by bits, symbols by symbol equality, objects
    /// by instance, strings by characters; none, value and dictionary
    /// elements equal nothing, themselves included.
    friend bool operator==(const VVElement& a, const VVElement& b) noexcept;
    /// Only integer elements equal an int: int8, uint8, int16, uint16 and
    /// int64 by value; int32, uint32 and error by their 32 bits (uint32
    /// 4294967295 equals -1); uint64 when its high half is 0 and its low 32
    /// bits are the int's. Floats, booleans and all others never.
    friend bool operator==(const VVElement& element, const int& number) noexcept;

    /// A strict weak ordering of all elements. Elements of one family compare
    /// by content: numbers (the ten numeric kinds, boolean and error) by exact
    /// numeric value whatever their widths, NaN after every other number;
    /// symbols and strings by their texts byte-wise (strcmp); objects and
    /// pointers by address. Elements of different families order by family,
    /// in the order none, numbers, texts, addresses, value, dictionary, so no
    /// payload is ever read as another kind. Two none, two value or two
    /// dictionary elements are never less than each other.
    friend bool operator<(const VVElement& a, const VVElement& b) noexcept;

    //==========================================================================
    // An element allocated on its own (not inside a value) takes 16-byte
    // aligned memory (VVMalloc16).

    static void* operator new(std::size_t size);
    static void* operator new[](std::size_t size);
    static void operator delete(void* address) noexcept;
    static void operator delete[](void* address) noexcept;

private:
    // A value copies and destroys its elements in two passes (bits first,
    // references only where needed), which keeps its common case call-free.
    friend class VVValue;
    struct BitsOnly {};
    /// A copy of other's type and payload that takes no reference.
    VVElement(BitsOnly, const VVElement& other) noexcept
        : mValue(other.mValue), mType(other.mType) {}

    /// Object and string payloads hold a counted reference.
    static constexpr bool isCounted(VVDataType type) noexcept {
        return type == kVVDataTypeObject || type == kVVDataTypeString;
    }
    // Out of line on purpose: the common kinds never reach them.
    void retainPayload() const noexcept;
    void releasePayload() noexcept;

    template <class T> void setNumber(T number) noexcept {
        constexpr VVDataType kType = VVDataTypeOf<T>();
        mType = kType;
        mValue.bits = 0;
        VVPayloadOf<kType>::write(mValue, static_cast<typename VVPayloadOf<kType>::Type>(number));
    }

    VVElementPayload mValue;
    VVDataType mType;
};

/// Reads element as a 32-bit integer the way a Pd patch means it: Pd sends
/// every number as a float64, so a float32 or float64 holding a whole number
/// within the int32 range counts as that int32 (1.0 does what 1 does), and
/// an int32 as itself. True with number set; false, number unchanged, for
/// any other element (a fraction, NaN, a number out of range, another kind).
bool VVElementAsWholeInt32(const VVElement& element, VVInt32& number) noexcept;
