#include "VVSymbolTable.h"

#include "VVBase.h"
#include "VVSymbolBase.h"

#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr std::size_t kInitialSlots = 32; // a power of two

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

VVSymbolTable::VVSymbolTable(bool startEmpty) : mSlots(kInitialSlots), mMutex(sharedMutex()) {
    if (!startEmpty)
        lookup(std::string_view());
}

VVSymbolTable::~VVSymbolTable() {
    for (const Slot& slot : mSlots)
        delete slot.entry;
}

VVSymbolBase* VVSymbolTable::find(std::string_view text, std::size_t hash) const noexcept {
    const std::size_t mask = mSlots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = mSlots[i];
        if (!slot.entry)
            return nullptr;
        if (slot.hash == hash && slot.text == text)
            return slot.entry;
    }
}

void VVSymbolTable::insert(VVSymbolBase* entry, std::size_t hash) {
    if ((mEntryCount + 1) * 2 > mSlots.size()) {
        // Cold path: double the slots and place every entry again.
        std::vector<Slot> grown(mSlots.size() * 2);
        const std::size_t mask = grown.size() - 1;
        for (const Slot& slot : mSlots) {
            if (!slot.entry)
                continue;
            std::size_t i = slot.hash & mask;
            while (grown[i].entry)
                i = (i + 1) & mask;
            grown[i] = slot;
        }
        mSlots.swap(grown);
    }
    const std::size_t mask = mSlots.size() - 1;
    std::size_t i = hash & mask;
    while (mSlots[i].entry)
        i = (i + 1) & mask;
    mSlots[i] = Slot{hash, entry->getString().view(), entry};
    ++mEntryCount;
}

VVSymbolBase* VVSymbolTable::lookup(std::string_view text) {
    const std::size_t hash = hashOf(text);
    std::scoped_lock lock(mMutex);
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
    // chose otherwise), so the key lives exactly as long as the entry.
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
    for (const Slot& slot : mSlots) {
        if (slot.entry)
            VVLogMessage("KEY:%s   VALUE:%s\n", VVString(slot.text).c_str(), slot.entry->c_str());
    }
    VVLogMessage("---- DUMPING SYMBOL TABLE -- END ----\n");
}
