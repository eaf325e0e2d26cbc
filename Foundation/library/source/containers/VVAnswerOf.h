/// Internal to the foundation sources (not installed): runs a piece of work
/// that may allocate and answers an error code instead of letting
/// std::bad_alloc escape, for the containers that report failures as VVErr.
#pragma once

#include <new>

#include "VVBase.h"

/// Runs work, answering kVVErrAllocFailed when it runs out of memory and
/// kVVErrNone otherwise.
template <class Work> VVErr VVAnswerOf(Work&& work) noexcept {
    try {
        work();
        return kVVErrNone;
    } catch (const std::bad_alloc&) {
        return kVVErrAllocFailed;
    }
}
