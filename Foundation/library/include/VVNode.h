/// One node of an application's namespace tree: one level of an address (a
/// name with an optional instance, b.2 is name "b" and instance "2"), the links
/// to its parent and children, the object registered at that address and an
/// opaque context pointer of the code that registered it.
///
/// Nodes never exist on their own: their node directory (VVNodeDirectory)
/// creates, re-keys and deletes them and keeps the index from absolute
/// address to node. Nodes have no lock; callers serialise changes to one tree.
///
/// A node removed from the tree (by a removal or by the directory's init) is
/// detached: it keeps its name, object and context and stays readable while
/// the change that removed it is still telling its observers (after init,
/// until the directory is destroyed), but it is in no index and refuses to be
/// renamed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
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
    /// Deletes the children left (without notifying), unlinks this node from
    /// its parent and releases its object. Only the directory deletes nodes.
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
    /// True once the node was removed from the tree (see the class comment).
    bool isDetached() const noexcept { return mIsDetached; }
    /// The number of levels below the root ("/" is 0, /a is 1).
    std::size_t getDepth() const noexcept { return mDepth; }

    /// Stores the pointer. kVVErrNone.
    VVErr setContext(void* context) noexcept;
    /// Replaces the object (the old reference is released). kVVErrNone.
    VVErr setObject(VVObject object);

    //==========================================================================
    // Children.

    /// The children in a stable order: the order in which they were linked,
    /// except that unlinking a child moves the last one into its place. The
    /// reference is valid until the children change.
    const std::vector<VVNode*>& getChildNodes() const noexcept { return children(); }
    /// True when the node has at least one child.
    bool hasChildren() const noexcept { return mChildren && !mChildren->empty(); }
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
    /// kVVErrGeneric when a parent was created with a generated instance or
    /// could not be created, else kVVErrNone.
    VVErr setParent(VVAddress parentAddress, bool* newInstanceCreated);
    /// out becomes the node's absolute address ("/" for a node without
    /// parent), or, when from is not the empty address, the part of it below
    /// the separator count of from (from "/": a/b for /a/b; the empty address
    /// when too few levels remain). An instance "0" does not appear in the
    /// address. Linear in the depth. Always kVVErrNone.
    VVErr getAddress(VVAddress& out, VVAddress from = VVAddress()) const;
    /// Renames this node to the name and instance of nameInstance and re-keys
    /// the addresses of its subtree in the directory; once the tree and the
    /// index are re-keyed, every old address is notified as destroyed, then
    /// every new one as created (a new address that an observer has changed
    /// again meanwhile is not told). When that name and instance are taken
    /// under the parent, the first free instance is generated, copied into
    /// newInstance and the flag set (else cleared). kVVErrGeneric, changing
    /// nothing, for a node without parent (the root) or a detached node; else
    /// kVVErrNone.
    VVErr setNameInstance(VVAddress& nameInstance, VVSymbol& newInstance, bool* newInstanceCreated);

private:
    friend class VVNodeDirectory;

    /// Up to this many children are searched one by one; beyond it, through
    /// an open-addressing table of the children (linear probing).
    static constexpr std::size_t kScannedChildren = 8;

    /// The table of many children, and per child name a number below which
    /// every generated instance "1", "2", ... is taken, so that numbering n
    /// instances of one name costs O(n), not O(n^2). Few children need no
    /// hint: their numbers are found by a short scan.
    struct ChildTable {
        std::vector<VVNode*> slots;
        std::unordered_map<const VVSymbolBase*, std::uint64_t> freeInstanceHints;
    };

    /// The table's slot of the child named name.instance, or its free slot.
    /// The children; an empty list for a leaf.
    const std::vector<VVNode*>& children() const noexcept;
    std::size_t probe(const VVSymbolBase* name, const VVSymbolBase* instance) const noexcept;
    /// Rebuilds the table for the children (none when they are few).
    void rebuildChildTable();
    /// True when some child is named name (any instance).
    bool hasChildNamed(const VVSymbol& name) const noexcept;

    /// Removes child from the children tables (an emptied name goes too).
    void unlinkChild(VVNode* child) noexcept;
    /// Lowers the free-instance hint of child's name when its instance is one
    /// of the numbers generateInstance makes.
    void lowerFreeInstanceHint(const VVNode& child) noexcept;
    /// Unlinks this node from its parent and forgets the parent.
    void unlinkFromParent() noexcept;
    /// Appends "name" or "name.instance" of this level to text.
    void appendLevel(std::string& text) const;

    VVSymbol mName;
    VVSymbol mInstance;
    VVNode* mParent = nullptr;
    /// Made by the first child: most nodes are leaves.
    std::unique_ptr<std::vector<VVNode*>> mChildren;
    std::unique_ptr<ChildTable> mChildTable; ///< null while few children
    std::uint32_t mSlotInParent = 0;         ///< index of this node in mParent->mChildren
    std::uint32_t mDepth = 0;                ///< levels below the root
    VVAddressBase* mIndexKey = nullptr;      ///< its key in the directory's index, or null
    bool mIsDetached = false;                ///< removed from the tree, kept alive for a while
    VVObject mObject;
    void* mContext = nullptr;
    VVNodeDirectory* mDirectory = nullptr;
};
