#include "VVEnvironment.h"

#include <limits>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "VVClass.h"
#include "VVObjectBaseTables.h"
#include "VVGlobalsCache.h"
#include "VVHash.h"
#include "VVList.h"
#include "VVObject.h"
#include "VVString.h"
#include "VVValue.h"

VVEnvironment* vvEnvironment = nullptr;

/// The processing calls of one thread: a counter that is odd while the thread
/// checks an object's validity (VVObjectInUse) and only ever written by that
/// thread, and the innermost valid guard it holds.
struct VVCallingThread {
    std::atomic<std::uint32_t> checks{0};
    const VVObjectInUse* innermost = nullptr;
    /// The innermost VVSelfReference of the thread.
    const VVSelfReference* innermostSelf = nullptr;
};

namespace {

/// The names the environment registers, interned once.
struct Names {
    VVSymbol debugBasic{"debugBasic"};
    VVSymbol debugMessaging{"debugMessaging"};
    VVSymbol benchmarking{"benchmarking"};
    VVSymbol getVersion{"getVersion"};
    VVSymbol getAllClassNames{"getAllClassNames"};
    VVSymbol getClassNamesForTags{"getClassNamesForTags"};
    VVSymbol objectFreeing{"objectFreeing"};
    VVSymbol version{"0.6"};
};

const Names& names() {
    static const Names& sNames = *new Names;
    return sNames;
}

/// The objects whose final release is under way: a release that arrives
/// while one of them is being freed (the handle its "objectFreeing"
/// notification carries) does nothing. Built on first use and never
/// destroyed: objects may be released while the library's statics go away.
class FreeInProgress {
public:
    static FreeInProgress& instance() {
        static FreeInProgress& sInstance = *new FreeInProgress;
        return sInstance;
    }
    void mark(const VVObjectBase* object) {
        std::scoped_lock lock(mMutex);
        mObjects.insert(object);
    }
    void unmark(const VVObjectBase* object) {
        std::scoped_lock lock(mMutex);
        mObjects.erase(object);
    }
    bool isMarked(const VVObjectBase* object) {
        std::scoped_lock lock(mMutex);
        return mObjects.contains(object);
    }

private:
    std::mutex mMutex;
    std::unordered_set<const VVObjectBase*> mObjects;
};

/// Every thread that has made a processing call, so that a final release can
/// wait for the validity checks under way before it deletes. Built on first
/// use and never destroyed (threads may end while the statics go away).
class CallingThreads {
public:
    static CallingThreads& instance() {
        static CallingThreads& sInstance = *new CallingThreads;
        return sInstance;
    }
    void add(VVCallingThread* thread) {
        std::scoped_lock lock(mMutex);
        mThreads.push_back(thread);
    }
    void remove(VVCallingThread* thread) {
        std::scoped_lock lock(mMutex);
        std::erase(mThreads, thread);
    }
    /// Returns once every check that was under way has ended. The reads
    /// acquire, so every check that has ended (refused ones included) happens
    /// before what the caller does next, the delete. A check is a few
    /// instructions long: the wait is short.
    void waitForChecks() {
        std::scoped_lock lock(mMutex);
        for (VVCallingThread* thread : mThreads) {
            const std::uint32_t seen = thread->checks.load(std::memory_order_seq_cst);
            if (seen % 2 != 0)
                while (thread->checks.load(std::memory_order_seq_cst) == seen)
                    std::this_thread::yield();
        }
    }

private:
    std::mutex mMutex;
    std::vector<VVCallingThread*> mThreads;
};

/// Registers the calling thread's record; it is removed when the thread ends.
VVCallingThread& registerCallingThread() noexcept {
    struct Registration {
        VVCallingThread state;
        Registration() noexcept {
            try {
                CallingThreads::instance().add(&state);
            } catch (const std::bad_alloc&) {
                // Unregistered, its checks are not waited for; say so once.
                VVLogError("VVObjectInUse : a thread could not be registered (out of memory)\n");
            }
        }
        ~Registration() { CallingThreads::instance().remove(&state); }
    };
    thread_local Registration registration;
    return registration.state;
}

/// The calling thread's record. A plain pointer with a constant initial
/// value, so the processing-call path reads it without a guard check. In the
/// initial-exec model it is read from the thread pointer directly instead of
/// through __tls_get_addr on every guard: its 8 bytes fit the static TLS
/// room the loader keeps for libraries opened later (a Pd external's).
[[gnu::tls_model("initial-exec")]] thread_local VVCallingThread* tCallingThread = nullptr;

VVCallingThread& callingThread() noexcept {
    VVCallingThread* thread = tCallingThread;
    if (thread == nullptr) [[unlikely]]
        thread = tCallingThread = &registerCallingThread();
    return *thread;
}

bool debugGate() {
    return vvEnvironment && vvEnvironment->isDebugBasic();
}

/// Splits the tag text from the right: each part after a comma loses its
/// leading and trailing blanks; the part before the first comma is kept as it
/// stands. "test, foundation" gives [foundation, test].
VVValue parseTags(const VVString& text) {
    VVValue tags;
    std::string_view rest(text.c_str());
    for (std::size_t comma = rest.rfind(','); comma != std::string_view::npos;
         comma = rest.rfind(',')) {
        std::string_view part = rest.substr(comma + 1);
        const std::size_t first = part.find_first_not_of(' ');
        part = first == std::string_view::npos ? std::string_view() : part.substr(first);
        const std::size_t last = part.find_last_not_of(' ');
        part = last == std::string_view::npos ? std::string_view() : part.substr(0, last + 1);
        tags.append(VVSymbol(part));
        rest = rest.substr(0, comma);
    }
    tags.append(VVSymbol(rest));
    return tags;
}

/// The object stored in a one-element pointer value, or null.
template <class T> T* pointerIn(const VVValue& value) {
    if (value.size() != 1 || value[0].type() != kVVDataTypePointer)
        return nullptr;
    return static_cast<T*>(value[0].pointer());
}

} // namespace

