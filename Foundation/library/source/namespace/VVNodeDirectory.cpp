#include "VVNodeDirectory.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

#include "VVAddressItem.h"
#include "VVGlobalsCache.h"
#include "VVList.h"
#include "VVNode.h"
#include "VVNodeLib.h"
#include "VVObjectBase.h"
#include "VVValue.h"

namespace {

bool hasWildcard(const VVAddress& address) noexcept {
    return address.view().find('*') != std::string_view::npos;
}

bool hasInstanceZero(const VVAddress& address) noexcept {
    return address.view().find(".0") != std::string_view::npos;
}

/// The nodes held by a list of one-pointer values (as Lookup fills it).
std::vector<VVNode*> nodesOf(const VVList& list) {
    VVValue elements;
    (void)list.assignToValue(elements); // fails only when memory runs out, leaving the nodes short
    std::vector<VVNode*> nodes;
    nodes.reserve(elements.size());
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
        if (test == &testNodeUsingFilter) {
            filter = std::make_unique<VVNodeFilter>(static_cast<const VVValue*>(argument));
            test = &VVNodeFilter::test;
            argument = filter.get();
        }
    }
    bool accepts(VVNode* node) const { return test(node, argument); }
};

/// Appends the accepted descendants of node, depth first, a node before its
/// descendants; levelFirst becomes the first accepted child of node. An
/// explicit stack, so depth costs no call stack.
void lookForBelow(VVNode* node, const PreparedTest& test, VVList& out, unsigned char depthLimit,
                  VVNodeComparison before, VVNode** levelFirst) {
    struct Step {
        VVNode* node;
        unsigned int depth;
    };
    std::vector<Step> pending;
    const auto pushChildren = [&](VVNode* parent, unsigned int depth) {
        const std::vector<VVNode*> children = sortedChildren(parent, before);
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.push_back(Step{*child, depth});
    };
    pushChildren(node, 1);
    while (!pending.empty()) {
        const Step step = pending.back();
        pending.pop_back();
        if (test.accepts(step.node)) {
            // Fails only when memory runs out, leaving the list short.
            (void)out.append(pointerValue(step.node));
            if (step.depth == 1 && levelFirst != nullptr && *levelFirst == nullptr)
                *levelFirst = step.node;
        }
        if (depthLimit == 0 || step.depth < depthLimit)
            pushChildren(step.node, step.depth + 1);
    }
}

/// Tests the children of each node before going down into them, first child
/// first; true with *result once one is accepted.
bool isThereBelow(const std::vector<VVNode*>& nodes, const PreparedTest& test, bool* found,
                  VVNode** result) {
    std::vector<VVNode*> pending(nodes.rbegin(), nodes.rend());
    while (!pending.empty()) {
        VVNode* node = pending.back();
        pending.pop_back();
        const std::vector<VVNode*> children = node->getChildNodes();
        for (VVNode* child : children)
            if (test.accepts(child)) {
                *found = true;
                *result = child;
                return true;
            }
        *found = false;
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.push_back(*child);
    }
    return false;
}

/// The levels of a normalized absolute address text: the text after each
/// '/', up to the next one.
std::vector<std::string_view> levelsOf(std::string_view text) {
    std::vector<std::string_view> levels;
    if (text.size() < 2 || text.front() != '/')
        return levels;
    std::size_t start = 1;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('/', start), text.size());
        levels.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return levels;
}

/// The name and instance of one level text (the instance after its first '.').
void splitLevel(std::string_view level, VVSymbol& name, VVSymbol& instance) {
    const std::size_t dot = level.find('.');
    name = VVSymbol(level.substr(0, dot));
    instance = dot == std::string_view::npos ? kVVSymEmpty : VVSymbol(level.substr(dot + 1));
}

/// The length of the text holding its first count levels.
std::size_t prefixLength(std::string_view text, std::size_t count) {
    std::size_t position = 0;
    for (std::size_t level = 0; level <= count; ++level) {
        position = text.find('/', position + (level == 0 ? 0 : 1));
        if (position == std::string_view::npos)
            return text.size();
    }
    return position;
}

