/// The universal argument and result: an ordered sequence of VVElements. Every
/// attribute value, message argument and reply, list item, hash value and
/// dictionary entry is a value, so values are passed by value everywhere.
///
/// A value offers the interface of a vector of elements (size, indexing,
/// iteration, resize, append…) but keeps its first four elements inline: a
/// value of up to four numeric, boolean, symbol, pointer or error elements is
/// built, copied, compared and converted without touching the heap. Only a
/// fifth element, a string element (its text) or an object element (its
/// reference) costs more. Iterators and references stay valid until the value
/// grows past its capacity, shrinks or is moved from.
///
/// Threads: a value must not be changed by two threads at once.
#pragma once

#include <cassert>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "VVBase.h"
#include "VVElement.h"

class VVDictionary;
class VVValue;

/// A type an element can be built from and assigned (numbers, VVErr,
/// VVSymbol and VVAddress, VVObject, VVObjectBase, raw pointers, VVString,
/// VVDictionary, VVElement).
template <class T>
concept VVElementSource = !std::same_as<std::remove_cvref_t<T>, VVValue> &&
                          requires(VVElement & element, const T& source) {
    element = source;
};

class VVValue {
public:
    using value_type = VVElement;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = VVElement&;
    using const_reference = const VVElement&;
    using pointer = VVElement*;
    using const_pointer = const VVElement*;
    using iterator = VVElement*;
    using const_iterator = const VVElement*;

    /// The number of elements kept inline.
    static constexpr std::size_t kInlineCapacity = 4;

    /// An empty value (room for four elements inline).
    VVValue() noexcept = default;
    /// One element per argument, in order: VVValue(0.5) is one float64,
    /// VVValue(object, address) an object and a symbol element.
    template <VVElementSource First, VVElementSource... Rest>
    VVValue(const First& first, const Rest&... rest) {
        reserve(1 + sizeof...(Rest));
        appendElement(VVElement(first));
        (appendElement(VVElement(rest)), ...);
    }
    /// One dictionary element (defined with VVDictionary).
    VVValue(const VVDictionary& dictionary);

    // Size and capacity are copied together first (one load and one store,
    // which a following isOneInline() reads back whole); a copy that is not
    // of one inline element then sets its own capacity.
    VVValue(const VVValue& other) : mSize(other.mSize), mCapacity(other.mCapacity) {
        if (other.isOneInline()) [[likely]] {
            // The most common value: one inline element, copied without a
            // loop; the new value is inline with no pointer to set.
            // The rare counted kinds go through the out-of-line helper.
            const VVElement* element =
                ::new (mInline) VVElement(VVElement::BitsOnly{}, *other.inlineElement());
            if (VVElement::isCounted(element->mType)) [[unlikely]]
                retainCounted();
            return;
        }
        mCapacity = kInlineCapacity;
        const std::uint32_t count = mSize;
        if (count > kInlineCapacity) {
            copyLarge(other);
            return;
        }
        // Bits first, then the references of the counted kinds, if any: the
        // common copy makes no call.
        const VVElement* source = other.data();
        VVElement* target = inlineData();
        bool counted = false;
        for (std::uint32_t i = 0; i < count; ++i) {
            ::new (target + i) VVElement(VVElement::BitsOnly{}, source[i]);
            counted |= VVElement::isCounted(source[i].mType);
        }
        if (counted)
            retainCounted();
    }
    /// Takes over other's elements; other becomes empty.
    VVValue(VVValue&& other) noexcept { takeOver(other); }
    ~VVValue() {
        if (isOneInline()) [[likely]] {
            // The most common value, as in the copy constructor.
            if (VVElement::isCounted(inlineElement()->mType)) [[unlikely]]
                releaseCounted(0, 1);
            return;
        }
        destroyRange(0, mSize);
        if (!isInline())
            freeStorage(mHeap);
    }

