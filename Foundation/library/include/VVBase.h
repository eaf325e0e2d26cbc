/// The foundation's base services: the error codes every operation answers,
/// the four log functions, uniform randomness, aligned memory and the
/// exported numeric constants and lookup tables.
#pragma once

#include <cstddef>
#include <cstdint>

/// The code every operation answers. A distinct type, so that a value element
/// built from a code is an error element rather than an int32.
enum [[nodiscard]] VVErr : std::int32_t{
    kVVErrNone = 0,
    kVVErrGeneric = 1,
    kVVErrAllocFailed = 2,
    kVVErrInUse = 3,
    kVVErrInvalidType = 4,
    kVVErrAttributeNotFound = 5,
    kVVErrInvalidValue = 6,
    kVVErrWrongNumValues = 7,
    kVVErrMessageNotFound = 8,
    kVVErrValueNotFound = 9,
    kVVErrReadOnly = 11,
    kVVErrOutOfBounds = 12,
    kVVErrInstantiationFailed = 13,
};

//==============================================================================
// Logging. Each call formats into a 4096-byte buffer (at most 4095 characters
// kept) and hands the text unchanged to the one shared sink (standard error
// unless replaced). No prefix or line end is added. Any thread may call.

void VVLogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void VVLogWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void VVLogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Written only while the environment exists and its "debugBasic" is true.
void VVLogDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Where log text goes. The default writes to standard error. Tests install
/// their own to capture output; pass null to restore the default. Answers the
/// sink replaced (null for the default). Any thread may call.
using VVLogSink = void (*)(const char* text);
VVLogSink VVSetLogSink(VVLogSink sink);

/// Asks the environment whether "debugBasic" is set; installed by the
/// environment when it is created. Until then VVLogDebug writes nothing; null
/// removes the gate again. Answers the gate replaced.
using VVDebugGate = bool (*)();
VVDebugGate VVSetDebugGate(VVDebugGate gate);

//==============================================================================
// Randomness and aligned memory.

/// A uniform draw in [0.0, 1.0], both ends included, from a freshly seeded
/// Mersenne Twister (seeded from /dev/urandom, else from the clocks).
double VVRandom64();

/// The first 32-bit output of a freshly seeded generator, seeded as
/// VVRandom64 seeds (sharing its fallback counter).
std::uint32_t VVRandom32();

/// The first output of the reference 32-bit Mersenne Twister seeded with
/// init_genrand(seed). Exposed so the generator can be checked against
/// published outputs.
std::uint32_t VVMersenneTwisterFirstOutput(std::uint32_t seed);
/// The same, seeded with init_by_array(key, keyLength); null or an empty key
/// answers 0.
std::uint32_t VVMersenneTwisterFirstOutput(const std::uint32_t* key, std::size_t keyLength);

/// size bytes aligned to alignment (positive; any value, not only powers of
/// two), also for size 0; null on failure or for an alignment of 0 or below.
/// Free with VVAlignedFree.
void* VVAlignedMalloc(std::uint32_t size, std::int32_t alignment);
/// Frees a block of VVAlignedMalloc; null does nothing.
void VVAlignedFree(void* address);
/// size bytes aligned to 16, also for size 0; null on failure. Free with
/// VVFree16.
void* VVMalloc16(std::size_t size);
/// Frees a block of VVMalloc16; null does nothing.
void VVFree16(void* address);

//==============================================================================
// Numeric constants and lookup tables offered to audio and extension code.

extern const double kVVPi;
extern const double kVVTwoPi;
extern const double kVVHalfPi;
extern const double kVVQuarterPi;
extern const double kVVSqrt2;
extern const double kVVHalfSqrt2;
extern const double kVVTwoSqrt2;
extern const double kVVDegreesToRadians;
extern const double kVVRadiansToDegrees;
extern const double kVVInv255;
extern const double kVVEpsilon;
extern const double kVVAntiDenormalValue;

extern const double kVVLookupQuarterSine[64];
extern const double kVVLookupHalfPaddedwWelch[128];
extern const double kVVLookupSquareRoot[256];
extern const double kVVLookupSquareRootSymetric[256];
extern const double kVVLookupEqualPower[256];
extern const double kVVLookupEqualPowerSymetric[256];