/// node and its descendants, parents before children.
std::vector<VVNode*> subtreeOf(VVNode* node) {
    std::vector<VVNode*> nodes{node};
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (VVNode* child : nodes[i]->getChildNodes())
            nodes.push_back(child);
    return nodes;
}

VVAddress addressOf(const VVNode* node) {
    VVAddress address;
    (void)node->getAddress(address); // always kVVErrNone
    return address;
}

} // namespace

//==============================================================================
// Life cycle.

VVNodeDirectory::ChangeScope::ChangeScope(VVNodeDirectory& directory) noexcept
    : mDirectory(directory) {
    ++mDirectory.mChangeDepth;
}

VVNodeDirectory::ChangeScope::~ChangeScope() {
    if (--mDirectory.mChangeDepth == 0)
        mDirectory.deleteRetired();
}

namespace {

std::uint64_t nextDirectorySerial() noexcept {
    static std::atomic<std::uint64_t> sLast{0};
    return ++sLast;
}

} // namespace

VVNodeDirectory::VVNodeDirectory(VVSymbol name) : mName(name), mSerial(nextDirectorySerial()) {
    (void)init(); // a constructor cannot answer; init only empties the tree
}

VVNodeDirectory::~VVNodeDirectory() {
    {
        // Every address below the root is told, parents before their children.
        ChangeScope scope(*this);
        while (mRoot != nullptr && mRoot->hasChildren()) {
            PendingList pending;
            detachSubtree(mRoot->getChildNodes().back(), false, pending);
            deliver(pending);
        }
    }
    deleteRetired();
    for (VVNode* dropped : mDropped)
        deleteTree(dropped);
    mDropped.clear();
    if (mRoot != nullptr)
        deleteTree(mRoot);
    mRoot = nullptr;
    mNodes.clear();
    ObserverIndex dropped; // released after the lock is given back
    std::scoped_lock lock(mMutex);
    mAliases.clear();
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
    addresses.reserve(mNodeCount);
    for (const VVNode* node : subtreeOf(mRoot))
        addresses.append(VVSymbol(addressOf(node).base()));
    return kVVErrNone;
}

VVErr VVNodeDirectory::init() {
    ChangeScope scope(*this);
    PendingList pending;
    if (mRoot != nullptr) {
        const bool observed = isObserved();
        for (VVNode* node : subtreeOf(mRoot)) {
            if (observed)
                pending.push_back(Pending{addressOf(node), node, kVVAddressDestroyed});
            node->mIsDetached = true;
            node->mIndexKey = nullptr;
        }
        // Told in text order, so every parent is told before its children.
        std::sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
            return a.address.view() < b.address.view();
        });
        mNodes.clear();
        {
            std::scoped_lock lock(mMutex);
            mAliases.clear();
        }
        // Kept, objects and all, for registrants that still hold its nodes.
        mDropped.push_back(mRoot);
        mRoot = nullptr;
    }
    mRoot = new VVNode(kVVAdrsRoot.getName(), kVVAdrsRoot.getInstance(), VVObject(), this, this);
    indexNode(kVVAdrsRoot, mRoot);
    mNodeCount = 1;
    if (isObserved())
        pending.push_back(Pending{kVVAdrsRoot, mRoot, kVVAddressCreated});
    deliver(pending);
    return kVVErrNone;
}

std::size_t VVNodeDirectory::deleteDropped(std::vector<VVObject>& released) {
    if (mChangeDepth != 0 || mDropped.empty())
        return 0;
    std::vector<VVNode*> dropped;
    {
        // A delivery holds the lock for its whole notification; none that
        // started before init can be running once it is ours at depth 0, and
        // none that starts later can reach the dropped nodes.
        std::scoped_lock lock(mMutex);
        if (mDeliveryDepth != 0)
            return 0;
        dropped.swap(mDropped);
    }
    std::size_t deleted = 0;
    for (VVNode* root : dropped) {
        for (VVNode* node : subtreeOf(root)) {
            if (node->getObject().valid())
                released.push_back(node->getObject());
            ++deleted;
        }
        deleteTree(root);
    }
    return deleted;
}

