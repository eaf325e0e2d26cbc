/*
 * Keeps an index from address to node in step with the node tree, resolves aliases and wildcards
 * against it, and tells observers when an address appears or goes. Creation builds missing
 * ancestors, links the node, indexes it and then notifies; removal notifies first, then drops the
 * index entry and the aliases, and deletes the node after its children. Observers are called in
 * the middle of these steps and may change the tree, which is why nodes are looked up again after
 * a notification. The mutex guards the observer tables; nodes, index and aliases are changed
 * without it. It is held during the calls to observers, so it must allow the same thread to enter
 * again.
 */
#include "VVNodeDirectory.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string_view>

#include "VVAddressItem.h"
#include "VVGlobalsCache.h"
#include "VVList.h"
#include "VVNode.h"
#include "VVNodeLib.h"
#include "VVObjectBase.h"
#include "VVValue.h"

namespace {

// True for a '*' anywhere in the text, so "/a*" counts too, although VVNode::getChildren then
// takes "a*" as a literal name.
bool hasWildcard(const VVAddress& address) noexcept {
    return address.view().find('*') != std::string_view::npos;
}

// A broad test on the text: "/a.05" matches as well. A match merely makes createNode read the
// address again from its text, which leaves such an instance alone.
bool hasInstanceZero(const VVAddress& address) noexcept {
    return address.view().find(".0") != std::string_view::npos;
}

/// The nodes held by a list of one-pointer values (as Lookup fills it).
std::vector<VVNode*> nodesOf(const VVList& list) {
    VVValue elements;
    list.assignToValue(elements);
    std::vector<VVNode*> nodes;
    nodes.reserve(elements.size());
    // Null pointers are left out, so the result can be shorter than the list; the order is kept.
    for (const VVElement& element : elements)
        if (void* pointer = element.pointer())
            nodes.push_back(static_cast<VVNode*>(pointer));
    return nodes;
}

VVValue pointerValue(VVNode* node) {
    return VVValue(static_cast<void*>(node));
}

/// Children of node in the order of before (stable), or as the node keeps them.
std::vector<VVNode*> sortedChildren(const VVNode* node, VVNodeComparison before) {
    const std::vector<VVNode*>& children = node->getChildNodes();
    if (before == nullptr || children.size() < 2)
        return children;
    // The comparison takes its entries by non-const reference: sort indices
    // over entries that stay in place.
    std::vector<VVValue> entries;
    entries.reserve(children.size());
    for (VVNode* child : children)
        entries.push_back(pointerValue(child));
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // With three children the indices 0, 1, 2 may become 2, 0, 1, and the result is then children
    // 2, 0, 1. Children that compare equal stay in the order the node keeps them.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return before(entries[a], entries[b]); });
    std::vector<VVNode*> sorted;
    sorted.reserve(order.size());
    for (const std::size_t index : order)
        sorted.push_back(children[index]);
    return sorted;
}

/// The filter test reads and compiles its filters once per search: a search
/// given testNodeUsingFilter runs a prepared filter instead.
struct PreparedTest {
    VVNodeTest test;
    void* argument;
    std::unique_ptr<VVNodeFilter> filter;

    PreparedTest(VVNodeTest givenTest, void* givenArgument)
        : test(givenTest), argument(givenArgument) {
        // Recognised by the function's address; in this case the argument must point to a VVValue
        // holding the filters.
        if (test == &testNodeUsingFilter) {
            filter = std::make_unique<VVNodeFilter>(static_cast<const VVValue*>(argument));
            test = &VVNodeFilter::test;
            // Points into the filter this object owns, so the prepared test has to live as long as
            // the search that uses it.
            argument = filter.get();
        }
    }
    bool accepts(VVNode* node) const { return test(node, argument); }
};

// Goes depth first and appends a node before what lies below it. A node the test refuses is still
// searched below. A depthLimit of 0 means no limit and 1 means the direct children alone.
void lookForBelow(VVNode* node, const PreparedTest& test, VVList& out, unsigned char depthLimit,
                  VVNodeComparison before, VVNode** levelFirst) {
    const std::vector<VVNode*> children = sortedChildren(node, before);
    for (VVNode* child : children) {
        if (test.accepts(child)) {
            out.append(pointerValue(child));
            if (levelFirst != nullptr && *levelFirst == nullptr)
                *levelFirst = child;
        }
        // With a limit of 2 the children pass on 1, so the grandchildren are tested and nothing
        // below them. The 0 is passed on as it is, since 0 - 1 would become 255. The null last
        // argument makes levelFirst report direct children of the start node alone.
        if (depthLimit != 1)
            lookForBelow(child, test, out, depthLimit == 0 ? 0 : depthLimit - 1, before, nullptr);
    }
}

// Tests all children of a node, then everything below them, before it turns to the next node of
// the list. So a deep match under the first node wins over a direct child of the second. The first
// hit ends the search, and result is written on a hit alone.
bool isThereBelow(const std::vector<VVNode*>& nodes, const PreparedTest& test, bool* found,
                  VVNode** result) {
    for (VVNode* node : nodes) {
        const std::vector<VVNode*> children = node->getChildNodes();
        if (children.empty()) {
            *found = false;
            continue;
        }
        for (VVNode* child : children)
            if (test.accepts(child)) {
                *found = true;
                *result = child;
                return true;
            }
        *found = false;
        if (isThereBelow(children, test, found, result))
            return true;
    }
    return false;
}

} // namespace

