// zelmio-info: a first look at the foundation library. Prints how many names
// the library predefines, then reads each text given on the command line (or
// a few samples) as a value and prints the typed elements and the text form.
// Needs no plug-ins and does not start the foundation.

#include "VVDataType.h"
#include "VVGlobalsCache.h"
#include "VVString.h"
#include "VVValue.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUsage =
    "Usage: zelmio-info [--] [text...]\n"
    "Prints how many symbols the Zelmio foundation predefines, then reads\n"
    "each text as a value and prints its elements with their types and the\n"
    "value's text form. Without a text, a few samples are read.\n"
    "\n"
    "  -h, --help  show this text and exit\n"
    "  --          the texts that follow are read even when they start with\n"
    "              \"-\" (\"-5u\" and \"-inf\" are read without it)\n";

bool isHelp(const char* argument) {
    return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0;
}

constexpr const char* kSampleTexts[] = {
    "sampleRate 1 1.234567",
    "1234u -5u 0x10 inf",
    "level \"fade in\" 0.5",
};

const char* typeName(const VVElement& element) {
    const VVDataInfo* info = vvDataTypeInfo[element.type()];
    return info && info->name ? info->name->c_str() : "?";
}

void describe(const char* text) {
    VVValue value{VVString(text)};
    value.fromString();
    std::printf("%s\n", text);
    for (const VVElement& element : value) {
        VVValue single;
        single.push_back(element);
        single.toString();
        std::printf("    %-8s %s\n", typeName(element), VVString(single[0]).c_str());
    }
    value.toString();
    std::printf("    as text: %s\n", VVString(value[0]).c_str());
}

} // namespace

int main(int argc, char** argv) {
    int first = 1;
    if (argc > 1 && isHelp(argv[1])) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--") == 0)
        first = 2;
    std::printf("Zelmio foundation: %d predefined symbols (ids %d to %d)\n",
                kVVPredefinedSymbolCount, kVVSymEmpty.getSymbolId(), kVVSym_viewZoom.getSymbolId());
    if (argc > first) {
        for (int i = first; i < argc; ++i)
            describe(argv[i]);
    } else {
        for (const char* text : kSampleTexts)
            describe(text);
    }
    return 0;
}
