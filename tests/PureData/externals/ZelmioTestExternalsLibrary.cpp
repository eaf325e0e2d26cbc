// The test externals as a Pd library: pd -lib zelmio_test_externals, with
// the folder of zelmio_test_externals.pd_linux on Pd's path.
#include "ZelmioTestExternals.h"

extern "C" __attribute__((visibility("default"))) void zelmio_test_externals_setup() {
    zelmio_test_externals_register();
}
