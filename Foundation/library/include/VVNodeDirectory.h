/// The namespace of one application: a tree of VVNodes under a root "/", an
/// index that finds a node from its absolute address in one lookup, the
/// aliases (absolute addresses that stand for another node's address), and
/// the observers told when addresses come and go.
///
/// Threads: the tree and the node index have no lock; creation, removal,
/// renaming, lookups and searches run on the caller's thread and callers
/// serialise them. The directory's recursive mutex guards the observers
/// (adding, removing and delivering) and every change of the aliases, which
/// a delivery reads from any thread. Delivery holds it for the whole
/// notification, so an observer's "notify" may, on the same thread, create,
/// remove or rename nodes (notifying again, nested) and add or remove
/// observers; other threads wait until the delivery ends. An observer must
/// not call init or delete the directory from inside a delivery.
///
/// Re-entrancy: every create, remove and rename first finishes its change of
/// the tree, the index and the aliases, and only then tells the observers, so
/// a nested change always meets a consistent tree. Nodes it removes are
/// detached and stay alive until the outermost change ends; a creation that a
/// nested change has already undone is not told.
///
/// Depth: the nodes of the first kIndexedDepth levels are indexed by address,
/// and so is every node registered by address; a deeper node created as a
/// missing ancestor is found by walking the tree level by level. Creation,
/// removal, lookups and searches are linear in the depth when nobody
/// observes; a notification carries the full address of every node it tells.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "VVAddress.h"
#include "VVBase.h"
#include "VVMutex.h"
#include "VVObject.h"
#include "VVSymbol.h"

class VVAddressItem;
class VVList;
class VVNode;
class VVValue;

/// The third element of a notification: what happened at the address.
enum VVAddressNotificationFlag : std::int8_t {
    kVVAddressDestroyed = 0,
    kVVAddressCreated = 1,
};

/// A search test: true when node is accepted; argument is the caller's.
using VVNodeTest = bool (*)(VVNode* node, void* argument);
/// A sort order over two entries of one pointer element each (a VVNode*):
/// true when a comes before b. It must be a strict weak order.
using VVNodeComparison = bool (*)(VVValue& a, VVValue& b);

class VVNodeDirectory {
public:
    /// A directory named name holding only the root "/" (empty object, context
    /// this directory).
    explicit VVNodeDirectory(VVSymbol name);
    VVNodeDirectory(const VVNodeDirectory&) = delete;
    VVNodeDirectory& operator=(const VVNodeDirectory&) = delete;
    /// Deletes every node (the observers are told each address below the root
    /// is destroyed, parents before children), then the tables.
    virtual ~VVNodeDirectory();

    //==========================================================================
    // Identity.

    /// kVVErrNone. Nodes and addresses stay.
    VVErr setName(VVSymbol name);
    /// The application's name.
    VVSymbol getName() const noexcept { return mName; }
    /// The root node "/".
    VVNode* getRoot() const noexcept { return mRoot; }
    /// A number unique to this directory for the life of the process: one
    /// made later at the same address has another, so a holder of a plain
    /// pointer can tell its directory from a successor.
    std::uint64_t getSerial() const noexcept { return mSerial; }
    /// The levels below the root whose nodes are always indexed by address.
    static constexpr std::size_t kIndexedDepth = 32;

    /// The number of nodes in the tree (the root included).
    std::size_t getNodeCount() const noexcept { return mNodeCount; }
    /// addresses becomes one address (symbol) element per node of the tree, in
    /// no promised order. kVVErrNone.
    VVErr getAddresses(VVValue& addresses) const;

    //==========================================================================
    // Registration.

