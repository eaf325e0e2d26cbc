/// The registry record of one class: its name, its tags and the function that
/// creates its instances.
#pragma once

#include "VVBase.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

/// One registered class. Made by VVEnvironment::registerClass and never freed.
class VVClass {
public:
    VVClass(VVSymbol name, const VVValue& tags, VVInstantiationFunction function);
    virtual ~VVClass();

    VVSymbol getName() const noexcept { return mName; }
    /// The tags, from the last of the tag text to the first.
    const VVValue& getTags() const noexcept { return mTags; }
    VVInstantiationFunction getFunction() const noexcept { return mFunction; }

    /// Calls the instantiation function with the name and a copy of the
    /// arguments; *object receives its result (possibly null). When the
    /// function throws, logs "Exception thrown trying to create VVClass %s\n"
    /// and answers kVVErrAllocFailed with *object unchanged. A null function
    /// answers kVVErrGeneric.
    VVErr createInstance(VVObjectBase** object, const VVValue& arguments);
    /// Deletes object (null does nothing). The environment frees objects
    /// itself; this is kept for completeness.
    VVErr releaseInstance(VVObjectBase* object);

private:
    VVSymbol mName;
    VVValue mTags;
    VVInstantiationFunction mFunction;
};
