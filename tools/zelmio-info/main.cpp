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
#include <iterator>
#include <vector>

namespace {

constexpr const char* kUsage =
    "Usage: zelmio-info [-h] [--] [text...]\n"
    "Prints how many symbols the Zelmio foundation predefines, then reads\n"
    "each text as a value and prints its elements with their types and the\n"
    "value's text form. Without a text, a few samples are read.\n"
    "\n"
    "  -h, --help  show this text and exit\n"
    "  --          the texts that follow are read even when they start with\n"
    "              \"-\" (\"-5u\" and \"-inf\" are read without it)\n"
    "Any other argument that starts with \"-\" and is not a number is refused\n"
    "(exit status 2).\n";

bool isHelp(const char* argument) {
    return std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0;
}

/// Whether a text reads as one number ("-5u", "-inf", "-0.5"): such texts are
/// values to read, not options.
bool isNumber(const char* text) {
    VVValue value{VVString(text)};
    value.fromString();
    return value.size() == 1 && value[0].isNumerical();
}

/// An argument read as an option: it starts with "-", is more than "-" and
/// is not a number.
bool looksLikeOption(const char* argument) {
    return argument[0] == '-' && argument[1] != '\0' && !isNumber(argument);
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
    std::vector<const char*> texts;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (optionsEnded || !looksLikeOption(argument)) {
            texts.push_back(argument);
        } else if (std::strcmp(argument, "--") == 0) {
            optionsEnded = true;
        } else if (isHelp(argument)) {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            std::fprintf(stderr, "zelmio-info: unknown option '%s'\n\n", argument);
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    std::printf("Zelmio foundation: %d predefined symbols (ids %d to %d)\n",
                kVVPredefinedSymbolCount, kVVSymEmpty.getSymbolId(), kVVSym_viewZoom.getSymbolId());
    if (texts.empty())
        texts.assign(std::begin(kSampleTexts), std::end(kSampleTexts));
    for (const char* text : texts)
        describe(text);
    return 0;
}
