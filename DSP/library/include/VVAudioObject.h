/// VVAudioObject: a handle (VVObject) for audio objects and the helper
/// objects audio code creates by name, such as the sound-file loader a
/// sample matrix holds for the duration of a load.
#pragma once

#include "VVObject.h"

class VVAudioObjectBase;
class VVSymbol;
class VVValue;

/// A VVObject created from a class name and a creation value; it adds
/// nothing but its own destructor, which releases the instance as VVObject's
/// does. Copying shares the instance.
class VVAudioObject : public VVObject {
public:
    /// An empty handle.
    VVAudioObject() noexcept = default;
    /// Creates an instance of className through the environment; logs and
    /// throws VVException when it cannot be created (as VVObject does).
    explicit VVAudioObject(VVSymbol className);
    /// The same, passing arguments to the class's instantiation function.
    VVAudioObject(VVSymbol className, const VVValue& arguments);
    ~VVAudioObject() override;

    /// The instance as an audio object; null for an empty handle or an
    /// instance of another kind.
    VVAudioObjectBase* audioObject() const noexcept;
};
