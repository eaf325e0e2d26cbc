/// A reference-counted handle to an instance of a registered class, and the
/// exception thrown when a handle cannot be created by name.
#pragma once

#include "VVBase.h"

class VVObjectBase;
class VVSymbol;
class VVValue;

/// Thrown by the VVObject constructors that create an instance by name when
/// the environment cannot create it. The only exception the API lets travel.
class VVException {
public:
    VVException() noexcept = default;
    /// Always "object instantiation failed".
    const char* what() const noexcept { return mReason; }

private:
    const char* mReason = "object instantiation failed";
};

/// Holds one counted reference to an instance (or nothing). Copying a handle
/// adds a reference, destroying or reassigning one releases it; the last
/// release frees the instance. `==` compares identity (the same instance).
/// Forwarding calls on an empty handle answer kVVErrGeneric (or an empty
/// symbol / nothing) rather than touching a null instance.
/// One handle must not be used by two threads at once; two handles of one
/// instance may be.
class VVObject {
public:
    /// An empty handle.
    VVObject() noexcept = default;
    /// Creates an instance of the class named name through the environment.
    /// On failure logs "VVObject -- error %i instantiating %s\n" and throws
    /// VVException. When the class's function answered null without an error
    /// the handle is empty and nothing is thrown.
    explicit VVObject(VVSymbol className);
    /// The same, passing arguments to the class's instantiation function.
    VVObject(VVSymbol className, const VVValue& arguments);
    /// Takes a new reference on instance (null gives an empty handle).
    VVObject(VVObjectBase* instance) noexcept;
    VVObject(const VVObject& other) noexcept;
    /// Takes over other's reference; other becomes empty.
    VVObject(VVObject&& other) noexcept : mInstance(other.mInstance) { other.mInstance = nullptr; }
    VVObject& operator=(const VVObject& other) noexcept;
    VVObject& operator=(VVObject&& other) noexcept;
    /// Releases the handle's reference. The last one, dropped on a thread
    /// that is inside a processing call of the instance, is kept instead
    /// (an error line; see VVEnvironment::releaseInstance).
    virtual ~VVObject();

    /// The instance, null for an empty handle.
    VVObjectBase* instance() const noexcept { return mInstance; }
    /// True when the handle holds an instance whose valid flag is set.
    bool valid() const noexcept;
    /// Sets the instance's track flag when it is valid (references and
    /// releases are then logged).
    void track(bool track) noexcept;

    /// The instance's class name; the empty symbol for an empty handle.
    VVSymbol name() const;
    /// The instance's getAttributeNames; kVVErrGeneric for an empty handle.
    VVErr attributes(VVValue& names) const;
    /// The instance's getMessageNames; kVVErrGeneric for an empty handle.
    VVErr messages(VVValue& names) const;
    /// The instance's getAttributeType; the empty symbol for an empty handle.
    VVSymbol attributeType(VVSymbol attributeName) const;

    /// Sends name with an empty input and a discarded output.
    VVErr send(VVSymbol name) const;
    /// The instance's sendMessage; kVVErrGeneric for an empty handle.
    VVErr send(VVSymbol name, const VVValue& input, VVValue& output) const;
    /// Sends name with input and answers the output (empty at first, so empty
    /// for an unknown message or an empty handle); the code is dropped.
    VVValue send(VVSymbol name, const VVValue& input) const;

    /// Forwarded to the instance; kVVErrGeneric for an empty handle.
    VVErr registerObserverForNotifications(const VVObject& observer) const;
    VVErr unregisterObserverForNotifications(const VVObject& observer) const;

    /// Same instance pointer (two empty handles are equal).
    bool operator==(const VVObject& other) const noexcept { return mInstance == other.mInstance; }
    bool operator!=(const VVObject& other) const noexcept { return mInstance != other.mInstance; }

    /// The environment's "getAllClassNames" result.
    static VVErr GetRegisteredClassNames(VVValue& names);
    /// The environment's getClassNamesWithTags.
    static VVErr GetRegisteredClassNamesForTags(VVValue& names, const VVValue& tags);
    /// Not provided: does nothing and answers kVVErrMessageNotFound.
    static VVErr GetRegisteredTags(VVValue& tags);

protected:
    VVObjectBase* mInstance = nullptr;
};