//==============================================================================
// Life cycle.

VVNodeDirectory::VVNodeDirectory(VVSymbol name) : mName(name) {
    init();
}

// Observers stay registered while the tree is taken down, so they hear of each indexed node below
// the root; the root itself goes without a notification.
VVNodeDirectory::~VVNodeDirectory() {
    // Every address below the root is told, parents before their children.
    while (mRoot != nullptr && mRoot->hasChildren()) {
        VVNode* child = mRoot->getChildNodes().back();
        VVAddress address;
        child->getAddress(address);
        // A refused child would stay last in the list and the loop would never end, so it is
        // deleted without telling anyone.
        if (removeSubtree(address, child) != kVVErrNone && mRoot->hasChildren() &&
            mRoot->getChildNodes().back() == child)
            deleteSilently(child);
    }
    delete mRoot;
    mRoot = nullptr;
    mNodes.clear();
    mAliases.clear();
    ObserverIndex dropped; // released after the lock is given back
    std::scoped_lock lock(mMutex);
    dropped.swap(mObservers);
    mPatternKeys.clear();
    mObservedCount.store(0, std::memory_order_release);
}

VVErr VVNodeDirectory::setName(VVSymbol name) {
    mName = name;
    return kVVErrNone;
}

VVErr VVNodeDirectory::getAddresses(VVValue& addresses) const {
    addresses.clear();
    addresses.reserve(mNodes.size());
    // Includes the root, in the order of the index rather than in text order.
    for (const auto& [key, node] : mNodes)
        addresses.append(VVSymbol(const_cast<VVSymbolBase*>(key)));
    return kVVErrNone;
}

// Brings the directory back to a lone root. Registered observers are kept: they hear of the old
// addresses going and of the new root.
VVErr VVNodeDirectory::init() {
    // Told in text order, so every parent is told before its children.
    std::vector<VVAddress> addresses;
    addresses.reserve(mNodes.size());
    for (const auto& [key, node] : mNodes)
        addresses.emplace_back(static_cast<VVAddressBase*>(const_cast<VVSymbolBase*>(key)));
    // A text sorts before any longer text that begins with it: "/", "/a", "/a/b".
    std::sort(addresses.begin(), addresses.end(),
              [](const VVAddress& a, const VVAddress& b) { return a.view() < b.view(); });
    for (const VVAddress& address : addresses)
        if (VVNode* node = indexedNode(address))
            notifyObservers(address, node, kVVAddressDestroyed);

    // Emptied before the nodes are deleted, so that no entry points to a deleted node.
    mNodes.clear();
    mAliases.clear();
    if (mRoot != nullptr) {
        deleteSilently(mRoot);
        mRoot = nullptr;
    }
    bool generated = false;
    // The root's context is the directory itself. Nodes created without a context take their
    // parent's, so it passes down the tree.
    return createNode(kVVAdrsRoot, VVObject(), this, &mRoot, &generated, true);
}

// Touches neither index nor aliases nor observers; the caller must have cleared or ruled out
// entries for these nodes.
void VVNodeDirectory::deleteSilently(VVNode* node) noexcept {
    // Post-order without recursion, so a deep tree cannot exhaust the stack.
    std::vector<VVNode*> pending{node};
    while (!pending.empty()) {
        VVNode* current = pending.back();
        if (current->hasChildren()) {
            // For a node a with children b and c the stack goes a; a, c; then c is deleted, b
            // follows the same way, and a goes last. Each deletion takes the child out of its
            // parent's list, which is what ends the loop.
            pending.push_back(current->getChildNodes().back());
            continue;
        }
        pending.pop_back();
        delete current; // unlinks itself from its parent
    }
}

//==============================================================================
// Registration.

VVErr VVNodeDirectory::VVNodeCreate(const VVAddress& address, const VVObject& object, void* context,
                                    VVNode** newNode, bool* newInstanceCreated) {
    // Passes false for isRoot, so the root cannot be created from outside.
    return createNode(address, object, context, newNode, newInstanceCreated, false);
}

