/// The registered class "Sender" (tags "node, sender"): given an address
/// (wildcards and an attribute part allowed) it binds to every namespace
/// object there, also to those registered later and to those of an
/// application that appears later, and "Send" delivers a value to all of
/// them, each by its class: "Command" to a data object, "Send" with a
/// relative address to a container, "Send" to a model input for "signal",
/// else the addressed attribute is set or the addressed message sent.
///
/// The remote area (senders, receivers, viewers) binds by address the same
/// way: the address without application name is the local application's;
/// the objects present are found by one lookup, later ones through an
/// observer of the node directory, and an application not registered yet is
/// waited for through an observer of the application manager. Those
/// observers reach the sender by a plain pointer, never a counted handle,
/// and are unregistered and emptied when the address changes or the sender
/// goes, so nothing reaches a released sender.
///
/// Threads: the caller's; directory and application notifications arrive
/// under the directory's or the manager's lock, on the thread that changed
/// them. No lock of its own, none held while delivering.
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "VVAddress.h"
#include "VVBase.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVAddressBinding;
class VVApplication;
class VVData;
class VVList;
class VVNode;
class VVNodeDirectory;

class VVSender : public VVObjectBase {
public:
    /// Registers "Sender" with the tags "node, sender".
    static VVErr registerClass();
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    /// arguments: none, or exactly one element taken as the signal object
    /// (held until destruction, not used otherwise).
    explicit VVSender(const VVValue& arguments);
    /// Unbinds from the directory it registered with and from the manager.
    ~VVSender() override;

    /// Setter of "address": unbinds, takes the address of the first element
    /// (a symbol, ".0" instances removed; ":value" appended when it has no
    /// attribute part) and binds. kVVErrGeneric, unbound, for an empty or
    /// non-symbol value; kVVErrNone for an application not registered yet
    /// (bound when it is instantiated).
    VVErr setAddress(const VVValue& value);
    /// The stored address (always with an attribute part once set).
    VVAddress getAddress() const noexcept;

    /// [value...]: delivers the value to every bound object in cache order
    /// (see the class comment); output untouched. kVVErrGeneric without
    /// address or while its application is not registered; kVVErrGeneric
    /// also when a container target got an empty input or one whose first
    /// element is no symbol (the other targets still receive the value);
    /// kVVErrNone otherwise, whatever the targets answer. A Send made from
    /// inside this sender's own delivery is dropped with kVVErrNone.
    /// Targets that come during the walk are delivered to when it reaches
    /// them; targets that go are not delivered to afterwards.
    VVErr Send(const VVValue& input, VVValue& output);

    /// The bound objects, one counted handle each ("objectCache").
    const VVList& getObjectCache() const noexcept { return *mObjectCache; }

    /// Directory notifications [address, node, flag, observer]: a created
    /// node's valid object is added once, a destroyed node's object goes.
    void nodeNotified(const VVValue& data);
    /// Application notifications: 0 unbinds, 1 binds, others are ignored.
    void applicationNotified(const VVValue& data);

private:
    class Binding;
    friend class Binding;

    VVErr getObjectCachePointer(VVValue& value);
    VVErr getAddressValue(VVValue& value);
    /// The published manager's local application, cast once per instance.
    VVApplication* localApplication();
    void appendTarget(const VVObject& object);
    void removeTarget(const VVObject& object);
    void clearTargets();
    /// One target's share of Send; kVVErrGeneric for a refused container input.
    VVErr deliver(const VVObject& target, VVSymbol attribute, const VVValue& input);

    /// A bound object, with its "Command" method found when it was bound: a
    /// data object's Send to "value" then calls it directly, without the
    /// message dispatch.
    struct Target {
        VVObject object;
        VVData* data = nullptr; ///< object's instance when it is a data object
    };

    VVObject mSignal;
    /// The published cache: [object] per target.
    std::unique_ptr<VVList> mObjectCache;
    /// The same targets, walked by Send by position.
    std::vector<Target> mTargets;
    /// Targets removed during a walk, released when it ends (the one being
    /// delivered to stays whole).
    std::vector<VVObject> mRetired;
    /// How many entries of mTargets hold each instance (for "add once").
    std::unordered_map<VVObjectBase*, std::size_t> mTargetCount;
    /// The position Send delivers to; a removal before it moves it back.
    std::ptrdiff_t mWalkPosition = 0;
    bool mIsSending = false;
    const VVObjectBase* mLocalSeen = nullptr;
    VVApplication* mLocal = nullptr;
    std::unique_ptr<Binding> mBinding;
};

/// The directory observer's function; baton [pointer to the sender].
/// kVVErrNone.
VVErr VVSenderDirectoryCallback(const VVValue& baton, const VVValue& data);
/// The application observer's function; baton [pointer to the sender].
/// kVVErrNone.
VVErr VVSenderApplicationManagerCallback(const VVValue& baton, const VVValue& data);
