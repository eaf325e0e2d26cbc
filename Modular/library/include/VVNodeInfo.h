/// The registered class "NodeInfo": the descriptive attributes of a namespace
/// node, "tags" (value, default ["none"]), "priority" (int32, default 0) and
/// "description" (symbol, default "none"). Every set, changed or not, sends
/// "notify" with the value given to the observers of that attribute.
/// Threads: set from one thread at a time; observers are told on it.
#pragma once

#include <cstdint>

#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVNodeInfo : public VVObjectBase {
public:
    /// Registers "NodeInfo" with the tag "node info".
    static VVErr registerClass();
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    explicit VVNodeInfo(const VVValue& arguments);
    ~VVNodeInfo() override;

    /// tags becomes a copy of value (any elements). kVVErrNone.
    VVErr setTags(const VVValue& value);
    /// priority becomes the first element as an int32 (floats truncated
    /// toward zero; 0 for an empty value); the observers receive value
    /// itself. kVVErrNone.
    VVErr setPriority(const VVValue& value);
    /// description becomes the first element when it is a symbol, else the
    /// empty symbol. kVVErrNone.
    VVErr setDescription(const VVValue& value);
    /// Sends "notify" with value to the observers of the attribute named
    /// attribute, when there is one. kVVErrNone.
    VVErr notifyObservers(VVSymbol attribute, const VVValue& value);

private:
    VVValue mTags;
    std::int32_t mPriority = 0;
    VVSymbol mDescription;
};