void VVNodeDirectory::deleteTree(VVNode* node) noexcept {
    // Post-order without recursion, so a deep tree cannot exhaust the stack.
    std::vector<VVNode*> pending{node};
    while (!pending.empty()) {
        VVNode* current = pending.back();
        if (current->hasChildren()) {
            pending.push_back(current->getChildNodes().back());
            continue;
        }
        pending.pop_back();
        delete current; // unlinks itself from its parent
    }
}

void VVNodeDirectory::deleteRetired() noexcept {
    // Releasing an object may run code that changes the tree again: repeat
    // until nothing is left.
    while (!mRetired.empty()) {
        std::vector<VVNode*> retired;
        retired.swap(mRetired);
        // A detached top still names its old parent; that one may be retired
        // too, so every link is cut before anything is deleted.
        for (VVNode* top : retired)
            top->mParent = nullptr;
        for (VVNode* top : retired)
            deleteTree(top);
    }
}

void VVNodeDirectory::indexNode(const VVAddress& address, VVNode* node) {
    unindexNode(node);
    mNodes[address.base()] = node;
    node->mIndexKey = address.base();
}

void VVNodeDirectory::unindexNode(VVNode* node) noexcept {
    if (node->mIndexKey == nullptr)
        return;
    const auto found = mNodes.find(node->mIndexKey);
    if (found != mNodes.end() && found->second == node)
        mNodes.erase(found);
    node->mIndexKey = nullptr;
}

void VVNodeDirectory::deliver(const PendingList& pending) {
    for (const Pending& notification : pending) {
        if (notification.flag == kVVAddressCreated &&
            indexedNode(notification.address) != notification.node)
            continue; // undone or re-keyed by a nested change meanwhile
        // Observers' answers are ignored.
        (void)notifyObservers(notification.address, notification.node, notification.flag);
    }
}

//==============================================================================
// Registration.

VVErr VVNodeDirectory::VVNodeCreate(const VVAddress& address, const VVObject& object, void* context,
                                    VVNode** newNode, bool* newInstanceCreated) {
    return createNode(address, object, context, newNode, newInstanceCreated, false);
}