    /// Drops every node and alias and starts a new root, then tells the
    /// observers that every address of the old tree is destroyed (in text
    /// order, parents first). The dropped nodes stay detached and alive, with
    /// their objects, until deleteDropped deletes them or the directory is
    /// destroyed, so a VVNode* held by a registrant stays readable until
    /// then. kVVErrNone.
    VVErr init();
    /// Deletes the trees init dropped, unless a change of the tree or a
    /// delivery to the observers is running now (on this thread, or a
    /// delivery on another: it may still hold their nodes); they then stay
    /// for a later call, or until the directory goes. The valid objects of
    /// the deleted nodes are appended to released before, so that no object
    /// is let go here: the caller lets go of them after its own locks.
    /// Answers the number of nodes deleted. Call it where the tree's changes
    /// are serialised; it waits for a delivery under way on another thread.
    std::size_t deleteDropped(std::vector<VVObject>& released);
    /// Registers object at the absolute address (its directory part and
    /// attribute are dropped). Missing ancestors are created first with an
    /// empty object, each notified. When the name and instance are taken, the
    /// node gets the first free instance "1", "2", ... and the flag is set
    /// (else cleared). A null context takes the parent's. The creation is
    /// notified with the node's effective address (read it back with
    /// getAddress), after the tree holds it and every missing ancestor.
    /// kVVErrNone and *newNode; kVVErrGeneric for a relative address or "/"
    /// (the root exists already), nothing then changed. When an observer
    /// removed the new node before the call returns, kVVErrGeneric and
    /// *newNode null (a node that can no longer be reached is not answered).
    VVErr VVNodeCreate(const VVAddress& address, const VVObject& object, void* context,
                       VVNode** newNode, bool* newInstanceCreated);
    /// Unregisters and deletes the node at address with its subtree (aliases
    /// standing for a removed node go too), and the ancestors left without
    /// children and without a valid object. Once they are out of the tree
    /// and the index, each address is notified as destroyed (parents before
    /// children, then the emptied ancestors, then the aliases) while its
    /// node still exists, detached. An address reached through an alias removes the node
    /// under its own address. kVVErrGeneric for "/", an address without node
    /// (also a node whose removal is under way: an observer told of its
    /// removal asking for it again).
    VVErr VVNodeRemove(const VVAddress& address);

    //==========================================================================
    // Lookups.

    /// *node becomes the node registered at the address (normalized), or,
    /// when there is none, at the address an alias rewrites it to.
    /// kVVErrNone, or kVVErrGeneric (*node unchanged). Allocation-free when
    /// the address is indexed; a deeper node is found by walking the tree.
    VVErr getVVNode(const VVAddress& address, VVNode** node) const {
        const auto found = mNodes.find(address.normalize().base());
        if (found != mNodes.end()) {
            *node = found->second;
            return kVVErrNone;
        }
        return getVVNodeOutsideIndex(address, node);
    }
    /// getVVNode of the text interned as an address.
    VVErr getVVNode(const char* text, VVNode** node) const;
    /// Appends to out (expected empty) one pointer value per node matching an
    /// absolute address in which a whole name or instance may be "*" (/a/*,
    /// /a/b.*, /*/b); *first becomes the first of them. kVVErrGeneric for a
    /// relative address or when nothing matches (*first unchanged).
    VVErr Lookup(VVAddress address, VVList& out, VVNode** first) const;

    //==========================================================================
    // Aliases.

    /// Makes the absolute alias (without attribute) stand for the node at
    /// address (without attribute); the observers are told of the alias as
    /// of a new node. The alias follows the node when it is renamed and goes
    /// when it is removed. kVVErrGeneric for a relative alias, an attribute,
    /// or an alias at or above the node's own address (it would rewrite
    /// without end); the error of resolving address when it has no node.
    VVErr AliasCreate(VVAddress alias, VVAddress address);
    /// Removes the alias and tells the observers it is destroyed. The error of
    /// resolving it when it stands for nothing; kVVErrGeneric when alias is a
    /// node's own address.
    VVErr AliasRemove(VVAddress alias);
    /// Rewrites address through the first alias (in creation order) that it
    /// equals or lies below: /al/x/y becomes /a/b/x/y when /al stands for
    /// /a/b. kVVErrNone when rewritten, kVVErrGeneric when no alias applies.
    VVErr replaceAlias(VVAddress& address) const;
    /// alias becomes the first alias (in creation order) that stands for the
    /// node at address. kVVErrNone, or kVVErrValueNotFound (alias unchanged).
    VVErr getAlias(VVAddress address, VVAddress& alias) const;

    //==========================================================================
    // Searches (the start lists hold one pointer element per VVNode*, as
    // Lookup produces them). They walk the tree without a lock.

