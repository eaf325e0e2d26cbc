/// File names that externals receive in messages ("read presets.txt"),
/// resolved against the folder of the patch that holds the external. Pd's
/// thread.
#pragma once

#include "VVSymbol.h"
#include "m_pd.h"

/// Pd's path buffers hold this many characters, the terminating NUL included.
inline constexpr unsigned int kZelmioPathCharacters = 1000;

/// The full path of the file named by the first atom, for writing: a
/// relative name lies in the folder of the patch that holds object (a live
/// kit object). The empty symbol when there is no first atom, it is not a
/// symbol, it is the empty symbol or "bang", object is not a live kit
/// object, or the path would not fit in kZelmioPathCharacters (a console
/// error then: a name is never cut into another one). defaultName is not
/// used.
VVSymbol zelmio_file_write(t_object* object, long argc, t_atom* argv, char* defaultName);

/// The same path, for reading. fileType is not used.
VVSymbol zelmio_file_read(t_object* object, long argc, t_atom* argv, unsigned int fileType);
