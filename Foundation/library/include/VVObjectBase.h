/// The base of every class registered by name in the environment: named
/// messages, named attributes, the observers that receive its notifications,
/// the reference count and validity the environment manages, and the in-use
/// counter that processing code raises while it works on the object.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <unordered_map>

#include "VVBase.h"
#include "VVDataType.h"
#include "VVSymbol.h"

class VVAttribute;
class VVClass;
class VVList;
class VVMessage;
class VVObject;
class VVObjectBase;
class VVValue;
struct VVAttributeMap;
struct VVMessageMap;
struct VVRecordStep;
struct VVRecordTable;
struct VVRecordOverlay;

/// The instantiation function of a registered class: answers a new object
/// (reference count 1) for the class name and the arguments, or null.
using VVInstantiationFunction = VVObjectBase* (*)(VVSymbol className, VVValue arguments);

/// How sendMessage calls a message's method. Tested as bits, 1 first.
enum VVMessageFlags : std::int32_t {
    kVVMessageDefaultFlags = 0,     ///< method(input, output)
    kVVMessagePassNone = 1,         ///< method()
    kVVMessagePassNameAndValue = 4, ///< method(name, input, output)
};

/// Whether an attribute accessor also receives the attribute record.
enum VVAttributeFlags : std::int32_t {
    kVVAttributeDefaultFlags = 0,
    kVVAttributePassAttribute = 2,
};

//==============================================================================
/// A member function of some class derived from VVObjectBase, kept without its
/// class: the member pointer's bytes plus a trampoline generated for that exact
/// (class, signature), so a call never goes through a pointer of another type.
/// Built implicitly from a member pointer; copying costs a few words.
template <class F> struct VVMemberThunk {
    /// The trampoline's type.
    using Invoker = F;

    /// Room for any member-function pointer of a single-inheritance class.
    static constexpr std::size_t kStorageSize = 2 * sizeof(void*);

    Invoker invoke = nullptr;
    /// True when the object is of the class the member belongs to.
    bool (*accepts)(const VVObjectBase& object) = nullptr;
    alignas(void*) unsigned char storage[kStorageSize] = {};

    /// The member pointer back in its own type; only the trampoline of that
    /// type calls this.
    template <class Method> Method method() const noexcept {
        Method m;
        std::memcpy(&m, storage, sizeof m);
        return m;
    }

protected:
    template <class T, class Method> void store(Method m, Invoker trampoline) noexcept {
        static_assert(sizeof(Method) <= kStorageSize, "member pointer does not fit");
        static_assert(std::is_trivially_copyable_v<Method>);
        std::memcpy(storage, &m, sizeof m);
        invoke = trampoline;
        accepts = [](const VVObjectBase& object) {
            return dynamic_cast<const T*>(&object) != nullptr;
        };
    }
};

/// The method of a message: one of the three forms of VVMessageFlags. The form
/// of the member's signature is recorded in `form`.
struct VVMessageMethod
    : VVMemberThunk<VVErr (*)(VVObjectBase& object, const VVMessageMethod& method,
                              const VVSymbol& name, const VVValue& input, VVValue& output)> {
    VVMessageFlags form = kVVMessageDefaultFlags;

    VVMessageMethod() = default;
    /// method(input, output)
    template <class T> VVMessageMethod(VVErr (T::*m)(const VVValue&, VVValue&)) noexcept {
        store<T>(m, [](VVObjectBase& o, const VVMessageMethod& self, const VVSymbol&,
                       const VVValue& in, VVValue& out) {
            using M = VVErr (T::*)(const VVValue&, VVValue&);
            return (static_cast<T&>(o).*self.template method<M>())(in, out);
        });
        form = kVVMessageDefaultFlags;
    }
    /// method()
    template <class T> VVMessageMethod(VVErr (T::*m)()) noexcept {
        store<T>(m, [](VVObjectBase& o, const VVMessageMethod& self, const VVSymbol&,
                       const VVValue&, VVValue&) {
            using M = VVErr (T::*)();
            return (static_cast<T&>(o).*self.template method<M>())();
        });
        form = kVVMessagePassNone;
    }
    /// method(name, input, output)
    template <class T> VVMessageMethod(VVErr (T::*m)(VVSymbol, const VVValue&, VVValue&)) noexcept {
        store<T>(m, [](VVObjectBase& o, const VVMessageMethod& self, const VVSymbol& name,
                       const VVValue& in, VVValue& out) {
            using M = VVErr (T::*)(VVSymbol, const VVValue&, VVValue&);
            return (static_cast<T&>(o).*self.template method<M>())(name, in, out);
        });
        form = kVVMessagePassNameAndValue;
    }
};