    VVValue& operator=(const VVValue& other);
    VVValue& operator=(VVValue&& other) noexcept {
        if (this != &other) {
            clear();
            if (!isInline())
                freeStorage(mHeap);
            mCapacity = kInlineCapacity;
            takeOver(other);
        }
        return *this;
    }
    /// The value becomes exactly one element, assigned source (elements after
    /// the first are destroyed; an empty value gets one).
    template <VVElementSource T> VVValue& operator=(const T& source) {
        if (mSize == 0)
            appendElement(VVElement(source));
        else {
            // Assign first: source may be one of the elements about to go.
            data()[0] = source;
            destroyRange(1, mSize);
            mSize = 1;
        }
        return *this;
    }

    //==========================================================================
    // The vector interface.

    std::size_t size() const noexcept { return mSize; }
    bool empty() const noexcept { return mSize == 0; }
    std::size_t capacity() const noexcept { return mCapacity; }
    /// Makes room for count elements; may allocate, never shrinks.
    void reserve(std::size_t count) {
        if (count > mCapacity)
            grow(count);
    }
    /// count elements: new ones are none, surplus ones are destroyed.
    void resize(std::size_t count);
    /// Destroys every element (the capacity is kept).
    void clear() noexcept {
        destroyRange(0, mSize);
        mSize = 0;
    }

