// Reads arbitrary bytes as an application namespace file into the local
// application and into a distant one, through the XML handler, then writes
// the distant application's namespace and reads that file back. No protocol
// is loaded: the readers follow the addresses, folds and headers alone.
#include "VVApplicationManager.h"
#include "VVFuzzRequire.h"
#include "VVModular.h"
#include "VVObject.h"
#include "VVValue.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Kept for the whole run and never destroyed: the process ends with the
// modular layer still up.
VVObject* sManager = nullptr;
VVObject* sLocal = nullptr;
VVObject* sDistant = nullptr;

std::string pathOf(const char* name) {
    return "/tmp/zelmio-namespace-file-fuzz-" + std::to_string(::getpid()) + "-" + name;
}

VVErr handle(const VVObject& application, const char* message, const std::string& path) {
    VVObject handler(VVSymbol("XmlHandler"));
    VVFuzzRequire(handler.instance()->setAttributeValue(VVSymbol("object"), VVValue(application)));
    VVValue output;
    return handler.send(VVSymbol(message), VVValue(VVSymbol(path.c_str())), output);
}

VVObject instantiate(const char* message, const char* name) {
    VVValue output;
    if (sManager->send(VVSymbol(message), VVValue(VVSymbol(name)), output) != kVVErrNone ||
        output.empty())
        __builtin_trap();
    return static_cast<VVObject>(output[0]);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VVModularInit(nullptr, false);
    sManager = new VVObject(VVSymbol("ApplicationManager"));
    sLocal = new VVObject(instantiate("ApplicationInstantiateLocal", "A"));
    sDistant = new VVObject(instantiate("ApplicationInstantiateDistant", "B"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = pathOf("in.xml");
    const std::string written = pathOf("written.xml");
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    (void)handle(*sLocal, "Read", input);
    (void)handle(*sDistant, "Read", input);
    // Whatever header the file gave the distant application, its own file
    // is written and read back.
    if (handle(*sDistant, "Write", written) == kVVErrNone)
        (void)handle(*sDistant, "Read", written);
    std::remove(input.c_str());
    std::remove(written.c_str());
    return 0;
}
