/// The binding of an "address" attribute shared by the sender and the
/// receiver: the address, the observer registered with the node directory
/// while bound, and the observer registered with the application manager
/// while waiting for (or following) the application the address names.
/// Private to the library.
///
/// Both observers are "callback" objects whose baton holds the owner as a
/// plain pointer; the binding empties their batons whenever it lets go of
/// them, so a notification still on its way never reaches a gone owner.
/// The binding remembers the directory it registered with and removes its
/// observer there, also when that application was renamed meanwhile (the
/// address then no longer finds it), provided the directory still exists.
///
/// Threads: the owner's; notifications arrive under the directory's or the
/// manager's recursive lock.
#pragma once

#include <cstdint>

#include "VVAddress.h"
#include "VVBase.h"
#include "VVCallback.h"
#include "VVNodeDirectory.h"
#include "VVObject.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVAddressBinding {
public:
    /// What the owner does on binding and unbinding.
    class Owner {
    public:
        /// Caches the nodes found at address in directory (before the
        /// address observer is registered).
        virtual void cacheFound(VVNodeDirectory& directory, VVAddress address) = 0;
        /// Drops every cache.
        virtual void uncacheAll() = 0;

    protected:
        ~Owner() = default;
    };

    /// owner is reached by the two functions through baton [pointer to owner].
    VVAddressBinding(Owner& owner, void* self, VVCallbackFunction directoryFunction,
                     VVCallbackFunction applicationFunction);
    /// Lets go of both observers (the owner unbinds first, while it is whole).
    ~VVAddressBinding();
    VVAddressBinding(const VVAddressBinding&) = delete;
    VVAddressBinding& operator=(const VVAddressBinding&) = delete;

    VVAddress getAddress() const noexcept { return mAddress; }
    /// Stores the address without binding.
    void storeAddress(VVAddress address) noexcept { mAddress = address; }

    /// Null directory: bindApplication(). Otherwise caches the nodes found
    /// (an existing address observer goes first, with the caches), then
    /// registers a new address observer at depth 0. kVVErrNone.
    VVErr bindAddress(VVNodeDirectory* directory);
    /// Drops the caches and the address observer. kVVErrNone.
    VVErr unbindAddress();
    /// Registers the application observer under the address's application
    /// name; kVVErrGeneric when one is registered already.
    VVErr bindApplication();
    /// Unregisters the application observer. kVVErrNone.
    VVErr unbindApplication();
    /// An application notification [name, application, flag, observer]:
    /// released (0, also a non-number) unbinds, instantiated (1) binds.
    /// Answers the flag.
    std::int8_t applicationNotified(const VVValue& data);

    /// The directory the address observer is registered with while it still
    /// exists; null when unbound or when that directory went without
    /// telling (its application released while bound directly).
    VVNodeDirectory* liveDirectory() const;
    /// The directory registered with, only to compare (never followed).
    /// Whether directory is the one observed: the same pointer and the same
    /// directory, not a successor made at its address. directory is live.
    /// Inline: Send asks it on every call.
    bool observes(const VVNodeDirectory* directory) const noexcept {
        return directory != nullptr && directory == mObservedDirectory &&
               directory->getSerial() == mObservedSerial;
    }
    /// True while an address observer is registered.
    bool isBound() const noexcept { return mAddressObserver.instance() != nullptr; }
    /// Rises at every bind and unbind: a walk over the owner's caches that
    /// calls out compares it to learn that the binding changed under it.
    std::uint64_t generation() const noexcept { return mGeneration; }

private:
    Owner& mOwner;
    void* mSelf;
    VVCallbackFunction mDirectoryFunction;
    VVCallbackFunction mApplicationFunction;
    VVAddress mAddress;
    VVObject mAddressObserver;
    VVObject mApplicationObserver;
    /// Where mAddressObserver is registered; only compared, never followed
    /// until VVRemoteLiveDirectory has found it alive.
    VVNodeDirectory* mObservedDirectory = nullptr;
    std::uint64_t mObservedSerial = 0; ///< the observed directory's serial
    VVSymbol mObservedApplication;
    std::uint64_t mGeneration = 0;
};