    /// Appends to out every descendant of the start nodes that test accepts
    /// (the start nodes themselves are not tested), depth first, a node
    /// before its descendants, siblings sorted by before when it is given.
    /// depthLimit 0 means unlimited, 1 the start nodes' children only, 2 adds
    /// the grandchildren. *first becomes the first accepted child of the last
    /// start node that has children, else the first node accepted, else null.
    /// testNodeUsingFilter reads and compiles its filters once per search.
    /// kVVErrGeneric when start is empty or null, else kVVErrNone.
    VVErr LookFor(VVList* start, VVNodeTest test, void* argument, VVList& out, VVNode** first,
                  unsigned char depthLimit, VVNodeComparison before) const;
    /// Searches the descendants of the start nodes, level by level per start
    /// node, for the first one test accepts: sets *found and *node. *found is
    /// cleared when none is. kVVErrGeneric when start is empty or null, else
    /// kVVErrNone.
    VVErr IsThere(VVList* start, VVNodeTest test, void* argument, bool* found, VVNode** node) const;
    /// Mirrors the subtree below address into item, children in priority,
    /// name, instance order, one level per node; items it appends are
    /// selected (with their ancestors), items already there keep their
    /// selection. Depth costs no call stack. kVVErrGeneric when address has
    /// no node.
    VVErr fillAddressItem(VVAddressItem* item, VVAddress address) const;

    //==========================================================================
    // Observers. Any thread; see the class comment.

    /// Registers observer for address (directory part and attribute dropped):
    /// it receives "notify" with [address, node, flag, observer] for changes
    /// at or below address, at most maxDepthDifference levels below (a
    /// negative value: no limit). The same observer with the same limit is
    /// registered once. A "*" level matches any level. kVVErrNone.
    VVErr addObserverForNotifications(VVAddress address, const VVObject& observer,
                                      signed char maxDepthDifference);
    /// Unregisters the first registration of observer for address (with that
    /// registration's limit). kVVErrValueNotFound when nobody observes address,
    /// kVVErrGeneric when observer does not; else kVVErrNone. An observer
    /// removed during a delivery is not called again by it.
    VVErr removeObserverForNotifications(VVAddress address, const VVObject& observer);
    /// Sends "notify" with [address, node, flag, observer] to every observer of
    /// an address equal to or above address (within its limit), and to the
    /// observers of aliases whose rewritten address is. kVVErrNone when at
    /// least one observed address matched, else kVVErrGeneric.
    VVErr notifyObservers(VVAddress address, VVNode* node, VVAddressNotificationFlag flag);

    //==========================================================================
    // Self-check.

    /// True when the tree, the index, the node count and the aliases agree:
    /// every index entry names a node of the tree at that address, every node
    /// of the first kIndexedDepth levels is indexed, every alias stands for a
    /// node of the tree at its recorded address. Linear in the number of
    /// nodes times their depth; for tests and fuzzing. Tree thread.
    bool isConsistent() const;

private:
    friend class VVNode;

    struct AddressHash {
        std::size_t operator()(const VVSymbolBase* entry) const noexcept {
            return reinterpret_cast<std::uintptr_t>(entry) >> 4;
        }
    };
    using NodeIndex = std::unordered_map<const VVSymbolBase*, VVNode*, AddressHash>;

    struct AliasEntry {
        VVAddress alias;
        VVNode* node;
        VVAddress target; ///< the node's current absolute address
        unsigned int separatorCount;
    };

    struct ObserverEntry {
        VVObject observer;
        std::int8_t limit;
        bool hasLimit;
        bool isActive; ///< false once removed during a delivery
    };
    struct ObserverList {
        std::vector<ObserverEntry> entries;
        bool hasBlanks = false;
    };
    using ObserverIndex = std::unordered_map<const VVSymbolBase*, ObserverList, AddressHash>;

    /// One notification waiting until a change of the tree is complete.
    struct Pending {
        VVAddress address;
        VVNode* node;
        VVAddressNotificationFlag flag;
    };
    using PendingList = std::vector<Pending>;

    /// Counts a change of the tree for its length; when the outermost one
    /// ends, the nodes it and its nested changes removed are deleted.
    class ChangeScope {
    public:
        explicit ChangeScope(VVNodeDirectory& directory) noexcept;
        ~ChangeScope();
        ChangeScope(const ChangeScope&) = delete;
        ChangeScope& operator=(const ChangeScope&) = delete;

