// Building a patch from code as a user would type it, for the suites and
// the benchmarks that drive the test externals.
#include <cstdlib>
#include <string>
#include <vector>

#include "ZelmioTestExternals.h"
#include "g_canvas.h"

namespace {

// Pd appends new boxes to the end of the list, so this count is also the index of the next box.
int objectCount(t_glist* canvas) {
    int count = 0;
    for (t_gobj* object = canvas->gl_list; object != nullptr; object = object->g_next)
        ++count;
    return count;
}

} // namespace

int zelmio_test_type_box(t_glist* canvas, std::initializer_list<const char*> words) {
    std::vector<t_atom> atoms(2);
    SETFLOAT(&atoms[0], 10);
    SETFLOAT(&atoms[1], 10);
    for (const char* word : words) {
        t_atom atom;
        char* end = nullptr;
        const double number = std::strtod(word, &end);
        // An empty word also leaves end at the terminator, so it is tested apart and stays a
        // symbol. "0.5" becomes a float, "@type" a symbol.
        if (*word != '\0' && *end == '\0')
            SETFLOAT(&atom, static_cast<t_float>(number));
        else
            SETSYMBOL(&atom, gensym(word));
        atoms.push_back(atom);
    }
    // Must be counted before the message, which adds the box.
    const int index = objectCount(canvas);
    pd_typedmess(&canvas->gl_pd, gensym("obj"), static_cast<int>(atoms.size()), atoms.data());
    return index;
}

// Joins the first outlet of one box to the first inlet of the other, both given as list indices.
void zelmio_test_connect(t_glist* canvas, int from, int to) {
    t_atom connection[4];
    SETFLOAT(&connection[0], from);
    SETFLOAT(&connection[1], 0);
    SETFLOAT(&connection[2], to);
    SETFLOAT(&connection[3], 0);
    pd_typedmess(&canvas->gl_pd, gensym("connect"), 4, connection);
}

t_pd* zelmio_test_object_at(t_glist* canvas, int index) {
    t_gobj* object = canvas->gl_list;
    // An index past the end, or an empty canvas, runs to null and answers null.
    for (int i = 0; i < index && object != nullptr; ++i)
        object = object->g_next;
    return object != nullptr ? &object->g_pd : nullptr;
}
