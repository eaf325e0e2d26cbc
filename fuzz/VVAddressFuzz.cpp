// Feeds arbitrary texts to address parsing and to every address operation.
// The input is cut into two texts at the first byte 0x01 (the second one is
// the other operand). Short texts are also parsed by the expression algorithm
// and must give the hand parser's parts; long ones are not, since the
// standard engine recurses per character.

#include "VVAddress.h"
#include "VVGlobalsCache.h"
#include "VVList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

constexpr std::size_t kExpressionLimit = 256;

void silence(const char*) {}

void exercise(const VVAddress& a, const VVAddress& b) {
    (void)a.getDirectory();
    (void)a.getAttribute();
    (void)a.getType();
    const VVAddress parent = a.getParent();
    if (parent.view().size() >= a.view().size() && !a.isEmpty() && a != kVVAdrsRoot)
        std::abort(); // a parent text is always shorter
    (void)a.normalize().getName();
    (void)a.appendAddress(b);
    (void)a.appendAttribute(b.getName());
    (void)a.appendInstance(b.getInstance());
    (void)a.removeAttribute();
    (void)a.getNameInstance();
    VVAddress head;
    VVAddress tail;
    const unsigned int n = b.countSeparator() % 8;
    (void)a.splitAt(n, head, tail);
    if (head.view().size() + tail.view().size() > a.view().size())
        std::abort(); // the pieces come from the text
    VVList list;
    if (a.listNameInstance(list) != kVVErrNone)
        std::abort();
    std::int8_t ab = 0;
    std::int8_t ba = 0;
    const VVAddressComparisonFlag forward = a.compare(b, ab);
    const VVAddressComparisonFlag backward = b.compare(a, ba);
    const bool consistent = (forward == kVVAddressEqual && backward == kVVAddressEqual) ||
                            (forward == kVVAddressDifferent && backward == kVVAddressDifferent) ||
                            (forward == kVVAddressLower && backward == kVVAddressUpper) ||
                            (forward == kVVAddressUpper && backward == kVVAddressLower);
    if (!consistent)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VVSetLogSink(&silence); // "[" in a text is reported while parsing
    VVAddressCompileExpressions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\x01');
    const std::string_view first = input.substr(0, cut);
    const std::string_view second =
        cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

    if (first.size() <= kExpressionLimit) {
        VVAddressTextParts hand;
        VVAddressTextParts expressions;
        VVAddressBase::parseText(first, hand);
        if (VVAddressBase::parseTextWithExpressions(first, expressions) == kVVErrNone &&
            !(hand == expressions))
            std::abort();
    }

    // As written (instance zeros removed) and as a symbol's text (unchanged).
    const VVAddress a(first);
    const VVAddress b(second);
    const VVAddress raw(gVVAddressTable.lookupAddress(first));
    exercise(a, b);
    exercise(raw, a);
    exercise(b, raw);

    VVAddress converted;
    (void)convertUpperCasedNameInAddress(VVSymbol(first), converted);
    (void)converted.getName();
    return 0;
}