// An address already in use is no error: the node gets the next free instance, so creating "/a" a
// second time makes "/a.1", and newInstanceCreated becomes true. Relative addresses are refused.
// The output arguments are written on success alone, after the observers have been told.
VVErr VVNodeDirectory::createNode(const VVAddress& address, const VVObject& object, void* context,
                                  VVNode** newNode, bool* newInstanceCreated, bool isRoot) {
    if (address.getType() != kVVAddressAbsolute)
        return kVVErrGeneric;
    VVAddress normalized = address.normalize();
    // A composed address may carry an instance "0"; the tree keys every node
    // by the text form, in which it is dropped.
    if (hasInstanceZero(normalized))
        normalized = VVAddress(normalized.view()).normalize();
    const bool isRootAddress = normalized == kVVAdrsRoot;
    // The root address is accepted from init alone, and init may create nothing else.
    if (isRootAddress != isRoot)
        return kVVErrGeneric;

    bool generated = false;
    VVSymbol instance = normalized.getInstance();
    if (VVNode* existing = indexedNode(normalized)) {
        // The root has no parent to number it, so a second root is refused.
        if (existing->getParent() == nullptr)
            return kVVErrGeneric;
        existing->getParent()->generateInstance(existing->getName(), instance);
        generated = true;
    }

    auto* node = new VVNode(normalized.getName(), instance, object, context, this);
    if (!isRootAddress) {
        bool parentGenerated = false;
        // Creates the missing ancestors through this same method, each indexed and told before its
        // child. For "/a/b/c" in an empty tree the order is "/a", "/a/b", "/a/b/c".
        node->setParent(normalized.getParent(), &parentGenerated);
        VVNode* parent = node->getParent();
        if (parent == nullptr) {
            delete node;
            return kVVErrGeneric;
        }
        // Taken meanwhile (an observer of an ancestor's creation registered
        // the same address): take the next free instance.
        while (parent->setChild(node) != kVVErrNone) {
            parent->generateInstance(node->mName, node->mInstance);
            generated = true;
        }
        // An explicit context is kept; a null one is replaced by the parent's.
        if (context == nullptr)
            node->setContext(parent->getContext());
    }

    VVAddress effective = normalized;
    // A generated instance changes the address, so it is built anew from the tree. The index and
    // the observers then get "/a.1" rather than "/a".
    if (generated)
        node->getAddress(effective);
    // Indexed before the notification, so that an observer can find the new node by its address.
    indexNode(effective, node);
    notifyObservers(effective, node, kVVAddressCreated);

    if (newNode != nullptr)
        *newNode = node;
    if (newInstanceCreated != nullptr)
        *newInstanceCreated = generated;
    return kVVErrNone;
}

// Removes the node with all below it, then each ancestor left without children and without a valid
// object. If "/a" and "/a/b" carry no object and hold nothing else, removing "/a/b/c" takes them
// away too. The result tells of the node itself, not of the pruning.
VVErr VVNodeDirectory::VVNodeRemove(const VVAddress& address) {
    const VVAddress normalized = address.normalize();
    if (normalized == kVVAdrsRoot)
        return kVVErrGeneric;
    VVNode* node = nullptr;
    const VVErr found = getVVNode(normalized, &node);
    if (found != kVVErrNone)
        return found;
    // The root, or a node whose removal is under way (an observer told of it
    // asks again): refused.
    if (node == mRoot || node->mIsBeingRemoved)
        return kVVErrGeneric;
    // Through an alias the node is removed under its own address, so that
    // its index entry goes with it.
    VVAddress own = normalized;
    if (indexedNode(normalized) != node)
        node->getAddress(own);
    // Read before the removal, because the node is deleted by it.
    VVAddress parentAddress;
    node->getParent()->getAddress(parentAddress);

    const VVErr result = removeSubtree(own, node);
    if (result != kVVErrNone)
        return result;

    // Prune the ancestors left as empty placeholders. Found again by address
    // each time: an observer may have changed the tree meanwhile.
    while (parentAddress != kVVAdrsRoot) {
        VVNode* parent = indexedNode(parentAddress);
        if (parent == nullptr || parent->hasChildren() || parent->getObject().valid())
            break;
        VVAddress grandparentAddress;
        if (parent->getParent() == nullptr)
            break;
        // Also read first: removeSubtree deletes the parent, and with it the way to the next level
        // up.
        parent->getParent()->getAddress(grandparentAddress);
        if (removeSubtree(parentAddress, parent) != kVVErrNone)
            break;
        parentAddress = grandparentAddress;
    }
    return result;
}

