/*
 * Registers the families of test externals once per process and keeps the list of their kit class
 * records, which zelmioTestClassNew fills and zelmioTestClassNamed searches, so that a creation
 * routine can get from a class name to its record.
 */
#include "ZelmioTestExternals.h"

#include <utility>
#include <vector>

#include "ZelmioInit.h"
#include "ZelmioTestExternalsSupport.h"

namespace {

/// The kit class records made here; like the records, kept for the process.
std::vector<std::pair<t_symbol*, t_eclass*>>& classes() {
    static auto* sClasses = new std::vector<std::pair<t_symbol*, t_eclass*>>;
    return *sClasses;
}

} // namespace

t_eclass* zelmioTestClassNew(const char* name, t_newmethod creator, t_method freeRoutine,
                             std::size_t size) {
    t_eclass* const record = eclass_new(name, creator, freeRoutine, size, 0, A_GIMME);
    classes().emplace_back(gensym(name), record);
    return record;
}

// Symbols from gensym are unique per name, so comparing pointers compares names.
t_eclass* zelmioTestClassNamed(t_symbol* name) {
    for (const auto& [className, record] : classes())
        if (className == name)
            return record;
    return nullptr;
}

void zelmio_test_externals_register() {
    // A local static's initialiser runs on the first call only, so later calls add no second
    // record for a name.
    static const bool sRegistered = [] {
        zelmio_init();
        zelmioTestRegisterPlainExternals();
        zelmioTestRegisterModelExternals();
        zelmioTestRegisterDataExternals();
        zelmioTestRegisterObjectExternals();
        return true;
    }();
    (void)sRegistered;
}
