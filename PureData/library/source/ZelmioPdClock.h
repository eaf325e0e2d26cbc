/// The clock "max" of a Pd process: Pd's own scheduler as a clock unit.
///
/// Its steps run on Pd's thread from a Pd clock, every "granularity"
/// milliseconds of Pd's logical time (10 by default: finer than the stand-in
/// clocks, since a step costs no thread wake-up here), from "Go" or "Resume"
/// until "Stop", "Pause" or the final step at position 1.0 (given after the
/// clock has stopped, as every clock unit of the framework gives it); so a
/// ramp moves with nobody ticking, starts no thread, and runs the same way
/// in every batch run. "Tick" advances one step at once, as on the other
/// clocks. Its one parameter is "granularity" (a positive finite number of
/// milliseconds).
///
/// The steps of every such clock wait in one scheduler on one Pd clock
/// (ZelmioPdStepScheduler.h), so a thousand ramps cost Pd's scheduler one
/// clock, not a thousand.
///
/// Threads: the controls may come from any thread (a remote command that
/// ramps arrives on a protocol's thread). The clock's fields are under its
/// field lock; steps are scheduled on Pd's thread only, so a control from
/// another thread cancels the steps scheduled and hands the new scheduling
/// to Pd's thread through the delivery queue (ZelmioPdQueue.h). A step may
/// release its clock.
#pragma once

#include "VVBase.h"

/// Registers the Pd clock as the class "max" (tag "clock"), in place of the
/// stand-in clock an extension may have registered under that name: the
/// binding's start-up calls it once the extensions have loaded and before
/// any ramp is made. kVVErrNone, or the registry's error code.
VVErr zelmioRegisterPdClock();