VVErr VVNodeDirectory::createNode(const VVAddress& address, const VVObject& object, void* context,
                                  VVNode** newNode, bool* newInstanceCreated, bool isRoot) {
    if (isRoot || address.getType() != kVVAddressAbsolute)
        return kVVErrGeneric;
    VVAddress normalized = address.normalize();
    // A composed address may carry an instance "0"; the tree keys every node
    // by the text form, in which it is dropped.
    if (hasInstanceZero(normalized))
        normalized = VVAddress(normalized.view()).normalize();
    if (normalized == kVVAdrsRoot || normalized.getType() != kVVAddressAbsolute)
        return kVVErrGeneric;
    const std::string_view text = normalized.view();
    const std::vector<std::string_view> levels = levelsOf(text);
    if (levels.empty())
        return kVVErrGeneric;

    ChangeScope scope(*this);
    const bool observed = isObserved();
    PendingList pending;
    const auto link = [&](VVNode* parent, VVNode* child) {
        (void)parent->setChild(child); // the walk found no such child, so the link cannot collide
        child->mParent = parent;
        child->mDepth = parent->mDepth + 1;
        if (child->mContext == nullptr)
            child->mContext = parent->mContext;
        ++mNodeCount;
    };

    // The indexed levels: the missing ones found by address, then created
    // top down (parser names, each indexed).
    const std::size_t leafDepth = levels.size();
    const std::size_t indexedLevels = std::min(leafDepth - 1, kIndexedDepth);
    VVAddress top = indexedLevels + 1 == leafDepth
                        ? normalized.getParent()
                        : VVAddress(text.substr(0, prefixLength(text, indexedLevels)));
    if (indexedLevels == 0)
        top = kVVAdrsRoot;
    std::vector<VVAddress> missing;
    VVNode* parent = indexedNode(top);
    for (VVAddress level = top; parent == nullptr; parent = indexedNode(level)) {
        if (level.isEmpty() || missing.size() > kIndexedDepth)
            return kVVErrGeneric;
        missing.push_back(level);
        level = level.getParent();
    }
    for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
        auto* node = new VVNode(level->getName(), level->getInstance(), VVObject(), nullptr, this);
        link(parent, node);
        indexNode(*level, node);
        if (observed)
            pending.push_back(Pending{*level, node, kVVAddressCreated});
        parent = node;
    }
    // The deeper levels: found and created by walking the tree (names split
    // from the text; indexed only when somebody is told of them).
    for (std::size_t depth = indexedLevels + 1; depth < leafDepth; ++depth) {
        VVSymbol name;
        VVSymbol instance;
        splitLevel(levels[depth - 1], name, instance);
        if (VVNode* existing = parent->findChild(name, instance)) {
            parent = existing;
            continue;
        }
        auto* node = new VVNode(name, instance, VVObject(), nullptr, this);
        link(parent, node);
        if (observed) {
            const VVAddress nodeAddress = addressOf(node);
            indexNode(nodeAddress, node);
            pending.push_back(Pending{nodeAddress, node, kVVAddressCreated});
        }
        parent = node;
    }

    // The node itself, with the first free instance when its own is taken.
    VVSymbol name = normalized.getName();
    VVSymbol instance = normalized.getInstance();
    if (leafDepth > kIndexedDepth)
        splitLevel(levels.back(), name, instance);
    bool generated = false;
    if (parent->findChild(name, instance) != nullptr) {
        // A child of that name exists, so a free instance is found.
        (void)parent->generateInstance(name, instance);
        generated = true;
    }
    auto* node = new VVNode(name, instance, object, context, this);
    link(parent, node);
    const VVAddress effective = generated ? addressOf(node) : normalized;
    indexNode(effective, node);
    if (observed)
        pending.push_back(Pending{effective, node, kVVAddressCreated});
    deliver(pending);

    if (newInstanceCreated != nullptr)
        *newInstanceCreated = generated;
    if (node->mIsDetached) {
        // An observer removed it: it is deleted when the outermost change ends.
        if (newNode != nullptr)
            *newNode = nullptr;
        return kVVErrGeneric;
    }
    if (newNode != nullptr)
        *newNode = node;
    return kVVErrNone;
}

VVErr VVNodeDirectory::VVNodeRemove(const VVAddress& address) {
    const VVAddress normalized = address.normalize();
    if (normalized == kVVAdrsRoot)
        return kVVErrGeneric;
    VVNode* node = nullptr;
    const VVErr found = getVVNode(normalized, &node);
    if (found != kVVErrNone)
        return found;
    if (node == mRoot || node->mIsDetached)
        return kVVErrGeneric;
    ChangeScope scope(*this);
    PendingList pending;
    detachSubtree(node, true, pending);
    deliver(pending);
    return kVVErrNone;
}

