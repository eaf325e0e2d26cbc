// Reads arbitrary bytes as an XML file of a script, then flattens the
// script, writes it as XML and reads that file into a second script, whose
// XML form must be the same file: what the XML form writes, it reads back.
#include "VVFuzzRequire.h"
#include "VVModular.h"
#include "VVObject.h"
#include "VVScript.h"
#include "VVValue.h"
#include "VVXmlHandler.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string pathOf(const char* name) {
    return "/tmp/zelmio-script-xml-fuzz-" + std::to_string(::getpid()) + "-" + name;
}

VVErr handle(const VVObject& script, const char* message, const std::string& path) {
    VVObject handler(VVSymbol("XmlHandler"));
    VVFuzzRequire(handler.instance()->setAttributeValue(VVSymbol("object"), VVValue(script)));
    VVValue output;
    return handler.send(VVSymbol(message), VVValue(VVSymbol(path.c_str())), output);
}

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VVModularInit(nullptr, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input = pathOf("in.xml");
    const std::string once = pathOf("once.xml");
    const std::string twice = pathOf("twice.xml");
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    VVObject first(VVSymbol("Script"));
    (void)handle(first, "Read", input);
    if (handle(first, "Write", once) != kVVErrNone)
        __builtin_trap();
    VVObject second(VVSymbol("Script"));
    if (handle(second, "Read", once) != kVVErrNone)
        __builtin_trap();
    // The second writing must give back the same bytes as the first.
    VVObject third(VVSymbol("Script"));
    (void)handle(second, "Write", twice);
    (void)handle(third, "Read", twice);
    if (contentOf(once) != contentOf(twice))
        __builtin_trap();
    VVValue output;
    (void)first.send(VVSymbol("Flatten"), VVValue(), output);
    std::remove(input.c_str());
    std::remove(once.c_str());
    std::remove(twice.c_str());
    return 0;
}
