/*
 * Answers Max-style attribute, method and file calls with the kit's and Pd's own means. Attribute
 * reads go through eclass_attr_getter, method calls find their function with zelmioFindMethod
 * before calling it, and both file calls share one search of Pd's path. The file calls answer 0
 * for success and 1 for failure.
 */
#include "ZelmioMaxHelpers.h"

#include <cstdlib>
#include <cstring>

#include "ZelmioConsole.h"
#include "ZelmioKit.h"
#include "ZelmioMethodCall.h"
#include "ZelmioSymbols.h"
#include "g_canvas.h"

namespace {

/// Pd's path and name buffers (and the Max interface's) hold this many
/// characters, the terminating NUL included.
constexpr unsigned int kPathCharacters = 1000;

/// Searches Pd's search path for name; on success the open file is closed
/// and folder/file hold the folder found and the file's name within it.
bool findOnSearchPath(const char* name, char (&folder)[kPathCharacters], const char*& file) {
    if (name == nullptr || *name == '\0')
        return false;
    // The longest name let through has 999 characters, which leaves room for the NUL.
    if (std::strlen(name) >= kPathCharacters) {
        pd_error(nullptr, "zelmio: the file name \"%.60s...\" is too long", name);
        return false;
    }
    char* nameResult = nullptr;
    folder[0] = '\0';
    // nameResult points into folder's own buffer, so file is valid only as long as folder.
    // Searching for "sub/a.wav" below "/p" gives "/p/sub" and "a.wav".
    const int fd = open_via_path("", name, "", folder, &nameResult, kPathCharacters, 0);
    if (fd < 0)
        return false;
    sys_close(fd);
    file = nameResult != nullptr ? nameResult : name;
    return true;
}

} // namespace

extern "C" {

t_symbol* object_attr_getsym(void* object, t_symbol* name) {
    long argc = 0;
    t_atom* argv = nullptr;
    eclass_attr_getter(object, name, &argc, &argv);
    // The empty symbol is the answer for a missing attribute, an empty one or one whose first atom
    // is no symbol.
    t_symbol* symbol = &s_;
    if (argv != nullptr) {
        if (argc > 0 && argv[0].a_type == A_SYMBOL)
            symbol = argv[0].a_w.w_symbol;
        // The getter hands over its atom array, which must come from malloc; it is freed whatever
        // its atoms hold.
        std::free(argv);
    }
    return symbol;
}

void* object_attr_getobj(void* canvas, t_symbol* name) {
    if (canvas == nullptr || name == nullptr)
        return nullptr;
    // Nothing checks the cast: the caller must pass a real canvas. A top-level patch has no owner
    // and an empty one no first object, so null is also a normal answer.
    auto* glist = static_cast<t_glist*>(canvas);
    if (name == gensym("parentpatcher"))
        return glist->gl_owner;
    if (name == gensym("firstobject"))
        return glist->gl_list;
    return nullptr;
}

t_gotfn object_getmethod(void* object, t_symbol* name) {
    return zelmioFindMethod(object, name);
}

void object_method_typed(void* object, t_symbol* method, t_symbol* selector, long argc,
                         t_atom* argv) {
    // No atoms with a null argv is a valid call; a negative count, or a count without an array, is
    // not.
    if (argc < 0 || (argc > 0 && argv == nullptr)) {
        pd_error(object, "object_method_typed: %ld atoms at %p cannot be passed", argc,
                 static_cast<void*>(argv));
        return;
    }
    const t_gotfn function = zelmioFindMethod(object, method);
    if (function == nullptr) {
        pd_error(object, "object_method_typed: no method \"%s\" to call",
                 method ? method->s_name : "");
        return;
    }
    zelmioCallTyped(function, object, selector, static_cast<int>(argc), argv);
}

void object_method(void* object, t_symbol* method) {
    const t_gotfn function = zelmioFindMethod(object, method);
    if (function == nullptr) {
        pd_error(object, "object_method: no method \"%s\" to call", method ? method->s_name : "");
        return;
    }
    using NamedMethod = void (*)(void*, t_symbol*);
    // The method must have exactly this signature, as it receives the object and its own name. The
    // step through void (*)() keeps compilers from warning about the cast.
    reinterpret_cast<NamedMethod>(reinterpret_cast<void (*)()>(function))(object, method);
}

// Only tells whether the file is found: the unnamed parameters are not written.
short locatefile_extended(char* name, short*, unsigned int*, const unsigned int*, short) {
    char folder[kPathCharacters];
    const char* file = nullptr;
    return findOnSearchPath(name, folder, file) ? 0 : 1;
}

short path_topathname(short, const char* name, char* out) {
    if (out == nullptr)
        return 1;
    char folder[kPathCharacters];
    const char* file = nullptr;
    if (!findOnSearchPath(name, folder, file))
        return 1;
    const std::size_t folderLength = std::strlen(folder);
    const std::size_t fileLength = std::strlen(file);
    // out must hold kPathCharacters. A folder of 990 and a file of 8 make 999 with the slash and
    // fit; a file of 9 makes 1000 and is refused, since the NUL has no room.
    if (folderLength + 1 + fileLength >= kPathCharacters) {
        pd_error(nullptr, "path_topathname: the path of \"%s\" is too long", file);
        out[0] = '\0';
        return 1;
    }
    std::memcpy(out, folder, folderLength);
    out[folderLength] = '/';
    std::memcpy(out + folderLength + 1, file, fileLength + 1);
    return 0;
}

} // extern "C"
