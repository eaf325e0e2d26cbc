#include "VVScriptLineMemo.h"

#include "VVList.h"
#include "VVScript.h"
#include "VVScriptLine.h"
#include "VVScriptLineOwners.h"

bool VVScriptLineMemo::stands() const noexcept {
    if (!mValid || mForgotten != VVScriptForgottenCount())
        return false;
    const std::uint64_t writes = VVScriptTargetWriteCount();
    if (writes == mTargetWrites)
        return true;
    // Targets were written somewhere since: the record holds while none was
    // of a line of the scripts it lists lines of.
    for (const Source& source : mSources)
        if (*source.writes != source.count)
            return false;
    mTargetWrites = writes;
    return true;
}

void VVScriptLineMemo::start() noexcept {
    mValid = stands();
    mRecorded = mValid ? mEntries.size() : 0;
    mSame = mValid;
    mNewSources.clear();
    mForgotten = VVScriptForgottenCount();
}

const VVScriptLineMemo::Entry* VVScriptLineMemo::reusable(std::size_t position,
                                                          const VVDictionaryBase* line,
                                                          const VVAddressBase* parent) const
    noexcept {
    // A target this flattening wrote may be a line's second one (a
    // sub-script reached twice): the record stops standing from there.
    if (position >= mRecorded || !stands())
        return nullptr;
    const Entry& entry = mEntries[position];
    if (entry.line != line || (entry.command && entry.parent != parent))
        return nullptr;
    return &entry;
}

void VVScriptLineMemo::record(std::size_t position, const Entry& entry,
                              const std::uint64_t* sourceWrites) {
    if (entry.command && (mNewSources.empty() || mNewSources.back().writes != sourceWrites))
        mNewSources.push_back(Source{sourceWrites, 0});
    if (position < mEntries.size()) {
        Entry& slot = mEntries[position];
        const bool same = slot.line == entry.line && slot.command == entry.command &&
                          slot.parent == entry.parent && slot.target == entry.target;
        mSame = mSame && same && position < mRecorded;
        slot = entry;
        return;
    }
    mSame = false;
    mEntries.push_back(entry); // out of memory: throws, as the list's own growth would
}

bool VVScriptLineMemo::listedAsBefore(std::size_t count) const noexcept {
    return mSame && count == mRecorded && stands();
}

void VVScriptLineMemo::finish(std::size_t count, bool allTagged) noexcept {
    mEntries.resize(count); // never longer: every position was recorded
    mRecorded = count;
    // What the flattening recorded holds as of now (nothing else runs
    // meanwhile); a line it listed twice (a sub-script reached twice) got its
    // second target after its first entry was recorded, and is tagged once.
    mSources.swap(mNewSources);
    for (Source& source : mSources)
        source.count = *source.writes;
    mTargetWrites = VVScriptTargetWriteCount();
    mValid = allTagged && mForgotten == VVScriptForgottenCount();
}

void VVScriptLineMemo::invalidate() noexcept {
    mValid = false;
    mSame = false;
}

bool VVScriptLineMemo::standingLines(VVList& list, std::vector<VVScriptTargetedLine>& out) const {
    // While the record stands no line was forgotten since, so each line
    // tagged then still carries its tag.
    if (!stands() || list.getSize() != mEntries.size())
        return false;
    out.clear();
    out.reserve(mEntries.size());
    std::size_t i = 0;
    for (list.begin(); list.end(); list.next(), ++i) {
        if (i == mEntries.size())
            return false;
        const Entry& entry = mEntries[i];
        const VVValue& item = list.current();
        if (item.size() != 1 || VVScriptLineOf(item) != entry.line)
            return false;
        out.push_back(VVScriptTargetedLine{const_cast<VVDictionaryBase*>(entry.line),
                                           entry.command,
                                           VVAddress(const_cast<VVAddressBase*>(entry.target))});
    }
    return i == mEntries.size();
}

namespace {

/// The cache lines asked for from the start of a line: the dictionary and
/// the entries its parse made right after it (fewer measured slower at
/// 5,000 lines, more no faster).
constexpr std::size_t kLineSpan = 8;
constexpr std::size_t kCacheLine = 64;

} // namespace

void VVScriptLineMemo::fetchAhead(std::size_t position) const noexcept {
    const std::size_t at = position + kAhead;
    if (at >= mEntries.size())
        return;
    // Addresses only: a stale one costs a wasted fetch, nothing is read.
    const char* line = reinterpret_cast<const char*>(mEntries[at].line);
    for (std::size_t i = 0; i < kLineSpan; ++i)
        __builtin_prefetch(line + i * kCacheLine);
    __builtin_prefetch(mEntries[at].target);
}
