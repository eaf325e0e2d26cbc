// A test plug-in whose entry point registers the class "testplugin.good" and
// answers kVVErrNone. It logs one line on entry so that tests can see when,
// and in which order, entry points run.
#include "VVBase.h"
#include "VVEnvironment.h"
#include "VVObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
    return new VVObjectBase(arguments);
}

} // namespace

extern "C" __attribute__((visibility("default"))) VVErr VVLoadZelmioExtension_good() {
    VVLogMessage("%s", "test plug-in good: entry point called\n");
    return VVClassRegister(VVSymbol("testplugin.good"), "test, plugin", &instantiate);
}