void VVNodeDirectory::detachSubtree(VVNode* node, bool prune, PendingList& pending) {
    const bool observed = isObserved();
    const auto detach = [&](VVNode* gone) {
        if (observed) {
            const VVAddress goneAddress =
                gone->mIndexKey != nullptr ? VVAddress(gone->mIndexKey) : addressOf(gone);
            pending.push_back(Pending{goneAddress, gone, kVVAddressDestroyed});
        }
        unindexNode(gone);
        gone->mIsDetached = true;
        --mNodeCount;
    };
    for (VVNode* gone : subtreeOf(node))
        detach(gone);
    // The top keeps naming its old parent while observers are told, so that
    // its address can still be read; the links are cut before deletion.
    VVNode* parent = node->mParent;
    parent->unlinkChild(node);
    mRetired.push_back(node);

    // The ancestors left as empty placeholders.
    while (prune && parent != mRoot && !parent->hasChildren() && !parent->mObject.valid()) {
        VVNode* above = parent->mParent;
        detach(parent);
        above->unlinkChild(parent);
        mRetired.push_back(parent);
        parent = above;
    }

    if (mAliases.empty())
        return;
    std::vector<Pending> aliases;
    {
        std::scoped_lock lock(mMutex);
        std::erase_if(mAliases, [&](const AliasEntry& entry) {
            if (!entry.node->mIsDetached)
                return false;
            aliases.push_back(Pending{entry.alias, entry.node, kVVAddressDestroyed});
            return true;
        });
    }
    if (observed)
        pending.insert(pending.end(), aliases.begin(), aliases.end());
}

VVErr VVNodeDirectory::renameNode(VVNode* node, VVAddress& nameInstance, VVSymbol& newInstance,
                                  bool* newInstanceCreated) {
    if (node->mParent == nullptr || node->mIsDetached)
        return kVVErrGeneric;
    ChangeScope scope(*this);
    const bool observed = isObserved();
    PendingList pending;
    bool generated = false;
    bool* flag = newInstanceCreated != nullptr ? newInstanceCreated : &generated;

    // Out of the index under the old addresses, parents before children.
    const std::vector<VVNode*> moved = subtreeOf(node);
    std::vector<VVNode*> rekeyed;
    for (VVNode* child : moved) {
        if (observed) {
            const VVAddress old =
                child->mIndexKey != nullptr ? VVAddress(child->mIndexKey) : addressOf(child);
            pending.push_back(Pending{old, child, kVVAddressDestroyed});
        }
        if (observed || child->mIndexKey != nullptr || child->mDepth <= kIndexedDepth)
            rekeyed.push_back(child);
        unindexNode(child);
    }

    VVNode* parent = node->mParent;
    parent->unlinkChild(node);
    // A composed name may carry an instance "0": read it through the text
    // form, as every address that enters the tree is read.
    const VVAddress canonical(nameInstance.string().view());
    node->mName = canonical.getName();
    node->mInstance = canonical.getInstance();
    *flag = false;
    while (parent->setChild(node) != kVVErrNone) {
        // A child of that name exists, so a free instance is found.
        (void)parent->generateInstance(node->mName, node->mInstance);
        newInstance = node->mInstance;
        *flag = true;
    }

    for (VVNode* child : rekeyed) {
        const VVAddress address = addressOf(child);
        indexNode(address, child);
        if (observed)
            pending.push_back(Pending{address, child, kVVAddressCreated});
    }
    if (!mAliases.empty()) {
        const std::unordered_set<const VVNode*> inSubtree(moved.begin(), moved.end());
        std::scoped_lock lock(mMutex);
        for (AliasEntry& entry : mAliases)
            if (inSubtree.contains(entry.node))
                entry.target = addressOf(entry.node);
    }
    deliver(pending);
    return kVVErrNone;
}

//==============================================================================
// Lookups.

VVErr VVNodeDirectory::getVVNode(const char* text, VVNode** node) const {
    return getVVNode(VVAddress(text), node);
}

VVNode* VVNodeDirectory::walkTo(const VVAddress& normalized) const {
    if (normalized.getType() != kVVAddressAbsolute)
        return nullptr;
    const std::string_view text = normalized.view();
    const std::vector<std::string_view> levels = levelsOf(text);
    if (levels.size() <= kIndexedDepth)
        return indexedNode(normalized);
    VVNode* node = indexedNode(VVAddress(text.substr(0, prefixLength(text, kIndexedDepth))));
    for (std::size_t depth = kIndexedDepth + 1; node != nullptr && depth <= levels.size();
         ++depth) {
        VVSymbol name;
        VVSymbol instance;
        splitLevel(levels[depth - 1], name, instance);
        node = node->findChild(name, instance);
    }
    return node;
}

