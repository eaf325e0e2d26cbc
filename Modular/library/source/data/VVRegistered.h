/// The check of a constructor's registrations in the data area.
/// Private to the modular library's data area.
#pragma once

#include "VVBase.h"
#include "VVObjectBase.h"

/// A registration made by a constructor fails only when memory runs out: the
/// object then lacks that record (its lookups say so), and the failure is
/// logged where it happened.
inline void vvRegistered(const VVObjectBase& object, VVErr err) {
    if (err != kVVErrNone)
        (void)object.logError("a registration failed (%d)\n",
                              static_cast<int>(err)); // a log line answers no failure
}
