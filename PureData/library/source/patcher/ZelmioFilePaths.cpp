/*
 * Turns the file name in a message's first atom into a full path, relative to the folder of the
 * object's canvas. Reading and writing share one routine, which answers the empty symbol whenever
 * no path can be given. Nothing here opens the file or tests that it exists.
 */
#include "ZelmioFilePaths.h"

#include <cstring>

#include "ZelmioKit.h"
#include "ZelmioSymbols.h"
#include "g_canvas.h"

namespace {

/// The file name a message gives, or null when it gives none.
const char* fileNameOf(long argc, const t_atom* argv) {
    if (argc <= 0 || argv == nullptr || argv[0].a_type != A_SYMBOL)
        return nullptr;
    const t_symbol* const name = argv[0].a_w.w_symbol;
    if (name == nullptr || name == _sym_nothing || name == _sym_bang || name->s_name[0] == '\0')
        return nullptr;
    return name->s_name;
}

/// Whether canvas_makefilename's result for name fits in the buffer whole:
/// it is name itself when absolute, else the canvas's folder, '/' and name.
bool fitsWhole(t_glist* canvas, const char* name) {
    std::size_t length = std::strlen(name);
    if (name[0] != '/') {
        // With the folder "/home/p" and the name "a.xml" the length is 5 + 7 + 1 = 13, the 1 being
        // the '/'.
        const t_symbol* const folder = canvas_getdir(canvas);
        if (folder != nullptr && folder->s_name[0] != '\0')
            length += std::strlen(folder->s_name) + 1;
    }
    // Strictly less, which leaves one character for the closing null.
    return length < kZelmioPathCharacters;
}

VVSymbol resolve(t_object* object, long argc, t_atom* argv) {
    const char* const name = fileNameOf(argc, argv);
    if (name == nullptr)
        return kVVSymEmpty;
    // Tested after the name, so a message without a file name is ignored silently even here.
    if (!eobj_is_live(object)) {
        pd_error(object, "zelmio: a file name is resolved only for a Zelmio object");
        return kVVSymEmpty;
    }
    t_glist* const canvas = eobj_getcanvas(object);
    if (canvas == nullptr)
        return kVVSymEmpty;
    // canvas_makefilename would cut a long path without notice, and the cut path could name
    // another file.
    if (!fitsWhole(canvas, name)) {
        pd_error(object, "zelmio: the path of \"%.60s...\" is longer than %u characters", name,
                 kZelmioPathCharacters - 1);
        return kVVSymEmpty;
    }
    char path[kZelmioPathCharacters];
    canvas_makefilename(canvas, name, path, kZelmioPathCharacters);
    return VVSymbol(path);
}

} // namespace

VVSymbol zelmio_file_write(t_object* object, long argc, t_atom* argv, char*) {
    return resolve(object, argc, argv);
}

VVSymbol zelmio_file_read(t_object* object, long argc, t_atom* argv, unsigned int) {
    return resolve(object, argc, argv);
}