    /// Element index (index < size()).
    VVElement& operator[](std::size_t index) noexcept {
        assert(index < mSize);
        return data()[index];
    }
    const VVElement& operator[](std::size_t index) const noexcept {
        assert(index < mSize);
        return data()[index];
    }
    /// Element index; throws std::out_of_range at or beyond size(), as a
    /// vector does.
    VVElement& at(std::size_t index) {
        if (index >= mSize)
            throw std::out_of_range("VVValue::at");
        return data()[index];
    }
    const VVElement& at(std::size_t index) const {
        if (index >= mSize)
            throw std::out_of_range("VVValue::at");
        return data()[index];
    }
    VVElement& front() noexcept { return (*this)[0]; }
    const VVElement& front() const noexcept { return (*this)[0]; }
    VVElement& back() noexcept { return (*this)[mSize - 1]; }
    const VVElement& back() const noexcept { return (*this)[mSize - 1]; }
    VVElement* data() noexcept { return isInline() ? inlineData() : mHeap; }
    const VVElement* data() const noexcept { return isInline() ? inlineData() : mHeap; }

    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + mSize; }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + mSize; }
    const_iterator cbegin() const noexcept { return data(); }
    const_iterator cend() const noexcept { return data() + mSize; }

    void push_back(const VVElement& element) { appendElement(VVElement(element)); }
    void push_back(VVElement&& element) { appendElement(std::move(element)); }
    /// Appends an element built from arguments (none for no arguments).
    template <class... Arguments> VVElement& emplace_back(Arguments&&... arguments) {
        appendElement(VVElement(std::forward<Arguments>(arguments)...));
        return back();
    }
    /// Destroys the last element (the value must not be empty).
    void pop_back() noexcept {
        assert(mSize > 0);
        destroyRange(mSize - 1, mSize);
        --mSize;
    }
    /// Inserts a copy of element before position; answers the new element.
    iterator insert(const_iterator position, const VVElement& element);
    /// Inserts copies of [first, last) before position; the range may lie in
    /// this value. Answers the first inserted element.
    iterator insert(const_iterator position, const_iterator first, const_iterator last);
    /// Removes the element at position; answers the element after it.
    iterator erase(const_iterator position) { return erase(position, position + 1); }
    /// Removes [first, last); answers the element after them.
    iterator erase(const_iterator first, const_iterator last);
    void swap(VVValue& other) noexcept {
        VVValue held(std::move(other));
        other = std::move(*this);
        *this = std::move(held);
    }

    //==========================================================================
    // Building.

    /// Appends one element built from source.
    template <VVElementSource T> void append(const T& source) { appendElement(VVElement(source)); }
    /// Appends one dictionary element (defined with VVDictionary).
    void append(const VVDictionary& dictionary);
    /// The content becomes other's elements followed by this value's own.
    void prepend(const VVValue& other);
    /// The content becomes copies of source's elements start to end - 1. An
    /// end before start gives an empty value; an end beyond source's size
    /// stops at its last element. source may be this value.
    void copyRange(const VVValue& source, unsigned short start, unsigned short end);

    //==========================================================================
    // Element-wise operations.

    /// VVElement::truncate() of every element (floats become int32).
    void truncate() noexcept;
    /// VVElement::booleanize() of every element.
    void booleanize() noexcept;
    /// VVElement::clip of every element, in order.
    void clip(const double& low, const double& high) noexcept;
    /// VVElement::cliplow of every element, in order.
    void cliplow(const double& low) noexcept;
    /// VVElement::cliphigh of every element, in order.
    void cliphigh(const double& high) noexcept;

    /// The first element converted to T (VVElement::as); 0 for an empty value.
    template <VVArithmetic T> operator T() const noexcept {
        if (mSize == 0)
            return T{};
        if constexpr (std::is_same_v<T, bool>)
            return static_cast<bool>(data()[0]);
        else
            return data()[0].as<T>();
    }

    //==========================================================================
    // Text form.

    /// Replaces the value by the elements parsed from the text of its first
    /// element (up to its first NUL) when that is a string; any other value
    /// becomes empty. The text splits into words at white space; each word
    /// becomes, in this order of trial:
    /// - int32, when strtol (base 10) reads the whole word, saturated at the
    ///   int32 limits ("2147483648" gives 2147483647);
    /// - uint32, when strtoul (base 10) stops at a final 'u', saturated at the
    ///   uint32 limit; a minus negates modulo 2^32 ("-5u" gives 4294967291;
    ///   "u" gives 0);
    /// - float64, when strtod reads the whole word ("0x10", "inf", "nan"),
    ///   holding the number rounded to single precision first;
    /// - one symbol for a run of words in double quotes: from a word that
    ///   begins with a quote to the first word, that one included, that ends
    ///   with an unescaped quote, joined by one blank, without the opening and
    ///   closing quotes ("\"a" "b\"" gives the symbol a b; a lone quote opens
    ///   and closes an empty run: the text " a" gives the empty symbol and a";
    ///   a run left open at the end keeps every character after its quote).
    ///   Inside the run a backslash followed by '"', '\\', 's', 't', 'n',
    ///   'r', 'v' or 'f' stands for a quote, a backslash, a blank, a tab, a
    ///   line feed, a carriage return, a vertical tab or a form feed, and an
    ///   escaped quote does not close the run; any other backslash is kept;
    /// - otherwise a symbol of the word.
    /// With numberAsSymbol true the three number forms are not tried.
    void fromString(bool numberAsSymbol = false);
    /// Replaces a value whose first element is a string by the comma-separated
    /// pieces of its text as symbols, last piece first ("tango,wilco,1977"
    /// gives 1977, wilco, tango). Every piece but the first loses its leading
    /// and trailing blanks. kVVErrInvalidType, and no change, when the first
    /// element is not a string (or there is none); else kVVErrNone.
    VVErr transformCSVStringToSymbolArray();
    /// Replaces the elements by one string element holding their texts
    /// separated by one blank: float32 and float64 "%f" when that text reads
    /// back to the same number (at the element's precision), else the
    /// shortest text that does ("0.500000", but "0.1234567" and "1e-10");
    /// signed integers "%d", unsigned ones followed by "u", boolean "1" or
    /// "0", a symbol its text, a string its text, an object "<object %p>", a
    /// pointer "<pointer %p>", anything else nothing. With quoteSymbols, a
    /// symbol that is empty, holds white space or a quote, or would read as a
    /// number ("12") is written in double quotes with the escapes fromString
    /// reads (quotes, backslashes and every white space but a single blank
    /// between two other characters), so fromString gives it back unchanged.
    /// Numbers never depend on the process locale.
    void toString(bool quoteSymbols = true);

    //==========================================================================
    // Comparison.

    /// Same number of elements and every pair equal (VVElement ==).
    friend bool operator==(const VVValue& a, const VVValue& b) noexcept;
    /// Lexicographic by VVElement <: the first unequal position decides; a
    /// prefix is less than the longer value.
    friend bool operator<(const VVValue& a, const VVValue& b) noexcept;

