/// One node of an application's namespace tree: one level of an address (a
/// name with an optional instance, b.2 is name "b" and instance "2"), the links
/// to its parent and children, the object registered at that address and an
/// opaque context pointer of the code that registered it.
///
/// Nodes never exist on their own: their node directory (VVNodeDirectory)
/// creates, re-keys and deletes them and keeps the index from absolute
/// address to node. Nodes have no lock; callers serialise changes to one tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "VVAddress.h"
#include "VVBase.h"
#include "VVObject.h"
#include "VVSymbol.h"

class VVList;
class VVNodeDirectory;

class VVNode {
public:
    /// A node with that name, instance (kVVSymEmpty for none), object and
    /// context, owned by directory; no parent and no children. Only the
    /// directory creates nodes.
    VVNode(const VVSymbol& name, const VVSymbol& instance, const VVObject& object, void* context,
           VVNodeDirectory* directory);
    VVNode(const VVNode&) = delete;
    VVNode& operator=(const VVNode&) = delete;
    /// Removes every child through the directory (each removal notified), then
    /// unlinks this node from its parent and releases its object. Only the
    /// directory deletes nodes.
    virtual ~VVNode();

    //==========================================================================
    // Accessors.

    /// The name of this level; "/" for the root.
    const VVSymbol& getName() const noexcept { return mName; }
    /// The instance of this level; kVVSymEmpty when there is none.
    const VVSymbol& getInstance() const noexcept { return mInstance; }
    /// The parent; null for the root.
    VVNode* getParent() const noexcept { return mParent; }
    /// The opaque pointer of the registering code (or inherited), not owned.
    void* getContext() const noexcept { return mContext; }
    /// The handle of the object registered here; empty for intermediate nodes.
    VVObject& getObject() noexcept { return mObject; }
    const VVObject& getObject() const noexcept { return mObject; }
    /// The directory that owns this node.
    VVNodeDirectory* getNodeDirectory() const noexcept { return mDirectory; }

    /// Stores the pointer. kVVErrNone.
    VVErr setContext(void* context) noexcept;
    /// Replaces the object (the old reference is released). kVVErrNone.
    VVErr setObject(VVObject object);

    //==========================================================================
    // Children.

    /// The children in a stable order: the order in which they were linked,
    /// except that unlinking a child moves the last one into its place. The
    /// reference is valid until the children change.
    const std::vector<VVNode*>& getChildNodes() const noexcept { return mChildren; }
    /// True when the node has at least one child.
    bool hasChildren() const noexcept { return !mChildren.empty(); }
    /// The child of exactly that name and instance, or null.
    VVNode* findChild(const VVSymbol& name, const VVSymbol& instance) const noexcept;

    /// outInstance becomes the first decimal instance "1", "2", ... that no
    /// child named name uses (a gap is refilled; the empty and non-numeric
    /// instances never block a number). kVVErrGeneric when no child has that
    /// name; outInstance is then unchanged.
    VVErr generateInstance(const VVSymbol& name, VVSymbol& outInstance);
    /// Links child under its name and instance. kVVErrGeneric, changing
    /// nothing, when that name and instance are already taken.
    VVErr setChild(VVNode* child);
    /// Clears out, then appends one pointer value per child matching name and
    /// instance, where a whole "*" matches any ("a*" is literal).
    /// kVVErrGeneric when the node has no children; kVVErrValueNotFound when a
    /// literal name or instance is absent; kVVErrNone otherwise, also when
    /// nothing was appended.
    VVErr getChildren(const VVSymbol& name, const VVSymbol& instance, VVList& out) const;
    /// Clears out, then appends one symbol value per child name.
    /// kVVErrGeneric when the node has no children.
    VVErr getChildrenName(VVList& out) const;
    /// Clears out, then appends one symbol value per instance under name.
    /// kVVErrGeneric when the node has no children, name is not among them or
    /// it has no instance.
    VVErr getChildrenInstance(const VVSymbol& name, VVList& out) const;

    //==========================================================================
    // Place in the tree.

    /// Finds the node at parentAddress in the directory, or creates it (and
    /// every missing ancestor) with an empty object, each creation notified;
    /// makes it this node's parent without linking this node into it.
    /// kVVErrGeneric when a parent was created with a generated instance,
    /// else kVVErrNone.
    VVErr setParent(VVAddress parentAddress, bool* newInstanceCreated);
    /// out becomes the node's absolute address ("/" for a node without
    /// parent), or, when from is not the empty address, the part of it below
    /// the separator count of from (from "/": a/b for /a/b; the empty address
    /// when too few levels remain). An instance "0" does not appear in the
    /// address. Always kVVErrNone.
    VVErr getAddress(VVAddress& out, VVAddress from = VVAddress()) const;
    /// Renames this node to the name and instance of nameInstance and re-keys
    /// the addresses of its subtree in the directory: every old address is
    /// notified as destroyed, then every new one as created. When that name
    /// and instance are taken under the parent, the first free instance is
    /// generated, copied into newInstance and the flag set (else cleared).
    /// kVVErrGeneric, changing nothing, for a node without parent (the root);
    /// else kVVErrNone.
    VVErr setNameInstance(VVAddress& nameInstance, VVSymbol& newInstance, bool* newInstanceCreated);

private:
    friend class VVNodeDirectory;

    /// Instances of one child name: instance entry to child.
    using InstanceTable = std::unordered_map<const VVSymbolBase*, VVNode*>;

    /// Removes child from the children tables (an emptied name goes too).
    void unlinkChild(VVNode* child) noexcept;
    /// Lowers the free-instance hint of name when instance is one of the
    /// numbers generateInstance makes.
    void lowerFreeInstanceHint(const VVSymbol& name, const VVSymbol& instance) noexcept;
    /// Unlinks this node from its parent and forgets the parent.
    void unlinkFromParent() noexcept;

    VVSymbol mName;
    VVSymbol mInstance;
    VVNode* mParent = nullptr;
    std::unordered_map<const VVSymbolBase*, InstanceTable> mChildrenByName;
    /// Per child name, a number below which every instance "1", "2", ... is
    /// taken: generateInstance starts there, so numbering n instances of one
    /// name costs O(n), not O(n^2). Lowered when such an instance goes.
    std::unordered_map<const VVSymbolBase*, std::uint64_t> mFreeInstanceHint;
    std::vector<VVNode*> mChildren;
    std::size_t mSlotInParent = 0; ///< index of this node in mParent->mChildren
    bool mIsBeingRemoved = false;  ///< its removal is under way (observers are being told)
    VVObject mObject;
    void* mContext = nullptr;
    VVNodeDirectory* mDirectory = nullptr;
};