//==============================================================================
/// An attribute getter: a member function taking (value) or (attribute,
/// value), or one of the attribute record's built-in accessors.
struct VVAttributeGetter
    : VVMemberThunk<VVErr (*)(VVObjectBase& owner, const VVAttributeGetter& getter,
                              const VVAttribute& attribute, VVValue& value)> {
    /// kVVAttributePassAttribute when the member takes the record too.
    VVAttributeFlags form = kVVAttributeDefaultFlags;

    VVAttributeGetter() = default;
    /// getter(value)
    template <class T> VVAttributeGetter(VVErr (T::*m)(VVValue&)) noexcept {
        store<T>(m, [](VVObjectBase& o, const VVAttributeGetter& self, const VVAttribute&,
                       VVValue& value) {
            using M = VVErr (T::*)(VVValue&);
            return (static_cast<T&>(o).*self.template method<M>())(value);
        });
        form = kVVAttributeDefaultFlags;
    }
    /// getter(attribute, value)
    template <class T> VVAttributeGetter(VVErr (T::*m)(const VVAttribute&, VVValue&)) noexcept {
        store<T>(m, [](VVObjectBase& o, const VVAttributeGetter& self, const VVAttribute& a,
                       VVValue& value) {
            using M = VVErr (T::*)(const VVAttribute&, VVValue&);
            return (static_cast<T&>(o).*self.template method<M>())(a, value);
        });
        form = kVVAttributePassAttribute;
    }
    /// A built-in accessor of the record (it ignores the owner's class).
    static VVAttributeGetter builtIn(Invoker invoker) noexcept {
        VVAttributeGetter g;
        g.invoke = invoker;
        g.form = kVVAttributePassAttribute;
        return g;
    }
};

/// An attribute setter: a member function taking (value) or (attribute,
/// value), or one of the attribute record's built-in accessors.
struct VVAttributeSetter
    : VVMemberThunk<VVErr (*)(VVObjectBase& owner, const VVAttributeSetter& setter,
                              const VVAttribute& attribute, const VVValue& value)> {
    VVAttributeFlags form = kVVAttributeDefaultFlags;

    VVAttributeSetter() = default;
    /// setter(value)
    template <class T> VVAttributeSetter(VVErr (T::*m)(const VVValue&)) noexcept {
        store<T>(m, [](VVObjectBase& o, const VVAttributeSetter& self, const VVAttribute&,
                       const VVValue& value) {
            using M = VVErr (T::*)(const VVValue&);
            return (static_cast<T&>(o).*self.template method<M>())(value);
        });
        form = kVVAttributeDefaultFlags;
    }
    /// setter(attribute, value)
    template <class T>
    VVAttributeSetter(VVErr (T::*m)(const VVAttribute&, const VVValue&)) noexcept {
        store<T>(m, [](VVObjectBase& o, const VVAttributeSetter& self, const VVAttribute& a,
                       const VVValue& value) {
            using M = VVErr (T::*)(const VVAttribute&, const VVValue&);
            return (static_cast<T&>(o).*self.template method<M>())(a, value);
        });
        form = kVVAttributePassAttribute;
    }
    /// A built-in accessor of the record (it ignores the owner's class).
    static VVAttributeSetter builtIn(Invoker invoker) noexcept {
        VVAttributeSetter s;
        s.invoke = invoker;
        s.form = kVVAttributePassAttribute;
        return s;
    }
};

