/*
 * Tests which addresses an explorer lists and when it sends that list. An explorer takes its
 * settings as attributes, walks the directory below its address on Explore and hands the result to
 * its value callback; after that it follows creations and removals by itself unless update is off.
 * The fixture collects the lists in values, and last returns the latest. Later tests bind
 * explorers to a second application by an address such as D:/x, and release them at awkward
 * moments to see that nothing calls back afterwards.
 */
#include "VVExplorer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "VVExplorerTestSupport.h"

namespace {

class VVExplorerPartTest : public VVExplorerTest {
protected:
    /// A new explorer reporting to values, with output and address set.
    VVObject make(const char* address, const char* output = "descendants") {
        // Only the value callback is given; without the further arguments there is no filter bank
        // and no flags callback.
        VVObject made(VVSymbol("Explorer"), VVValue(values.object()));
        EXPECT_EQ(set(made, "output", VVValue(VVSymbol(output))), kVVErrNone);
        (void)set(made, "address", VVValue(VVSymbol(address))); // relative: kVVErrGeneric
        return made;
    }
    static VVErr set(const VVObject& object, const char* attribute, const VVValue& value) {
        return object.instance()->setAttributeValue(VVSymbol(attribute), value);
    }
    static VVErr explore(const VVObject& object) { return object.send(VVSymbol("Explore")); }
    // Gives no texts both when nothing was sent and when an empty list was sent. Tests that need
    // the difference look at the number of reports.
    Texts last() const {
        return values.received.empty() ? Texts{} : textsOf(values.received.back());
    }
    // Has two instances of one name, a node without instance and a node one level deeper, so each
    // output gives a different list.
    void registerNodes() {
        for (const char* address : {"/m/a.1", "/m/a.2", "/m/b", "/m/b/c"})
            registerAt(address);
    }

