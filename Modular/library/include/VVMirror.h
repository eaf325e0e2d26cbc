/// The registered class "Mirror": stands in, inside the local copy of a
/// distant application's namespace, for one object of that application. It
/// carries the attributes and messages of the distant object's class under
/// the same names and turns every use of them into a request handed to one
/// of four "callback" objects (get, set, send, listen), each notified with
/// [name, pointer to a value] or [name, on/off]. An attribute is answered
/// from a local cache instead when the cache holds an entry for its name
/// ("AttributeCache" / "AttributeUncache").
///
/// Only classes a namespace can hold (data objects, containers, viewers,
/// inputs, outputs and node information) are described by a temporary
/// instance; any other class name gives a mirror with no attribute (logged),
/// so a peer or a file never makes this process instantiate what it names.
/// Hidden and pointer-typed attributes of the described class are not
/// mirrored: they never travel between applications.
///
/// Threads: gets, sets and messages run on the caller's thread;
/// updateAttributeValue runs on whatever thread delivers the reports (a
/// protocol's). The attribute cache has a lock of its own, held only while
/// an entry is read or replaced, never while a callback or an observer is
/// called. Registering attributes and messages ("AttributesInstantiate",
/// "MessagesInstantiate") belongs to the thread that made the mirror, before
/// it is shared.
#pragma once

#include <array>
#include <cstddef>
#include <mutex>

#include "VVHash.h"
#include "VVObject.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVAttribute;

class VVMirror : public VVObjectBase {
public:
    /// Registers "Mirror" with the tag "mirror".
    static VVErr registerClass();
    /// A new mirror made with the arguments (see the constructor).
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    /// arguments: [class name, get, set, send, listen callbacks]; trailing
    /// ones may be left out and an empty handle stands for a missing one.
    /// A callback may also be given as a pointer element holding a
    /// VVCallbackFunction (null for a missing one), all such callbacks then
    /// sharing the baton made of the elements after the fifth: the mirror
    /// makes that "callback" object on its first use, so that mirrors never
    /// asked cost no callback object.
    /// Without a class name (argument 0 not a symbol) no callback is taken.
    /// Registers the mirrored attributes (live with a get callback, else
    /// cached with an empty value) and messages, then the four messages
    /// "AttributesInstantiate", "MessagesInstantiate", "AttributeCache" and
    /// "AttributeUncache".
    explicit VVMirror(const VVValue& arguments);
    ~VVMirror() override;

    /// The class name of the distant object (not "Mirror").
    VVSymbol getName() const noexcept { return mType; }

    /// True when class names a class whose temporary instance may describe
    /// a mirror (a class of what a namespace holds).
    static bool isDescribableClass(VVSymbol className);

    /// Called right after an observer was added to (on) or removed from
    /// (off) the record of a mirrored attribute. Acts only for the first
    /// observer (on) or once none is left (off), else kVVErrGeneric and
    /// nothing is sent. Then kVVErrNone without a listen callback, or the
    /// listen callback's error element.
    VVErr enableListening(const VVAttribute& attribute, bool on);
    /// A value the distant application reported for a listened attribute:
    /// refreshes the cache when the mirror has no get callback and the name
    /// is cached, then notifies the attribute's observers.
    /// kVVErrAttributeNotFound when the mirror has no such attribute.
    VVErr updateAttributeValue(VVSymbol name, const VVValue& value);

    //==========================================================================
    // Messages.

    /// Registers one attribute (type value) per symbol element. kVVErrNone.
    VVErr AttributesInstantiate(const VVValue& input, VVValue& output);
    /// Registers one mirrored message per symbol element. kVVErrNone.
    VVErr MessagesInstantiate(const VVValue& input, VVValue& output);
    /// [name] or [name, pointer to a value]: answers the attribute from the
    /// cache from now on, starting with a copy of the pointed value (else
    /// empty). kVVErrGeneric, nothing changed, for an input not starting with
    /// a symbol, a name cached already or an attribute the mirror lacks.
    VVErr AttributeCache(const VVValue& input, VVValue& output);
    /// [name]: back to live; the entry goes. kVVErrGeneric unless exactly one
    /// symbol that is cached.
    VVErr AttributeUncache(const VVValue& input, VVValue& output);

    //==========================================================================
    // Accessors of every mirrored attribute and message.

    /// Cached: the cached value (kVVErrGeneric when absent or empty). Live:
    /// asks the get callback (kVVErrGeneric without one, or when the answer
    /// is empty).
    VVErr getMirrorAttribute(const VVAttribute& attribute, VVValue& value);
    /// Without a set callback nothing happens (kVVErrNone). Otherwise a
    /// cached value is replaced, the set callback asked (its error element
    /// answered) and, without a listen callback, the attribute's observers
    /// told at once.
    VVErr setMirrorAttribute(const VVAttribute& attribute, const VVValue& value);
    /// Hands [name, pointer to input] to the send callback; its error element
    /// or kVVErrNone (also without a send callback). output untouched.
    VVErr sendMirrorMessage(VVSymbol name, const VVValue& input, VVValue& output);

private:
    /// A mirror of prototype's class with prototype's records (shared until
    /// one changes) and the callbacks of arguments: what the other
    /// constructor makes, without registering anything again.
    VVMirror(const VVMirror& prototype, const VVValue& arguments);
    /// The mirror without callbacks whose records every mirror of the
    /// describable className starts from; made once per class and kept for
    /// the process. Null for a class that is not describable or cannot be
    /// described yet (not registered).
    static const VVMirror* prototypeOf(VVSymbol className);

    /// A callback: given as an object, or made from function and the
    /// mirror's baton on first use (once, whichever thread asks first).
    struct Callback {
        VVObject object;
        void* function = nullptr;
        std::once_flag made;
    };
    enum Slot : std::size_t { kGet, kSet, kSend, kListen, kSlots };

    void takeCallbacks(const VVValue& arguments);
    bool hasCallback(Slot slot) const noexcept;
    /// The callback object of slot, made now if needed (empty without one).
    const VVObject& callback(Slot slot);
    void describeClass();
    VVErr addMirroredAttribute(VVSymbol name, VVDataType type);
    VVErr addMirroredMessage(VVSymbol name);
    /// Replaces the cached value of name; false, nothing stored, when name
    /// is not cached.
    bool replaceCached(VVSymbol name, const VVValue& value);
    /// Notifies callback with data and answers the error at the head of what
    /// the function answered (kVVErrGeneric when the callback answered one).
    static VVErr ask(const VVObject& callback, const VVValue& data);
    static void notifyRecord(const VVAttribute& attribute, const VVValue& value);

    VVSymbol mType;
    std::array<Callback, kSlots> mCallbacks;
    VVValue mBaton;
    /// Guards mAttributeCache: reports write it on a protocol's thread while
    /// the host reads it.
    mutable std::mutex mCacheMutex;
    VVHash mAttributeCache;
};
