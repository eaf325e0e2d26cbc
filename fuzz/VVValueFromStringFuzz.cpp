// Parses arbitrary bytes as the text form of a value, with and without
// numbers kept as symbols, then prints the result back and parses it again.
// Read as symbols only, the printed text must read back to the same value
// (the text form loses no symbol but the empty one, which prints nothing).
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
        const bool hasEmptySymbol = std::any_of(copy.begin(), copy.end(), [](const VVElement& e) {
            return e.type() == kVVDataTypeSymbol && e.symbol().view().empty();
        });
        if (numberAsSymbol && !hasEmptySymbol && !(value == copy))
            __builtin_trap();
    }
    return 0;
}
