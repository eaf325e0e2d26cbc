// Parses arbitrary bytes as the text form of a value, with and without
// numbers kept as symbols, then prints the result back and parses it again.
// The printed text must read back to the same value (NaN aside, which equals
// nothing): the text form loses nothing.
#include "VVString.h"
#include "VVValue.h"

#include <algorithm>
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
        const bool hasNaN = std::any_of(copy.begin(), copy.end(), [](const VVElement& e) {
            return e.isNumerical() && e.as<double>() != e.as<double>();
        });
        if (!hasNaN && !(value == copy))
            __builtin_trap();
    }
    return 0;
}
