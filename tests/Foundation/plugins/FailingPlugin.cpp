// A test plug-in whose entry point reports failure: the loader logs it and
// does not count the file as an initialised extension.
#include "VVBase.h"

extern "C" __attribute__((visibility("default"))) VVErr VVLoadZelmioExtension_failing() {
    return kVVErrGeneric;
}
