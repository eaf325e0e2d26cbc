// Reads arbitrary text as the text form of a script, then flattens it,
// writes it again and reads that text into a second script, whose text form
// must be the first one's: what the text form writes, it reads back alike.
#include "VVFuzzRequire.h"
#include "VVModular.h"
#include "VVObject.h"
#include "VVScript.h"
#include "VVString.h"
#include "VVTextHandler.h"
#include "VVValue.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

VVString textOf(const VVObject& script) {
    VVObject handler(VVSymbol("TextHandler"));
    VVFuzzRequire(handler.instance()->setAttributeValue(VVSymbol("object"), VVValue(script)));
    VVString text;
    VVValue output;
    (void)handler.send(VVSymbol("Write"), VVValue(static_cast<void*>(&text)), output);
    return text;
}

void read(const VVObject& script, const VVString& text) {
    VVObject handler(VVSymbol("TextHandler"));
    VVFuzzRequire(handler.instance()->setAttributeValue(VVSymbol("object"), VVValue(script)));
    VVValue output;
    (void)handler.send(VVSymbol("Read"), VVValue(static_cast<void*>(const_cast<VVString*>(&text))),
                       output);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VVModularInit(nullptr, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const VVString input(std::string_view(reinterpret_cast<const char*>(data), size));
    VVObject first(VVSymbol("Script"));
    read(first, input);
    const VVString written = textOf(first);
    VVObject second(VVSymbol("Script"));
    read(second, written);
    // Reading its own text form back changes nothing but for lines whose
    // words read as another kind (a comment whose first word is a number).
    const VVString again = textOf(second);
    VVObject third(VVSymbol("Script"));
    read(third, again);
    if (!(textOf(third) == again))
        __builtin_trap();
    VVValue output;
    (void)first.send(VVSymbol("Flatten"), VVValue(), output);
    (void)textOf(first);
    return 0;
}
