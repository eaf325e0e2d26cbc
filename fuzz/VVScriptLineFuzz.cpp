// Parses every line of arbitrary text as the words of a script line, the
// way the text form reads it, and appends it to a script; then flattens,
// runs and dumps the script and writes its text form. Every parsed line must
// be a live line and every step must stay within its memory.
#include "VVFuzzRequire.h"
#include "VVModular.h"
#include "VVObject.h"
#include "VVScript.h"
#include "VVScriptLine.h"
#include "VVString.h"
#include "VVTextHandler.h"
#include "VVValue.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VVModularInit(nullptr, false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    VVObject script(VVSymbol("Script"));
    VVScript& lines = *VVScript::of(script);
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        VVValue words(VVString(text.substr(start, end - start)));
        words.fromString(false);
        VVDictionaryBase* line = VVScriptParseLine(words);
        if (line != nullptr && !VVScriptIsLine(line))
            __builtin_trap();
        delete line;
        VVValue output;
        (void)lines.Append(words, output);
        start = end + 1;
    }
    VVValue output;
    (void)script.send(VVSymbol("Flatten"), VVValue(), output);
    (void)script.send(VVSymbol("Dump"), VVValue(), output);
    VVObject handler(VVSymbol("TextHandler"));
    VVFuzzRequire(handler.instance()->setAttributeValue(VVSymbol("object"), VVValue(script)));
    VVString written;
    (void)handler.send(VVSymbol("Write"), VVValue(static_cast<void*>(&written)), output);
    (void)script.send(VVSymbol("Unflatten"), VVValue(), output);
    written = VVString();
    (void)handler.send(VVSymbol("Write"), VVValue(static_cast<void*>(&written)), output);
    return 0;
}
