/// The record of one attribute of an object: a name and data type bound to a
/// member variable (default accessors), to accessor member functions, to a
/// pair of callback objects or to another object's attribute, together with
/// the gate properties "readOnly", "range", "rangeChecking", "hidden",
/// "description" and "defaultValue".
#pragma once

#include <cstdint>
#include <memory>

#include "VVBase.h"
#include "VVDataType.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

/// One attribute. Held by the attribute table of the object that registered
/// it, and shared with the other objects that registered the same record
/// (their member is found at the same place relative to each object); built
/// by VVObjectBase::registerAttribute or extendAttribute. Its properties are
/// attributes of the record itself, registered on demand by
/// registerAttributeProperty with the accessor pairs below.
class VVAttribute : public VVObjectBase {
public:
    /// Default getter and setter on the member at memberAddress.
    VVAttribute(VVSymbol name, VVDataType type, void* memberAddress);
    /// Default setter, custom getter.
    VVAttribute(VVSymbol name, VVDataType type, void* memberAddress, VVAttributeGetter getter);
    /// Default getter, custom setter.
    VVAttribute(VVSymbol name, VVDataType type, void* memberAddress, VVAttributeSetter setter);
    /// Custom getter and setter.
    VVAttribute(VVSymbol name, VVDataType type, void* memberAddress, VVAttributeGetter getter,
                VVAttributeSetter setter);
    /// Served by two callback objects (not owned); type none, no member.
    VVAttribute(VVSymbol name, VVObjectBase* getterObject, VVObjectBase* setterObject);
    /// Forwards to the attribute of other's name on object: name, type,
    /// readOnly, range and rangeChecking are copied from other.
    VVAttribute(const VVAttribute& other, VVObjectBase* object);
    ~VVAttribute() override;

    //==========================================================================
    // Reading the record.

    VVSymbol getAttributeName() const noexcept { return mName; }
    VVDataType getType() const noexcept { return mType; }
    /// The member the default accessors use; null when there is none. For a
    /// record registered by an object, the member of the object that handed
    /// the record out (findAttribute).
    void* getMemberAddress() const noexcept {
        if (!mMemberRelative)
            return reinterpret_cast<void*>(mMember);
        return mOwner ? memberOf(*mOwner) : nullptr;
    }
    /// The member of owner (the object whose table holds this record) the
    /// default accessors use; null when there is none.
    void* memberOf(const VVObjectBase& owner) const noexcept {
        const std::uintptr_t base =
            mMemberRelative ? reinterpret_cast<std::uintptr_t>(&owner) : std::uintptr_t{0};
        return reinterpret_cast<void*>(base + mMember);
    }
    VVObjectBase* getGetterObject() const noexcept { return mRare ? mRare->getterObject : nullptr; }
    VVObjectBase* getSetterObject() const noexcept { return mRare ? mRare->setterObject : nullptr; }
    bool isReadOnly() const noexcept { return mReadOnly; }
    bool isHidden() const noexcept { return mHidden; }
    double rangeLow() const noexcept { return mRare ? mRare->rangeLow : 0.0; }
    double rangeHigh() const noexcept { return mRare ? mRare->rangeHigh : 1.0; }
    VVSymbol rangeChecking() const noexcept;
    VVSymbol description() const noexcept { return mRare ? mRare->description : VVSymbol(); }
    const VVValue& defaultValue() const noexcept;

    /// Changes the declared type of a record of the caller's own (one handed
    /// out by findAttribute); the accessors stay as they are. Call it where
    /// registering is allowed.
    void setType(VVDataType type) noexcept { mType = type; }

    VVAttributeFlags getGetterFlags() const noexcept { return mGetterFlags; }
    VVAttributeFlags getSetterFlags() const noexcept { return mSetterFlags; }
    /// The flags are recorded and reported; the call form always follows the
    /// accessor's own signature (it cannot be called in another form).
    void setGetterFlags(VVAttributeFlags flags) noexcept { mGetterFlags = flags; }
    void setSetterFlags(VVAttributeFlags flags) noexcept { mSetterFlags = flags; }

    //==========================================================================
    // The gate and the accessors, used by VVObjectBase.

