/*
 * Keeps a set of named objects that are looked up by name in mTable and ordered by mNames; add,
 * remove and rename change both, so the two hold the same names. Positions count from 1, and 0
 * stands for no position. One entry is current: resolve() points at it from a name or a position,
 * and move(), remove() and rename() then act on it. The AsMessage methods unpack a message value,
 * resolve its first element and call these.
 */
#include "VVNamedList.h"

#include <string>

#include <unordered_set>

#include "VVElement.h"
#include "VVElement.h"

namespace {

// An element of another type gives kVVSymEmpty, a name that add() and rename() refuse, so it
// matches no entry.
VVSymbol symbolOf(const VVElement& element) {
    return element.type() == kVVDataTypeSymbol ? element.symbol() : kVVSymEmpty;
}

} // namespace

VVNamedList::VVNamedList(Positions positions) : mCurrent(kVVSymEmpty), mPositions(positions) {}

// An absent name, an empty value and a value that doesn't start with an object give the same empty
// handle. Use contains() to tell an absent name from an entry without an object.
VVObject VVNamedList::find(VVSymbol name) const {
    VVValue stored;
    if (mTable.lookup(name, stored) != kVVErrNone || stored.empty() ||
        stored[0].type() != kVVDataTypeObject)
        return VVObject();
    return static_cast<VVObject>(stored[0]);
}

bool VVNamedList::contains(VVSymbol name) const {
    VVValue stored;
    return mTable.lookup(name, stored) == kVVErrNone;
}

VVSymbol VVNamedList::nameAt(std::uint32_t position) const {
    if (position == 0 || position > size())
        return kVVSymEmpty;
    return symbolOf(mNames[position - 1]);
}

// Counts from 0 and answers size() when the name is absent, so callers must compare with size()
// before using the result as an index.
std::uint32_t VVNamedList::indexOf(VVSymbol name) const {
    const std::uint32_t count = size();
    for (std::uint32_t i = 0; i < count; ++i)
        if (mNames[i].type() == kVVDataTypeSymbol && mNames[i].symbol() == name)
            return i;
    return count;
}

std::uint32_t VVNamedList::positionOf(VVSymbol name) const {
    const std::uint32_t index = indexOf(name);
    return index == size() ? 0 : index + 1;
}

bool VVNamedList::isPosition(const VVElement& element, std::int32_t& position) noexcept {
    return VVElementAsWholeInt32(element, position);
}

// Answers true when the position must be refused. With Positions::clipped and three names, 7
// becomes 3 and -2 becomes 1, both accepted; without clipping both are refused. An empty list has
// nothing to clip to, so it refuses every position.
bool VVNamedList::refusePosition(std::int64_t& position) const noexcept {
    const std::int64_t count = size();
    if (mPositions == Positions::clipped && count > 0)
        position = position < 1 ? 1 : (position > count ? count : position);
    return position < 1 || position > count;
}

VVErr VVNamedList::resolve(const VVElement& reference, bool search) {
    if (reference.type() == kVVDataTypeSymbol) {
        // The name becomes current even when it isn't listed; the later selectCurrent() or
        // contains() check refuses it. Without search, mCurrentPosition keeps its earlier value.
        mCurrent = reference.symbol();
        if (search)
            if (const std::uint32_t position = positionOf(mCurrent); position != 0)
                mCurrentPosition = position;
        return kVVErrNone;
    }
    std::int32_t given = 0;
    if (!isPosition(reference, given))
        return kVVErrNone;
    std::int64_t position = given;
    if (refusePosition(position))
        return kVVErrGeneric;
    mCurrentPosition = static_cast<std::uint32_t>(position);
    mCurrent = nameAt(mCurrentPosition);
    return kVVErrNone;
}

VVErr VVNamedList::selectCurrent() {
    VVObject item = find(mCurrent);
    // An entry stored without a valid object can still be selected, and mCurrentItem is then an
    // empty handle. Only a name missing from the table fails, leaving mCurrentItem unchanged.
    if (!item.valid() && !contains(mCurrent))
        return kVVErrGeneric;
    mCurrentItem = item;
    return kVVErrNone;
}

void VVNamedList::selectFirst() {
    if (mNames.empty())
        return;
    mCurrent = symbolOf(mNames[0]);
    mCurrentItem = find(mCurrent);
}

// Leaves mReadRefused alone, so a refusal noted earlier in a reading still reaches endReading().
void VVNamedList::clear() {
    (void)mTable.clear(); // always kVVErrNone
    mNames.clear();
    mCurrent = kVVSymEmpty;
    mCurrentPosition = 0;
    mCurrentItem = VVObject();
    mReadItem = VVObject();
}

