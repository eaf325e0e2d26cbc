/// The process-wide record of which script owns which line, so that a line
/// is owned once, a removed line leaves its owner too, and a walk of a
/// flattened list can tell a line that is gone. Each line taken gets a tag
/// of its own (a serial no other line had), so that a later line at the
/// address of a deleted one is told apart from it.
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

/// Line -> the tag it had when a script put it in its flattened list, in
/// one open-addressing block (linear probing; a removed entry leaves a
/// tombstone until the next rebuild), so that flattening n lines allocates
/// a few times, not once per line.
class VVScriptLineTags {
public:
    /// Records tag (not 0) for line; answers the tag recorded before, or 0.
    std::uint64_t set(const void* line, std::uint64_t tag);
    /// The tag recorded for line, or 0.
    std::uint64_t find(const void* line) const noexcept;
    void erase(const void* line) noexcept;
    /// Forgets every line; the block is kept for the next flattening.
    void clear() noexcept;
    /// Asks the cache for the first slot of line ahead of a find.
    void prefetch(const void* line) const noexcept {
        if (!mSlots.empty())
            __builtin_prefetch(&mSlots[VVScriptSlotOf(line, mMask)]);
    }

private:
    struct Slot {
        const void* line = nullptr;
        std::uint64_t tag = 0;
    };
    /// The slot of line, or the empty slot where it would go.
    std::size_t probe(const void* line) const noexcept;
    void rebuild(std::size_t count);

    std::vector<Slot> mSlots;
    std::size_t mMask = 0;
    std::size_t mUsed = 0;  ///< slots not empty (live or tombstone)
    std::size_t mCount = 0; ///< live entries
};

/// Records line as owned by owner (replacing any earlier owner); a line new
/// to the record gets a new tag.
void VVScriptHoldLine(const void* line, VVScript* owner);
/// Forgets line; its owner is about to delete it.
void VVScriptForgetLine(const void* line);
/// The script that owns line, or null.
VVScript* VVScriptOwnerOf(const void* line);
/// The tag of line while a script owns it, else 0.
std::uint64_t VVScriptSerialOf(const void* line);
/// Keeps in lines those a script owns, in order, under one lock: a walk of a
/// large list checks every line without a lock per line (null entries go).
/// With tags, only the lines that still carry the tag recorded there.
void VVScriptKeepOwnedLines(std::vector<VVDictionaryBase*>& lines,
                            const VVScriptLineTags* tags = nullptr);
/// Records in tags, for each of lines that a script owns, the tag it has now,
/// under one lock for the whole list (null entries and lines no script owns
/// are left out). Answers how many of lines got a tag (a line listed twice
/// counts once).
std::size_t VVScriptTagLines(const std::vector<const VVDictionaryBase*>& lines, VVScriptLineTags& tags);
/// A count that moves whenever a line is forgotten: a walk that read the same
/// count when it listed its lines knows that each of them still stands. Any
/// thread.
std::uint64_t VVScriptForgottenCount() noexcept;
/// Notes that a script wrote a line's "target" entry. Any thread.
void VVScriptNoteTargetWrite() noexcept;
/// A count that moves whenever a script writes a line's "target": a record of
/// targets made when it read the same count still holds. Any thread.
std::uint64_t VVScriptTargetWriteCount() noexcept;