// The observers are told while the node is still indexed and its children are in place, and a
// parent is told before its children. On kVVErrNone the node is deleted and the pointer must not
// be used again.
VVErr VVNodeDirectory::removeSubtree(const VVAddress& address, VVNode* node) {
    if (node->mIsBeingRemoved)
        return kVVErrGeneric;
    // Stays set until the node is deleted, so a removal asked for by an observer during the
    // notification is refused.
    node->mIsBeingRemoved = true;
    notifyObservers(address, node, kVVAddressDestroyed);
    // An observer may have removed it while it was told.
    if (indexedNode(address) != node)
        return kVVErrGeneric;
    unindexNode(address);
    // Done while the node still exists, as the observers of the aliases are handed its pointer.
    removeAliasesOf(node);
    while (node->hasChildren()) {
        VVNode* child = node->getChildNodes().back();
        VVAddress childAddress;
        // Still possible at this point: the child and the nodes above it remain linked until each
        // is deleted.
        child->getAddress(childAddress);
        // Without this branch a child that removeSubtree refuses would stay last in the list and
        // the loop would not end.
        if (removeSubtree(childAddress, child) != kVVErrNone && node->hasChildren() &&
            node->getChildNodes().back() == child)
            deleteSilently(child); // not indexed: nothing to tell
    }
    delete node; // unlinks itself from its parent
    return kVVErrNone;
}

//==============================================================================
// Lookups.

VVErr VVNodeDirectory::getVVNode(const char* text, VVNode** node) const {
    return getVVNode(VVAddress(text), node);
}

// Rewrites through one alias, tries the index, and repeats while nothing is found. With the alias
// "/t/al" for "/t", "/t/al/al/c" becomes "/t/al/c", then "/t/c". The node argument is written on
// success alone.
VVErr VVNodeDirectory::getVVNodeThroughAliases(const VVAddress& address, VVNode** node) const {
    // Each step rewrites through one alias. An alias below its own target
    // legitimately takes one step per repetition (/t/al/al/al), so the bound
    // is generous; it only cuts off rewriting that would never end.
    constexpr std::size_t kMaxRewrites = 256;
    VVAddress current = address;
    for (std::size_t step = 0; step < kMaxRewrites; ++step) {
        // No alias applies any more, so further steps could not change the address.
        if (replaceAlias(current) != kVVErrNone)
            return kVVErrGeneric;
        if (VVNode* found = indexedNode(current.normalize())) {
            *node = found;
            return kVVErrNone;
        }
    }
    return kVVErrGeneric;
}

// Resolves a wildcard address from the top down: first the parents, by calling itself, then the
// matching children of each. The list passed in should be empty, because the wildcard branch takes
// all it holds as parents, while the literal branch appends without clearing.
VVErr VVNodeDirectory::Lookup(VVAddress address, VVList& out, VVNode** first) const {
    if (address.getType() != kVVAddressAbsolute)
        return kVVErrGeneric;
    // A bare "*" is widened to "*.*", so it also finds children that have an instance.
    if (address.getName() == kVVSymStar && address.getInstance().string().isEmpty())
        return Lookup(address.appendInstance(kVVSymStar), out, first);
    if (hasWildcard(address)) {
        VVNode* parentFirst = nullptr;
        const VVErr parentResult = Lookup(address.getParent(), out, &parentFirst);
        if (parentResult != kVVErrNone)
            return parentResult;
        // Copied out of the list before it is cleared and filled with the children.
        const std::vector<VVNode*> parents = nodesOf(out);
        std::vector<VVNode*> collected;
        VVList children;
        for (VVNode* parent : parents) {
            // A parent without such a child is skipped; the search fails only if no parent gave
            // one.
            if (parent->getChildren(address.getName(), address.getInstance(), children) !=
                kVVErrNone)
                continue;
            for (VVNode* child : nodesOf(children))
                collected.push_back(child);
        }
        out.clear();
        if (collected.empty())
            return kVVErrGeneric;
        for (VVNode* child : collected)
            out.append(pointerValue(child));
        if (first != nullptr)
            *first = collected.front();
        return kVVErrNone;
    }
    VVNode* node = nullptr;
    if (getVVNode(address, &node) != kVVErrNone)
        return kVVErrGeneric;
    out.append(pointerValue(node));
    if (first != nullptr)
        *first = node;
    return kVVErrNone;
}

//==============================================================================
// Aliases.