    private:
        VVNodeDirectory& mDirectory;
    };

    /// The lookup past the index: a walk for deep addresses, then aliases.
    VVErr getVVNodeOutsideIndex(const VVAddress& address, VVNode** node) const;
    /// The node at the normalized absolute address found level by level from
    /// the root, or null.
    VVNode* walkTo(const VVAddress& normalized) const;
    /// The creation of VVNodeCreate; isRoot allows "/" (only init makes it).
    VVErr createNode(const VVAddress& address, const VVObject& object, void* context,
                     VVNode** newNode, bool* newInstanceCreated, bool isRoot);
    /// Takes node (not the root) and its subtree out of the tree, the index
    /// and the aliases, then (when prune) the ancestors left empty; appends
    /// the notifications to pending.
    void detachSubtree(VVNode* node, bool prune, PendingList& pending);
    /// The renaming of VVNode::setNameInstance.
    VVErr renameNode(VVNode* node, VVAddress& nameInstance, VVSymbol& newInstance,
                     bool* newInstanceCreated);
    /// Delivers the notifications in order; a creation whose node is no
    /// longer indexed at its address (a nested change undid it) is skipped.
    void deliver(const PendingList& pending);
    /// True when the observers must be told (addresses are then computed).
    bool isObserved() const noexcept { return mObservedCount.load(std::memory_order_acquire) != 0; }
    /// Deletes the detached nodes of the changes that have ended.
    void deleteRetired() noexcept;
    /// Deletes node and its subtree without notifying, children first.
    static void deleteTree(VVNode* node) noexcept;

    /// Indexes node under address (the node keeps its key).
    void indexNode(const VVAddress& address, VVNode* node);
    /// Removes node's index entry, if it has one.
    void unindexNode(VVNode* node) noexcept;
    VVNode* indexedNode(const VVAddress& address) const {
        const auto found = mNodes.find(address.base());
        return found == mNodes.end() ? nullptr : found->second;
    }

    /// An observed address that may match a change, with the number of levels
    /// the change lies below it when that is known without comparing (-1).
    struct ObservedKey {
        const VVSymbolBase* key;
        int depth;
    };
    /// Collects the observed keys that may match the normalized address: its
    /// own chain of parents (exact lookups), the pattern keys, and the keys
    /// that aliases of the chain rewrite into it. Under mMutex.
    void collectObservedKeys(const VVAddress& normalized, std::vector<ObservedKey>& keys) const;
    /// Delivers to the entries of one observed key; answers whether it
    /// matched with a non-empty list. Under mMutex.
    bool deliverToKey(const ObservedKey& observed, const VVAddress& address,
                      const VVAddress& normalized, VVNode* node, VVAddressNotificationFlag flag);
    /// Drops blanked entries and emptied lists once no delivery is running.
    void compactObservers();
    /// True when key is a pattern, relative or otherwise not reachable by the
    /// exact lookups of the changed address's ancestors.
    static bool isPatternKey(const VVAddress& key);

    VVSymbol mName;
    const std::uint64_t mSerial;
    VVNode* mRoot = nullptr;
    NodeIndex mNodes;
    std::size_t mNodeCount = 0;
    std::vector<AliasEntry> mAliases; ///< changed under mMutex (deliveries read it)
    unsigned int mChangeDepth = 0;    ///< changes of the tree running now (nested)
    std::vector<VVNode*> mRetired;    ///< detached tops, deleted when the changes end
    std::vector<VVNode*> mDropped;    ///< the roots init dropped, deleted with the directory

    mutable VVMutex mMutex{true};
    ObserverIndex mObservers;                      ///< guarded by mMutex
    std::vector<const VVSymbolBase*> mPatternKeys; ///< observed keys scanned on every delivery
    std::atomic<std::size_t> mObservedCount{0};    ///< mObservers.size(), read without the lock
    unsigned int mDeliveryDepth = 0;               ///< nested deliveries running now
    bool mNeedsCompaction = false;
};

/// A list search test over observer entries: found is true when the entry's
/// observer handle wraps instance (a VVObjectBase*).
void findObserver(const VVValue& entry, void* instance, bool& found);
