// The placeholder class "zelmio": a kit object with no methods of its own,
// so that typing "zelmio" into a box starts the binding's classes and
// nothing more.
#include "ZelmioConsole.h"
#include "ZelmioKit.h"
#include "ZelmioStartUp.h"

namespace {
t_eclass* sZelmioClass = nullptr;
}

extern "C" {

void* zelmio_object_new() {
    void* object = nullptr;
    zelmioGuarded("zelmio_object_new", [&] { object = eobj_new(sZelmioClass); });
    return object;
}

void zelmio_object_free(void* object) {
    zelmioGuarded("zelmio_object_free", [&] { eobj_free(object); });
}

} // extern "C"

void zelmio_object_initclass() {
    if (sZelmioClass != nullptr)
        return;
    sZelmioClass =
        eclass_new("zelmio", reinterpret_cast<t_newmethod>(&zelmio_object_new),
                   reinterpret_cast<t_method>(&zelmio_object_free), sizeof(t_eobj), 0, A_NULL);
}
