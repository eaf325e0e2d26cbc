/// The link of a data object to its ramp: the "Ramp" that carries the data's
/// ramps, made for a drive at once or on first need, whose steps go to a
/// callback with the data as baton. It holds only the ramp and whether one is
/// wanted (one is there for every data object): the data names the rest. Threads: its data object's; the steps
/// come from the thread of the ramp's clock, and none runs once stop() has
/// returned.
#pragma once

#include "VVBase.h"
#include "VVObject.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVDataRampLink {
public:
    /// The ramp's step callback: baton, then the ramp's current values.
    using Step = void (*)(void* baton, unsigned int count, double* values);
    /// What a ramp is made of: its drive, and where its steps go.
    struct Recipe {
        VVSymbol drive;
        Step step;
        void* baton;
    };

    /// No ramp.
    VVDataRampLink() = default;
    VVDataRampLink(const VVDataRampLink&) = delete;
    VVDataRampLink& operator=(const VVDataRampLink&) = delete;

    /// Whether there is a ramp, made or still to be made.
    bool exists() const noexcept { return mRamp.valid() || mPending; }
    /// Whether the ramp is still to be made.
    bool isPending() const noexcept { return mPending; }
    /// A ramp is made by the next call of ramp().
    void defer() noexcept { mPending = true; }
    /// Makes the ramp of recipe: kVVErrGeneric without a "Ramp" class (no
    /// ramp then), else the ramp's answer to the drive.
    VVErr make(const Recipe& recipe);
    /// The ramp, made first of recipe when it was deferred (a failure leaves
    /// none); an empty handle without one.
    VVObject& ramp(const Recipe& recipe);
    /// The ramp as made so far (never makes one); an empty handle without.
    VVObject& handle() noexcept { return mRamp; }
    /// Sends "Stop" to a made ramp: once it returns no step runs, on any
    /// thread.
    void stop();
    /// Lets go of the ramp (stopped first by the caller when it may run), and
    /// forgets a deferred one.
    void release() noexcept;
    /// The made ramp's "running"; false without one.
    bool isRunning();

private:
    VVObject mRamp;
    bool mPending = false;
};