VVErr VVNamedList::add(VVSymbol name, const VVObject& item) {
    if (name == kVVSymEmpty || contains(name))
        return kVVErrGeneric;
    // The table comes first: if it refuses the entry, mNames and the selection are still
    // untouched.
    if (const VVErr err = mTable.append(name, VVValue(item)); err != kVVErrNone)
        return err;
    mNames.append(name);
    mCurrent = name;
    mCurrentPosition = size();
    mCurrentItem = item;
    return kVVErrNone;
}

// The destination is never clipped here, whatever mPositions says.
VVErr VVNamedList::move(const VVElement& destination) {
    std::int32_t position = 0;
    if (!isPosition(destination, position) || position < 1 ||
        static_cast<std::uint32_t>(position) > size())
        return kVVErrGeneric;
    if (selectCurrent() != kVVErrNone)
        return kVVErrGeneric;
    const std::uint32_t from = indexOf(mCurrent);
    if (from == size())
        return kVVErrGeneric;
    mNames.erase(mNames.begin() + from);
    // The position counts in the list after the erase: moving a to 3 in (a b c d) gives (b c d),
    // then (b c a d). The last position inserts at the end.
    mNames.insert(mNames.begin() + (position - 1), VVElement(mCurrent));
    mCurrentPosition = static_cast<std::uint32_t>(position);
    return kVVErrNone;
}

VVErr VVNamedList::remove() {
    if (!contains(mCurrent))
        return kVVErrGeneric;
    (void)mTable.remove(mCurrent); // always kVVErrNone
    if (const std::uint32_t index = indexOf(mCurrent); index != size())
        mNames.erase(mNames.begin() + index);
    mCurrent = kVVSymEmpty;
    mCurrentPosition = 0;
    mCurrentItem = VVObject();
    return kVVErrNone;
}

// Unknown names are skipped, but every listed name must appear exactly once. For (a b c), the
// input (c x a b) gives (c a b), while (c a) is refused. The list is replaced only after these
// checks, so a refusal changes nothing.
VVErr VVNamedList::order(const VVValue& names) {
    VVValue ordered;
    std::unordered_set<const void*> seen;
    for (const VVElement& element : names) {
        const VVSymbol name = symbolOf(element);
        if (!contains(name))
            continue;
        // A repeated name would push another one out of the list.
        if (!seen.insert(name.base()).second)
            return kVVErrGeneric;
        ordered.append(name);
    }
    if (ordered.size() != mNames.size())
        return kVVErrGeneric;
    mNames = ordered;
    // The current item stays the same but may now stand elsewhere, so its position is looked up
    // again.
    if (const std::uint32_t position = positionOf(mCurrent); position != 0)
        mCurrentPosition = position;
    return kVVErrNone;
}

VVErr VVNamedList::rename(VVSymbol newName) {
    if (newName == kVVSymEmpty || selectCurrent() != kVVErrNone)
        return kVVErrGeneric;
    if (newName == mCurrent) {
        mCurrentPosition = positionOf(mCurrent);
        return kVVErrNone;
    }
    if (contains(newName))
        return kVVErrGeneric;
    VVValue stored;
    (void)mTable.lookup(mCurrent, stored); // present: selectCurrent found it
    // The value is stored under the new name before the old entry goes, so a failed append loses
    // nothing.
    if (const VVErr err = mTable.append(newName, stored); err != kVVErrNone)
        return err;
    (void)mTable.remove(mCurrent); // always kVVErrNone
    // Replacing the name in its own slot keeps the order of the list.
    const std::uint32_t index = indexOf(mCurrent);
    if (index != size())
        mNames[index] = newName;
    mCurrent = newName;
    mCurrentPosition = index != size() ? index + 1 : mCurrentPosition;
    return kVVErrNone;
}

void VVNamedList::beginReading() noexcept {
    mReadItem = VVObject();
    mReadRefused = false;
}

// The new item becomes current, but the position from before add() is put back. A refusal empties
// mReadItem and is remembered until endReading() reports it, even if later items are accepted.
VVErr VVNamedList::openReadItem(VVSymbol name, const VVObject& item) {
    const std::uint32_t position = mCurrentPosition;
    if (add(name, item) != kVVErrNone) {
        mReadItem = VVObject();
        mReadRefused = true;
        return kVVErrGeneric;
    }
    mCurrentPosition = position;
    mReadItem = item;
    return kVVErrNone;
}