//==============================================================================
/// The base class of every registered class. Constructed with a reference
/// count of 1, no class record and not valid; the environment's createInstance
/// then sets the class record and validity. Never copied.
///
/// The objects that register the same records in the same order (the
/// instances of a class) share one message table and one attribute table, so
/// an instance costs little more than its own members; a member is found
/// relative to the object that registered it. Whatever changes an object's
/// records afterwards (a registration, a removal, a record handed out by
/// findAttribute or findMessage) gives that object its own copy of what it
/// changes, and never touches another object's records.
class VVObjectBase {
public:
    /// Starts with the shared empty tables and no observer list (both are made
    /// on first use); the arguments are ignored by the base.
    explicit VVObjectBase(const VVValue& arguments);
    VVObjectBase(const VVObjectBase&) = delete;
    VVObjectBase& operator=(const VVObjectBase&) = delete;
    /// Releases its tables (deleting the records no other object shares) and
    /// the observers.
    virtual ~VVObjectBase();

    /// The class name from the class record; the empty symbol while the object
    /// has none (inside its constructor, or an object not made by the registry).
    VVSymbol getName() const;
    /// The class record, null until createInstance set it.
    VVClass* getClass() const noexcept { return mClass; }

    //==========================================================================
    // Messages. Registered in constructors, before the object is shared.

    /// Registers method under name with the flags its signature implies
    /// (kVVMessageDefaultFlags, kVVMessagePassNone or kVVMessagePassNameAndValue).
    /// A name already registered keeps its first record; still kVVErrNone.
    /// kVVErrInvalidType when the method belongs to a class this object is not.
    VVErr registerMessage(VVSymbol name, VVMessageMethod method);
    /// The same with explicit flags. Flags whose call form (bit 1 first, then
    /// bit 4, else input/output) does not match the method's signature answer
    /// kVVErrInvalidType and register nothing.
    VVErr registerMessage(VVSymbol name, VVMessageMethod method, VVMessageFlags flags);
    /// kVVErrNone and the record, or kVVErrAttributeNotFound (the code is
    /// shared with attributes) when absent; *message is then unchanged. The
    /// record handed out is this object's own (a record shared with other
    /// objects is copied first), so it may be changed or observed; with a
    /// null message nothing is copied. Call it where registering is allowed.
    VVErr findMessage(VVSymbol name, VVMessage** message) const;
    /// Removes and deletes the record; kVVErrAttributeNotFound when absent.
    VVErr removeMessage(VVSymbol name);
    /// Calls the method registered under name and answers its code;
    /// kVVErrMessageNotFound when there is none. Allocation-free.
    VVErr sendMessage(VVSymbol name, const VVValue& input, VVValue& output);
    /// The same with an empty input and a discarded output.
    VVErr sendMessage(VVSymbol name);
    /// Empties names, then appends the names of the messages that are not
    /// hidden as symbols, in the table's key order.
    VVErr getMessageNames(VVValue& names) const;

    //==========================================================================
    // Attributes. Registered in constructors, before the object is shared.
    // A name already registered keeps its first record; the call still
    // answers kVVErrNone. A member accessor of a class this object is not
    // answers kVVErrInvalidType and registers nothing.

