/// Reading what messages answer, and the objects a directory lookup gives to
/// send them to: shared by the application's directory messages, the
/// manager's request service and the model's inputs and outputs. Private to
/// the modular library.
#pragma once

#include <vector>

#include "VVBase.h"
#include "VVList.h"
#include "VVNode.h"
#include "VVObject.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace VVMessaging {

/// The code a message's reply carries: the error element at its head, else
/// kVVErrNone.
inline VVErr replyCode(const VVValue& reply) {
    return !reply.empty() && reply[0].type() == kVVDataTypeError ? reply[0].error() : kVVErrNone;
}

/// What a message sent to object answers: its own code (a data object's
/// "Command" refuses a value so), else the error element its reply starts with.
inline VVErr sendCode(const VVObject& object, VVSymbol message, const VVValue& value) {
    VVValue reply;
    const VVErr err = object.send(message, value, reply);
    return err != kVVErrNone ? err : replyCode(reply);
}

/// The valid objects of the nodes a lookup found, in its order.
inline std::vector<VVObject> objectsOf(VVList& found) {
    VVValue items;
    (void)found.assignToValue(items); // fails only when memory runs out, leaving fewer objects
    std::vector<VVObject> objects;
    objects.reserve(items.size());
    for (const VVElement& item : items)
        if (auto* node = static_cast<VVNode*>(item.pointer()); node && node->getObject().valid())
            objects.push_back(node->getObject());
    return objects;
}

} // namespace VVMessaging
