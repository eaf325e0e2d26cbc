/*
 * Keeps one address either observed in a node directory or waiting until the manager reports the
 * application it names. bindAddress picks the state by whether it gets a directory, and
 * applicationNotified later binds or unbinds as that application comes and goes. Caching calls out
 * to the owner, whose reports may re-enter the binding, so a generation number tells an outer call
 * that its work is over. Callbacks are detached before they are unregistered.
 */
#include "VVAddressBinding.h"

#include "VVApplicationManager.h"
#include "VVNodeDirectory.h"
#include "VVRemoteSupport.h"

VVAddressBinding::VVAddressBinding(Owner& owner, void* self, VVCallbackFunction directoryFunction,
                                   VVCallbackFunction applicationFunction)
    : mOwner(owner), mSelf(self), mDirectoryFunction(directoryFunction),
      mApplicationFunction(applicationFunction) {}

VVAddressBinding::~VVAddressBinding() {
    VVRemoteDetachCallback(mAddressObserver);
    VVRemoteDetachCallback(mApplicationObserver);
}

VVErr VVAddressBinding::bindAddress(VVNodeDirectory* directory) {
    if (directory == nullptr)
        return bindApplication();
    if (isBound())
        (void)unbindAddress(); // always kVVErrNone: a second instantiation must not cache twice
    // Taken before the owner caches. If this is 5 and a report inside cacheFound sets a new
    // address, the nested unbind makes it 6 and the nested bind 7; the outer call then sees the
    // difference and registers no second observer.
    const std::uint64_t generation = ++mGeneration;
    mOwner.cacheFound(*directory, mAddress);
    // A report made while caching may have moved the owner to another
    // address; that binding stands, this one is over.
    if (generation != mGeneration)
        return kVVErrNone;
    VVObject observer = VVRemoteMakeCallback(mDirectoryFunction, VVValue(mSelf));
    if (!observer.valid())
        return kVVErrGeneric;
    mAddressObserver = observer;
    mObservedDirectory = directory;
    mObservedSerial = directory->getSerial();
    return directory->addObserverForNotifications(mAddress, mAddressObserver, 0);
}

VVNodeDirectory* VVAddressBinding::liveDirectory() const {
    return VVRemoteLiveDirectory(mObservedDirectory, mObservedSerial);
}

VVErr VVAddressBinding::unbindAddress() {
    if (mAddress.isEmpty())
        return kVVErrNone;
    ++mGeneration;
    // Needed even with no observer registered: bindAddress fills the caches before the observer
    // exists, and an unbind from inside a report must still drop them.
    mOwner.uncacheAll();
    if (mAddressObserver.instance() == nullptr)
        return kVVErrNone;
    const VVObject observer = mAddressObserver;
    mAddressObserver = VVObject();
    VVRemoteDetachCallback(observer);
    if (VVNodeDirectory* directory = VVRemoteLiveDirectory(mObservedDirectory, mObservedSerial))
        (void)directory->removeObserverForNotifications(mAddress, observer); // gone already: fine
    mObservedDirectory = nullptr;
    return kVVErrNone;
}

VVErr VVAddressBinding::bindApplication() {
    if (mApplicationObserver.instance() != nullptr)
        return kVVErrGeneric;
    VVObject observer = VVRemoteMakeCallback(mApplicationFunction, VVValue(mSelf));
    if (!observer.valid())
        return kVVErrGeneric;
    mApplicationObserver = observer;
    mObservedApplication = mAddress.getDirectory();
    return VVApplicationManagerAddApplicationObserver(mObservedApplication, mApplicationObserver);
}

VVErr VVAddressBinding::unbindApplication() {
    if (mApplicationObserver.instance() == nullptr)
        return kVVErrNone;
    const VVObject observer = mApplicationObserver;
    mApplicationObserver = VVObject();
    VVRemoteDetachCallback(observer);
    // Without a manager, or with the name's list gone already, nothing is left to remove.
    (void)VVApplicationManagerRemoveApplicationObserver(mObservedApplication, observer);
    return kVVErrNone;
}

std::int8_t VVAddressBinding::applicationNotified(const VVValue& data) {
    const std::int8_t flag = VVRemoteFlagOf(data, 2);
    // The application observer stays registered in both cases, so a released application that
    // returns is bound again. If no directory is found then, bindAddress falls to bindApplication,
    // which refuses a second observer, and the wait goes on.
    if (flag == kVVAppNotifyReleased)
        (void)unbindAddress(); // always kVVErrNone
    else if (flag == kVVAppNotifyInstantiated)
        (void)bindAddress(VVRemoteDirectoryOf(mAddress)); // nothing to answer to a notification
    return flag;
}
