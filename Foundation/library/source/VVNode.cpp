/*
 * Links named nodes into a tree and derives their addresses from that tree. A node keeps its
 * children twice, in a vector and in a table by name and then instance, and setChild and
 * unlinkChild change both together. Linking takes two steps: setParent sets the pointer upwards,
 * then setChild on the parent enters the node downwards. No node stores its address; getAddress
 * builds it from the chain of parents. The directory holds the index from address to node, so a
 * rename has to take a whole subtree out of that index and put it back.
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

/// Appends "name" or "name.instance" of node to text.
void appendLevel(std::string& text, const VVNode& node) {
    text += node.getName().view();
    if (!node.getInstance().string().isEmpty()) {
        text += '.';
        text += node.getInstance().view();
    }
}

/// Appends the levels from the top ancestor down to node: the top's name,
/// then each level below it preceded by '/' unless the text so far is the
/// root's "/".
void appendPath(std::string& text, const VVNode& node) {
    // Ends the recursion. For node "b" with instance "1" below "a" below the root, the text grows
    // as "/", "/a", "/a/b.1".
    if (node.getParent() == nullptr) {
        text += node.getName().view();
        return;
    }
    appendPath(text, *node.getParent());
    if (!text.empty() && text.back() != '/')
        text += '/';
    appendLevel(text, node);
}

VVValue pointerValue(VVNode* node) {
    return VVValue(static_cast<void*>(node));
}

} // namespace

// Neither links nor indexes the node: the directory's createNode does that afterwards with
// setParent, setChild and indexNode.
VVNode::VVNode(const VVSymbol& name, const VVSymbol& instance, const VVObject& object,
               void* context, VVNodeDirectory* directory)
    : mName(name), mInstance(instance), mObject(object), mContext(context), mDirectory(directory) {}

// Leaves the directory's index, its aliases and the observers untouched, so whoever deletes an
// indexed node must deal with those first.
VVNode::~VVNode() {
    // The directory removes (and notifies) every child before it deletes a
    // node; anything left is deleted here so that no child outlives its parent.
    while (!mChildren.empty()) {
        VVNode* child = mChildren.back();
        unlinkChild(child);
        // Cleared before the delete, so that the child's own destructor does not come back to this
        // node to unlink itself again.
        child->mParent = nullptr;
        delete child;
    }
    unlinkFromParent();
    mContext = nullptr;
}

// The context is borrowed: the destructor clears the pointer without freeing it.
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

VVNode* VVNode::findChild(const VVSymbol& name, const VVSymbol& instance) const noexcept {
    // Both steps look up by base(), so symbols of equal text must share one base. A "*" gets no
    // special treatment here.
    const auto names = mChildrenByName.find(name.base());
    if (names == mChildrenByName.end())
        return nullptr;
    const auto child = names->second.find(instance.base());
    return child == names->second.end() ? nullptr : child->second;
}

// Keeps the rule generateInstance relies on: every number below the hint is taken. With 1, 2 and 3
// in use and the hint at 3, freeing "2" lowers the hint to 2.
void VVNode::lowerFreeInstanceHint(const VVSymbol& name, const VVSymbol& instance) noexcept {
    const auto hint = mFreeInstanceHint.find(name.base());
    if (hint == mFreeInstanceHint.end())
        return;
    // Only the texts generateInstance makes count: digits without a leading 0.
    const std::string_view text = instance.view();
    std::uint64_t number = 0;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || text[0] == '0' || read.ec != std::errc() ||
        read.ptr != text.data() + text.size())
        return;
    hint->second = std::min(hint->second, number);
}

// Finds the lowest free number from 1 upwards; a lone child without an instance gives "1". Nothing
// is reserved: the number is taken once the caller passes the child to setChild. Fails when no
// child has this name.
VVErr VVNode::generateInstance(const VVSymbol& name, VVSymbol& outInstance) {
    const auto names = mChildrenByName.find(name.base());
    if (names == mChildrenByName.end())
        return kVVErrGeneric;
    // Room for any 64-bit number: the table is finite, so a free number is
    // always found long before the counter could wrap.
    char digits[24];
    // A reference into the table, so the assignment in the loop is remembered for the next call.
    std::uint64_t& hint = mFreeInstanceHint.try_emplace(name.base(), 1).first->second;
    for (std::uint64_t number = hint;; ++number) {
        const auto written = std::to_chars(digits, digits + sizeof digits, number);
        const VVSymbol candidate(std::string_view(digits, written.ptr - digits));
        if (!names->second.contains(candidate.base())) {
            // Every number below this one is taken; a caller that does not
            // take it leaves the hint true, as the next call tests it first.
            hint = number;
            outInstance = candidate;
            return kVVErrNone;
        }
    }
}

// Fails, with the child list unchanged, when the name and instance are taken. The child's own
// parent pointer is not set here; that is the work of setParent.
VVErr VVNode::setChild(VVNode* child) {
    InstanceTable& instances = mChildrenByName[child->mName.base()];
    if (!instances.emplace(child->mInstance.base(), child).second)
        return kVVErrGeneric;
    // The position in the vector, which lets unlinkChild take the child out without a search.
    child->mSlotInParent = mChildren.size();
    mChildren.push_back(child);
    return kVVErrNone;
}

// Finds the child by its current name and instance, so it must run before either is changed. The
// child's parent pointer stays as it was.
void VVNode::unlinkChild(VVNode* child) noexcept {
    const auto names = mChildrenByName.find(child->mName.base());
    if (names != mChildrenByName.end()) {
        const auto entry = names->second.find(child->mInstance.base());
        if (entry != names->second.end() && entry->second == child) {
            names->second.erase(entry);
            lowerFreeInstanceHint(child->mName, child->mInstance);
        }
        // An empty table must not stay behind: generateInstance and getChildrenInstance take the
        // presence of a name as proof of at least one child. Dropping the hint too restarts the
        // numbering at 1.
        if (names->second.empty()) {
            mChildrenByName.erase(names);
            mFreeInstanceHint.erase(child->mName.base());
        }
    }
    const std::size_t slot = child->mSlotInParent;
    if (slot < mChildren.size() && mChildren[slot] == child) {
        // The last child fills the gap, so the order of the children is not kept: removing a from
        // a, b, c leaves c, b.
        VVNode* last = mChildren.back();
        mChildren[slot] = last;
        last->mSlotInParent = slot;
        mChildren.pop_back();
    }
}

void VVNode::unlinkFromParent() noexcept {
    if (mParent != nullptr) {
        mParent->unlinkChild(this);
        mParent = nullptr;
    }
}

// A node without children answers kVVErrGeneric, and an exact name or instance that is absent
// kVVErrValueNotFound. A "*" as name answers kVVErrNone even when no instance matched and the list
// is empty.
VVErr VVNode::getChildren(const VVSymbol& name, const VVSymbol& instance, VVList& out) const {
    out.clear();
    if (mChildren.empty())
        return kVVErrGeneric;
    const bool anyInstance = isWildcard(instance);
    if (isWildcard(name)) {
        for (VVNode* child : mChildren)
            if (anyInstance || child->mInstance == instance)
                out.append(pointerValue(child));
        return kVVErrNone;
    }
    const auto names = mChildrenByName.find(name.base());
    if (names == mChildrenByName.end())
        return kVVErrValueNotFound;
    if (anyInstance) {
        // Walks the vector rather than the instance table, so the result has the same order as
        // with a "*" name.
        for (VVNode* child : mChildren)
            if (child->mName.base() == name.base())
                out.append(pointerValue(child));
        return kVVErrNone;
    }
    const auto child = names->second.find(instance.base());
    if (child == names->second.end())
        return kVVErrValueNotFound;
    out.append(pointerValue(child->second));
    return kVVErrNone;
}

VVErr VVNode::getChildrenName(VVList& out) const {
    out.clear();
    if (mChildren.empty())
        return kVVErrGeneric;
    std::unordered_set<const VVSymbolBase*> listed;
    // The insertion succeeds the first time a name is met, so a.1, b, a.2 gives a, b.
    for (const VVNode* child : mChildren)
        if (listed.insert(child->mName.base()).second)
            out.append(VVValue(child->mName));
    return kVVErrNone;
}

VVErr VVNode::getChildrenInstance(const VVSymbol& name, VVList& out) const {
    out.clear();
    if (mChildren.empty() || !mChildrenByName.contains(name.base()))
        return kVVErrGeneric;
    for (const VVNode* child : mChildren)
        if (child->mName.base() == name.base())
            out.append(VVValue(child->mInstance));
    return kVVErrNone;
}

//==============================================================================
// Place in the tree.

VVErr VVNode::setParent(VVAddress parentAddress, bool* newInstanceCreated) {
    // Sets the upward pointer alone; the caller still has to call setChild on the parent. A
    // missing parent is created with an empty object, and createNode comes back here for the
    // levels above it.
    if (VVNode* found = mDirectory->indexedNode(parentAddress)) {
        mParent = found;
        return kVVErrNone;
    }
    bool created = false;
    bool* flag = newInstanceCreated != nullptr ? newInstanceCreated : &created;
    VVNode* parent = nullptr;
    mDirectory->createNode(parentAddress, VVObject(), nullptr, &parent, flag, false);
    mParent = parent;
    // A parent that could not be created also ends in kVVErrNone, with mParent null, so createNode
    // tests getParent() instead of this result.
    if (!*flag || mParent == nullptr)
        return kVVErrNone;
    return mParent->mInstance.string().isEmpty() ? kVVErrNone : kVVErrGeneric;
}

VVErr VVNode::getAddress(VVAddress& out, VVAddress from) const {
    if (mParent == nullptr) {
        out = kVVAdrsRoot;
        return kVVErrNone;
    }
    std::string text;
    text.reserve(64);
    appendPath(text, *this);
    // The text constructor drops the ".0" of an instance "0".
    out = VVAddress(std::string_view(text));
    // Here from must be an address above this node: its number of separators decides where to cut,
    // and its names are not compared. The root counts as 0.
    if (!from.isEmpty()) {
        const VVAddress normalizedFrom = from.normalize();
        const unsigned int separators =
            normalizedFrom == kVVAdrsRoot ? 0 : normalizedFrom.countSeparator();
        VVAddress head;
        VVAddress tail;
        out.splitAt(separators, head, tail);
        out = tail;
    }
    return kVVErrNone;
}

// Tells and unindexes the whole subtree under its old addresses, relinks this node under the new
// name, then indexes and tells it again under the new ones. The root is refused. When the wanted
// name is taken, newInstance receives the generated instance; otherwise it is not written.
VVErr VVNode::setNameInstance(VVAddress& nameInstance, VVSymbol& newInstance,
                              bool* newInstanceCreated) {
    if (mParent == nullptr)
        return kVVErrGeneric;
    bool generated = false;
    bool* flag = newInstanceCreated != nullptr ? newInstanceCreated : &generated;

    // The subtree's addresses, parents before children: exactly the index
    // keys that equal the old address or begin with it and "/".
    std::vector<std::pair<VVAddress, VVNode*>> moved;
    std::vector<VVNode*> pending{this};
    while (!pending.empty()) {
        VVNode* node = pending.back();
        pending.pop_back();
        VVAddress address;
        node->getAddress(address);
        if (mDirectory->indexedNode(address) == node)
            moved.emplace_back(address, node);
        // Pushed in reverse, so that the children are popped in their own order.
        for (auto child = node->mChildren.rbegin(); child != node->mChildren.rend(); ++child)
            pending.push_back(*child);
    }
    for (const auto& [address, node] : moved) {
        // Told before the entry goes, so an observer can still look up the old address during its
        // call.
        mDirectory->notifyObservers(address, node, kVVAddressDestroyed);
        mDirectory->unindexNode(address);
    }

    VVNode* parent = mParent;
    // Must precede the new name, as the old one is the key of the table entry. The parent pointer
    // remains, which keeps getAddress working below.
    parent->unlinkChild(this);
    // A composed name may carry an instance "0": read it through the text
    // form, as every address that enters the tree is read.
    const VVAddress canonical(nameInstance.string().view());
    mName = canonical.getName();
    mInstance = canonical.getInstance();
    *flag = false;
    // Renaming to "b" beside an existing "b" fails once, then succeeds as "b.1".
    while (parent->setChild(this) != kVVErrNone) {
        parent->generateInstance(mName, mInstance);
        newInstance = mInstance;
        *flag = true;
    }

    for (const auto& [oldAddress, node] : moved) {
        VVAddress address;
        node->getAddress(address);
        mDirectory->indexNode(address, node);
        // Index and aliases are brought up to date before the observers are told, so what they
        // look up already leads to the new address.
        mDirectory->retargetAliasesOf(node, address);
        mDirectory->notifyObservers(address, node, kVVAddressCreated);
    }
    return kVVErrNone;
}
