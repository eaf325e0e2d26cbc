/*
 * Maintains a tree of nodes told apart among their siblings by name and instance, compared by
 * symbol entry pointer. Children stand in a vector; above kScannedChildren a hash table over the
 * same nodes answers lookups and keeps hints for numbering new instances. setChild and unlinkChild
 * hold the vector, each child's slot index and the table in step, so none of these may be changed
 * alone. Upward and downward links are made separately: setParent sets mParent, setChild on the
 * parent adds the child. getAddress climbs the upward links.
 */
#include "VVNode.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "VVGlobalsCache.h"
#include "VVList.h"
#include "VVNodeDirectory.h"
#include "VVValue.h"

namespace {

/// A whole "*" is a wildcard; "a*" is literal.
bool isWildcard(const VVSymbol& symbol) noexcept {
    return symbol.view() == "*";
}

VVValue pointerValue(VVNode* node) {
    return VVValue(static_cast<void*>(node));
}

// Hashes the two pointers, not the texts, which suffices because lookups compare pointers too.
// Different multipliers keep a swapped name and instance apart. Aligned pointers leave the low
// bits of the products zero, and the final shift folds higher bits down to where the slot mask
// reads them.
std::size_t hashOf(const VVSymbolBase* name, const VVSymbolBase* instance) noexcept {
    std::uint64_t h = reinterpret_cast<std::uintptr_t>(name) * 0x9E3779B97F4A7C15ull;
    h ^= reinterpret_cast<std::uintptr_t>(instance) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<std::size_t>(h ^ (h >> 29));
}

} // namespace

VVNode::VVNode(const VVSymbol& name, const VVSymbol& instance, const VVObject& object,
               void* context, VVNodeDirectory* directory)
    : mName(name), mInstance(instance), mObject(object), mContext(context), mDirectory(directory) {}

VVNode::~VVNode() {
    // The directory deletes children before their parents; anything left is
    // deleted here, without recursion, so that no child outlives its parent
    // and a deep subtree cannot exhaust the stack.
    std::vector<VVNode*> pending;
    for (VVNode* child : children()) {
        // Cutting the upward link first keeps the child's destructor from calling unlinkChild on a
        // parent that is being taken apart.
        child->mParent = nullptr;
        pending.push_back(child);
    }
    mChildren.reset();
    mChildTable.reset();
    while (!pending.empty()) {
        VVNode* node = pending.back();
        pending.pop_back();
        for (VVNode* child : node->children()) {
            child->mParent = nullptr;
            pending.push_back(child);
        }
        node->mChildren.reset();
        node->mChildTable.reset();
        delete node;
    }
    unlinkFromParent();
    mContext = nullptr;
}

VVErr VVNode::setContext(void* context) noexcept {
    mContext = context;
    return kVVErrNone;
}

VVErr VVNode::setObject(VVObject object) {
    mObject = std::move(object);
    return kVVErrNone;
}

//==============================================================================
// Children.

std::size_t VVNode::probe(const VVSymbolBase* name, const VVSymbolBase* instance) const noexcept {
    // Returns the slot of the matching child, or the empty slot where it would go, so findChild
    // can return the slot's content directly. Needs a table whose size is a power of two, for the
    // mask, and at least one empty slot, without which a miss would loop forever.
    const std::vector<VVNode*>& slots = mChildTable->slots;
    const std::size_t mask = slots.size() - 1;
    for (std::size_t slot = hashOf(name, instance) & mask;; slot = (slot + 1) & mask) {
        const VVNode* child = slots[slot];
        if (child == nullptr ||
            (child->mName.base() == name && child->mInstance.base() == instance))
            return slot;
    }
}

const std::vector<VVNode*>& VVNode::children() const noexcept {
    if (mChildren)
        return *mChildren;
    // A leaf's. Never destroyed: nodes may still be read while the library's
    // statics go away.
    static const std::vector<VVNode*>& sNone = *new std::vector<VVNode*>;
    return sNone;
}

