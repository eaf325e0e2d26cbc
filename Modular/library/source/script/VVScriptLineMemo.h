/// What the last top-level flattening of a script found at each position of
/// its flattened list: the line, whether it is a command, and for a command
/// the parent its target was joined under and that target. Flattening the
/// same lines again then reads none of the line's entries, joins nothing
/// and tags nothing anew: a large script's lines lie scattered over more
/// memory than the caches hold, and each entry read is a miss.
///
/// The record stands while nothing could have changed what it says: no line
/// forgotten anywhere since (VVScriptForgottenCount: the line at a position
/// is still the same line, whose schema and address never change once a
/// script took it, and whose tag stays), no target written since to a line
/// of the scripts whose lines it lists (each counts its own; the
/// process-wide VVScriptTargetWriteCount tells when to look), and the
/// script's own flattened list and tags not edited but by a top-level
/// "Flatten" (the script calls invalidate).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class VVAddressBase;
class VVDictionaryBase;
class VVList;
struct VVScriptTargetedLine;

/// One position of a VVScriptLineMemo.
struct VVScriptLineMemoEntry {
    const VVDictionaryBase* line = nullptr;
    bool command = false;
    /// For a command: its parent's and its target's addresses.
    const VVAddressBase* parent = nullptr;
    const VVAddressBase* target = nullptr;
};

class VVScriptLineMemo {
public:
    using Entry = VVScriptLineMemoEntry;

    /// A top-level flattening starts: notes the counts it starts with; the
    /// last record is kept for reuse while it stands.
    void start() noexcept;
    /// The entry the flattening may list line by, reached under parent at
    /// position, as the last one did (without reading the line's entries);
    /// null when the record does not tell.
    const Entry* reusable(std::size_t position, const VVDictionaryBase* line,
                          const VVAddressBase* parent) const noexcept;
    /// Records what the flattening listed at position (the next one), a
    /// line of the script whose count of targets written to its lines is
    /// *sourceWrites (the script outlives the record while no line is
    /// forgotten: deleting a script forgets its lines).
    void record(std::size_t position, const Entry& entry, const std::uint64_t* sourceWrites);
    /// Whether the count positions the flattening listed are exactly those
    /// of the last record, with nothing written or forgotten meanwhile: the
    /// tags made then still stand.
    bool listedAsBefore(std::size_t count) const noexcept;
    /// The flattening ends with count positions, every one of them a line
    /// tagged once (allTagged; a line listed twice is tagged once). The
    /// record stands from here when so.
    void finish(std::size_t count, bool allTagged) noexcept;
    /// The flattened list or its tags changed otherwise: the record no
    /// longer stands.
    void invalidate() noexcept;
    /// The entry a run may take at position for line (a line of the
    /// flattened list that stands), or null when the record does not tell.
    const Entry* standing(std::size_t position, const VVDictionaryBase* line) const noexcept {
        if (position >= mEntries.size() || !stands())
            return nullptr;
        const Entry& entry = mEntries[position];
        return entry.line == line ? &entry : nullptr;
    }
    /// Asks the cache for the line recorded kAhead positions after position
    /// and for its target, for a walk of the list.
    void fetchAhead(std::size_t position) const noexcept;
    /// How many positions ahead a walk asks for.
    static constexpr std::size_t kAhead = 4;

    /// When the record stands and list (the flattened list) holds exactly
    /// its lines: out becomes those lines with their kinds and targets,
    /// true. Else false (out then unspecified).
    bool standingLines(VVList& list, std::vector<VVScriptTargetedLine>& out) const;

private:
    /// Whether the record may be read now.
    bool stands() const noexcept;

    std::vector<Entry> mEntries;
    bool mValid = false;
    /// While a flattening runs: whether every position so far was as before.
    bool mSame = false;
    /// A script whose lines the record lists, and its count of targets
    /// written when the record was made.
    struct Source {
        const std::uint64_t* writes;
        std::uint64_t count;
    };
    /// The counts when the record was made; the process-wide count of
    /// targets moves on once the sources are found unchanged.
    std::uint64_t mForgotten = 0;
    mutable std::uint64_t mTargetWrites = 0;
    std::vector<Source> mSources;
    /// Those of the flattening that runs.
    std::vector<Source> mNewSources;
    /// The positions of the last record, before the flattening that runs.
    std::size_t mRecorded = 0;
};
