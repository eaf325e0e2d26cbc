/// The registered class "Receiver" (tags "node, receiver"): given an address
/// (wildcards and an attribute part allowed) it observes that attribute
/// ("value" when the address has none) on every namespace object there,
/// also on objects registered later and on those of an application that
/// appears later, and reports each change as two "notify" calls: first
/// [address of the object] to its address callback, then the new value to
/// its value callback. Binding reports the current values at once; "Get"
/// reports them again and "Grab" reads the first. The attributes "created"
/// and "destroyed" report the coming and going of nodes at the address
/// instead, with the receiver's own address.
///
/// Binding follows the sender's (VVSender.h). The observers the receiver
/// registers reach it by a plain pointer, never a counted handle: releasing
/// the receiver unregisters them all (and switches off the listening of
/// mirrored attributes), so no report reaches a callback after the owner
/// has let go. A report made from inside a report of the same receiver (a
/// callback that sets the parameter it watches, or re-addresses the
/// receiver) is delivered up to kVVReceiverReportDepthLimit levels deep;
/// deeper ones are dropped, so feedback ends.
///
/// Threads: messages on the caller's thread; changes are reported on the
/// thread that changes the attribute, directory and application changes
/// under the directory's or the manager's lock. No lock of its own. A
/// receiver may be released on the host's thread while another thread
/// changes what it observes: once the release has returned, nothing more
/// is reported (unregistering waits for a notification under way).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "VVAddress.h"
#include "VVBase.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVList;
class VVNode;
class VVNodeDirectory;

/// How deep reports of one receiver may nest inside each other.
inline constexpr int kVVReceiverReportDepthLimit = 8;

class VVReceiver : public VVObjectBase {
public:
    /// Registers "Receiver" with the tags "node, receiver".
    static VVErr registerClass();
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    /// arguments [address callback, value callback, signal object], each an
    /// object element; missing or empty ones stay empty (that half of each
    /// report is skipped; the signal object is only held).
    explicit VVReceiver(const VVValue& arguments);
    /// Unbinds (attribute observers, directory and application observers).
    ~VVReceiver() override;

    /// Setter of "address": unbinds, takes the address of the first element
    /// (a symbol, ".0" instances removed, stored as given otherwise) and
    /// binds, reporting the current value of each object found when active.
    /// Reports of changes are muted while it runs. kVVErrGeneric, unbound,
    /// for an empty or non-symbol value; kVVErrNone for an application not
    /// registered yet.
    VVErr setAddress(const VVValue& value);
    VVAddress getAddress() const noexcept;
    /// Setter of "active" (the first element as a boolean; 1.0 counts as
    /// 1). While inactive, changes are not reported and the attribute
    /// observers (and the listening of mirrored attributes) are off;
    /// activating reports nothing. kVVErrNone.
    VVErr setActive(const VVValue& value);
    bool isActive() const noexcept { return mActive.load(std::memory_order_relaxed); }

    /// Reports every observed object again, in cache order. kVVErrGeneric
    /// with nothing observed, or at the first object whose value is empty
    /// (those after it are not reported); objects that cannot be read are
    /// skipped.
    VVErr Get();
    /// output becomes the attribute's value of the first observed object;
    /// kVVErrGeneric when nothing is observed or that object is gone, else
    /// the read's code. Nothing is reported.
    VVErr Grab(const VVValue& input, VVValue& output);

    /// The observed objects, one counted handle each ("objectCache").
    const VVList& getObjectCache() const noexcept { return *mObjectCache; }

    /// For the observers' functions.
    void attributeChanged(VVAddress reportAddress, const VVValue& value);
    void nodeNotified(const VVValue& data);
    void applicationNotified(const VVValue& data);

private:
    class Binding;
    friend class Binding;

    /// One observed node.
    struct NodeObserver {
        VVNode* node = nullptr;
        VVObject object;
        VVObject observer;
        VVAddress reportAddress;
        bool listening = false; ///< observer registered on the record now
    };

    VVErr getAddressValue(VVValue& value);
    VVErr getActive(VVValue& value);
    VVErr getObjectCachePointer(VVValue& value);
    /// The attribute part in the framework's names, "value" when empty.
    VVSymbol frameworkAttribute() const;
    /// Observes the node's object (see the class comment); reports its
    /// current value when active, unless the attribute is "signal".
    void cacheNodeObserver(VVNode* node, const VVAddress& nodeAddress, VVSymbol attribute);
    /// Unregisters the entry's observer and empties its baton.
    void stopObserving(NodeObserver& entry, VVSymbol attribute);
    /// Stops observing the entry's object and drops it from the object cache.
    void uncacheNodeObserver(NodeObserver& entry, VVSymbol attribute);
    /// Registers or unregisters the entry's observer to match listen.
    void listen(NodeObserver& entry, VVSymbol attribute, bool listen);
    void uncacheAll();
    /// The position of node in mNodeObservers, or npos.
    std::size_t findNode(const VVNode* node) const noexcept;
    /// Sends [address] then value (when not null) to the callbacks, within
    /// the depth limit.
    void report(VVAddress address, const VVValue* value);

    VVObject mAddressCallback;
    VVObject mValueCallback;
    VVObject mSignal;
    /// Read by reports on the thread that changes an attribute (a clock's,
    /// a protocol's), written by the host's: atomic, like the two below.
    std::atomic<bool> mActive{true};
    std::vector<NodeObserver> mNodeObservers;
    /// The nodes of mNodeObservers, for "observed once" at any size.
    std::unordered_set<const VVNode*> mObservedNodes;
    /// The published cache: [object] per observed object, each once.
    std::unique_ptr<VVList> mObjectCache;
    std::unordered_map<VVObjectBase*, std::size_t> mObjectCount;
    std::atomic<bool> mAddressChanging{false};
    std::atomic<int> mReportDepth{0};
    std::unique_ptr<Binding> mBinding;
};

/// The directory observer's function; baton [pointer to the receiver].
VVErr VVReceiverDirectoryCallback(const VVValue& baton, const VVValue& data);
/// The application observer's function; baton [pointer to the receiver].
VVErr VVReceiverApplicationManagerCallback(const VVValue& baton, const VVValue& data);
/// An attribute observer's function; baton [pointer to the receiver,
/// address to report]. All three answer kVVErrNone.
VVErr VVReceiverAttributeCallback(const VVValue& baton, const VVValue& data);
