/*
 * Registers five externals without behaviour of their own, each a bare t_eobj made by one creator
 * that finds its class by name.
 */
#include <initializer_list>

#include "ZelmioKit.h"
#include "ZelmioTestExternalsSupport.h"

namespace {

void* newPlain(t_symbol* name, int, t_atom*) {
    return eobj_new(zelmioTestClassNamed(name));
}

} // namespace

void zelmioTestRegisterPlainExternals() {
    for (const char* name : {"z.ui", "z.in", "z.out", "z.in~", "z.out~"})
        zelmioTestClassNew(name, zelmioTestCreator(&newPlain), nullptr, sizeof(t_eobj));
}
