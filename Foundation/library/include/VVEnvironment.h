/// The single class registry of the process: registers classes by name and
/// tag, creates every instance by class name, counts references and frees an
/// object when its last reference is released.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "VVBase.h"
#include "VVObjectBase.h"

class VVClass;
class VVHash;
class VVString;
class VVSymbol;
class VVValue;

VVObjectBase* VVObjectBaseReference(VVObjectBase* object);
VVErr VVObjectBaseRelease(VVObjectBase** object);

/// The registry. Itself an object with the attributes "debugBasic",
/// "debugMessaging", "sampleRate" (44100) and "benchmarking" and the messages
/// "getVersion", "getAllClassNames" and "getClassNamesForTags". Created once by
/// the foundation start-up as `vvEnvironment = new VVEnvironment(VVValue());`
/// and never destroyed; creating it installs the VVLogDebug gate, which reads
/// "debugBasic" of vvEnvironment.
class VVEnvironment : public VVObjectBase {
public:
    /// Builds the tables and registers the attributes and messages; the
    /// arguments are ignored.
    explicit VVEnvironment(const VVValue& arguments);
    ~VVEnvironment() override;

    //==========================================================================
    // Registration and lookup. Serialised by the tables' own locks.

    /// Registers a class under name with the comma-separated tag text. A name
    /// already registered keeps its first registration (kVVErrNone).
    VVErr registerClass(VVSymbol name, const VVString& tags, VVInstantiationFunction function);
    /// Registers a class under name in place of a registration made before
    /// (by an extension, say), or as registerClass when the name is new: a
    /// host that provides its own form of a class (Pd's scheduler as a clock)
    /// registers it this way after the extensions have loaded. Instances made
    /// before keep the class they were made of; the old record is never
    /// freed. A name already registered with this very function is left as it
    /// is. Call it while nothing creates instances of name (a host's
    /// start-up): a creation made during the swap may not find the class.
    /// kVVErrNone, or kVVErrAllocFailed when memory ran out.
    VVErr replaceClass(VVSymbol name, const VVString& tags, VVInstantiationFunction function);
    /// Enters a record in the class table under its name (the table keeps the
    /// first record of a name); the record is never freed.
    VVErr registerClass(VVClass* record);
    /// kVVErrNone when name is registered, else kVVErrValueNotFound.
    VVErr isClassRegistered(VVSymbol name) const;
    /// names becomes the classes that carry every tag of tags, in the order
    /// they registered under the first tag; kVVErrValueNotFound (names empty)
    /// when the first tag is unknown.
    VVErr getClassNamesWithTags(VVValue& names, const VVValue& tags) const;

    //==========================================================================
    // Instances.

    /// Creates an instance of the class named name. On success *object holds
    /// it (valid, one reference) and an object it held before is released.
    /// kVVErrValueNotFound for an unknown name, kVVErrGeneric for a broken
    /// class entry, kVVErrAllocFailed when the function threw; *object is
    /// unchanged on every failure and when the function answered null
    /// (kVVErrNone).
    VVErr createInstance(VVSymbol name, VVObjectBase** object, const VVValue& arguments);
    /// Adds a reference to object and answers it (null for null). A count at
    /// its 32-bit limit is not raised (logged as an error).
    VVObjectBase* referenceInstance(VVObjectBase* object);
    /// Releases one reference of *object. The last release clears the valid
    /// flag, waits until no processing call is inside the object, sends
    /// "objectFreeing" with a handle of it to its valid observers, waits for
    /// the validity checks of processing calls still deciding (they are
    /// refused), deletes it and sets *object to null. A release during that
    /// freeing does nothing. When the release comes from inside a
    /// notification of the object (an observer letting go of it), the delete
    /// waits until that notification call ends. A last release made on a
    /// thread inside a call of the object that holds a VVSelfReference (a
    /// callback letting go of it) is made when that thread's outermost such
    /// guard ends. Answers kVVErrNone;
    /// kVVErrGeneric (logged, nothing freed) for a release of an object whose
    /// count is already 0; kVVErrInUse (logged, the reference kept, *object
    /// unchanged) for the last release made on a thread that is inside a
    /// processing call of the same object, which would otherwise wait for
    /// itself. Any thread.
    VVErr releaseInstance(VVObjectBase** object);

    //==========================================================================
    // Cheap reads of the environment's attributes.

    // Any thread may read them while another sets the attributes.

