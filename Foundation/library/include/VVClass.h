/// The registry record of one class: its name, its tags and the function that
/// creates its instances.
#pragma once

#include <atomic>
#include <memory>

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

    /// Keeps tables (the published tables an instance holds once made) for
    /// as long as the class is registered, so that the next instance finds
    /// them even when no instance is alive: the path from the empty tables
    /// to them stays published. Any thread.
    void keepTables(const std::shared_ptr<VVRecordTable>& tables);

private:
    VVSymbol mName;
    VVValue mTags;
    VVInstantiationFunction mFunction;
    /// The tables kept by keepTables.
    std::atomic<std::shared_ptr<VVRecordTable>> mTables;
};
