// Parses arbitrary bytes as the text form of a value, with and without
// numbers kept as symbols, then prints the result back and parses it again.
#include "VVString.h"
#include "VVValue.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const VVString text(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const bool numberAsSymbol : {false, true}) {
        VVValue value(text);
        value.fromString(numberAsSymbol);
        VVValue copy = value;
        (void)(copy == value);
        (void)(copy < value);
        value.toString(true);
        value.fromString(numberAsSymbol);
    }
    return 0;
}
