#include "VVSymbolTable.h"

#include "VVBase.h"
#include "VVSymbolBase.h"
#include "VVSymbolSlots.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr std::size_t kInitialSlots = 32; // a power of two

// Slots of the previous array moved per insert. A new array is made when the
// old one is half full, so the old one is emptied after count / 16 inserts,
// long before the new one (twice as large) is half full itself.
constexpr std::size_t kSlotsMovedPerInsert = 16;

std::size_t hashOf(std::string_view text) noexcept {
    return std::hash<std::string_view>{}(text);
}

} // namespace

VVMutex& VVSymbolTable::sharedMutex() {
    // Never destroyed: tables (and symbol lookups from other libraries'
    // static destructors) may outlive any order of destruction at exit.
    static VVMutex& mutex = *new VVMutex(true);
    return mutex;
}

VVSymbolTable::VVSymbolTable(bool startEmpty) : mMutex(sharedMutex()) {
    mArrays.push_back(std::make_unique<VVSymbolSlots>(kInitialSlots));
    mCurrent.store(mArrays.back().get(), std::memory_order_release);
    if (!startEmpty)
        lookup(std::string_view());
}

VVSymbolTable::~VVSymbolTable() {
    forEachEntry([](VVSymbolBase* entry) { delete entry; });
}

// Calls visit once per entry: every entry of the current array, and those of
// the previous array not yet moved. Writer, or no writer running.
template <class Visit> void VVSymbolTable::forEachEntry(Visit visit) const {
    const VVSymbolSlots* current = mCurrent.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < current->count(); ++i) {
        if (VVSymbolBase* entry = current->entryAt(i))
            visit(entry);
    }
    if (const VVSymbolSlots* previous = mPrevious.load(std::memory_order_acquire)) {
        for (std::size_t i = mMoved; i < previous->count(); ++i) {
            if (VVSymbolBase* entry = previous->entryAt(i))
                visit(entry);
        }
    }
}

VVSymbolBase* VVSymbolTable::find(std::string_view text, std::size_t hash) const noexcept {
    // Current first: a reader that sees a new current array also sees the
    // previous one it replaced (stored before it).
    if (VVSymbolBase* found = mCurrent.load(std::memory_order_acquire)->find(text, hash))
        return found;
    const VVSymbolSlots* previous = mPrevious.load(std::memory_order_acquire);
    return previous ? previous->find(text, hash) : nullptr;
}

void VVSymbolTable::moveSomeSlots() noexcept {
    VVSymbolSlots* previous = mPrevious.load(std::memory_order_relaxed);
    if (!previous)
        return;
    VVSymbolSlots& current = *mCurrent.load(std::memory_order_relaxed);
    const std::size_t end = std::min(previous->count(), mMoved + kSlotsMovedPerInsert);
    for (; mMoved < end; ++mMoved)
        previous->copySlotTo(mMoved, current);
    if (mMoved == previous->count())
        mPrevious.store(nullptr, std::memory_order_release);
}

// Cold path: makes the next, twice larger array current. Only its allocation
// is paid here; the entries move over the following inserts.
void VVSymbolTable::grow() {
    while (mPrevious.load(std::memory_order_relaxed))
        moveSomeSlots(); // not reached with the rates above; keeps two arrays at most
    VVSymbolSlots* current = mCurrent.load(std::memory_order_relaxed);
    mArrays.reserve(mArrays.size() + 1);
    mArrays.push_back(std::make_unique<VVSymbolSlots>(current->count() * 2));
    mMoved = 0;
    mPrevious.store(current, std::memory_order_release);
    mCurrent.store(mArrays.back().get(), std::memory_order_release);
}

void VVSymbolTable::insert(VVSymbolBase* entry, std::size_t hash) {
    if ((mEntryCount + 1) * 2 > mCurrent.load(std::memory_order_relaxed)->count())
        grow();
    moveSomeSlots();
    mCurrent.load(std::memory_order_relaxed)->insert(entry, hash);
    ++mEntryCount;
}

VVSymbolBase* VVSymbolTable::lookup(std::string_view text) {
    const std::size_t hash = hashOf(text);
    if (VVSymbolBase* found = find(text, hash))
        return found;

    std::scoped_lock lock(mMutex);
    // Another thread may have made it meanwhile.
    if (VVSymbolBase* found = find(text, hash))
        return found;
    const auto id = static_cast<int>(mEntryCount);
    std::unique_ptr<VVSymbolBase> entry(createEntry(VVString(text), id));
    // A createEntry override may intern again on this thread (the mutex is
    // recursive). If that reached this table, the entry's id is taken and its
    // text may be too; ids must stay unique, since == within a table compares
    // ids alone.
    if (VVSymbolBase* found = find(text, hash))
        return found;
    if (mEntryCount != static_cast<std::size_t>(id))
        entry->init(entry->getString(), entry->getTableId(), static_cast<int>(mEntryCount));
    // Keyed by the entry's own text (the requested one, unless an override
    // chose otherwise).
    const std::string_view key = entry->getString().view();
    insert(entry.get(), key == text ? hash : hashOf(key));
    return entry.release();
}

VVSymbolBase* VVSymbolTable::lookup(const int& number) {
    char buffer[16];
    const int written = std::snprintf(buffer, sizeof buffer, "%d", number);
    return lookup(std::string_view(buffer, written > 0 ? static_cast<std::size_t>(written) : 0));
}

VVSymbolBase* VVSymbolTable::createEntry(const VVString& text, int id) {
    return new VVSymbolBase(text, getTableId(), id);
}

std::size_t VVSymbolTable::entryCount() const {
    std::scoped_lock lock(mMutex);
    return mEntryCount;
}

void VVSymbolTable::dump() const {
    VVLogMessage("---- DUMPING SYMBOL TABLE -- BEGIN ----\n");
    forEachEntry([](const VVSymbolBase* entry) {
        VVLogMessage("KEY:%s   VALUE:%s\n", entry->c_str(), entry->c_str());
    });
    VVLogMessage("---- DUMPING SYMBOL TABLE -- END ----\n");
}
