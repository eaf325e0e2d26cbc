#include "VVScriptLineMemo.h"

#include "VVScriptLineOwners.h"

bool VVScriptLineMemo::stands() const noexcept {
    return mValid && mForgotten == VVScriptForgottenCount() &&
           mTargetWrites == VVScriptTargetWriteCount();
}

void VVScriptLineMemo::start() noexcept {
    mValid = stands();
    mRecorded = mValid ? mEntries.size() : 0;
    mSame = mValid;
    // Counted from here: whatever this flattening records holds as of now.
    mForgotten = VVScriptForgottenCount();
    mTargetWrites = VVScriptTargetWriteCount();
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

void VVScriptLineMemo::record(std::size_t position, const Entry& entry) {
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

bool VVScriptLineMemo::finish(std::size_t count) noexcept {
    // Nothing written or forgotten while the flattening ran: what it
    // recorded holds as of the counts it started with.
    const bool quiet = mForgotten == VVScriptForgottenCount() &&
                       mTargetWrites == VVScriptTargetWriteCount();
    const bool same = mSame && quiet && count == mRecorded;
    mEntries.resize(count); // never longer: every position was recorded
    mRecorded = count;
    mValid = quiet;
    return same;
}

void VVScriptLineMemo::invalidate() noexcept {
    mValid = false;
    mSame = false;
}