VVErr VVNodeDirectory::AliasCreate(VVAddress alias, VVAddress address) {
    if (alias.getType() != kVVAddressAbsolute || !alias.getAttribute().string().isEmpty() ||
        !address.getAttribute().string().isEmpty())
        return kVVErrGeneric;
    VVNode* node = nullptr;
    const VVErr found = getVVNode(address, &node);
    if (found != kVVErrNone)
        return found;
    VVAddress target;
    // The node's own address is stored, not the one given. An alias made through another alias
    // therefore still works after that other one is removed.
    node->getAddress(target);
    // An alias at or above its own target would rewrite its own expansion
    // again and again.
    std::int8_t depth = 0;
    const VVAddressComparisonFlag relation = alias.compare(target, depth);
    // With "/t" as an alias for "/t/x", "/t/y" would become "/t/x/y", then "/t/x/x/y", and so on.
    if (relation == kVVAddressEqual || relation == kVVAddressUpper)
        return kVVErrGeneric;
    const VVAddress key = alias.normalize();
    for (const AliasEntry& entry : mAliases)
        if (entry.alias.normalize() == key)
            return kVVErrNone; // a name registered twice keeps its first registration
    // The separator count is worked out once here and tells replaceAlias where to cut an address
    // that lies below the alias.
    mAliases.push_back(AliasEntry{alias, node, target, key.countSeparator()});
    notifyObservers(alias, node, kVVAddressCreated);
    return kVVErrNone;
}

// Takes away the alias and leaves the node in place. The alias has to resolve first, otherwise the
// error of that lookup is answered.
VVErr VVNodeDirectory::AliasRemove(VVAddress alias) {
    VVNode* node = nullptr;
    const VVErr found = getVVNode(alias, &node);
    if (found != kVVErrNone)
        return found;
    VVAddress own;
    node->getAddress(own);
    const VVAddress key = alias.normalize();
    // The address is the node's own and not an alias; removing the node is the task of
    // VVNodeRemove.
    if (own == key)
        return kVVErrGeneric;
    const auto entry = std::find_if(mAliases.begin(), mAliases.end(), [&](const AliasEntry& e) {
        return e.alias.normalize() == key;
    });
    if (entry == mAliases.end())
        return kVVErrValueNotFound; // resolved through an alias above it, not an alias itself
    // Erased before the notification, so the observers find the alias already gone.
    mAliases.erase(entry);
    notifyObservers(alias, node, kVVAddressDestroyed);
    return kVVErrNone;
}

// Makes a single rewrite, using the first alias in order of registration that equals the address
// or lies above it. When none applies, the address is unchanged and the result is kVVErrGeneric.
VVErr VVNodeDirectory::replaceAlias(VVAddress& address) const {
    for (const AliasEntry& entry : mAliases) {
        std::int8_t depth = 0;
        const VVAddressComparisonFlag relation = address.compare(entry.alias, depth);
        if (relation == kVVAddressEqual) {
            address = entry.target;
            return kVVErrNone;
        }
        if (relation == kVVAddressLower) {
            VVAddress head;
            VVAddress tail;
            // With the alias "/x" for "/t/a", "/x/b" is cut after the alias's one separator into
            // "/x" and "b", which gives "/t/a/b".
            address.splitAt(entry.separatorCount, head, tail);
            address = entry.target.appendAddress(tail);
            return kVVErrNone;
        }
    }
    return kVVErrGeneric;
}

// Expects the node's own address, since the index alone is asked. The alias registered first wins,
// and an alias of an ancestor does not count.
VVErr VVNodeDirectory::getAlias(VVAddress address, VVAddress& alias) const {
    VVNode* node = indexedNode(address.normalize());
    if (node == nullptr)
        return kVVErrValueNotFound;
    for (const AliasEntry& entry : mAliases)
        if (entry.node == node) {
            alias = entry.alias;
            return kVVErrNone;
        }
    return kVVErrValueNotFound;
}

void VVNodeDirectory::removeAliasesOf(VVNode* node) {
    if (mAliases.empty())
        return;
    std::vector<VVAddress> removed;
    std::erase_if(mAliases, [&](const AliasEntry& entry) {
        if (entry.node != node)
            return false;
        removed.push_back(entry.alias);
        return true;
    });
    // Sent after all entries are gone: an observer may create or remove aliases, which must not
    // happen while the list is being walked.
    for (const VVAddress& alias : removed)
        notifyObservers(alias, node, kVVAddressDestroyed);
}

// Matches by node, because the address stored in the entry is the old one. The alias texts stay as
// they are.
void VVNodeDirectory::retargetAliasesOf(VVNode* node, const VVAddress& target) {
    for (AliasEntry& entry : mAliases)
        if (entry.node == node)
            entry.target = target;
}

//==============================================================================
// Searches.