private:
    VVElement* inlineData() noexcept { return reinterpret_cast<VVElement*>(mInline); }
    const VVElement* inlineData() const noexcept {
        return reinterpret_cast<const VVElement*>(mInline);
    }
    VVElement* inlineElement() noexcept { return std::launder(inlineData()); }
    const VVElement* inlineElement() const noexcept {
        return std::launder(reinterpret_cast<const VVElement*>(mInline));
    }
    /// The elements are inline exactly while the capacity is the inline one:
    /// heap storage is only ever allocated for more.
    bool isInline() const noexcept { return mCapacity <= kInlineCapacity; }
    /// One inline element, the most common value. Both fields are tested
    /// without a short circuit: one branch, not two.
    bool isOneInline() const noexcept { return (mSize == 1) & (mCapacity == kInlineCapacity); }

    void appendElement(VVElement&& element) {
        if (mSize == mCapacity)
            grow(mSize + 1);
        ::new (data() + mSize) VVElement(std::move(element));
        ++mSize;
    }
    void destroyRange(std::uint32_t first, std::uint32_t last) noexcept {
        // Only counted kinds have anything to give back; the others end
        // without a destructor call.
        const VVElement* elements = data();
        bool counted = false;
        for (std::uint32_t i = first; i < last; ++i)
            counted |= VVElement::isCounted(elements[i].mType);
        if (counted)
            releaseCounted(first, last);
    }
    /// The copy constructor's case of more elements than fit inline (mSize
    /// already holds other's size). Out of line: it allocates.
    void copyLarge(const VVValue& other);
    /// Takes the references of the counted elements just copied bitwise.
    void retainCounted() const noexcept;
    /// Destroys the elements [first, last), some of which are counted.
    void releaseCounted(std::uint32_t first, std::uint32_t last) noexcept;
    /// Moves other's elements into this empty inline value (or takes its heap
    /// storage); other becomes empty and inline.
    void takeOver(VVValue& other) noexcept {
        if (!other.isInline()) {
            mHeap = other.mHeap;
            mCapacity = other.mCapacity;
            other.mCapacity = kInlineCapacity;
        } else {
            VVElement* target = inlineData();
            VVElement* source = other.inlineData();
            for (std::uint32_t i = 0; i < other.mSize; ++i) {
                ::new (target + i) VVElement(std::move(source[i]));
                source[i].~VVElement();
            }
        }
        mSize = other.mSize;
        other.mSize = 0;
    }
    /// Moves the elements to heap storage for at least count. Out of line: the
    /// common small case never reaches it.
    void grow(std::size_t count);
    static void freeStorage(VVElement* storage) noexcept;

    std::uint32_t mSize = 0;
    /// kInlineCapacity while the elements are inline (in mInline), else the
    /// capacity of the heap storage mHeap.
    std::uint32_t mCapacity = kInlineCapacity;
    union {
        VVElement* mHeap;
        alignas(VVElement) unsigned char mInline[kInlineCapacity * sizeof(VVElement)];
    };
};

/// The text toString gives the value, as one std::string: the elements' texts
/// separated by one blank (symbols quoted as toString quotes them when
/// quoteSymbols is set); empty for an empty value. The value is not changed.
std::string VVValueText(const VVValue& value, bool quoteSymbols = true);