//==============================================================================
VVEnvironment::VVEnvironment(const VVValue& arguments)
    : VVObjectBase(arguments), mClassTable(new VVHash), mTagTable(new VVHash) {
    // Classes may be registered and created from several threads (extension
    // loading, hosts): the tables serialise their own operations.
    mClassTable->setThreadProtection(true);
    mTagTable->setThreadProtection(true);

    const Names& n = names();
    // Atomic members behind accessors that read and convert as the default
    // ones do: processing threads read "benchmarking" and the log gate reads
    // "debugBasic" while another thread may set them.
    checkSetUp(registerAttribute(n.debugBasic, kVVDataTypeBoolean, nullptr,
                                 &VVEnvironment::getSetting<&VVEnvironment::mDebugBasic>,
                                 &VVEnvironment::setSetting<&VVEnvironment::mDebugBasic>));
    checkSetUp(registerAttribute(n.debugMessaging, kVVDataTypeBoolean, nullptr,
                                 &VVEnvironment::getSetting<&VVEnvironment::mDebugMessaging>,
                                 &VVEnvironment::setSetting<&VVEnvironment::mDebugMessaging>));
    checkSetUp(registerAttribute(kVVSym_sampleRate, kVVDataTypeUInt32, nullptr,
                                 &VVEnvironment::getSetting<&VVEnvironment::mSampleRate>,
                                 &VVEnvironment::setSetting<&VVEnvironment::mSampleRate>));
    checkSetUp(registerAttribute(n.benchmarking, kVVDataTypeBoolean, nullptr,
                                 &VVEnvironment::getSetting<&VVEnvironment::mBenchmarking>,
                                 &VVEnvironment::setSetting<&VVEnvironment::mBenchmarking>));
    for (const VVSymbol& name :
         {n.debugBasic, n.debugMessaging, kVVSym_sampleRate, n.benchmarking}) {
        // Report the flags of default accessors.
        checkSetUp(setAttributeGetterFlags(name, kVVAttributePassAttribute));
        checkSetUp(setAttributeSetterFlags(name, kVVAttributePassAttribute));
    }
    checkSetUp(registerMessage(n.getVersion, &VVEnvironment::getVersion));
    checkSetUp(registerMessage(n.getAllClassNames, &VVEnvironment::getAllClassNames));
    checkSetUp(registerMessage(n.getClassNamesForTags, &VVEnvironment::getClassNamesForTags));
    checkSetUp(setAttributeValue(kVVSym_sampleRate, 44100));

    VVSetDebugGate(debugGate);
}

