/// The foundation library's start-up: VVFoundationInit prepares the data-type
/// table, the address expressions and the environment, registers the
/// foundation's own classes and loads the extension plug-ins. Every library
/// that builds on the foundation calls it before it registers or creates
/// anything; it does its work once per process.
#pragma once

#include "VVString.h"

/// The folder given to the first VVFoundationInit, or the folder from which
/// extensions were loaded; the empty text until one of those sets it. Built
/// while the library loads and never destroyed. Extension loading may replace
/// it from any thread: while that can happen, read it through
/// VVFoundationBinaryPathCopy and write it through VVFoundationSetBinaryPath.
/// Reading the variable itself is safe only when no loading runs.
extern VVString& VVFoundationBinaryPath;

/// A copy of VVFoundationBinaryPath taken under its lock. Any thread.
VVString VVFoundationBinaryPathCopy();

/// Replaces VVFoundationBinaryPath under its lock. Any thread.
void VVFoundationSetBinaryPath(const VVString& path);

/// Starts the foundation once per process; later calls return at once and
/// change nothing (the first caller's path and flag win).
///
/// path names the folder to record and to search for extensions first (may
/// be null); loadFromBuiltinPaths allows the built-in extension folders.
/// Steps, in order: record path in VVFoundationBinaryPath; fill the
/// data-type table; compile the address expressions; create vvEnvironment;
/// log "ZelmioFoundation -- Version  - <revision>" and "-- Path <path>\n" (or
/// "\n"); register "callback", "matrix", "matrixarray" and the self-test
/// classes; load the extensions.
///
/// Any thread may call it, also several at once: callers that arrive while
/// another thread starts the foundation wait until it has finished, so every
/// caller returns with the foundation started. A nested call made on the
/// starting thread itself (an extension's entry point, for instance) returns
/// at once.
void VVFoundationInit(const char* path = nullptr, bool loadFromBuiltinPaths = false);

/// True once VVFoundationInit has finished its first run. Any thread.
bool VVFoundationIsInitialized() noexcept;

/// Does nothing: what the start-up creates lives until the process ends.
void VVFoundationShutdown();