VVErr VVNodeDirectory::LookFor(VVList* start, VVNodeTest test, void* argument, VVList& out,
                               VVNode** first, unsigned char depthLimit,
                               VVNodeComparison before) const {
    // Set before the arguments are checked, so that it is null after a failed call too.
    if (first != nullptr)
        *first = nullptr;
    if (start == nullptr || start->isEmpty() || test == nullptr)
        return kVVErrGeneric;
    const PreparedTest prepared(test, argument);
    for (VVNode* node : nodesOf(*start)) {
        if (!node->hasChildren())
            continue;
        VVNode* levelFirst = nullptr;
        // The matches of each start node are added after those already in the list; nothing is
        // cleared here.
        lookForBelow(node, prepared, out, depthLimit, before, &levelFirst);
        if (first == nullptr)
            continue;
        // A match among the direct children of the start node is preferred. If the matches lie
        // deeper, the head of the list is reported. Each start node that has children can set the
        // pointer anew.
        if (levelFirst != nullptr)
            *first = levelFirst;
        else if (!out.isEmpty())
            *first = static_cast<VVNode*>(out.getHead()[0].pointer());
    }
    return kVVErrNone;
}

// The return value does not say whether a node was found: it is kVVErrNone after any completed
// search, and the answer is in found. The node argument is written on a hit alone.
VVErr VVNodeDirectory::IsThere(VVList* start, VVNodeTest test, void* argument, bool* found,
                               VVNode** node) const {
    if (start == nullptr || start->isEmpty() || test == nullptr)
        return kVVErrGeneric;
    bool localFound = false;
    VVNode* localNode = nullptr;
    bool* foundFlag = found != nullptr ? found : &localFound;
    VVNode** result = node != nullptr ? node : &localNode;
    *foundFlag = false;
    const PreparedTest prepared(test, argument);
    isThereBelow(nodesOf(*start), prepared, foundFlag, result);
    return kVVErrNone;
}

// Copies the tree below the address into the item, level by level, with the children ordered by
// priority, then name, then instance. Items already present are reused, so a second call adds what
// is new.
VVErr VVNodeDirectory::fillAddressItem(VVAddressItem* item, VVAddress address) const {
    VVNode* node = nullptr;
    if (item == nullptr || getVVNode(address, &node) != kVVErrNone)
        return kVVErrGeneric;
    // Relative addresses are taken below the node's own address, which is
    // the given one unless an alias led here.
    VVAddress own;
    node->getAddress(own);
    for (VVNode* child : sortedChildren(node, &compareNodePriorityThenNameThenInstance)) {
        VVAddress relative;
        // Gives the one level below: for a child "/a/b" and the node "/a" the relative address is
        // "b".
        child->getAddress(relative, own);
        VVAddressItem* level = nullptr;
        const VVErr found = item->find(relative, &level);
        if (found == kVVErrValueNotFound) {
            item->append(relative, &level);
            // Done for new items alone; one that was already there keeps its selection.
            level->setSelection(true, false);
        } else if (found != kVVErrNone) {
            continue;
        }
        fillAddressItem(level, own.appendAddress(relative));
    }
    return kVVErrNone;
}

//==============================================================================
// Observers.

bool VVNodeDirectory::isPatternKey(const VVAddress& key) {
    // Such keys cannot be found by an exact lookup of the changed address and its parents, so they
    // are listed apart and compared at each change.
    return key.getType() != kVVAddressAbsolute || hasWildcard(key);
}

// The limit is the number of levels below the address that are still reported: 0 means the address
// itself, 1 its children as well, and a negative value no limit. Registering the same observer
// again with the same limit changes nothing.
VVErr VVNodeDirectory::addObserverForNotifications(VVAddress address, const VVObject& observer,
                                                   signed char maxDepthDifference) {
    const VVAddress key = address.normalize();
    const bool hasLimit = maxDepthDifference >= 0;
    const std::int8_t limit = hasLimit ? maxDepthDifference : 0;
    std::scoped_lock lock(mMutex);
    auto [position, isNew] = mObservers.try_emplace(key.base());
    if (isNew) {
        if (isPatternKey(key))
            mPatternKeys.push_back(key.base());
        // Counts observed addresses, not observers. It lets notifyObservers leave without taking
        // the lock when there are none.
        mObservedCount.store(mObservers.size(), std::memory_order_release);
    }
    ObserverList& list = position->second;
    for (const ObserverEntry& entry : list.entries)
        if (entry.isActive && entry.observer == observer && entry.hasLimit == hasLimit &&
            entry.limit == limit)
            return kVVErrNone;
    list.entries.push_back(ObserverEntry{observer, limit, hasLimit, true});
    return kVVErrNone;
}

