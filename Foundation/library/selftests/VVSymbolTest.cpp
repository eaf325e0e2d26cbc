// The self-test "symbol.test": the text a symbol interns (with the NUL every
// VVString keeps) and symbol equality across lookups and predefined symbols.

#include "VVSymbolTest.h"

#include "VVEnvironment.h"
#include "VVGlobalsCache.h"
#include "VVSymbolTable.h"
#include "VVUnitTest.h"

VVErr VVSymbolTest::registerClass() {
    return VVClassRegister(VVSymbol("symbol.test"), "test, foundation", &VVSymbolTest::instantiate);
}

VVObjectBase* VVSymbolTest::instantiate(VVSymbol, VVValue arguments) {
    return new VVSymbolTest(arguments);
}

VVSymbolTest::VVSymbolTest(const VVValue& arguments) : VVDataObjectBase(arguments) {}

VVSymbolTest::~VVSymbolTest() = default;

VVErr VVSymbolTest::test(VVValue& report) {
    int errorCount = 0;
    int assertionCount = 0;
    VVSymbolTestBasic(errorCount, assertionCount);
    return VVTestFinish(assertionCount, errorCount, report);
}

void VVSymbolTestBasic(int& errorCount, int& assertionCount) {
    const VVSelfTestCheck check{errorCount, assertionCount};
    VVTestLog("\n");
    VVTestLog("Testing random symbol generation");

    const VVString& text = gVVSymbolTable.lookup("foo")->getString();
    check("created from = with correct size", text.size() == 4);
    check("created from = with correct length", text.size() == 4);
    // at(): a string shorter than expected raises out_of_range, which the run
    // lets through to its caller.
    bool charactersMatch = true;
    constexpr char kExpected[] = "foo";
    for (std::size_t i = 0; i < 3 && charactersMatch; ++i)
        charactersMatch = text.at(i) == kExpected[i];
    check("created from = with correct chars", charactersMatch);
    check("created from = correctly null terminated", text.at(3) == '\0');

    VVTestLog("\n");
    VVTestLog("Testing == operator for symbols");
    const VVSymbol first(gVVSymbolTable.lookup("puppies"));
    const VVSymbol second(gVVSymbolTable.lookup("puppies"));
    check("two symbols created together are equivalent", first == second);
    check("symbol matching item in global symbol table is equivalent",
          VVSymbol(gVVSymbolTable.lookup("sine")) == kVVSym_sine);
}