VVEnvironment::~VVEnvironment() {
    delete mClassTable;
    delete mTagTable;
}

template <auto kMember> VVErr VVEnvironment::getSetting(VVValue& value) {
    value = (this->*kMember).load(std::memory_order_relaxed);
    return kVVErrNone;
}

template <auto kMember> VVErr VVEnvironment::setSetting(const VVValue& value) {
    using T = decltype((this->*kMember).load());
    T setting{};
    if constexpr (std::is_same_v<T, bool>)
        setting = !value.empty() && value[0].as<std::int32_t>() != 0;
    else
        setting = value.empty() ? T{} : value[0].as<T>();
    (this->*kMember).store(setting, std::memory_order_relaxed);
    return kVVErrNone;
}

//==============================================================================
// Registration.

VVErr VVEnvironment::registerClass(VVSymbol name, const VVString& tags,
                                   VVInstantiationFunction function) {
    return enterClass(name, tags, function, false);
}

VVErr VVEnvironment::replaceClass(VVSymbol name, const VVString& tags,
                                  VVInstantiationFunction function) {
    return enterClass(name, tags, function, true);
}

VVErr VVEnvironment::enterClass(VVSymbol name, const VVString& tags,
                                VVInstantiationFunction function, bool replacing) {
    VVLogDebug("Zelmio registering class: %s\n", name.c_str());
    try {
        // One registration at a time, so two threads registering one name
        // cannot both pass the test below.
        std::scoped_lock lock(mRegistrationMutex);
        const bool registered = isClassRegistered(name) == kVVErrNone;
        if (registered && (!replacing || isRegisteredWith(name, function)))
            return kVVErrNone; // the first registration stays, or is already this one
        const VVValue tagValue = parseTags(tags);
        auto* record = new VVClass(name, tagValue, function); // never freed
        for (const VVElement& tag : tagValue) {
            VVValue entry;
            VVList* list = nullptr;
            if (mTagTable->lookup(tag.symbol(), entry) == kVVErrNone)
                list = pointerIn<VVList>(entry);
            if (!list) {
                list = new VVList; // never freed, like the records
                const VVErr err =
                    mTagTable->append(tag.symbol(), VVValue(static_cast<void*>(list)));
                if (err != kVVErrNone)
                    return err;
            }
            // A tag given twice lists the class once.
            VVValue present;
            if (list->findEquals(VVValue(name), present) != kVVErrNone)
                if (const VVErr err = list->append(VVValue(name)); err != kVVErrNone)
                    return err;
        }
        if (registered) {
            VVValue entry;
            (void)mClassTable->lookup(name, entry);
            // Kept, never freed: instances made before still point at it.
            mReplacedClasses.push_back(pointerIn<VVClass>(entry));
            (void)mClassTable->remove(name); // always kVVErrNone
        }
        return registerClass(record);
    } catch (const std::bad_alloc&) {
        return kVVErrAllocFailed;
    }
}

bool VVEnvironment::isRegisteredWith(VVSymbol name, VVInstantiationFunction function) const {
    VVValue entry;
    if (mClassTable->lookup(name, entry) != kVVErrNone)
        return false;
    const VVClass* record = pointerIn<VVClass>(entry);
    return record != nullptr && record->getFunction() == function;
}

VVErr VVEnvironment::registerClass(VVClass* record) {
    if (!record)
        return kVVErrGeneric;
    return mClassTable->append(record->getName(), VVValue(static_cast<void*>(record)));
}

VVErr VVEnvironment::isClassRegistered(VVSymbol name) const {
    VVValue entry;
    return mClassTable->lookup(name, entry) == kVVErrNone ? kVVErrNone : kVVErrValueNotFound;
}