    VVRecorder values;
};

// "children" drops instances, so a.1 and a.2 come out as a single a. "brothers" lists the
// instances that share the name of the address.
TEST_F(VVExplorerPartTest, ListsEachOutput) {
    registerNodes();
    struct Case {
        const char* output;
        const char* address;
        Texts expected;
    };
    const Case cases[] = {
        {"descendants", "/m", {"a.1", "a.2", "b", "b/c"}},
        {"children", "/m", {"a", "b"}},
        {"brothers", "/m/a.2", {"1", "2"}},
        {"descendants", "/m/b", {"c"}},
        {"children", "/", {"m"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.output) + " " + c.address);
        const VVObject explorer = make(c.address, c.output);
        // Leaves only what Explore sends, so the count of one below belongs to that message alone.
        values.received.clear();
        ASSERT_EQ(explore(explorer), kVVErrNone);
        ASSERT_EQ(values.received.size(), 1u);
        EXPECT_EQ(last(), c.expected);
    }
}

// The brother registered without an instance appears as an empty text and sorts before the
// numbered ones.
TEST_F(VVExplorerPartTest, BrothersIncludeOneWithoutInstance) {
    registerNodes();
    registerAt("/m/a");
    const VVObject explorer = make("/m/a.2", "brothers");
    ASSERT_EQ(explore(explorer), kVVErrNone);
    EXPECT_EQ(last(), (Texts{"", "1", "2"}));
}

TEST_F(VVExplorerPartTest, ListsAttributeNamesInTextOrder) {
    registerAt("/m/p", VVProbe::make("p"));
    const VVObject explorer = make("/m/p", "attributes");
    ASSERT_EQ(explore(explorer), kVVErrNone);
    Texts expected = last();
    // Compares the list with a sorted copy of itself, so the test need not know the full set of
    // attribute names.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(last(), expected);
    for (const char* name : {"priority", "rangeBounds", "tag"})
        EXPECT_NE(std::find(last().begin(), last().end(), name), last().end()) << name;
}

// Depth 1 ends the walk at the direct nodes and loses b/c, while 0 means no limit.
TEST_F(VVExplorerPartTest, DepthLimitsTheWalk) {
    registerNodes();
    const VVObject explorer = make("/m");
    for (const auto& [depth, expected] :
         {std::pair{1, Texts{"a.1", "a.2", "b"}}, std::pair{0, Texts{"a.1", "a.2", "b", "b/c"}}}) {
        SCOPED_TRACE(depth);
        ASSERT_EQ(set(explorer, "depth", VVValue(double(depth))), kVVErrNone);
        ASSERT_EQ(explore(explorer), kVVErrNone);
        EXPECT_EQ(last(), expected);
    }
}

TEST_F(VVExplorerPartTest, SortsByPriorityOrNotAtAll) {
    registerAt("/m/a", VVHolder::make(VVValue(2)));
    registerAt("/m/b", VVHolder::make(VVValue(1)));
    registerAt("/m/c", VVHolder::make(VVValue(0)));
    const VVObject explorer = make("/m");
    ASSERT_EQ(set(explorer, "sort", VVValue(VVSymbol("priority"))), kVVErrNone);
    ASSERT_EQ(explore(explorer), kVVErrNone);
    // Priority 1 before 2, and 0 last, because it counts as no priority.
    EXPECT_EQ(last(), (Texts{"b", "a", "c"}));

    ASSERT_EQ(set(explorer, "sort", VVValue(VVSymbol("none"))), kVVErrNone);
    ASSERT_EQ(explore(explorer), kVVErrNone);
    // With "none" no order is promised, so the list is sorted here and only its content is
    // compared.
    Texts unsorted = last();
    std::sort(unsorted.begin(), unsorted.end());
    EXPECT_EQ(unsorted, (Texts{"a", "b", "c"}));

    // A refused sort is stored all the same: results come out unsorted.
    EXPECT_EQ(set(explorer, "sort", VVValue(VVSymbol("random"))), kVVErrGeneric);
    VVValue stored;
    ASSERT_EQ(explorer.instance()->getAttributeValue(VVSymbol("sort"), stored), kVVErrNone);
    EXPECT_EQ(textsOf(stored), Texts{"random"});
}

// An Explore sends its list even if nothing changed. Only the updates that follow a directory
// change hold back a list that stayed the same.
TEST_F(VVExplorerPartTest, ExploringTwiceSendsTwice) {
    registerNodes();
    const VVObject explorer = make("/m");
    ASSERT_EQ(explore(explorer), kVVErrNone);
    ASSERT_EQ(explore(explorer), kVVErrNone);
    ASSERT_EQ(values.received.size(), 2u);
    EXPECT_EQ(values.received[0], values.received[1]);
}

TEST_F(VVExplorerPartTest, FollowsCreationsAndDestructions) {
    registerNodes();
    const VVObject explorer = make("/m");
    ASSERT_EQ(explore(explorer), kVVErrNone);
    const Texts before = last();
    values.received.clear();
    registerAt("/m/b/d");
    removeAt("/m/b/d");
    // One list for the creation and one for the removal, each sent at once and not gathered.
    ASSERT_EQ(values.received.size(), 2u);
    EXPECT_EQ(textsOf(values.received[0]), (Texts{"a.1", "a.2", "b", "b/c", "b/d"}));
    EXPECT_EQ(textsOf(values.received[1]), before);
}

// The list kept up to date change by change equals the list a fresh
// exploration gives, for every output and sort. The priority order leaves
// names it cannot compare (a number against a word, an instance against
// none) to the table's own order, so its names are words with instances.
TEST_F(VVExplorerPartTest, KeepsTheListAFreshExplorationGives) {
    // The explorers need a node at their address before the first child exists.
    registerAt("/m");
    // These names bring in numbers, upper case and a dash, which the alphabetic order has to
    // handle. They sit beside the words so that one index can pick from either array.
    const char* const anyNames[] = {"a", "b", "track", "10", "2", "B", "a-b"};
    const char* const words[] = {"a", "b", "track", "c", "d", "B", "a-b"};
    for (const char* output : {"descendants", "children"})
        for (const char* sort : {"alphabetic", "priority"}) {
            SCOPED_TRACE(std::string(output) + " " + sort);
            const bool byPriority = std::string(sort) == "priority";
            const char* const* names = byPriority ? words : anyNames;
            const VVObject explorer = make("/m", output);
            ASSERT_EQ(set(explorer, "sort", VVValue(VVSymbol(sort))), kVVErrNone);
            ASSERT_EQ(explore(explorer), kVVErrNone);
            VVRecorder fresh;
            // The reference reports to a recorder of its own and has update off below, so its list
            // comes only from a full walk.
            const VVObject reference(VVSymbol("Explorer"), VVValue(fresh.object()));
            ASSERT_EQ(set(reference, "address", VVValue(VVSymbol("/m"))), kVVErrNone);
            ASSERT_EQ(set(reference, "update", VVValue(false)), kVVErrNone);
            ASSERT_EQ(set(reference, "output", VVValue(VVSymbol(output))), kVVErrNone);
            ASSERT_EQ(set(reference, "sort", VVValue(VVSymbol(sort))), kVVErrNone);
            std::vector<std::string> present;
            // A fixed seed gives the same sequence of changes in each run, so a failing step can
            // be repeated.
            unsigned int seed = 7;
            for (int step = 0; step < 120; ++step) {
                // The unsigned product wraps around, which is well defined. The first step gives
                // 3429651764 and from it pick 77, so a node is created: name 77 % 7 = 0 is "a",
                // which makes /m/a in the alphabetic rounds and /m/a.2 in the priority rounds.
                seed = seed * 1103515245u + 12345u;
                const unsigned int pick = (seed >> 8) % 100;
                // A pick below 35 removes a node, as long as one is left in the record; otherwise
                // a node is created.
                if (pick < 35 && !present.empty()) {
                    const std::size_t at = (seed >> 16) % present.size();
                    // Gone already when an earlier removal took its parent.
                    (void)directory().VVNodeRemove(VVAddress(present[at].c_str()));
                    present.erase(present.begin() + at);
                } else {
                    std::string address = std::string("/m/") + names[pick % 7];
                    if (byPriority || pick % 3 == 0)
                        address += "." + std::to_string(pick % 4 + 1);
                    // Adds a second level now and then. Pick 75 gives /m/B.4/10.1 in the
                    // alphabetic rounds and /m/B.4/c.1 in the priority rounds.
                    if (pick % 5 == 0)
                        address += std::string("/") + names[(pick / 7) % 7] + ".1";
                    VVNode* node =
                        registerAt(address.c_str(), VVHolder::make(VVValue(int((seed >> 4) % 3))));
                    // The directory may register a node under another address than the one asked
                    // for, so the address is read back. A later removal must use the real one.
                    VVAddress registered;
                    (void)node->getAddress(registered);
                    present.push_back(registered.c_str());
                }
                fresh.received.clear();
                ASSERT_EQ(explore(reference), kVVErrNone);
                ASSERT_EQ(fresh.received.size(), 1u);
                // If a change left the list as it was, the explorer may have sent nothing; its
                // latest list must still equal the fresh one.
                ASSERT_EQ(last(), textsOf(fresh.received[0])) << "step " << step;
            }
            // The next combination of output and sort starts from an empty /m again, matching its
            // new, empty record of addresses.
            removeAt("/m");
            registerAt("/m");
        }
}

TEST_F(VVExplorerPartTest, AnUnchangedListIsNotSentAgain) {
    registerNodes();
    const VVObject explorer = make("/m", "children");
    ASSERT_EQ(explore(explorer), kVVErrNone);
    values.received.clear();
    registerAt("/m/a.3"); // the names stay a, b
    EXPECT_TRUE(values.received.empty());
    // A new name does change the list, so this one is sent.
    registerAt("/m/e");
    EXPECT_EQ(last(), (Texts{"a", "b", "e"}));
}

TEST_F(VVExplorerPartTest, AnEmptyListIsSentAgain) {
    registerAt("/m");
    const VVObject explorer = make("/m", "children");
    ASSERT_EQ(explore(explorer), kVVErrNone);
    ASSERT_EQ(values.received.size(), 1u);
    EXPECT_TRUE(values.received[0].empty());
    // A node below a child: no changed key for "children", nothing sent.
    registerAt("/m/x");
    removeAt("/m/x");
    // One empty list from Explore, one with x from its creation, and an empty one again after its
    // removal.
    EXPECT_EQ(values.received.size(), 3u);
    EXPECT_TRUE(values.received.back().empty());
}

// Turning update on again needs no new Explore: the next creation is reported, and the switch
// itself adds no list of its own.
TEST_F(VVExplorerPartTest, UpdateOffStopsFollowing) {
    registerNodes();
    const VVObject explorer = make("/m");
    ASSERT_EQ(set(explorer, "update", VVValue(0.0)), kVVErrNone);
    ASSERT_EQ(explore(explorer), kVVErrNone);
    values.received.clear();
    registerAt("/m/new");
    EXPECT_TRUE(values.received.empty());
    ASSERT_EQ(set(explorer, "update", VVValue(1.0)), kVVErrNone);
    registerAt("/m/newer");
    ASSERT_EQ(values.received.size(), 1u);
    EXPECT_NE(std::find(last().begin(), last().end(), "newer"), last().end());
}

// An absolute address without a node is accepted and fails only at Explore, since the node might
// still be created. The other inputs are refused when set, and the explorer does not fall back to
// /m, so its next Explore fails too.
TEST_F(VVExplorerPartTest, RefusesWhatItCannotExplore) {
    registerNodes();
    struct Case {
        const char* name;
        VVValue address;
        VVErr setting;
    };
    const Case cases[] = {
        {"nothing there", VVValue(VVSymbol("/nowhere")), kVVErrNone},
        {"relative", VVValue(VVSymbol("m")), kVVErrGeneric},
        {"not a symbol", VVValue(3.0), kVVErrGeneric},
        {"no element", VVValue(), kVVErrGeneric},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VVObject explorer = make("/m");
        ASSERT_EQ(explore(explorer), kVVErrNone);
        values.received.clear();
        EXPECT_EQ(set(explorer, "address", c.address), c.setting);
        EXPECT_EQ(explore(explorer), kVVErrGeneric);
        EXPECT_TRUE(values.received.empty());
    }
    const VVObject explorer = make("/m");
    // A refused output leaves the old one in place, unlike a refused sort, which is stored.
    EXPECT_EQ(set(explorer, "output", VVValue(VVSymbol("cousins"))), kVVErrGeneric);
    VVValue output;
    ASSERT_EQ(explorer.instance()->getAttributeValue(VVSymbol("output"), output), kVVErrNone);
    EXPECT_EQ(textsOf(output), Texts{"descendants"});
}

// Exploring without anyone to tell is no error, and the explorer must cope with a later
// notification as well.
TEST_F(VVExplorerPartTest, WithoutValueCallbackNothingIsSent) {
    registerNodes();
    const VVObject explorer{VVSymbol("Explorer")};
    ASSERT_EQ(set(explorer, "address", VVValue(VVSymbol("/m"))), kVVErrNone);
    EXPECT_EQ(explore(explorer), kVVErrNone);
    registerAt("/m/z");
}

// A depth of 128 or more once read as a negative observer limit, which
// means none: changes deeper than the walk then reached the list.
TEST_F(VVExplorerPartTest, ADeepLimitIsNotReadAsNone) {
    registerAt("/m");
    // 129 lies above the largest value a signed byte holds, 3 well below it; both must act as
    // limits.
    for (const int depth : {129, 3}) {
        SCOPED_TRACE(depth);
        const VVObject explorer = make("/m");
        ASSERT_EQ(set(explorer, "depth", VVValue(double(depth))), kVVErrNone);
        ASSERT_EQ(explore(explorer), kVVErrNone);
        values.received.clear();
        // "deep" is level 1 and the loop adds levels 2 to 131, so the path goes two levels below
        // the larger limit.
        std::string address = "/m/deep";
        for (int level = 2; level <= 131; ++level)
            address += "/l" + std::to_string(level);
        registerAt(address.c_str()); // creates 131 levels below /m, each told
        // One report for each created level within the limit: 129 of the 131 levels in the first
        // round, 3 in the second.
        EXPECT_EQ(values.received.size(), std::size_t(depth));
        removeAt("/m/deep");
    }
}

TEST_F(VVExplorerPartTest, FollowsAnApplicationInstantiatedLater) {
    const VVObject explorer = make("D:/x");
    // D does not exist yet, so there is no directory to walk. The explorer keeps the address and
    // waits for the application.
    EXPECT_EQ(explore(explorer), kVVErrGeneric);

    VVValue output;
    ASSERT_EQ(
        manager.send(VVSymbol("ApplicationInstantiateDistant"), VVValue(VVSymbol("D")), output),
        kVVErrNone);
    const VVObject distant = static_cast<VVObject>(output[0]);
    VVNodeDirectory& remote = *static_cast<VVApplication*>(distant.instance())->getDirectory();
    VVNode* created = nullptr;
    bool renamed = false;
    // Creates /x on the way to /x/y. No Explore is sent here, so the list checked below can only
    // come from following the directory.
    ASSERT_EQ(remote.VVNodeCreate(VVAddress("/x/y"), VVHolder::make(), nullptr, &created, &renamed),
              kVVErrNone);
    // Bound at the instantiation: the creations were heard (/x itself is not
    // below /x, so it is not listed).
    EXPECT_EQ(last(), Texts{"y"});

    values.received.clear();
    auto* applications = static_cast<VVApplicationManager*>(manager.instance());
    ASSERT_EQ(applications->notifyApplicationObservers(VVSymbol("D"), distant,
                                                       kVVAppNotifyProtocolStarted),
              kVVErrNone);
    ASSERT_EQ(values.received.size(), 1u); // the protocol start explored
    EXPECT_EQ(last(), Texts{"y"});

    // The explorer outlives the application it was bound to and must let go of the directory at
    // this point.
    ASSERT_EQ(manager.send(VVSymbol("ApplicationRelease"), VVValue(VVSymbol("D")), output),
              kVVErrNone);
    values.received.clear();
    // The released application's directory is never used again.
    EXPECT_EQ(explore(explorer), kVVErrGeneric);
    EXPECT_TRUE(values.received.empty());
}

/// A value callback that lets go of the explorer it hears from.
struct Releaser {
    // The only handle the test keeps on the explorer, so emptying it gives the explorer up while
    // its own callback is still running.
    VVObject explorer;
    int heard = 0;
    static VVErr release(const VVValue& baton, const VVValue&) {
        // Points to the test's local object and not into the explorer, so it stays valid after the
        // handle is emptied.
        auto* self = static_cast<Releaser*>(baton[0].pointer());
        ++self->heard;
        self->explorer = VVObject();
        return kVVErrNone;
    }
};

TEST_F(VVExplorerPartTest, AHostMayReleaseTheExplorerFromItsCallback) {
    registerAt("/m/a");
    // Covers both ways into the callback: from an Explore sent by the host, and from a
    // notification the directory is still working through.
    for (const bool byNotification : {false, true}) {
        SCOPED_TRACE(byNotification);
        // Declared before the callback, whose baton points to it, so it is destroyed last.
        Releaser releaser;
        VVObject callback{VVSymbol("callback")};
        ASSERT_EQ(callback.instance()->setAttributeValue(kVVSym_baton,
                                                         VVValue(static_cast<void*>(&releaser))),
                  kVVErrNone);
        ASSERT_EQ(callback.instance()->setAttributeValue(
                      kVVSym_function, VVValue(reinterpret_cast<void*>(&Releaser::release))),
                  kVVErrNone);
        releaser.explorer = VVObject(VVSymbol("Explorer"), VVValue(callback));
        ASSERT_EQ(set(releaser.explorer, "address", VVValue(VVSymbol("/m"))), kVVErrNone);
        if (byNotification)
            registerAt("/m/b"); // the list is sent from inside the directory's notification
        else
            (void)explore(releaser.explorer); // the callback lets go of the last handle
        EXPECT_EQ(releaser.heard, 1);
        EXPECT_FALSE(releaser.explorer.valid());
        // A new node would bring another list if the released explorer were still observing the
        // directory; the count has to stay at one.
        registerAt("/m/c");
        EXPECT_EQ(releaser.heard, 1);
        // Makes /m/c a new node again in the second round.
        removeAt("/m/c");
    }
}

// A repeated instantiation notice once registered a second directory
// observer without removing the first, which outlived the explorer.
TEST_F(VVExplorerPartTest, ARepeatedInstantiationObservesOnce) {
    VVValue output;
    ASSERT_EQ(
        manager.send(VVSymbol("ApplicationInstantiateDistant"), VVValue(VVSymbol("E")), output),
        kVVErrNone);
    const VVObject distant = static_cast<VVObject>(output[0]);
    VVNodeDirectory& remote = *static_cast<VVApplication*>(distant.instance())->getDirectory();
    auto* applications = static_cast<VVApplicationManager*>(manager.instance());
    // Hears when the explorer is really freed, which a dropped handle alone does not prove.
    VVRecorder freeing("objectFreeing");
    {
        const VVObject explorer = make("E:/");
        EXPECT_EQ(kVVErrNone,
                  explorer.instance()->registerObserverForNotifications(freeing.object()));
        // E was already running when the explorer got its address, so this notice comes on top of
        // the binding it has.
        ASSERT_EQ(applications->notifyApplicationObservers(VVSymbol("E"), distant,
                                                           kVVAppNotifyInstantiated),
                  kVVErrNone);
        VVNode* created = nullptr;
        bool renamed = false;
        ASSERT_EQ(
            remote.VVNodeCreate(VVAddress("/a"), VVHolder::make(), nullptr, &created, &renamed),
            kVVErrNone);
        // One creation, one list, in spite of the second notice.
        EXPECT_EQ(values.received.size(), 1u);
    }
    // The handle ended with the scope above, and the explorer was freed with it: no leftover
    // observer held on to it.
    EXPECT_EQ(freeing.received.size(), 1u);
    values.received.clear();
    VVNode* created = nullptr;
    bool renamed = false;
    // The directory is still in use after the explorer is gone, so a forgotten observer would show
    // itself at this creation.
    ASSERT_EQ(remote.VVNodeCreate(VVAddress("/b"), VVHolder::make(), nullptr, &created, &renamed),
              kVVErrNone);
    EXPECT_TRUE(values.received.empty());
    ASSERT_EQ(manager.send(VVSymbol("ApplicationRelease"), VVValue(VVSymbol("E")), output),
              kVVErrNone);
}

} // namespace
