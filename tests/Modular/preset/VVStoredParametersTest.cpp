// The stored-parameter walk against the directory's own search, over
// generated trees: the same nodes in the same order.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "VVList.h"
#include "VVNodeLib.h"
#include "VVPresetTestSupport.h"
#include "VVStoredParameters.h"

namespace {

// Grows pseudo-random trees of data objects and containers in the fixture's directory, then checks
// that VVFindStoredParameters returns the same nodes in the same order as the directory's own
// LookFor. The helper runs LookFor and supplies the expected vector, and the test compares whole
// vectors of node pointers, so a missing, extra or swapped node fails.
class VVStoredParametersTest : public VVPresetFixture {};

/// The nodes LookFor finds below address with the store test and order.
std::vector<VVNode*> lookFor(const VVNodeDirectory& directory, const char* address) {
    VVList start;
    VVList found;
    VVNode* first = nullptr;
    std::vector<VVNode*> nodes;
    // A failed Lookup yields an empty vector, the same result as a search that finds nothing.
    if (directory.Lookup(VVAddress(address), start, &first) != kVVErrNone)
        return nodes;
    bool throughMirrors = false;
    (void)directory.LookFor(&start, &VVStoredParameterTest, &throughMirrors, found, &first, 0,
                            &compareNodePriorityThenNameThenInstance);
    for (found.begin(); found.end(); found.next())
        nodes.push_back(static_cast<VVNode*>(found.current()[0].pointer()));
    return nodes;
}

} // namespace

TEST_F(VVStoredParametersTest, WalksInTheDirectorysOrder) {
    // "10" and "2" order differently as text and as numbers, as do the instances ".10" and ".2"
    // below.
    const char* const names[] = {"a", "b", "10", "2", "x1", "gain"};
    const char* const instances[] = {"", ".1", ".2", ".10", ".b"};
    const char* const services[] = {"parameter", "parameter", "parameter", "message", "return"};
    std::mt19937 random(29);
    std::vector<VVObject> kept;
    for (int round = 0; round < 3; ++round) {
        const std::string root = "/r" + std::to_string(round);
        std::vector<std::string> parents{root};
        for (int i = 0; i < 150; ++i) {
            // This refers into the vector that push_back may reallocate below, so address is built
            // as a copy first.
            const std::string& parent = parents[random() % parents.size()];
            const std::string address =
                parent + "/" + names[random() % 6] + instances[random() % 5];
            VVNode* existing = nullptr;
            if (directory->getVVNode(VVAddress(address.c_str()), &existing) == kVVErrNone)
                continue;
            VVObject object = random() % 4 == 0
                                  ? containerAt(address.c_str())
                                  : dataAt(address.c_str(), i, services[random() % 5]);
            // About a third get a priority from 0 to 2, so ties are common and name and instance
            // must decide.
            if (random() % 3 == 0)
                (void)object.instance()->setAttributeValue(
                    s("priority"), VVValue(static_cast<int>(random() % 3)));
            kept.push_back(object);
            parents.push_back(address);
        }
        for (const std::string& address : {root, root + "/*", std::string("/*")}) {
            SCOPED_TRACE(address);
            std::vector<VVNode*> walked;
            ASSERT_EQ(VVFindStoredParameters(*directory, VVAddress(address.c_str()), false, walked),
                      kVVErrNone);
            EXPECT_EQ(walked, lookFor(*directory, address.c_str()));
            // Two empty vectors would compare equal, so the walk must also have found something.
            EXPECT_FALSE(walked.empty());
        }
    }
    std::vector<VVNode*> none;
    EXPECT_EQ(VVFindStoredParameters(*directory, VVAddress("/nothing"), false, none), kVVErrNone);
    EXPECT_TRUE(none.empty());
}