VVErr VVEnvironment::getClassNamesWithTags(VVValue& names, const VVValue& tags) const {
    names.clear();
    const VVSymbol first = tags.empty() ? VVSymbol() : tags[0].symbol();
    VVValue entry;
    const VVErr err = mTagTable->lookup(first, entry);
    if (err != kVVErrNone)
        return err;
    const VVList* list = pointerIn<VVList>(entry);
    if (!list)
        return kVVErrGeneric;
    VVValue candidates;
    if (const VVErr err = list->assignToValue(candidates); err != kVVErrNone)
        return err;
    for (const VVElement& candidate : candidates) {
        VVValue classEntry;
        if (mClassTable->lookup(candidate.symbol(), classEntry) != kVVErrNone)
            continue;
        const VVClass* record = pointerIn<VVClass>(classEntry);
        if (!record)
            continue;
        // Listed only when the class carries every search tag (a repeated
        // class tag or a repeated search tag counts once).
        bool carriesAll = true;
        for (std::size_t i = 1; i < tags.size() && carriesAll; ++i) {
            const VVSymbol wanted = tags[i].symbol();
            bool found = false;
            for (const VVElement& tag : record->getTags())
                if (tag.symbol() == wanted) {
                    found = true;
                    break;
                }
            carriesAll = found;
        }
        if (carriesAll)
            names.append(candidate.symbol());
    }
    return kVVErrNone;
}

//==============================================================================
// Instances.

VVErr VVEnvironment::createInstance(VVSymbol name, VVObjectBase** object,
                                    const VVValue& arguments) {
    if (!object)
        return kVVErrInvalidValue;
    VVValue entry;
    if (mClassTable->lookup(name, entry) != kVVErrNone)
        return kVVErrValueNotFound;
    VVClass* record = pointerIn<VVClass>(entry);
    if (!record)
        return kVVErrGeneric;
    VVObjectBase* created = nullptr;
    const VVErr err = record->createInstance(&created, arguments);
    if (err != kVVErrNone)
        return err;
    if (!created)
        return kVVErrNone;
    created->mClass = record;
    // The tables its constructor reached, shared by the class's instances.
    if (created->mTable && created->mTable->isPublished())
        record->keepTables(created->mTable);
    created->mValid.store(true, std::memory_order_seq_cst);
    VVObjectBase* old = *object;
    *object = created;
    if (old)
        // A refused release is logged by the environment; the new object is in place.
        (void)release(&old);
    return kVVErrNone;
}

VVObjectBase* VVEnvironment::referenceInstance(VVObjectBase* object) {
    return retain(object);
}

VVErr VVEnvironment::releaseInstance(VVObjectBase** object) {
    return release(object);
}

VVObjectBase* VVEnvironment::retain(VVObjectBase* object) {
    if (!object)
        return nullptr;
    const std::uint32_t count = object->mReferenceCount.fetch_add(1, std::memory_order_relaxed) + 1;
    if (count == 0) {
        // The count was at its limit: raising it wrapped to 0, and a later
        // release would free a live object. Take the step back and say so.
        object->mReferenceCount.fetch_sub(1, std::memory_order_relaxed);
        VVLogError("VVEnvironment::referenceInstance : \t%p has too many references\n",
                   static_cast<void*>(object));
        return object;
    }
    if (object->isValid() && object->isTracked())
        VVLogMessage("VVEnvironment::referenceInstance : \t%p is referenced %u times\n",
                     static_cast<void*>(object), count);
    return object;
}