    /// Binds name to the member at memberAddress (of the given type) with the
    /// default getter and setter.
    VVErr registerAttribute(VVSymbol name, VVDataType type, void* memberAddress);
    /// The same with a custom getter (the default setter writes the member).
    VVErr registerAttribute(VVSymbol name, VVDataType type, void* memberAddress,
                            VVAttributeGetter getter);
    /// The same with a custom setter (the default getter reads the member).
    VVErr registerAttribute(VVSymbol name, VVDataType type, void* memberAddress,
                            VVAttributeSetter setter);
    /// Custom getter and setter; memberAddress may be null.
    VVErr registerAttribute(VVSymbol name, VVDataType type, void* memberAddress,
                            VVAttributeGetter getter, VVAttributeSetter setter);
    /// An attribute served by two callback objects (VVCallback): getting calls
    /// the getter's function with the value to fill, setting the setter's
    /// with the value. The objects are not owned; either may be null (the
    /// call then answers kVVErrGeneric).
    VVErr registerAttribute(VVSymbol name, VVObjectBase* getterObject, VVObjectBase* setterObject);
    /// Makes name on this object forward get and set to the attribute
    /// otherName of other (which must outlive this object or the attribute).
    /// kVVErrAttributeNotFound when other has no such attribute.
    VVErr extendAttribute(VVSymbol name, VVObjectBase* other, VVSymbol otherName);
    /// Gives the attribute attributeName the property propertyName with the
    /// record's accessor pair, then sets it to initial. kVVErrValueNotFound
    /// (nothing registered) when the attribute does not exist.
    VVErr registerAttributeProperty(VVSymbol attributeName, VVSymbol propertyName,
                                    const VVValue& initial, VVAttributeGetter getter,
                                    VVAttributeSetter setter);
    /// The same on a message record; kVVErrValueNotFound when absent.
    VVErr registerMessageProperty(VVSymbol messageName, VVSymbol propertyName,
                                  const VVValue& initial, VVAttributeGetter getter,
                                  VVAttributeSetter setter);
    /// Gives the attribute name the property "hidden" set to [int32 1], so
    /// getAttributeNames leaves it out; it can still be got and set. Answers
    /// registerAttributeProperty's code (kVVErrValueNotFound when absent).
    VVErr hideAttribute(VVSymbol name);
    /// Gives the attribute name the property "readOnly" set to [int32 1], so
    /// setAttributeValue answers kVVErrReadOnly; it can still be got. Answers
    /// registerAttributeProperty's code (kVVErrValueNotFound when absent).
    VVErr makeAttributeReadOnly(VVSymbol name);
    /// Gives the message name the property "hidden" set to [int32 1], so
    /// getMessageNames leaves it out; it can still be sent. Answers
    /// registerMessageProperty's code (kVVErrValueNotFound when absent).
    VVErr hideMessage(VVSymbol name);
    /// Declares the attribute name of type type (its accessors stay as they
    /// are), as a registration step: objects that declare alike keep sharing
    /// their tables. kVVErrAttributeNotFound when absent; kVVErrNone, nothing
    /// done, when it has that type already.
    VVErr setAttributeType(VVSymbol name, VVDataType type);
    /// kVVErrNone and the record, or kVVErrAttributeNotFound. As findMessage,
    /// the record handed out is this object's own.
    VVErr findAttribute(VVSymbol name, VVAttribute** attribute) const;
    /// Removes and deletes the record (and its properties);
    /// kVVErrAttributeNotFound when absent.
    VVErr removeAttribute(VVSymbol name);
    /// value becomes the attribute's value (read-only attributes can be
    /// read); kVVErrAttributeNotFound, or the getter's code.
    VVErr getAttributeValue(VVSymbol name, VVValue& value);
    /// Reads the attribute as a flag and answers getAttributeValue's code:
    /// false for an empty value, else the first element as a boolean (floats
    /// truncated to int32, so 0.5 is false; 8- to 32-bit integers and errors
    /// against 0; 64-bit integers by their low 32 bits; a boolean itself;
    /// every other kind false). flag is false too when the read fails.
    VVErr getAttributeValue(VVSymbol name, bool& flag);
    /// Sets the attribute through its gate: an empty value stands for the
    /// default value, a read-only attribute answers kVVErrReadOnly, numerical
    /// elements are clipped in place by the range check ("clip", "cliplow",
    /// "cliphigh"), then the setter runs and its code is answered.
    VVErr setAttributeValue(VVSymbol name, VVValue& value);
    /// The same on a copy of value (the caller does not see the clipping).
    VVErr setAttributeValue(VVSymbol name, const VVValue& value);
    /// Sets the attribute to one symbol element of text.
    VVErr setAttributeValue(VVSymbol name, const char* text);
    /// Sets the attribute to one int32 element.
    VVErr setAttributeValue(VVSymbol name, int number);
    /// The name symbol of the attribute's data type; the empty symbol when
    /// the attribute does not exist.
    VVSymbol getAttributeType(VVSymbol name) const;
    /// The record's flag fields; kVVErrAttributeNotFound when absent.
    VVErr getAttributeGetterFlags(VVSymbol name, VVAttributeFlags& flags) const;
    VVErr getAttributeSetterFlags(VVSymbol name, VVAttributeFlags& flags) const;
    VVErr setAttributeGetterFlags(VVSymbol name, VVAttributeFlags flags);
    VVErr setAttributeSetterFlags(VVSymbol name, VVAttributeFlags flags);
    /// Empties names, then appends the names of the attributes that are not
    /// hidden as symbols, in the table's key order.
    VVErr getAttributeNames(VVValue& names) const;