// The first active entry for the same instance decides which limit is removed. An observer
// registered with limits 0 and 2 therefore needs two calls. An address nobody observes answers
// kVVErrValueNotFound, an observer not registered there kVVErrGeneric.
VVErr VVNodeDirectory::removeObserverForNotifications(VVAddress address, const VVObject& observer) {
    const VVAddress key = address.normalize();
    std::vector<VVObject> released; // released after the lock is given back
    {
        std::scoped_lock lock(mMutex);
        const auto position = mObservers.find(key.base());
        if (position == mObservers.end())
            return kVVErrValueNotFound;
        ObserverList& list = position->second;
        const auto first =
            std::find_if(list.entries.begin(), list.entries.end(), [&](const ObserverEntry& e) {
                return e.isActive && e.observer.instance() == observer.instance();
            });
        if (first == list.entries.end())
            return kVVErrGeneric;
        const bool hasLimit = first->hasLimit;
        const std::int8_t limit = first->limit;
        const auto matches = [&](const ObserverEntry& e) {
            return e.isActive && e.observer == observer && e.hasLimit == hasLimit &&
                   e.limit == limit;
        };
        if (mDeliveryDepth > 0) {
            // A delivery may be walking this list: blank the entries now and
            // compact once the outermost delivery is done.
            for (ObserverEntry& entry : list.entries)
                if (matches(entry)) {
                    // An observer being called right now stays alive, because deliverToKey holds
                    // its own copy.
                    released.push_back(std::move(entry.observer));
                    entry.isActive = false;
                }
            list.hasBlanks = true;
            mNeedsCompaction = true;
        } else {
            for (ObserverEntry& entry : list.entries)
                if (matches(entry)) {
                    released.push_back(std::move(entry.observer));
                    entry.isActive = false;
                }
            std::erase_if(list.entries, [](const ObserverEntry& e) { return !e.isActive; });
            // The entry in the table, the pattern list and the count have to change together; a
            // pattern key left behind would be checked at each later change.
            if (list.entries.empty()) {
                mObservers.erase(position);
                std::erase(mPatternKeys, key.base());
                mObservedCount.store(mObservers.size(), std::memory_order_release);
            }
        }
    }
    return kVVErrNone;
}

// Must run with the lock held and no delivery under way, since it erases entries and whole lists
// that a delivery may be using.
void VVNodeDirectory::compactObservers() {
    mNeedsCompaction = false;
    for (auto position = mObservers.begin(); position != mObservers.end();) {
        ObserverList& list = position->second;
        if (list.hasBlanks) {
            std::erase_if(list.entries, [](const ObserverEntry& e) { return !e.isActive; });
            list.hasBlanks = false;
        }
        if (list.entries.empty()) {
            std::erase(mPatternKeys, position->first);
            position = mObservers.erase(position);
        } else {
            ++position;
        }
    }
    mObservedCount.store(mObservers.size(), std::memory_order_release);
}

// Lists the observed keys that may concern the changed address. A depth of 0 or more is the known
// distance from the key down to that address; -1 leaves the comparison to deliverToKey.
void VVNodeDirectory::collectObservedKeys(const VVAddress& normalized,
                                          std::vector<ObservedKey>& keys) const {
    const auto add = [&keys](const VVSymbolBase* key, int depth) {
        // One key can be reached by its own address and through an alias. Listing it once keeps
        // its observers from being told twice.
        for (const ObservedKey& known : keys)
            if (known.key == key)
                return;
        keys.push_back(ObservedKey{key, depth});
    };
    // With a wildcard or a relative address the exact lookups below could miss a match, so every
    // key is handed on for comparison.
    bool scanAll = normalized.getType() != kVVAddressAbsolute || hasWildcard(normalized);
    for (const AliasEntry& entry : mAliases)
        if (hasWildcard(entry.alias) || hasWildcard(entry.target))
            scanAll = true;
    if (scanAll) {
        for (const auto& [key, list] : mObservers)
            keys.push_back(ObservedKey{key, -1});
        return;
    }

    // Observed addresses equal to or above the changed one: its own chain of
    // parents, one exact lookup per level.
    std::vector<VVAddress> chain;
    // For "/a/b/c" the chain is "/a/b/c", "/a/b", "/a", "/", so the position in it equals the
    // depth. The loop relies on the root's parent being empty.
    for (VVAddress level = normalized; !level.isEmpty(); level = level.getParent())
        chain.push_back(level);
    for (std::size_t depth = 0; depth < chain.size(); ++depth)
        if (mObservers.contains(chain[depth].base()))
            add(chain[depth].base(), static_cast<int>(depth));

    // Patterns and relative keys may match anywhere.
    for (const VVSymbolBase* key : mPatternKeys)
        add(key, -1);

    // Observed addresses at or below an alias whose target is in the chain:
    // the alias followed by the levels of the changed address below the
    // target.
    for (const AliasEntry& entry : mAliases) {
        const auto target = std::find(chain.begin(), chain.end(), entry.target);
        if (target == chain.end())
            continue;
        VVAddress candidate = entry.alias.normalize();
        if (mObservers.contains(candidate.base()))
            add(candidate.base(), -1);
        // A reverse iterator made from the target starts one level below it. With the alias "/x"
        // for "/t" and "/t/a/b" changed, the candidates are "/x", then "/x/a", then "/x/a/b".
        for (auto level = std::make_reverse_iterator(target); level != chain.rend(); ++level) {
            candidate = VVAddress::edit(kVVSymEmpty, candidate, level->getName(),
                                        level->getInstance(), kVVSymEmpty);
            if (mObservers.contains(candidate.base()))
                add(candidate.base(), -1);
        }
    }
}

