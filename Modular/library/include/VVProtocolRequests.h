/// What the protocol base asks of the application manager without going
/// through the manager's message table: the road of a peer's set, the
/// busiest traffic a protocol carries. The protocol area declares it and the
/// application manager implements it, so the protocol area needs nothing of
/// the application area; a manager that does not implement it is still
/// reached through its messages.
#pragma once

#include "VVBase.h"

class VVValue;

class VVProtocolRequests {
public:
    /// request: [address, pointer to the value]. Sets the value at the
    /// address as the manager's "ApplicationSet" does, and answers its code.
    /// Any thread.
    virtual VVErr setRequested(const VVValue& request) = 0;

protected:
    ~VVProtocolRequests() = default;
};