VVErr VVNodeDirectory::getVVNodeOutsideIndex(const VVAddress& address, VVNode** node) const {
    const VVAddress normalized = address.normalize();
    if (normalized.countSeparator() > kIndexedDepth)
        if (VVNode* found = walkTo(normalized)) {
            *node = found;
            return kVVErrNone;
        }
    // Each step rewrites through one alias. An alias below its own target
    // legitimately takes one step per repetition (/t/al/al/al), so the bound
    // is generous; it only cuts off rewriting that would never end.
    constexpr std::size_t kMaxRewrites = 256;
    VVAddress current = address;
    for (std::size_t step = 0; step < kMaxRewrites; ++step) {
        if (replaceAlias(current) != kVVErrNone)
            return kVVErrGeneric;
        const VVAddress rewritten = current.normalize();
        VVNode* found = indexedNode(rewritten);
        if (found == nullptr && rewritten.countSeparator() > kIndexedDepth)
            found = walkTo(rewritten);
        if (found != nullptr) {
            *node = found;
            return kVVErrNone;
        }
    }
    return kVVErrGeneric;
}

VVErr VVNodeDirectory::Lookup(VVAddress address, VVList& out, VVNode** first) const {
    if (address.getType() != kVVAddressAbsolute)
        return kVVErrGeneric;
    if (address.getName() == kVVSymStar && address.getInstance().string().isEmpty())
        return Lookup(address.appendInstance(kVVSymStar), out, first);
    if (hasWildcard(address)) {
        VVNode* parentFirst = nullptr;
        const VVErr parentResult = Lookup(address.getParent(), out, &parentFirst);
        if (parentResult != kVVErrNone)
            return parentResult;
        const std::vector<VVNode*> parents = nodesOf(out);
        std::vector<VVNode*> collected;
        VVList children;
        for (VVNode* parent : parents) {
            if (parent->getChildren(address.getName(), address.getInstance(), children) !=
                kVVErrNone)
                continue;
            for (VVNode* child : nodesOf(children))
                collected.push_back(child);
        }
        (void)out.clear(); // clearing a list cannot fail
        if (collected.empty())
            return kVVErrGeneric;
        for (VVNode* child : collected)
            if (const VVErr err = out.append(pointerValue(child)); err != kVVErrNone)
                return err;
        if (first != nullptr)
            *first = collected.front();
        return kVVErrNone;
    }
    VVNode* node = nullptr;
    if (getVVNode(address, &node) != kVVErrNone)
        return kVVErrGeneric;
    if (const VVErr err = out.append(pointerValue(node)); err != kVVErrNone)
        return err;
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
    // Always kVVErrNone An alias at or above its own target would rewrite its own expansion.
    (void)node->getAddress(target);
    // again and again.
    std::int8_t depth = 0;
    const VVAddressComparisonFlag relation = alias.compare(target, depth);
    if (relation == kVVAddressEqual || relation == kVVAddressUpper)
        return kVVErrGeneric;
    const VVAddress key = alias.normalize();
    for (const AliasEntry& entry : mAliases)
        if (entry.alias.normalize() == key)
            return kVVErrNone; // a name registered twice keeps its first registration
    {
        std::scoped_lock lock(mMutex); // deliveries on other threads read the aliases
        mAliases.push_back(AliasEntry{alias, node, target, key.countSeparator()});
    }
    // An observer may remove the node: it stays alive until every observer is told.
    ChangeScope scope(*this);
    (void)notifyObservers(alias, node, kVVAddressCreated); // observers' answers are ignored
    return kVVErrNone;
}

