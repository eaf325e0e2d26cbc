// Feeds arbitrary texts to address parsing and to every address operation.
// The input is cut into two texts at the first byte 0x01 (the second one is
// the other operand). Short texts are also parsed by the expression algorithm
// and must give the hand parser's parts; long ones are not, since the
// standard engine recurses per character. An absolute address is also
// registered in a node directory, which must index the node under the
// address the node itself reports, find it, and remove it entirely.

#include "VVAddress.h"
#include "VVGlobalsCache.h"
#include "VVList.h"
#include "VVNode.h"
#include "VVNodeDirectory.h"
#include "VVObject.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

constexpr std::size_t kExpressionLimit = 256;

void silence(const char*) {}

/// True when text holds none of the six ASCII blanks. A blank ends a level
/// only sometimes ("/a/ b" is one level, "a\n/b" two), so texts with blanks
/// need not keep their levels through normalizing; the checks of the normal
/// form and of the directory hold for every other text.
bool hasNoBlank(std::string_view text) {
    return text.find_first_of(" \t\n\v\f\r") == std::string_view::npos;
}

void exercise(const VVAddress& a, const VVAddress& b) {
    (void)a.getDirectory();
    (void)a.getAttribute();
    (void)a.getType();
    const VVAddress parent = a.getParent();
    if (parent.view().size() >= a.view().size() && !a.isEmpty() && a != kVVAdrsRoot)
        std::abort(); // a parent text is always shorter
    const VVAddress normalized = a.normalize();
    if (hasNoBlank(a.view()) && normalized.normalize() != normalized)
        std::abort(); // a normalized address is its own normal form
    (void)VVAddress::edit(a.getDirectory(), parent, b.getName(), a.getInstance(), b.getAttribute())
        .getParent();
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

/// Registers a (absolute) in a directory of its own, checks the node's own
/// address against the index, and removes it with every placeholder.
void registerAndRemove(const VVAddress& a, const VVAddress& b) {
    if (a.getType() != kVVAddressAbsolute || a.normalize() == kVVAdrsRoot ||
        !hasNoBlank(a.view()) || !hasNoBlank(b.view()))
        return;
    VVNodeDirectory directory{VVSymbol("fuzz")};
    for (const VVAddress& address : {a, a, b}) {
        VVNode* node = nullptr;
        bool generated = false;
        if (directory.VVNodeCreate(address, VVObject(), nullptr, &node, &generated) != kVVErrNone)
            continue;
        VVAddress own;
        if (node->getAddress(own) != kVVErrNone)
            std::abort(); // a registered node knows its address
        VVNode* found = nullptr;
        if (directory.getVVNode(own, &found) != kVVErrNone || found != node)
            std::abort(); // indexed under the address it reports
    }
    VVValue addresses;
    if (directory.getAddresses(addresses) != kVVErrNone)
        std::abort();
    for (const VVElement& element : addresses) {
        VVNode* node = nullptr;
        VVAddress own;
        if (directory.getVVNode(VVAddress(element.symbol()), &node) != kVVErrNone)
            std::abort();
        if (node->getAddress(own) != kVVErrNone)
            std::abort();
        if (own != VVAddress(element.symbol()))
            std::abort();
    }
    VVList found;
    VVNode* first = nullptr;
    (void)directory.Lookup(a, found, &first);
    while (directory.getRoot()->hasChildren()) {
        VVAddress top;
        if (directory.getRoot()->getChildNodes().back()->getAddress(top) != kVVErrNone)
            std::abort();
        if (directory.VVNodeRemove(top) != kVVErrNone)
            std::abort();
    }
    if (directory.getNodeCount() != 1)
        std::abort(); // nothing left indexed but the root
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
    registerAndRemove(a, b);
    registerAndRemove(raw, a);

    VVAddress converted;
    (void)convertUpperCasedNameInAddress(VVSymbol(first), converted);
    (void)converted.getName();
    return 0;
}