VVErr VVNamedList::endReading() noexcept {
    mReadItem = VVObject();
    const bool refused = mReadRefused;
    mReadRefused = false;
    return refused ? kVVErrGeneric : kVVErrNone;
}

// Unlike resolve(), this neither clips a position nor touches the selection. A symbol is accepted
// unchecked, so callers must test what find() gives.
bool VVNamedList::nameOf(const VVElement& element, VVSymbol& name) const {
    if (element.type() == kVVDataTypeSymbol) {
        name = element.symbol();
        return true;
    }
    std::int32_t position = 0;
    if (!isPosition(element, position) || position < 1 || static_cast<std::uint32_t>(position) > size())
        return false;
    name = nameAt(static_cast<std::uint32_t>(position));
    return true;
}

VVErr VVNamedList::interpolationItems(const VVValue& input, VVObject& first, VVObject& second,
                                      double& ratio) const {
    if (input.size() != 3 || input[2].type() != kVVDataTypeFloat64)
        return kVVErrGeneric;
    // Both by name or both by position.
    if ((input[0].type() == kVVDataTypeSymbol) != (input[1].type() == kVVDataTypeSymbol))
        return kVVErrGeneric;
    VVSymbol firstName;
    VVSymbol secondName;
    if (!nameOf(input[0], firstName) || !nameOf(input[1], secondName))
        return kVVErrGeneric;
    first = find(firstName);
    second = find(secondName);
    if (!first.valid() || !second.valid())
        return kVVErrGeneric;
    // Passing through float rounds the ratio to single precision, so 0.1 comes out as about
    // 0.1000000015.
    ratio = static_cast<float>(input[2].as<double>());
    return kVVErrNone;
}

// Reads pairs of reference and factor; items and factors grow together, so equal indexes belong
// together. Pairs appended before a failure stay in both, so check the answer before using them.
VVErr VVNamedList::mixItems(const VVValue& input, VVValue& items, VVValue& factors) const {
    if (input.size() % 2 != 0)
        return kVVErrGeneric;
    std::int32_t position = 0;
    for (std::size_t i = 0; i < input.size(); i += 2) {
        const VVElement& reference = input[i];
        const bool isName = reference.type() == kVVDataTypeSymbol;
        if ((!isName && !isPosition(reference, position)) ||
            input[i + 1].type() != kVVDataTypeFloat64)
            continue; // a pair of other types counts for nothing
        VVSymbol name;
        if (!nameOf(reference, name))
            return kVVErrGeneric; // a position outside the list: nothing mixed
        const VVObject item = find(name);
        if (!item.valid())
            continue;
        items.append(item);
        factors.append(input[i + 1].as<double>());
    }
    return kVVErrNone;
}

// Without a second element, the name is built from the current one: "A" gives "A - copy". If that
// is already listed, the answer is kVVSymEmpty, which add() refuses.
VVSymbol VVNamedList::copyName(const VVValue& input) const {
    VVSymbol name = kVVSymEmpty;
    if (input.size() < 2)
        name = VVSymbol((std::string(current().c_str()) + " - copy").c_str());
    else if (input[1].type() == kVVDataTypeSymbol)
        name = input[1].symbol();
    // A name that would hide a listed item is refused.
    return contains(name) ? kVVSymEmpty : name;
}

VVErr VVNamedList::moveAsMessage(const VVValue& input) {
    // Resolving comes before the size check, so a refused message can still have changed the
    // current name.
    if (input.empty() || resolve(input[0], false) != kVVErrNone)
        return kVVErrGeneric;
    if (input.size() != 2 || move(input[1]) != kVVErrNone)
        return kVVErrGeneric;
    return kVVErrNone;
}

VVErr VVNamedList::removeAsMessage(const VVValue& input) {
    // Only a single element is taken as a reference; otherwise remove() acts on the name already
    // current.
    if (input.size() == 1 && resolve(input[0], false) != kVVErrNone)
        return kVVErrGeneric;
    return remove() != kVVErrNone ? kVVErrGeneric : kVVErrNone;
}

VVErr VVNamedList::renameAsMessage(const VVValue& input) {
    if (input.empty() || resolve(input[0], false) != kVVErrNone)
        return kVVErrGeneric;
    if (input.size() != 2 || input[1].type() != kVVDataTypeSymbol)
        return kVVErrGeneric;
    return rename(input[1].symbol()) != kVVErrNone ? kVVErrGeneric : kVVErrNone;
}
