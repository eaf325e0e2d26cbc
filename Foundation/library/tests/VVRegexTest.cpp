// The self-test "regex.test": takes one full address apart with the
// namespace library's expressions, in the order address parsing uses them.

#include "VVRegexTest.h"

#include "VVAddressBase.h"
#include "VVEnvironment.h"
#include "VVRegex.h"
#include "VVSelfTestCheck.h"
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

/// Searches the whole storage of text (its NUL included) with expression.
bool search(VVRegex* expression, const VVString& text) {
    return expression != nullptr && expression->parse(text.begin(), text.end()) == kVVErrNone;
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

    // The directory's sub-match stops before ":/"; the cut also takes the ":".
    if (search(vvRegexForDirectory, text)) {
        directory = VVString(vvRegexForDirectory->begin(), vvRegexForDirectory->end());
        text.erase(vvRegexForDirectory->begin(), vvRegexForDirectory->end() + 1);
    }
    check("correct parsing of directory", directory == "directory");

    // The attribute runs from the ":" to the end; the NUL stays in the text.
    if (search(vvRegexForAttribute, text)) {
        attribute = VVString(vvRegexForAttribute->end(), text.cend());
        text.erase(vvRegexForAttribute->begin(), text.end() - 1);
    }
    check("correct parsing of attribute", attribute == "attribute");

    // The parent group starts at the leading "/", which the part skips; the
    // cut takes the separating "/" after it.
    if (search(vvRegexForParent, text)) {
        parent = VVString(vvRegexForParent->begin() + 1, vvRegexForParent->end());
        text.erase(vvRegexForParent->begin(), vvRegexForParent->end() + 1);
    }
    check("correct parsing of parent", parent == "parent");

    if (search(vvRegexForInstance, text)) {
        instance = VVString(vvRegexForInstance->end(), text.cend() - 1);
        text.erase(vvRegexForInstance->begin(), text.end() - 1);
    }
    check("correct parsing of instance", instance == "instance");

    name = text;
    check("correct parsing of name", name == "name");
}
