// The explorer's filters: the bank of named filter dictionaries, which the
// explorer owns (each dictionary is deleted exactly once, with its last bank
// entry), and the list of active filter names that exploration and the
// directory callback hand to the directory's filter test.

#include <string>
#include <unordered_set>
#include <vector>

#include "VVDictionaryBase.h"
#include "VVExplorer.h"
#include "VVGlobalsCache.h"
#include "VVHash.h"
#include "VVList.h"

namespace {

/// The dictionary a bank entry holds, or null for an entry without a live
/// dictionary (a pointer that is not one is never followed).
VVDictionaryBase* dictionaryOf(const VVValue& entry) {
    if (entry.empty() || entry[0].type() != kVVDataTypePointer ||
        !VVDictionaryBase::isLive(entry[0].pointer()))
        return nullptr;
    return static_cast<VVDictionaryBase*>(entry[0].pointer());
}

/// Every live dictionary of the bank, each once.
std::vector<VVDictionaryBase*> dictionariesOf(const VVHash& bank) {
    std::vector<VVDictionaryBase*> dictionaries;
    std::unordered_set<VVDictionaryBase*> seen;
    VVValue names;
    if (bank.getKeys(names) != kVVErrNone)
        return dictionaries;
    for (const VVElement& name : names) {
        VVValue entry;
        if (name.type() != kVVDataTypeSymbol || bank.lookup(name.symbol(), entry) != kVVErrNone)
            continue;
        if (VVDictionaryBase* dictionary = dictionaryOf(entry);
            dictionary != nullptr && seen.insert(dictionary).second)
            dictionaries.push_back(dictionary);
    }
    return dictionaries;
}

/// The keys whose numbers are matched as text: a number given for them is
/// stored as its decimal text.
bool isTextKey(VVSymbol key) {
    return key == kVVSym_name || key == kVVSym_instance || key == kVVSym_part;
}

VVSymbol nameOf(const VVElement& element) {
    return element.type() == kVVDataTypeSymbol ? element.symbol() : kVVSymEmpty;
}

} // namespace

void VVExplorer::releaseFilter(VVSymbol name) {
    VVValue entry;
    if (mFilterBank->lookup(name, entry) != kVVErrNone)
        return;
    (void)mFilterBank->remove(name); // present: always kVVErrNone
    VVDictionaryBase* dictionary = dictionaryOf(entry);
    if (dictionary == nullptr)
        return;
    // A dictionary that another name still holds stays for that name.
    for (VVDictionaryBase* held : dictionariesOf(*mFilterBank))
        if (held == dictionary)
            return;
    delete dictionary;
}

void VVExplorerDeleteFilterBank(VVHash* bank) noexcept {
    if (bank == nullptr)
        return;
    const std::vector<VVDictionaryBase*> dictionaries = dictionariesOf(*bank);
    (void)bank->clear(); // always kVVErrNone
    for (VVDictionaryBase* dictionary : dictionaries)
        delete dictionary;
    delete bank;
}

void VVExplorer::deleteFilterBank() noexcept {
    VVExplorerDeleteFilterBank(mFilterBank.release());
}

VVErr VVExplorer::FilterSet(const VVValue& input, VVValue&) {
    if (input.empty() || input[0].type() != kVVDataTypeSymbol)
        return kVVErrGeneric;
    const VVSymbol name = input[0].symbol();
    std::scoped_lock lock(mMutex);
    VVValue entry;
    VVDictionaryBase* dictionary = nullptr;
    if (mFilterBank->lookup(name, entry) != kVVErrNone) {
        auto made = std::make_unique<VVDictionaryBase>();
        (void)made->setSchema(kVVSym_filter); // always kVVErrNone
        if (mFilterBank->append(name, VVValue(static_cast<void*>(made.get()))) != kVVErrNone)
            return kVVErrAllocFailed;
        dictionary = made.release(); // the bank owns it now
    } else if ((dictionary = dictionaryOf(entry)) == nullptr) {
        clearSelectionLocked();
        return kVVErrGeneric;
    }
    for (std::size_t i = 1; i < input.size(); i += 2) {
        const VVSymbol key = nameOf(input[i]);
        VVValue value; // a key without value after it stores an empty value
        if (i + 1 < input.size()) {
            VVInt32 number = 0;
            // Pd sends numbers as float64: a whole one is an instance number too.
            if (isTextKey(key) && VVElementAsWholeInt32(input[i + 1], number))
                value = VVValue(VVSymbol(std::to_string(number).c_str()));
            else
                value.push_back(input[i + 1]);
        }
        (void)dictionary->append(key, value); // always kVVErrNone
    }
    clearSelectionLocked();
    return mFilterList->appendUnique(VVValue(name));
}

VVErr VVExplorer::FilterRemove(const VVValue& input, VVValue&) {
    std::scoped_lock lock(mMutex);
    if (input.size() == 1) {
        if (input[0].type() != kVVDataTypeSymbol)
            return kVVErrGeneric;
        const VVSymbol name = input[0].symbol();
        releaseFilter(name);
        (void)mFilterList->remove(VVValue(name)); // absent: nothing to remove
        clearSelectionLocked();
        return kVVErrNone;
    }
    // A name listed twice is released once: the second finds no entry.
    VVValue active;
    if (getFilterList(active) == kVVErrNone)
        for (const VVElement& name : active)
            releaseFilter(nameOf(name));
    (void)mFilterList->clear(); // always kVVErrNone
    return kVVErrGeneric;
}

VVErr VVExplorer::FilterInfo(const VVValue& input, VVValue& output) {
    if (input.size() != 1 || input[0].type() != kVVDataTypeSymbol)
        return kVVErrGeneric;
    const VVSymbol name = input[0].symbol();
    std::scoped_lock lock(mMutex);
    VVValue entry;
    const VVErr found = mFilterBank->lookup(name, entry);
    if (found != kVVErrNone)
        return found;
    const VVDictionaryBase* dictionary = dictionaryOf(entry);
    if (dictionary == nullptr)
        return kVVErrGeneric;
    VVValue keys;
    if (const VVErr answer = dictionary->getKeys(keys); answer != kVVErrNone)
        return answer;
    output.append(name);
    for (const VVElement& key : keys) {
        output.push_back(key);
        VVValue value;
        if (key.type() == kVVDataTypeSymbol &&
            dictionary->lookup(key.symbol(), value) == kVVErrNone)
            for (const VVElement& element : value)
                output.push_back(element);
    }
    return kVVErrNone;
}

VVErr VVExplorer::getFilterList(VVValue& value) {
    std::scoped_lock lock(mMutex);
    value.clear();
    for (mFilterList->begin(); mFilterList->end(); mFilterList->next()) {
        const VVValue& item = mFilterList->current();
        value.append(item.empty() ? kVVSymEmpty : nameOf(item[0]));
    }
    return kVVErrNone;
}

VVErr VVExplorer::setFilterList(const VVValue& value) {
    std::scoped_lock lock(mMutex);
    (void)mFilterList->clear(); // always kVVErrNone
    bool skipped = false;
    for (const VVElement& element : value) {
        const VVSymbol name = nameOf(element);
        VVValue entry;
        if (mFilterBank->lookup(name, entry) == kVVErrNone) {
            if (const VVErr answer = mFilterList->append(VVValue(name)); answer != kVVErrNone)
                return answer;
        } else {
            skipped = true;
        }
    }
    clearSelectionLocked();
    return skipped ? kVVErrValueNotFound : kVVErrNone;
}
