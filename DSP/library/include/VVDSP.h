/// The audio library's start-up and its typed instantiation helpers.
///
/// VVDSPInit starts the foundation and registers the ten audio classes
/// ("array", "audiosignal", "audiosignalarray", "buffer", "dcblock", "delay",
/// "operator", "mixer", "multimixer", "samplematrix"); until then none of
/// them can be created by name. The helpers create, reference and release
/// audio objects and signals through the environment without casts.
#pragma once

#include <cstdint>

#include "VVBase.h"

class VVAudioObjectBase;
class VVAudioSignal;
class VVSymbol;
class VVValue;

/// The largest channel count a channel-count field can hold.
extern const std::uint16_t kVVMaxChannelsPossible;

/// Creates an instance of className into *object (an object held before is
/// released on success). kVVErrValueNotFound for an unknown class,
/// kVVErrInvalidType when the class is not an audio object (the new instance
/// is released), else the environment's code; *object is unchanged on every
/// failure.
VVErr VVObjectBaseInstantiate(const VVSymbol& className, VVAudioObjectBase** object,
                              VVValue& arguments);
VVErr VVObjectBaseInstantiate(const VVSymbol& className, VVAudioObjectBase** object,
                              const VVValue& arguments);
/// The arguments are one uint16 element holding channelCount.
VVErr VVObjectBaseInstantiate(const VVSymbol& className, VVAudioObjectBase** object,
                              unsigned short channelCount);
/// The same for audio signals (kVVErrInvalidType when the class is not one).
VVErr VVObjectBaseInstantiate(const VVSymbol& className, VVAudioSignal** object,
                              VVValue& arguments);
VVErr VVObjectBaseInstantiate(const VVSymbol& className, VVAudioSignal** object,
                              const VVValue& arguments);
VVErr VVObjectBaseInstantiate(const VVSymbol& className, VVAudioSignal** object,
                              unsigned short channelCount);

/// Adds one reference and answers the same pointer (null for null).
VVAudioObjectBase* VVObjectBaseReference(VVAudioObjectBase* object);
VVAudioSignal* VVObjectBaseReference(VVAudioSignal* object);
/// Releases one reference (the last frees the object and nulls *object); a
/// null *object answers kVVErrNone and does nothing.
VVErr VVObjectBaseRelease(VVAudioObjectBase** object);
VVErr VVObjectBaseRelease(VVAudioSignal** object);

/// Starts the foundation with path (may be null; only that folder, or the
/// foundation library's own, is searched for plug-ins) and, on the first call
/// only, logs "ZelmioDSP -- Version 0.6" and registers the ten classes. Later
/// calls only call the foundation's start-up (which then does nothing).
/// Not synchronised: make the first call from one thread.
void VVDSPInit(const char* path = nullptr);

/// Registers the ten classes in their order, without starting the
/// foundation and without logging. Registering a known name changes nothing.
void VVDSPRegisterInternalClasses();
