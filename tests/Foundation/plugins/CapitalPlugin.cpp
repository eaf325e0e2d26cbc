// A test plug-in with a working entry point whose file name ends in the
// suffix written in capitals (".VVDLL"): the loader must skip it, so the
// class "testplugin.capital" never gets registered.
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

extern "C" __attribute__((visibility("default"))) VVErr VVLoadZelmioExtension_capital() {
    VVLogMessage("%s", "test plug-in capital: entry point called\n");
    return VVClassRegister(VVSymbol("testplugin.capital"), "test, plugin", &instantiate);
}