// True when the key concerns the address and has an active entry, even if the depth limit kept
// each observer from being called.
bool VVNodeDirectory::deliverToKey(const ObservedKey& observed, const VVAddress& address,
                                   const VVAddress& normalized, VVNode* node,
                                   VVAddressNotificationFlag flag) {
    const auto position = mObservers.find(observed.key);
    if (position == mObservers.end())
        return false;
    // Lists are erased only once no delivery runs, so this one stays put.
    ObserverList& list = position->second;

    std::int8_t depth = 0;
    if (observed.depth >= 0) {
        // Held at 127 to fit the type; that is also the largest limit an observer can have.
        depth = static_cast<std::int8_t>(std::min(observed.depth, 127));
    } else {
        const VVAddress key(static_cast<VVAddressBase*>(const_cast<VVSymbolBase*>(observed.key)));
        VVAddressComparisonFlag relation = normalized.compare(key, depth);
        // The change lies above the observed address and is not reported here; removeSubtree tells
        // the addresses below a removed node one by one.
        if (relation == kVVAddressUpper)
            return false;
        if (relation == kVVAddressDifferent) {
            // The key may have been observed through an alias. With "/x" for "/t", the key "/x/a"
            // is compared again as "/t/a".
            VVAddress rewritten = key;
            if (replaceAlias(rewritten) != kVVErrNone)
                return false;
            relation = normalized.compare(rewritten, depth);
            if (relation != kVVAddressEqual && relation != kVVAddressLower)
                return false;
        }
    }
    const bool hasEntries = std::any_of(list.entries.begin(), list.entries.end(),
                                        [](const ObserverEntry& e) { return e.isActive; });
    if (!hasEntries)
        return false;

    // Indices, not iterators: an observer added now may reallocate the
    // entries; it waits for the next delivery.
    const std::size_t count = list.entries.size();
    for (std::size_t i = 0; i < count; ++i) {
        const ObserverEntry& entry = list.entries[i];
        // Skips blanked entries and changes too deep: with a limit of 1, a change two levels below
        // is not reported.
        if (!entry.isActive || (entry.hasLimit && entry.limit < depth))
            continue;
        // The call below may reallocate the entries, so the reference to the entry is not used
        // after it.
        const VVObject observer = entry.observer; // alive across its own call
        // Carries the address as the caller gave it, not its normalized form, followed by the
        // node, the flag and the observer.
        const VVValue notification(address, static_cast<void*>(node),
                                   static_cast<std::int8_t>(flag), observer);
        VVValue output;
        observer.send(kVVSym_notify, notification, output);
    }
    return true;
}

// Answers kVVErrGeneric when no observer was concerned; the callers in this document treat that as
// normal and ignore it.
VVErr VVNodeDirectory::notifyObservers(VVAddress address, VVNode* node,
                                       VVAddressNotificationFlag flag) {
    if (mObservedCount.load(std::memory_order_acquire) == 0)
        return kVVErrGeneric;
    std::scoped_lock lock(mMutex);
    const VVAddress normalized = address.normalize();
    // Gathered before the first delivery, so that an observer can register or unregister without
    // disturbing a walk over the table.
    std::vector<ObservedKey> keys;
    collectObservedKeys(normalized, keys);

    // Counts nested deliveries, as an observer can cause another change. While it is above 0,
    // removals merely blank their entries.
    ++mDeliveryDepth;
    bool delivered = false;
    for (const ObservedKey& key : keys)
        if (deliverToKey(key, address, normalized, node, flag))
            delivered = true;
    // The outermost delivery alone compacts, when no list is being walked any more.
    if (--mDeliveryDepth == 0 && mNeedsCompaction)
        compactObservers();
    return delivered ? kVVErrNone : kVVErrGeneric;
}

// Checks a single entry whose first element is the observer. The result is overwritten at each
// call, and an empty entry gives false without being read.
void findObserver(const VVValue& entry, void* instance, bool& found) {
    found = !entry.empty() && entry[0].object() == instance;
}
