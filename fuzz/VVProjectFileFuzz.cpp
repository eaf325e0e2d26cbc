// Reads arbitrary bytes as a project file into the application manager
// through the XML handler, then writes the project and reads that file back.
// No protocol is loaded: the reader instantiates and forgets the
// applications the file names and reads their namespaces.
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

std::string pathOf(const char* name) {
    return "/tmp/zelmio-project-file-fuzz-" + std::to_string(::getpid()) + "-" + name;
}

VVErr handle(const char* message, const std::string& path) {
    VVObject handler(VVSymbol("XmlHandler"));
    VVFuzzRequire(handler.instance()->setAttributeValue(VVSymbol("object"), VVValue(*sManager)));
    VVValue output;
    return handler.send(VVSymbol(message), VVValue(VVSymbol(path.c_str())), output);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VVModularInit(nullptr, false);
    sManager = new VVObject(VVSymbol("ApplicationManager"));
    VVValue output;
    if (sManager->send(VVSymbol("ApplicationInstantiateLocal"), VVValue(VVSymbol("A")), output) !=
        kVVErrNone)
        __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = pathOf("in.xml");
    const std::string written = pathOf("written.xml");
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    (void)handle("Read", input);
    if (handle("Write", written) == kVVErrNone)
        (void)handle("Read", written);
    // An empty project forgets the distant applications this input made, so
    // that no input's applications outlive it.
    std::ofstream(input, std::ios::binary) << "<?xml version=\"1.0\"?>\n<zelmio/>\n";
    (void)handle("Read", input);
    std::remove(input.c_str());
    std::remove(written.c_str());
    return 0;
}