VVErr VVNodeDirectory::AliasRemove(VVAddress alias) {
    VVNode* node = nullptr;
    const VVErr found = getVVNode(alias, &node);
    if (found != kVVErrNone)
        return found;
    VVAddress own;
    (void)node->getAddress(own); // always kVVErrNone
    const VVAddress key = alias.normalize();
    if (own == key)
        return kVVErrGeneric;
    const auto entry = std::find_if(mAliases.begin(), mAliases.end(), [&](const AliasEntry& e) {
        return e.alias.normalize() == key;
    });
    if (entry == mAliases.end())
        return kVVErrValueNotFound; // resolved through an alias above it, not an alias itself
    {
        std::scoped_lock lock(mMutex);
        mAliases.erase(entry);
    }
    ChangeScope scope(*this);
    (void)notifyObservers(alias, node, kVVAddressDestroyed); // observers' answers are ignored
    return kVVErrNone;
}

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
            // A lower address has the alias's separators.
            (void)address.splitAt(entry.separatorCount, head, tail);
            address = entry.target.appendAddress(tail);
            return kVVErrNone;
        }
    }
    return kVVErrGeneric;
}

VVErr VVNodeDirectory::getAlias(VVAddress address, VVAddress& alias) const {
    VVNode* node = walkTo(address.normalize());
    if (node == nullptr)
        return kVVErrValueNotFound;
    for (const AliasEntry& entry : mAliases)
        if (entry.node == node) {
            alias = entry.alias;
            return kVVErrNone;
        }
    return kVVErrValueNotFound;
}

//==============================================================================
// Searches.

VVErr VVNodeDirectory::LookFor(VVList* start, VVNodeTest test, void* argument, VVList& out,
                               VVNode** first, unsigned char depthLimit,
                               VVNodeComparison before) const {
    if (first != nullptr)
        *first = nullptr;
    if (start == nullptr || start->isEmpty() || test == nullptr)
        return kVVErrGeneric;
    const PreparedTest prepared(test, argument);
    for (VVNode* node : nodesOf(*start)) {
        if (!node->hasChildren())
            continue;
        VVNode* levelFirst = nullptr;
        lookForBelow(node, prepared, out, depthLimit, before, &levelFirst);
        if (first == nullptr)
            continue;
        if (levelFirst != nullptr)
            *first = levelFirst;
        else if (!out.isEmpty())
            *first = static_cast<VVNode*>(out.getHead()[0].pointer());
    }
    return kVVErrNone;
}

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

VVErr VVNodeDirectory::fillAddressItem(VVAddressItem* item, VVAddress address) const {
    VVNode* start = nullptr;
    if (item == nullptr || getVVNode(address, &start) != kVVErrNone)
        return kVVErrGeneric;
    struct Step {
        VVNode* node;
        VVAddressItem* item;
        bool isChainSelected; ///< the item and all its ancestors are selected
    };
    std::vector<Step> pending{Step{start, item, false}};
    std::string text;
    while (!pending.empty()) {
        const Step step = pending.back();
        pending.pop_back();
        for (VVNode* child : sortedChildren(step.node, &compareNodePriorityThenNameThenInstance)) {
            // The child's own level, relative to its parent's item.
            text.clear();
            child->appendLevel(text);
            const VVAddress relative{std::string_view(text)};
            VVAddressItem* level = nullptr;
            const VVErr found = step.item->find(relative, &level);
            bool isChainSelected = false;
            if (found == kVVErrValueNotFound) {
                if (const VVErr err = step.item->append(relative, &level); err != kVVErrNone)
                    return err;
                // Selecting walks up to the top: once per chain, not per level.
                if (step.isChainSelected)
                    level->setOwnSelection(true);
                else
                    level->setSelection(true, false);
                isChainSelected = true;
            } else if (found != kVVErrNone) {
                continue;
            }
            pending.push_back(Step{child, level, isChainSelected});
        }
    }
    return kVVErrNone;
}