    /// Runs the getter for owner (the object holding this record).
    VVErr get(VVObjectBase& owner, VVValue& value) const {
        return mGetter.invoke(owner, mGetter, *this, value);
    }
    /// The setting gate: empty value → the stored default (set without
    /// touching it), readOnly → kVVErrReadOnly, range clipping in place, then
    /// the setter's code.
    VVErr set(VVObjectBase& owner, VVValue& value) const {
        if (value.empty())
            return setDefault(owner);
        return setChecked(owner, value);
    }

    /// The default accessors on the member of getMemberAddress (type none does
    /// nothing; strings and types past pointer (getter: past value) answer
    /// kVVErrInvalidType).
    static VVErr defaultGetter(const VVAttribute& attribute, VVValue& value);
    static VVErr defaultSetter(const VVAttribute& attribute, const VVValue& value);

    //==========================================================================
    // Property accessors, for registerAttributeProperty. Getters replace the
    // output; setters answer kVVErrNone except the range setter's refusal.

    /// readOnly becomes true when the first element converted to int is not
    /// 0 (a true boolean counts); false for an empty value.
    VVErr setReadOnly(const VVValue& value);
    VVErr getReadOnly(VVValue& value);
    /// Exactly two elements, converted to float64: low then high bound;
    /// otherwise kVVErrWrongNumValues and no change.
    VVErr setRange(const VVValue& value);
    VVErr getRange(VVValue& value);
    /// The first element when it is a symbol, else the empty symbol.
    VVErr setRangeChecking(const VVValue& value);
    VVErr getRangeChecking(VVValue& value);
    /// As readOnly.
    VVErr setHidden(const VVValue& value);
    VVErr getHidden(VVValue& value);
    /// As rangeChecking.
    VVErr setDescription(const VVValue& value);
    VVErr getDescription(VVValue& value);
    /// The stored default becomes a copy of the whole value.
    VVErr setDefaultValue(const VVValue& value);
    VVErr getDefaultValue(VVValue& value);

private:
    friend struct VVRecordTable;
    friend class VVObjectBase;

    /// A copy of other's fields and properties, with no observers and no
    /// owner; for an object that changes a record it shares.
    VVAttribute(const VVAttribute& other);

    /// The rangeChecking symbol, resolved when it is set.
    enum class ClipMode : std::uint8_t { none, both, low, high };

    void clip(VVValue& value) const noexcept {
        switch (mClipMode) {
        case ClipMode::both:
            value.clip(rangeLow(), rangeHigh());
            break;
        case ClipMode::low:
            value.cliplow(rangeLow());
            break;
        case ClipMode::high:
            value.cliphigh(rangeHigh());
            break;
        case ClipMode::none:
            break;
        }
    }
    /// The gate after the empty-value step.
    VVErr setChecked(VVObjectBase& owner, VVValue& value) const {
        if (mReadOnly)
            return kVVErrReadOnly;
        clip(value);
        return mSetter.invoke(owner, mSetter, *this, value);
    }
    /// Sets a copy of the stored default through the rest of the gate.
    VVErr setDefault(VVObjectBase& owner) const;

    /// What most records never have: the gate properties as changed from
    /// how they were built ("range" [0.0, 1.0], "rangeChecking" "none", no
    /// "description", "defaultValue" [int32 0]), and the objects serving a
    /// callback or forwarding record. Made by the first property set or by
    /// those records' constructors, and copied with the record.
    struct Rare {
        VVObjectBase* getterObject = nullptr;
        VVObjectBase* setterObject = nullptr;
        double rangeLow = 0.0;
        double rangeHigh = 1.0;
        VVSymbol rangeChecking;
        VVSymbol description;
        VVValue defaultValue;
    };
    /// The rare part, made (as built) first when there is none.
    Rare& rare();

    VVSymbol mName;
    VVDataType mType;
    bool mMemberRelative = false;
    /// The member's address, or (when mMemberRelative) its distance from the
    /// owning object, wrapping: the same for every instance of a class.
    std::uintptr_t mMember = 0;
    /// The object that handed this record out, for getMemberAddress.
    const VVObjectBase* mOwner = nullptr;
    VVAttributeGetter mGetter;
    VVAttributeSetter mSetter;
    VVAttributeFlags mGetterFlags = kVVAttributeDefaultFlags;
    VVAttributeFlags mSetterFlags = kVVAttributeDefaultFlags;
    bool mReadOnly = false;
    /// Resolved from the properties' "rangeChecking".
    ClipMode mClipMode = ClipMode::none;
    bool mHidden = false;
    std::unique_ptr<Rare> mRare;
};
