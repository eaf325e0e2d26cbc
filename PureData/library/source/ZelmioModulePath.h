/// The POSIX layer of the binding: where a loaded library lies, and folder
/// creation.
#pragma once

#include <string>

/// The canonical folder (symbolic links resolved) of the loaded module that
/// holds address (dladdr + realpath); empty when it cannot be told.
std::string zelmioModuleFolder(const void* address);

/// Creates folder and its missing parents; false when it does not exist
/// afterwards. Never throws.
bool zelmioCreateFolder(const std::string& folder) noexcept;
