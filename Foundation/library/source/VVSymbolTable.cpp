#include "VVSymbolTable.h"

#include "VVBase.h"
#include "VVSymbolBase.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// The map starts with 11 buckets (10 requested) and rehashes past one entry
// per bucket.
constexpr std::size_t kInitialBuckets = 10;

} // namespace

VVMutex& VVSymbolTable::sharedMutex() {
    // Never destroyed: tables (and symbol lookups from other libraries'
    // static destructors) may outlive any order of destruction at exit.
    static VVMutex& mutex = *new VVMutex(true);
    return mutex;
}

VVSymbolTable::VVSymbolTable(bool startEmpty) : mEntries(kInitialBuckets), mMutex(sharedMutex()) {
    mEntries.max_load_factor(1.0f);
    if (!startEmpty)
        lookup(std::string_view());
}

VVSymbolTable::~VVSymbolTable() {
    for (const auto& [text, entry] : mEntries)
        delete entry;
}

VVSymbolBase* VVSymbolTable::lookup(std::string_view text) {
    std::scoped_lock lock(mMutex);
    if (const auto found = mEntries.find(text); found != mEntries.end())
        return found->second;

    const auto id = static_cast<int>(mEntries.size());
    std::unique_ptr<VVSymbolBase> entry(createEntry(VVString(text), id));
    // A createEntry override may intern again on this thread (the mutex is
    // recursive). If that reached this table, the entry's id is taken and its
    // text may be too; ids must stay unique, since == within a table compares
    // ids alone.
    if (const auto found = mEntries.find(text); found != mEntries.end())
        return found->second;
    if (mEntries.size() != static_cast<std::size_t>(id))
        entry->init(entry->getString(), entry->getTableId(), static_cast<int>(mEntries.size()));
    mEntries.emplace(entry->getString().view(), entry.get());
    return entry.release();
}

VVSymbolBase* VVSymbolTable::lookup(const char* text) {
    return lookup(text ? std::string_view(text) : std::string_view());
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
    return mEntries.size();
}

void VVSymbolTable::dump() const {
    VVLogMessage("---- DUMPING SYMBOL TABLE -- BEGIN ----\n");
    for (const auto& [text, entry] : mEntries)
        VVLogMessage("KEY:%s   VALUE:%s\n", VVString(text).c_str(), entry->c_str());
    VVLogMessage("---- DUMPING SYMBOL TABLE -- END ----\n");
}
