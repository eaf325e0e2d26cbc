/// The self-test class "nodelib.test" (VVNodeLibTest; registration function
/// VVNodeLibTest::registerClass, the last of the nine in the start-up order).
/// It pins the address syntax of the namespace: how a text splits into
/// directory, parent, name, instance, attribute and type; what composing,
/// splitting and naming addresses give; how two addresses compare and at what
/// depth; how an address-item tree is built, searched and pruned; how a
/// capitalised name becomes an address; and how symbols held in values and
/// hash keys meet addresses. Created by name and sent "test", it answers the
/// code of VVTestFinish and a "TestInfo" dictionary of 52 assertions. It adds
/// nothing to VVDataObjectBase.
#pragma once

#include "VVDataObjectBase.h"
#include "VVSymbol.h"
#include "VVValue.h"

class VVNodeLibTest : public VVDataObjectBase {
public:
    /// Registers "nodelib.test" with the tags "test, foundation". Answers the
    /// code of the registration (kVVErrNone also when already registered).
    static VVErr registerClass();
    /// The instantiation function; the name is not used.
    static VVObjectBase* instantiate(VVSymbol className, VVValue arguments);

    /// Runs the base constructor with the arguments, nothing else.
    explicit VVNodeLibTest(const VVValue& arguments);
    ~VVNodeLibTest() override;

    /// Runs the five sub-tests; report receives the test information. Answers
    /// kVVErrNone when every assertion held, else kVVErrGeneric.
    VVErr test(VVValue& report) override;
};

/// Sub-tests of "nodelib.test", in run order; each takes the run's (error
/// count, assertion count). They make 14, 17, 9, 7 and 5 assertions.
void VVNodeLibTestAddressParsing(int& errorCount, int& assertionCount);
void VVNodeLibTestAddressMethods(int& errorCount, int& assertionCount);
void VVNodeLibTestAddressItem(int& errorCount, int& assertionCount);
void VVNodeLibTestAddressComparison(int& errorCount, int& assertionCount);
void VVNodeLibTestMiscellaneous(int& errorCount, int& assertionCount);