// Drops the table while the children are few enough to scan, otherwise builds a new one from the
// vector. The capacity doubles from 16: 40 children need at least 80 slots and get 128.
void VVNode::rebuildChildTable() {
    if (children().size() <= kScannedChildren) {
        mChildTable.reset();
        return;
    }
    // At most half full, so that probes stay short and always end.
    std::size_t capacity = 16;
    while (capacity < 2 * children().size())
        capacity *= 2;
    auto table = std::make_unique<ChildTable>();
    table->slots.assign(capacity, nullptr);
    // The hints concern numbers, not slots, so they stay true when the table grows.
    if (mChildTable != nullptr)
        table->freeInstanceHints = std::move(mChildTable->freeInstanceHints);
    mChildTable = std::move(table);
    for (VVNode* child : children())
        mChildTable->slots[probe(child->mName.base(), child->mInstance.base())] = child;
}

bool VVNode::hasChildNamed(const VVSymbol& name) const noexcept {
    for (const VVNode* child : children())
        if (child->mName.base() == name.base())
            return true;
    return false;
}

VVNode* VVNode::findChild(const VVSymbol& name, const VVSymbol& instance) const noexcept {
    if (mChildTable != nullptr)
        return mChildTable->slots[probe(name.base(), instance.base())];
    for (VVNode* child : children())
        if (child->mName.base() == name.base() && child->mInstance.base() == instance.base())
            return child;
    return nullptr;
}

// Finds the lowest free number from 1 up: beside b, b.1 and b.2 it gives 3. A name no child uses
// is an error and leaves outInstance untouched. Nothing is reserved; the number counts as taken
// only once setChild adds a node with it.
VVErr VVNode::generateInstance(const VVSymbol& name, VVSymbol& outInstance) {
    if (!hasChildNamed(name))
        return kVVErrGeneric;
    // Room for any 64-bit number: the children are finite, so a free number
    // is always found long before the counter could wrap.
    char digits[24];
    std::uint64_t first = 1;
    std::uint64_t* hint = nullptr;
    if (mChildTable != nullptr) {
        // A name asked for the first time starts at 1; a later call resumes at the stored hint
        // instead of testing the taken numbers again.
        hint = &mChildTable->freeInstanceHints.try_emplace(name.base(), 1).first->second;
        first = *hint;
    }
    for (std::uint64_t number = first;; ++number) {
        const auto written = std::to_chars(digits, digits + sizeof digits, number);
        const VVSymbol candidate(std::string_view(digits, written.ptr - digits));
        if (findChild(name, candidate) == nullptr) {
            // Every number below this one is taken; a caller that does not
            // take it leaves the hint true, as the next call tests it first.
            if (hint != nullptr)
                *hint = number;
            outInstance = candidate;
            return kVVErrNone;
        }
    }
}

// Keeps the rule that all numbers below a hint are taken when a child leaves. With a hint of 7,
// removing b.3 lowers it to 3, while removing b.9 changes nothing. Requires the table to exist.
void VVNode::lowerFreeInstanceHint(const VVNode& child) noexcept {
    const auto hint = mChildTable->freeInstanceHints.find(child.mName.base());
    if (hint == mChildTable->freeInstanceHints.end())
        return;
    // Only the texts generateInstance makes count: digits without a leading 0.
    const std::string_view text = child.mInstance.view();
    std::uint64_t number = 0;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || text[0] == '0' || read.ec != std::errc() ||
        read.ptr != text.data() + text.size())
        return;
    hint->second = std::min(hint->second, number);
}