bool VVNodeDirectory::isConsistent() const {
    if (mRoot == nullptr || mRoot->mParent != nullptr)
        return false;
    const std::vector<VVNode*> nodes = subtreeOf(mRoot);
    if (nodes.size() != mNodeCount)
        return false;
    std::size_t keyed = 0;
    for (const VVNode* node : nodes) {
        if (node->mIsDetached || node->mDirectory != this)
            return false;
        for (std::size_t slot = 0; slot < node->children().size(); ++slot) {
            const VVNode* child = node->children()[slot];
            if (child->mParent != node || child->mSlotInParent != slot ||
                child->mDepth != node->mDepth + 1 ||
                node->findChild(child->mName, child->mInstance) != child)
                return false;
        }
        if (node->mIndexKey == nullptr) {
            if (node->mDepth <= kIndexedDepth)
                return false;
            continue;
        }
        ++keyed;
        if (indexedNode(VVAddress(node->mIndexKey)) != node ||
            addressOf(node).base() != node->mIndexKey)
            return false;
    }
    if (keyed != mNodes.size())
        return false;
    const std::unordered_set<const VVNode*> inTree(nodes.begin(), nodes.end());
    std::scoped_lock lock(mMutex);
    return std::all_of(mAliases.begin(), mAliases.end(), [&](const AliasEntry& entry) {
        return inTree.contains(entry.node) && addressOf(entry.node) == entry.target;
    });
}

//==============================================================================
// Observers.

bool VVNodeDirectory::isPatternKey(const VVAddress& key) {
    return key.getType() != kVVAddressAbsolute || hasWildcard(key);
}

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
            if (list.entries.empty()) {
                mObservers.erase(position);
                std::erase(mPatternKeys, key.base());
                mObservedCount.store(mObservers.size(), std::memory_order_release);
            }
        }
    }
    return kVVErrNone;
}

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

void VVNodeDirectory::collectObservedKeys(const VVAddress& normalized,
                                          std::vector<ObservedKey>& keys) const {
    const auto add = [&keys](const VVSymbolBase* key, int depth) {
        for (const ObservedKey& known : keys)
            if (known.key == key)
                return;
        keys.push_back(ObservedKey{key, depth});
    };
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
        for (auto level = std::make_reverse_iterator(target); level != chain.rend(); ++level) {
            candidate = VVAddress::edit(kVVSymEmpty, candidate, level->getName(),
                                        level->getInstance(), kVVSymEmpty);
            if (mObservers.contains(candidate.base()))
                add(candidate.base(), -1);
        }
    }
}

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
        depth = static_cast<std::int8_t>(std::min(observed.depth, 127));
    } else {
        const VVAddress key(static_cast<VVAddressBase*>(const_cast<VVSymbolBase*>(observed.key)));
        VVAddressComparisonFlag relation = normalized.compare(key, depth);
        if (relation == kVVAddressUpper)
            return false;
        if (relation == kVVAddressDifferent) {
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
        if (!entry.isActive || (entry.hasLimit && entry.limit < depth))
            continue;
        const VVObject observer = entry.observer; // alive across its own call
        const VVValue notification(address, static_cast<void*>(node),
                                   static_cast<std::int8_t>(flag), observer);
        VVValue output;
        (void)observer.send(kVVSym_notify, notification, output); // observers' answers are ignored
    }
    return true;
}

VVErr VVNodeDirectory::notifyObservers(VVAddress address, VVNode* node,
                                       VVAddressNotificationFlag flag) {
    if (mObservedCount.load(std::memory_order_acquire) == 0)
        return kVVErrGeneric;
    std::scoped_lock lock(mMutex);
    const VVAddress normalized = address.normalize();
    std::vector<ObservedKey> keys;
    collectObservedKeys(normalized, keys);

    ++mDeliveryDepth;
    bool delivered = false;
    for (const ObservedKey& key : keys)
        if (deliverToKey(key, address, normalized, node, flag))
            delivered = true;
    if (--mDeliveryDepth == 0 && mNeedsCompaction)
        compactObservers();
    return delivered ? kVVErrNone : kVVErrGeneric;
}

void findObserver(const VVValue& entry, void* instance, bool& found) {
    found = !entry.empty() && entry[0].object() == instance;
}
