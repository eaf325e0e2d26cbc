/*
 * Gives a VVObject handle an audio view: audioObject checks the held instance at run time and
 * answers null for other kinds.
 */
#include "VVAudioObject.h"

#include "VVAudioObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

VVAudioObject::VVAudioObject(VVSymbol className) : VVObject(className) {}

VVAudioObject::VVAudioObject(VVSymbol className, const VVValue& arguments)
    : VVObject(className, arguments) {}

VVAudioObject::~VVAudioObject() = default;

VVAudioObjectBase* VVAudioObject::audioObject() const noexcept {
    return dynamic_cast<VVAudioObjectBase*>(mInstance);
}