// Refuses a second child with the same name and instance. It does not set child->mParent, which
// has to be done separately.
VVErr VVNode::setChild(VVNode* child) {
    if (findChild(child->mName, child->mInstance) != nullptr)
        return kVVErrGeneric;
    if (!mChildren)
        mChildren = std::make_unique<std::vector<VVNode*>>(); // the first child
    // The index is taken before the push, so it is the child's position in the vector; unlinkChild
    // uses it to avoid a search.
    child->mSlotInParent = static_cast<std::uint32_t>(mChildren->size());
    mChildren->push_back(child);
    // Without a table the rebuild decides whether one is due. With one, it grows before it is more
    // than half full: at 16 slots the ninth child leads to 32.
    if (mChildTable == nullptr || 2 * mChildren->size() > mChildTable->slots.size())
        rebuildChildTable();
    else
        mChildTable->slots[probe(child->mName.base(), child->mInstance.base())] = child;
    return kVVErrNone;
}

void VVNode::unlinkChild(VVNode* child) noexcept {
    const std::size_t slot = child->mSlotInParent;
    if (!mChildren)
        return;
    std::vector<VVNode*>& siblings = *mChildren;
    if (slot >= siblings.size() || siblings[slot] != child)
        return;
    // The last sibling fills the gap, so removal takes constant time but changes the order: a, b,
    // c, d without b becomes a, d, c. Loops that unlink while walking the children must allow for
    // this.
    VVNode* last = siblings.back();
    siblings[slot] = last;
    last->mSlotInParent = static_cast<std::uint32_t>(slot);
    siblings.pop_back();
    if (mChildTable == nullptr)
        return;
    if (siblings.size() <= kScannedChildren) {
        mChildTable.reset();
        return;
    }
    lowerFreeInstanceHint(*child);
    // Linear probing: empty the slot, then move back each later entry of the
    // run that its home slot no longer reaches.
    std::vector<VVNode*>& slots = mChildTable->slots;
    const std::size_t mask = slots.size() - 1;
    std::size_t hole = probe(child->mName.base(), child->mInstance.base());
    if (slots[hole] != child)
        return;
    slots[hole] = nullptr;
    // A probe stops at the first empty slot, so a bare hole would hide entries further along the
    // run. An entry may stay only if its home lies after the hole, up to its own slot, counted
    // around the end. With 16 slots, hole 14 and an entry in slot 1, home 15 stays but home 14
    // moves into the hole, and slot 1 becomes the next hole.
    for (std::size_t next = (hole + 1) & mask; slots[next] != nullptr; next = (next + 1) & mask) {
        const std::size_t home =
            hashOf(slots[next]->mName.base(), slots[next]->mInstance.base()) & mask;
        const bool reachable =
            hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (reachable)
            continue;
        slots[hole] = slots[next];
        slots[next] = nullptr;
        hole = next;
    }
}

void VVNode::unlinkFromParent() noexcept {
    if (mParent != nullptr) {
        mParent->unlinkChild(this);
        mParent = nullptr;
    }
}

// "*" stands for any name or any instance. A node without children gives kVVErrGeneric, and an
// unknown name or exact pair gives kVVErrValueNotFound. A wildcard name with an instance nobody
// has still succeeds, with an empty list.
VVErr VVNode::getChildren(const VVSymbol& name, const VVSymbol& instance, VVList& out) const {
    (void)out.clear(); // clearing a list cannot fail
    if (children().empty())
        return kVVErrGeneric;
    const bool anyInstance = isWildcard(instance);
    if (isWildcard(name)) {
        for (VVNode* child : children())
            if (anyInstance || child->mInstance == instance)
                if (const VVErr err = out.append(pointerValue(child)); err != kVVErrNone)
                    return err;
        return kVVErrNone;
    }
    if (!hasChildNamed(name))
        return kVVErrValueNotFound;
    if (anyInstance) {
        for (VVNode* child : children())
            if (child->mName.base() == name.base())
                if (const VVErr err = out.append(pointerValue(child)); err != kVVErrNone)
                    return err;
        return kVVErrNone;
    }
    VVNode* child = findChild(name, instance);
    if (child == nullptr)
        return kVVErrValueNotFound;
    if (const VVErr err = out.append(pointerValue(child)); err != kVVErrNone)
        return err;
    return kVVErrNone;
}

