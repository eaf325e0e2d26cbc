/// The process-wide record of which script owns which line, so that a line
/// is owned once, a removed line leaves its owner too, and a walk of a
/// flattened list can tell a line that is gone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class VVDictionaryBase;
class VVScript;

/// The first slot of a pointer key in an open-addressing table of mask + 1
/// slots (a power of two): a multiplicative hash folded so that every bit of
/// the key moves the low bits (aligned heap pointers share their low bits).
inline std::size_t VVScriptSlotOf(const void* key, std::size_t mask) noexcept {
    const std::uint64_t h =
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key)) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h ^ (h >> 29)) & mask;
}

/// Records line as owned by owner (replacing any earlier owner).
void VVScriptHoldLine(const void* line, VVScript* owner);
/// Forgets line; its owner is about to delete it.
void VVScriptForgetLine(const void* line);
/// The script that owns line, or null.
VVScript* VVScriptOwnerOf(const void* line);
/// Keeps in lines those a script owns, in order, under one lock: a walk of a
/// large list checks every line without a lock per line (null entries go).
void VVScriptKeepOwnedLines(std::vector<VVDictionaryBase*>& lines);