    bool isDebugBasic() const noexcept { return mDebugBasic.load(std::memory_order_relaxed); }
    bool isDebugMessaging() const noexcept {
        return mDebugMessaging.load(std::memory_order_relaxed);
    }
    std::uint32_t getSampleRate() const noexcept {
        return mSampleRate.load(std::memory_order_relaxed);
    }
    bool isBenchmarking() const noexcept { return mBenchmarking.load(std::memory_order_relaxed); }

    //==========================================================================
    // Message methods.

    /// output becomes exactly one symbol, "0.6".
    VVErr getVersion(const VVValue& input, VVValue& output);
    /// output becomes the registered class names, in the table's key order.
    VVErr getAllClassNames(const VVValue& input, VVValue& output);
    /// getClassNamesWithTags(output, input).
    VVErr getClassNamesForTags(const VVValue& tags, VVValue& names);

    /// The class table (name to a pointer element holding the VVClass).
    VVHash& getClassTable() noexcept { return *mClassTable; }

private:
    friend VVObjectBase* VVObjectBaseReference(VVObjectBase* object);
    friend VVErr VVObjectBaseRelease(VVObjectBase** object);
    friend class VVObjectBase;
    friend class VVObjectInUse;
    friend class VVSelfReference;

    /// Who lets go of a reference. A last release made on a thread inside a
    /// processing call of the object is refused for a handle; a call guard's
    /// (VVSelfReference, VVObjectInUse) is handed to the outermost such call.
    enum class ReleaseBy { handle, guard };

    // The counting itself needs no environment, so values and handles work
    // before the start-up has created one.
    /// registerClass and replaceClass: replacing says whether a registration
    /// of name made before gives way.
    VVErr enterClass(VVSymbol name, const VVString& tags, VVInstantiationFunction function,
                     bool replacing);
    /// True when name is registered with this instantiation function.
    bool isRegisteredWith(VVSymbol name, VVInstantiationFunction function) const;
    static VVObjectBase* retain(VVObjectBase* object);
    static VVErr release(VVObjectBase** object, ReleaseBy by = ReleaseBy::handle);
    /// The end of a final release: deletes the object and forgets that its
    /// freeing was under way.
    static void destroy(VVObjectBase* object);

    std::mutex mRegistrationMutex;
    /// The records replaceClass took out of the class table; under
    /// mRegistrationMutex.
    std::vector<VVClass*> mReplacedClasses;
    VVHash* mClassTable = nullptr;
    VVHash* mTagTable = nullptr;
    /// The accessors of the four attributes: the default accessors' reading
    /// and conversion, on atomic members.
    template <auto kMember> VVErr getSetting(VVValue& value);
    template <auto kMember> VVErr setSetting(const VVValue& value);

    std::atomic<bool> mDebugBasic{false};
    std::atomic<bool> mDebugMessaging{false};
    std::atomic<std::uint32_t> mSampleRate{0};
    std::atomic<bool> mBenchmarking{false};
};

/// The registry; null until the foundation start-up creates it.
extern VVEnvironment* vvEnvironment;

/// vvEnvironment->registerClass with the tag text.
VVErr VVClassRegister(VVSymbol name, const char* tags, VVInstantiationFunction function);
VVErr VVClassRegister(VVSymbol name, const VVString& tags, VVInstantiationFunction function);
/// vvEnvironment->replaceClass with the tag text; kVVErrGeneric before the
/// foundation has started.
VVErr VVClassReplace(VVSymbol name, const char* tags, VVInstantiationFunction function);
/// vvEnvironment->createInstance.
VVErr VVObjectBaseInstantiate(VVSymbol name, VVObjectBase** object, VVValue arguments);
/// The same with one uint16 element as the arguments.
VVErr VVObjectBaseInstantiate(VVSymbol name, VVObjectBase** object, std::uint16_t argument);
/// Adds a reference (see VVEnvironment::referenceInstance); null gives null.
VVObjectBase* VVObjectBaseReference(VVObjectBase* object);
/// Releases a reference (see VVEnvironment::releaseInstance); a null
/// *object answers kVVErrNone and does nothing.
VVErr VVObjectBaseRelease(VVObjectBase** object);
/// names becomes the registered class names.
VVErr VVGetRegisteredClassNames(VVValue& names);
/// vvEnvironment->getClassNamesWithTags.
VVErr VVGetRegisteredClassNamesForTags(VVValue& names, const VVValue& tags);
