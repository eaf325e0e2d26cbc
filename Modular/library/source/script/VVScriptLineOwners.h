/// The process-wide record of which script owns which line, so that a line
/// is owned once, a removed line leaves its owner too, and a walk of a
/// flattened list can tell a line that is gone.
#pragma once

class VVScript;

/// Records line as owned by owner (replacing any earlier owner).
void VVScriptHoldLine(const void* line, VVScript* owner);
/// Forgets line; its owner is about to delete it.
void VVScriptForgetLine(const void* line);
/// The script that owns line, or null.
VVScript* VVScriptOwnerOf(const void* line);
