// The self-test "list.test": a list made by the default constructor is
// empty and a pass over it makes no iteration.

#include "VVListTest.h"

#include "VVEnvironment.h"
#include "VVList.h"
#include "VVUnitTest.h"

VVErr VVListTest::registerClass() {
    return VVClassRegister(VVSymbol("list.test"), "test, foundation", &VVListTest::instantiate);
}

VVObjectBase* VVListTest::instantiate(VVSymbol, VVValue arguments) {
    return new VVListTest(arguments);
}

VVListTest::VVListTest(const VVValue& arguments) : VVDataObjectBase(arguments) {}

VVListTest::~VVListTest() = default;

VVErr VVListTest::test(VVValue& report) {
    int errorCount = 0;
    int assertionCount = 0;
    VVListTestBasic(errorCount, assertionCount);
    return VVTestFinish(assertionCount, errorCount, report);
}

void VVListTestBasic(int& errorCount, int& assertionCount) {
    const VVSelfTestCheck check{errorCount, assertionCount};
    VVTestLog("\n");
    VVTestLog("Testing list basic operations");
    VVTestLog("\n");
    VVTestLog("Testing list creation");

    VVList list;
    check("VVList size : Test fails if the list can't report its size or the fact it is empty",
          list.getSize() == 0 && list.isEmpty());

    // Any pass fails the check, so the walk stops after the first: a cursor
    // that never reports the end fails the check instead of hanging the run.
    int passes = 0;
    for (list.begin(); list.end() && passes == 0; list.next())
        ++passes;
    check("VVList iteration on empty : Test fails if the list have made an iteration", passes == 0);
}
