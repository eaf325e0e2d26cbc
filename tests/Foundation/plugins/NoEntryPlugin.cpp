// A test plug-in that is a loadable module but exports no entry point under
// the name its file name calls for; the loader skips it silently.
#include "VVBase.h"

extern "C" __attribute__((visibility("default"))) VVErr VVLoadZelmioExtension_somethingElse() {
    VVLogMessage("%s", "test plug-in noentry: wrongly named entry point called\n");
    return kVVErrNone;
}