VVErr VVNode::getChildrenName(VVList& out) const {
    (void)out.clear(); // clearing a list cannot fail
    if (children().empty())
        return kVVErrGeneric;
    // Lists each name once, in order of first appearance: b.1, c, b.2 gives b, c.
    std::unordered_set<const VVSymbolBase*> listed;
    for (const VVNode* child : children())
        if (listed.insert(child->mName.base()).second)
            if (const VVErr err = out.append(VVValue(child->mName)); err != kVVErrNone)
                return err;
    return kVVErrNone;
}

VVErr VVNode::getChildrenInstance(const VVSymbol& name, VVList& out) const {
    (void)out.clear(); // clearing a list cannot fail
    if (children().empty() || !hasChildNamed(name))
        return kVVErrGeneric;
    for (const VVNode* child : children())
        if (child->mName.base() == name.base())
            if (const VVErr err = out.append(VVValue(child->mInstance)); err != kVVErrNone)
                return err;
    return kVVErrNone;
}

//==============================================================================
// Place in the tree.

VVErr VVNode::setParent(VVAddress parentAddress, bool* newInstanceCreated) {
    // Looks for an existing parent first and has the directory create one only if there is none.
    // mParent is also set when the created parent raises the flag, although the result is then an
    // error.
    bool created = false;
    bool* flag = newInstanceCreated != nullptr ? newInstanceCreated : &created;
    *flag = false;
    VVNode* parent = mDirectory->walkTo(parentAddress.normalize());
    if (parent != nullptr) {
        mParent = parent;
        return kVVErrNone;
    }
    if (mDirectory->VVNodeCreate(parentAddress, VVObject(), nullptr, &parent, flag) != kVVErrNone ||
        parent == nullptr)
        return kVVErrGeneric;
    mParent = parent;
    return *flag ? kVVErrGeneric : kVVErrNone;
}

void VVNode::appendLevel(std::string& text) const {
    text += mName.view();
    if (!mInstance.string().isEmpty()) {
        text += '.';
        text += mInstance.view();
    }
}

// Gives the absolute address, or the part below from. A node without parent yields the root
// address at once, whatever from is.
VVErr VVNode::getAddress(VVAddress& out, VVAddress from) const {
    if (mParent == nullptr) {
        out = kVVAdrsRoot;
        return kVVErrNone;
    }
    // The levels from this node up to the top, then written top down: linear
    // in the depth, without recursion.
    std::vector<const VVNode*> levels;
    levels.reserve(mDepth + 1);
    std::size_t length = 0;
    for (const VVNode* level = this; level != nullptr; level = level->mParent) {
        levels.push_back(level);
        length += level->mName.view().size() + level->mInstance.view().size() + 2;
    }
    std::string text;
    text.reserve(length);
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        if ((*level)->mParent == nullptr) {
            text += (*level)->mName.view(); // the root's "/" (or a detached top's name)
            continue;
        }
        if (!text.empty() && text.back() != '/')
            text += '/';
        (*level)->appendLevel(text);
    }
    // The text constructor drops the ".0" of an instance "0".
    out = VVAddress(std::string_view(text));
    if (!from.isEmpty()) {
        const VVAddress normalizedFrom = from.normalize();
        // Only the number of levels in from counts; it is not checked to be an ancestor. For
        // "/a/b.1" and from "/a", one separator makes splitAt leave "b.1" as the tail. The root's
        // own "/" would count as one level too many, hence 0, which leaves "a/b.1".
        const unsigned int separators =
            normalizedFrom == kVVAdrsRoot ? 0 : normalizedFrom.countSeparator();
        VVAddress head;
        VVAddress tail;
        // Too few levels leave tail empty, the documented answer.
        (void)out.splitAt(separators, head, tail);
        out = tail;
    }
    return kVVErrNone;
}

VVErr VVNode::setNameInstance(VVAddress& nameInstance, VVSymbol& newInstance,
                              bool* newInstanceCreated) {
    return mDirectory->renameNode(this, nameInstance, newInstance, newInstanceCreated);
}
