// The self-test "regex.test": takes one full address apart with the
// namespace library's expressions, in the order address parsing uses them.

#include "VVRegexTest.h"

#include <algorithm>
#include <cstddef>

#include "VVAddressBase.h"
#include "VVEnvironment.h"
#include "VVRegex.h"
#include "VVString.h"
#include "VVUnitTest.h"

VVErr VVRegexTest::registerClass() {
    return VVClassRegister(VVSymbol("regex.test"), "test, foundation", &VVRegexTest::instantiate);
}

VVObjectBase* VVRegexTest::instantiate(VVSymbol, VVValue arguments) {
    return new VVRegexTest(arguments);
}

VVRegexTest::VVRegexTest(const VVValue& arguments) : VVDataObjectBase(arguments) {}

VVRegexTest::~VVRegexTest() = default;

VVErr VVRegexTest::test(VVValue& report) {
    int errorCount = 0;
    int assertionCount = 0;
    VVRegexTestBasic(errorCount, assertionCount);
    return VVTestFinish(assertionCount, errorCount, report);
}

namespace {

/// Searches the whole storage of text (its NUL included) with expression and
/// gives the bounds of the reported sub-match as character indices. False when
/// nothing was found, or when the reported bounds do not lie in order inside
/// the text (a faulty report then fails its check instead of cutting outside
/// the string).
bool search(VVRegex* expression, const VVString& text, std::size_t& begin, std::size_t& end) {
    if (expression == nullptr || expression->parse(text.cbegin(), text.cend()) != kVVErrNone ||
        expression->begin() == VVRegex::Position{})
        return false;
    const auto first = expression->begin() - text.cbegin();
    const auto last = expression->end() - text.cbegin();
    if (first < 0 || last < first || static_cast<std::size_t>(last) > text.size())
        return false;
    begin = static_cast<std::size_t>(first);
    end = static_cast<std::size_t>(last);
    return true;
}

/// The characters [first, last) of text's storage, a trailing NUL dropped;
/// empty when the range is empty.
VVString part(const VVString& text, std::size_t first, std::size_t last) {
    last = std::min(last, text.size());
    if (first >= last)
        return VVString();
    return VVString(text.cbegin() + static_cast<std::ptrdiff_t>(first),
                    text.cbegin() + static_cast<std::ptrdiff_t>(last));
}

/// Erases the characters [first, last) of text; the final NUL always stays.
void cut(VVString& text, std::size_t first, std::size_t last) {
    last = std::min(last, text.size() - 1);
    if (first < last)
        text.erase(text.cbegin() + static_cast<std::ptrdiff_t>(first),
                   text.cbegin() + static_cast<std::ptrdiff_t>(last));
}

} // namespace

void VVRegexTestBasic(int& errorCount, int& assertionCount) {
    const VVSelfTestCheck check{errorCount, assertionCount};
    VVTestLog("\n");
    VVTestLog("Testing regex parsing");

    VVString text("directory:/parent/name.instance:attribute");
    VVString directory;
    VVString attribute;
    VVString parent;
    VVString instance;
    VVString name;
    std::size_t begin = 0;
    std::size_t end = 0;

    // The directory's sub-match stops before ":/"; the cut also takes the ":".
    if (search(vvRegexForDirectory, text, begin, end)) {
        directory = part(text, begin, end);
        cut(text, begin, end + 1);
    }
    check("correct parsing of directory", directory == "directory");

    // The attribute runs from the ":" to the end; the NUL stays in the text.
    if (search(vvRegexForAttribute, text, begin, end)) {
        attribute = part(text, end, text.size());
        cut(text, begin, text.size() - 1);
    }
    check("correct parsing of attribute", attribute == "attribute");

    // The parent group starts at the leading "/", which the part skips; the
    // cut takes the separating "/" after it.
    if (search(vvRegexForParent, text, begin, end)) {
        parent = part(text, begin + 1, end);
        cut(text, begin, end + 1);
    }
    check("correct parsing of parent", parent == "parent");

    if (search(vvRegexForInstance, text, begin, end)) {
        instance = part(text, end, text.size() - 1);
        cut(text, begin, text.size() - 1);
    }
    check("correct parsing of instance", instance == "instance");

    name = text;
    check("correct parsing of name", name == "name");
}
