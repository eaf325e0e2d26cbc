/// The record of one message of an object: a name bound to a member function,
/// the flags that say how sendMessage calls it, and the properties "hidden"
/// and "description".
#pragma once

#include "VVBase.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"

class VVValue;

/// One message. Held by the message table of the object that registered it
/// and shared with the other objects that registered the same record; built
/// by VVObjectBase::registerMessage, never by hand.
class VVMessage : public VVObjectBase {
public:
    /// A record of name calling method in the form flags select.
    VVMessage(VVSymbol name, VVMessageFlags flags, const VVMessageMethod& method);
    ~VVMessage() override;

    VVSymbol getMessageName() const noexcept { return mName; }
    VVMessageFlags getFlags() const noexcept { return mFlags; }
    const VVMessageMethod& getMethod() const noexcept { return mMethod; }
    bool isHidden() const noexcept { return mHidden; }
    VVSymbol description() const noexcept { return mDescription; }

    /// Calls the method on object (which registered the message).
    VVErr call(VVObjectBase& object, const VVSymbol& name, const VVValue& input,
               VVValue& output) const {
        return mMethod.invoke(object, mMethod, name, input, output);
    }

    //==========================================================================
    // Property accessors, for registerMessageProperty.

    /// hidden becomes true when the first element converted to int is not 0
    /// (a true boolean counts); false for an empty value. kVVErrNone.
    VVErr sethidden(const VVValue& value);
    /// value becomes exactly one boolean element.
    VVErr gethidden(VVValue& value);
    /// description becomes the first element when it is a symbol, else the
    /// empty symbol. kVVErrNone.
    VVErr setdescription(const VVValue& value);
    /// value becomes exactly one symbol element.
    VVErr getdescription(VVValue& value);

private:
    friend struct VVRecordTable;

    /// A copy of other's fields and properties, with no observers; for an
    /// object that changes a record it shares.
    VVMessage(const VVMessage& other);

    VVSymbol mName;
    VVMessageFlags mFlags;
    VVMessageMethod mMethod;
    bool mHidden = false;
    VVSymbol mDescription;
};