    //==========================================================================
    // Observers. Any thread may register, unregister and notify.

    /// Adds observer unless it is already registered; the list keeps a handle,
    /// so the observer stays alive while registered. Answers kVVErrNone.
    VVErr registerObserverForNotifications(const VVObject& observer);
    /// Removes observer (releasing the list's handle); kVVErrValueNotFound
    /// when it was not registered.
    VVErr unregisterObserverForNotifications(const VVObject& observer);
    /// Sends the message name with value to every valid observer, in the order
    /// they registered; their answers are ignored. An observer may release
    /// this object's last reference meanwhile: the observers then receive
    /// "objectFreeing" at once, the pass goes on to the others, and the object
    /// is deleted when this call ends (the caller must not use it after).
    VVErr sendNotification(VVSymbol name, VVValue& value);
    /// The same with a copy of value.
    VVErr sendNotification(VVSymbol name, const VVValue& value);
    /// The observer list (a VVList of one-element values holding VVObjects);
    /// made here when nothing has observed the object yet.
    VVList& getObservers() { return observerList(); }

    //==========================================================================
    // Logs: the class name, " : " and the formatted text (at most 3999
    // characters), passed on as text. logDebug writes only while the
    // environment's "debugBasic" is set. All answer kVVErrNone.

    VVErr logMessage(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    VVErr logWarning(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    VVErr logError(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    VVErr logDebug(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    //==========================================================================
    // Life cycle, managed by the environment (VVEnvironment.h).

    /// True from createInstance until the final release begins. Any thread.
    bool isValid() const noexcept { return mValid.load(std::memory_order_seq_cst); }
    /// The number of references (from 1 at construction). Any thread.
    std::uint32_t getReferenceCount() const noexcept {
        return mReferenceCount.load(std::memory_order_relaxed);
    }
    /// When set, the environment logs every reference and release.
    bool isTracked() const noexcept { return mTrack.load(std::memory_order_relaxed); }
    void setTrack(bool track) noexcept { mTrack.store(track, std::memory_order_relaxed); }
    /// The number of processing calls running on the object now.
    std::int32_t getInUseCount() const noexcept { return mInUse.load(std::memory_order_seq_cst); }

protected:
    /// The record of the attribute name in force (shared with other objects
    /// or this object's own), or null; for reading and notifying without
    /// making it this object's own. Valid until this object's records next
    /// change (a registration, findAttribute); use it at once.
    VVAttribute* peekAttribute(VVSymbol name) const noexcept { return lookupAttribute(name); }
    /// For constructors, which cannot answer a code: takes the code of one
    /// step of this object's set-up (a registration, extendAttribute, hide...,
    /// makeAttributeReadOnly, or setting an attribute to its initial value) and
    /// logs it as an error naming the class being built when it is not
    /// kVVErrNone. Such a failure is a fault of the class's own code (a method
    /// of another class, a property of an absent attribute, an initial value
    /// out of the attribute's range); the object is built without that step,
    /// as it would be unchecked.
    /// Usage: `checkSetUp(registerMessage(kName, &MyClass::method));`
    void checkSetUp(VVErr err) const;

    struct CopyRecordsTag {};
    /// A new object with the same message and attribute records as other
    /// (shared until either changes one) and no observers; for the records'
    /// own copies.
    VVObjectBase(const VVObjectBase& other, CopyRecordsTag);

private:
    friend class VVEnvironment;
    friend class VVObjectInUse;
    friend class VVAttribute;
    friend struct VVRecordTable;

    /// The maps in force; read without a lock by the calls that send, get and
    /// set (the maps are changed only where registering is allowed).
    const VVMessageMap& messages() const noexcept {
        return *mMessages.load(std::memory_order_acquire);
    }
    const VVAttributeMap& attributes() const noexcept {
        return *mAttributes.load(std::memory_order_acquire);
    }
    /// Points the readers at the maps of mTable, after any change.
    void showTables() noexcept;
    /// Moves the overlay's records into a map of our own (tables of our own).
    void flushOverlay();
    /// The tables, made this object's own first when they are shared.
    VVRecordTable& ownRecords();
    /// Applies a registration step: in place on tables of our own, else by
    /// moving to the shared tables the step leads to (made on first use).
    VVErr changeRecords(const VVRecordStep& step);
    VVErr addAttributeStep(VVSymbol name, VVDataType type, void* memberAddress,
                           VVAttributeGetter getter, VVAttributeSetter setter,
                           VVAttributeFlags getterFlags, VVAttributeFlags setterFlags);
    /// Adds a record that names other objects (never shared with other objects).
    VVErr addOwnAttribute(VVSymbol name, std::shared_ptr<VVAttribute> record);
    VVAttribute* lookupAttribute(VVSymbol name) const noexcept;
    /// The observer list, made on first use (any thread).
    VVList& observerList();
    /// The observer list, or null while nothing has asked for one.
    VVList* existingObservers() const noexcept {
        return mObservers.load(std::memory_order_acquire);
    }

    VVClass* mClass = nullptr;
    /// Holds the tables in force. Several objects may hold the same published
    /// tables; see VVObjectBaseTables.h.
    std::shared_ptr<VVRecordTable> mTable;
    /// mTable's two maps, for the readers.
    std::atomic<const VVMessageMap*> mMessages{nullptr};
    std::atomic<const VVAttributeMap*> mAttributes{nullptr};
    /// mTable's overlay when it holds records, else null, for the readers.
    std::atomic<const VVRecordOverlay*> mOverlay{nullptr};
    /// Made by the first observer (or getObservers); owned, deleted with the
    /// object.
    std::atomic<VVList*> mObservers{nullptr};
    std::atomic<std::int32_t> mInUse{0};
    std::atomic<std::uint32_t> mReferenceCount{1};
    std::atomic<bool> mValid{false};
    std::atomic<bool> mTrack{false};
    /// The number of sendNotification calls under way, and kDeletePending. A
    /// final release made while one runs (an observer that lets go of this
    /// object's last reference) sets the flag and leaves the delete to the
    /// last of them, so the observer list is not destroyed under the pass
    /// that is delivering from it. One word, so that exactly one side sees
    /// both "flag set" and "no call left" and deletes.
    static constexpr std::uint32_t kDeletePending = 1u << 31;
    std::atomic<std::uint32_t> mNotifyState{0};
};

//==============================================================================
/// A thread's record of its processing calls (kept by the environment).
struct VVCallingThread;

/// Marks one processing call on an object, for as long as the guard lives.
/// It reads the valid flag first: an object whose final release has begun is
/// refused without its in-use counter being raised. A valid object has its
/// counter raised and the flag read again, so a release that starts between
/// the two either sees the counter raised and waits, or the call sees the
/// object invalid and is refused. The check runs inside a short section that
/// the final release waits for before it deletes the object (see
/// VVEnvironment::releaseInstance), so a refused call never touches an object
/// that is freed meanwhile; the only calls left unprotected are those that
/// start once the release has reached its delete (keep a reference to call on).
/// Usage: `VVObjectInUse use(*this); if (!use) return kVVErrGeneric;`
/// Guards nest on one thread and must end in the reverse order (stack
/// objects). A release of the object's last reference made on the same
/// thread while it holds such a guard is refused (kVVErrInUse, logged) instead
/// of waiting for itself; that of a VVSelfReference is made instead when the
/// thread's outermost guard on the object ends.
class VVObjectInUse {
public:
    explicit VVObjectInUse(VVObjectBase& object) noexcept;
    ~VVObjectInUse();
    VVObjectInUse(const VVObjectInUse&) = delete;
    VVObjectInUse& operator=(const VVObjectInUse&) = delete;

    /// True when the object was valid once the counter was raised: the call
    /// may proceed, and the object is not freed before this guard ends.
    bool isValid() const noexcept { return mValid; }
    explicit operator bool() const noexcept { return mValid; }

    /// True when the calling thread holds a valid guard on object now.
    static bool isHeldByThisThread(const VVObjectBase& object) noexcept;

private:
    friend class VVEnvironment;

    VVObjectBase& mObject;
    VVCallingThread* mThread; ///< the calling thread's record
    /// The guard this thread held before this one (valid guards only).
    const VVObjectInUse* mOuter = nullptr;
    /// Last references handed over by a VVSelfReference ending inside this
    /// (outermost) guard, released when it ends. Written through the
    /// thread's guard chain, which holds the guards as const.
    mutable std::uint32_t mHandedReleases = 0;
    bool mValid = false;
};

//==============================================================================
/// Marks a call of an object that calls out (a host function, a callback
/// object, a notification, a message to another object) and then reads its
/// own members, for as long as the guard lives. The callee may let go of the
/// object's last handle: a last release made on this thread while it holds
/// such a guard is handed to the thread's outermost guard on the object,
/// which releases that reference when it ends. The object thus stays whole
/// for the whole call and is freed at its end, by the environment's release
/// (VVEnvironment::releaseInstance): deferred to the end of a notification
/// of the object still running, and, on a thread inside a processing call of
/// the object (VVObjectInUse), handed on to the outermost such call.
/// Usage: `const VVSelfReference self(*this);` first in the method, before
/// any other local that touches the object (those end first); nothing may
/// touch the object once the outermost guard has ended.
///
/// Releases made on other threads are not held back: a thread that calls
/// into an object still holds a reference to it (or, like a clock's step,
/// relies on the object's release waiting for it), so the freeing stays on
/// the thread that lets go. Guards nest on one thread and end in the reverse
/// order (stack objects); costs no atomic operation.
class VVSelfReference {
public:
    explicit VVSelfReference(VVObjectBase& object) noexcept;
    ~VVSelfReference();
    VVSelfReference(const VVSelfReference&) = delete;
    VVSelfReference& operator=(const VVSelfReference&) = delete;

private:
    friend class VVEnvironment;

    VVObjectBase& mObject;
    VVCallingThread* mThread; ///< the calling thread's record
    /// The guard this thread held before this one.
    const VVSelfReference* mOuter;
    /// Last references handed over while this guard was the outermost of
    /// its object, released when it ends (written through the thread's
    /// chain, which holds the guards as const).
    mutable std::uint32_t mHandedReleases = 0;
};