VVErr VVEnvironment::release(VVObjectBase** pointer, ReleaseBy by) {
    if (!pointer || !*pointer)
        return kVVErrNone;
    VVObjectBase* object = *pointer;
    FreeInProgress& freeing = FreeInProgress::instance();
    // A release of a handle made during the object's own freeing (the valid
    // flag is clear by then, so valid objects never reach the lookup).
    if (!object->isValid() && freeing.isMarked(object))
        return kVVErrNone;

    // Read before the decrement: once the count drops, another thread's final
    // release may free the object at any moment.
    const bool tracked = object->isTracked();
    std::uint32_t count = object->mReferenceCount.load(std::memory_order_acquire);
    do {
        if (count == 0) {
            // One release too many: refuse it instead of freeing again.
            VVLogError("VVEnvironment::releaseInstance : \t%p has no reference left to release\n",
                       static_cast<void*>(object));
            return kVVErrGeneric;
        }
        if (count == 1) {
            // Let go of from inside a call of the object that reads itself
            // afterwards (a callback releasing it): the outermost such call
            // ends last, and the reference is its own from now on.
            const VVSelfReference* outermost = nullptr;
            for (const VVSelfReference* guard = callingThread().innermostSelf; guard != nullptr;
                 guard = guard->mOuter)
                if (&guard->mObject == object)
                    outermost = guard;
            if (outermost != nullptr) {
                ++outermost->mHandedReleases;
                *pointer = nullptr;
                return kVVErrNone;
            }
        }
        if (count == 1 && VVObjectInUse::isHeldByThisThread(*object)) {
            // The final release waits for the processing calls inside the
            // object, this thread's own among them: it would wait forever.
            if (by == ReleaseBy::guard) {
                // A reference a call guard was handed: the outermost
                // processing call of this thread ends last and takes it over.
                const VVObjectInUse* outermost = nullptr;
                for (const VVObjectInUse* guard = callingThread().innermost; guard != nullptr;
                     guard = guard->mOuter)
                    if (&guard->mObject == object)
                        outermost = guard;
                ++outermost->mHandedReleases;
                *pointer = nullptr;
                return kVVErrNone;
            }
            VVLogError("VVEnvironment::releaseInstance : \t%p is released from inside one of its "
                       "own processing calls; the reference is kept\n",
                       static_cast<void*>(object));
            return kVVErrInUse;
        }
    } while (!object->mReferenceCount.compare_exchange_weak(
        count, count - 1, std::memory_order_acq_rel, std::memory_order_acquire));
    const std::uint32_t remaining = count - 1;
    if (tracked)
        VVLogMessage("VVEnvironment::releaseInstance : \t%p is referenced %u times\n",
                     static_cast<void*>(object), remaining);
    if (remaining != 0)
        return kVVErrNone;

    // A processing call raises the in-use counter and then reads the valid
    // flag again, so once the flag is clear and the counter is 0 no call is
    // inside and none can enter; a check that is still deciding is waited for
    // by destroy.
    object->mValid.store(false, std::memory_order_seq_cst);
    while (object->mInUse.load(std::memory_order_seq_cst) > 0)
        std::this_thread::yield();

    freeing.mark(object);
    {
        VVValue notification{VVObject(object)};
        // Observers' answers are ignored.
        (void)object->sendNotification(names().objectFreeing, notification);
    }
    if (object->isTracked())
        VVLogMessage("VVEnvironment::releaseInstance : \t%p is not a %s instance anymore\n",
                     static_cast<void*>(object), object->getName().c_str());
    *pointer = nullptr;
    // Released from inside a notification of the object (an observer letting
    // go of it): deleting it now would destroy the observer list under the
    // pass still delivering from it. The last sendNotification to end deletes
    // it instead; flag and count share one word, so exactly one of us does.
    const std::uint32_t state =
        object->mNotifyState.fetch_or(VVObjectBase::kDeletePending, std::memory_order_acq_rel);
    if ((state & ~VVObjectBase::kDeletePending) == 0)
        destroy(object);
    return kVVErrNone;
}

void VVEnvironment::destroy(VVObjectBase* object) {
    // A processing call that read the flag before it was cleared may still be
    // raising and lowering the counter it saw drained: let it finish first.
    CallingThreads::instance().waitForChecks();
    // Cleared first: a notification sent by a destructor must not delete again.
    object->mNotifyState.store(0, std::memory_order_relaxed);
    delete object;
    FreeInProgress::instance().unmark(object);
}

//==============================================================================
// Processing-call guards.

VVObjectInUse::VVObjectInUse(VVObjectBase& object) noexcept
    : mObject(object), mThread(&callingThread()) {
    // Only this thread writes its counter. Marking it odd is a full barrier
    // (an exchange, cheaper than a fence), so that a release which clears the
    // flag after this check read it set finds the counter odd and waits for
    // the check to end; the end of the check is a plain release store.
    const std::uint32_t checks = mThread->checks.load(std::memory_order_relaxed);
    mThread->checks.exchange(checks + 1, std::memory_order_seq_cst); // odd: checking
    if (object.mValid.load(std::memory_order_seq_cst)) {
        object.mInUse.fetch_add(1, std::memory_order_seq_cst);
        mValid = object.mValid.load(std::memory_order_seq_cst);
        if (!mValid) // the release began meanwhile and may have seen 0
            object.mInUse.fetch_sub(1, std::memory_order_seq_cst);
    }
    mThread->checks.store(checks + 2, std::memory_order_release); // even: done
    if (mValid) {
        mOuter = mThread->innermost;
        mThread->innermost = this;
    }
}

