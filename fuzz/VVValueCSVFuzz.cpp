// Splits arbitrary bytes as comma-separated text into symbols.
#include "VVString.h"
#include "VVValue.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const VVString text(std::string_view(reinterpret_cast<const char*>(data), size));
    VVValue value(text);
    if (value.transformCSVStringToSymbolArray() != kVVErrNone || value.empty())
        std::abort(); // a string element always splits into at least one symbol
    for (const VVElement& element : value)
        if (element.type() != kVVDataTypeSymbol)
            std::abort();
    return 0;
}
