/*
 * Holds one message's name, flags and method, with a hidden mark and description that its
 * accessors exchange as values.
 */
#include "VVMessage.h"

#include "VVValue.h"

VVMessage::VVMessage(VVSymbol name, VVMessageFlags flags, const VVMessageMethod& method)
    : VVObjectBase(VVValue()), mName(name), mFlags(flags), mMethod(method) {}

// Observers registered on the source are not carried over.
VVMessage::VVMessage(const VVMessage& other)
    : VVObjectBase(other, CopyRecordsTag{}), mName(other.mName), mFlags(other.mFlags),
      mMethod(other.mMethod), mHidden(other.mHidden), mDescription(other.mDescription) {}

VVMessage::~VVMessage() = default;

// Only the first element counts: 1 drops the message from getMessageNames, while 0 or an empty
// value lists it again.
VVErr VVMessage::sethidden(const VVValue& value) {
    mHidden = !value.empty() && value[0].as<std::int32_t>() != 0;
    return kVVErrNone;
}

VVErr VVMessage::gethidden(VVValue& value) {
    value = mHidden;
    return kVVErrNone;
}

// An empty value resets the description to a default symbol.
VVErr VVMessage::setdescription(const VVValue& value) {
    mDescription = value.empty() ? VVSymbol() : value[0].symbol();
    return kVVErrNone;
}

VVErr VVMessage::getdescription(VVValue& value) {
    value = mDescription;
    return kVVErrNone;
}