VVObjectInUse::~VVObjectInUse() {
    if (!mValid)
        return;
    mThread->innermost = mOuter;
    mObject.mInUse.fetch_sub(1, std::memory_order_seq_cst);
    // References handed over while this call ran (see VVSelfReference); this
    // thread is inside no other call of the object now, so the last of them
    // may free it. Only the last can be final: each keeps the count above 0.
    for (; mHandedReleases > 0; --mHandedReleases) {
        VVObjectBase* object = &mObject;
        // A refused release is logged by release itself.
        (void)VVEnvironment::release(&object, VVEnvironment::ReleaseBy::guard);
    }
}

VVSelfReference::VVSelfReference(VVObjectBase& object) noexcept
    : mObject(object), mThread(&callingThread()), mOuter(mThread->innermostSelf) {
    mThread->innermostSelf = this;
}

VVSelfReference::~VVSelfReference() {
    mThread->innermostSelf = mOuter;
    // Only the outermost guard of the object is handed references, and only
    // the last of them can be final: each keeps the count above 0.
    for (; mHandedReleases > 0; --mHandedReleases) {
        VVObjectBase* object = &mObject;
        // A refused release is logged by release itself.
        (void)VVEnvironment::release(&object, VVEnvironment::ReleaseBy::guard);
    }
}

bool VVObjectInUse::isHeldByThisThread(const VVObjectBase& object) noexcept {
    for (const VVObjectInUse* guard = callingThread().innermost; guard != nullptr;
         guard = guard->mOuter)
        if (&guard->mObject == &object)
            return true;
    return false;
}

//==============================================================================
// Messages.

VVErr VVEnvironment::getVersion(const VVValue&, VVValue& output) {
    output = names().version;
    return kVVErrNone;
}

VVErr VVEnvironment::getAllClassNames(const VVValue&, VVValue& output) {
    return mClassTable->getKeys(output);
}

VVErr VVEnvironment::getClassNamesForTags(const VVValue& tags, VVValue& names) {
    return getClassNamesWithTags(names, tags);
}

//==============================================================================
// Free functions.

VVErr VVClassRegister(VVSymbol name, const char* tags, VVInstantiationFunction function) {
    return VVClassRegister(name, VVString(tags), function);
}

VVErr VVClassRegister(VVSymbol name, const VVString& tags, VVInstantiationFunction function) {
    return vvEnvironment ? vvEnvironment->registerClass(name, tags, function) : kVVErrGeneric;
}

VVErr VVClassReplace(VVSymbol name, const char* tags, VVInstantiationFunction function) {
    return vvEnvironment ? vvEnvironment->replaceClass(name, VVString(tags), function)
                         : kVVErrGeneric;
}

VVErr VVObjectBaseInstantiate(VVSymbol name, VVObjectBase** object, VVValue arguments) {
    return vvEnvironment ? vvEnvironment->createInstance(name, object, arguments) : kVVErrGeneric;
}

VVErr VVObjectBaseInstantiate(VVSymbol name, VVObjectBase** object, std::uint16_t argument) {
    return VVObjectBaseInstantiate(name, object, VVValue(argument));
}

VVObjectBase* VVObjectBaseReference(VVObjectBase* object) {
    return VVEnvironment::retain(object);
}

VVErr VVObjectBaseRelease(VVObjectBase** object) {
    return VVEnvironment::release(object);
}

VVErr VVGetRegisteredClassNames(VVValue& names) {
    return vvEnvironment ? vvEnvironment->getClassTable().getKeys(names) : kVVErrGeneric;
}

VVErr VVGetRegisteredClassNamesForTags(VVValue& names, const VVValue& tags) {
    return vvEnvironment ? vvEnvironment->getClassNamesWithTags(names, tags) : kVVErrGeneric;
}
