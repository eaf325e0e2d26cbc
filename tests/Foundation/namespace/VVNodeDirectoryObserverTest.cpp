// Directory observers: registration, depth limits, wildcard and alias
// observers, the notification value, changes made by handlers during a
// delivery, and the observed-key index checked against a plain scan.
#include "VVNodeDirectory.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "VVNode.h"
#include "VVNodeTestSupport.h"

using namespace vvtest;

namespace {

// Fixture for the single-threaded observer tests. Each test starts with its own directory, one
// recorder and one observer that writes into it. Members are destroyed in reverse order of
// declaration, so the directory goes first, while the recorders its last notifications write to
// still exist; declaring it above them would break that.
class VVNodeDirectoryObserverTest : public ::testing::Test {
protected:
    // Recorders outlive the directory, which tells its observers about every
    // node when it is destroyed.
    Recorder recorder;
    // A deque, because adding at its end leaves references to earlier elements valid. Tests hold a
    // Recorder& while asking for another one, and a vector could move them when it grows.
    std::deque<Recorder> extraRecorders;
    // Built from the recorder, so it has to be declared after it. Some tests reset this handle to
    // leave the directory's registrations as the only thing keeping the observer alive.
    VVObject observer = makeObserver(recorder);
    VVNodeDirectory directory{VVSymbol("app")};

    // The reference stays valid for the rest of the test; the fixture owns the recorder.
    Recorder& anotherRecorder() { return extraRecorders.emplace_back(); }

    // The handlers capture the test body's locals: none may run while the
    // directory is destroyed.
    void TearDown() override {
        // TearDown runs after the test body has returned and before the fixture's members are
        // destroyed, the one point where the handlers are no longer needed and the directory has
        // not begun its last notifications.
        recorder.onNote = nullptr;
        for (Recorder& extra : extraRecorders)
            extra.onNote = nullptr;
    }
};

// The limit counts levels below the observed address. Creating "/a/b/c" also creates and tells
// "/a" and "/a/b", ancestors first. With limit 1 on "/a", "/a" is at distance 0 and "/a/b" at 1,
// so both are heard, while "/a/b/c" at 2 is not.
TEST_F(VVNodeDirectoryObserverTest, DepthLimitBoundsHowFarBelowAnObserverHears) {
    struct Case {
        signed char limit;
        std::vector<std::string> heard;
    };
    // Negative limits mean no limit. The row with -128, the least value of an 8-bit signed char,
    // checks that this holds for more than the usual -1.
    const Case cases[] = {
        {0, {"/a"}},
        {1, {"/a", "/a/b"}},
        {2, {"/a", "/a/b", "/a/b/c"}},
        {-1, {"/a", "/a/b", "/a/b/c"}},
        {-128, {"/a", "/a/b", "/a/b/c"}},
    };
    for (const Case& c : cases) {
        // Cast to int so that a failure prints the limit as a number; a signed char would print as
        // a character.
        SCOPED_TRACE(static_cast<int>(c.limit));
        Recorder seen;
        VVObject watcher = makeObserver(seen);
        // Declared after the recorder and its observer, so that the tree is destroyed before them.
        VVNodeDirectory tree{VVSymbol("t")};
        EXPECT_EQ(kVVErrNone, tree.addObserverForNotifications(VVAddress("/a"), watcher, c.limit));
        create(tree, "/a/b/c");
        // Unrelated to "/a": it must stay out of the list for every limit, the unlimited ones
        // included.
        create(tree, "/x");
        // Compared while the tree still exists, so notifications from its destruction cannot enter
        // the list.
        EXPECT_EQ(seen.addresses(), c.heard);
    }
}

TEST_F(VVNodeDirectoryObserverTest, WildcardObserversHearEveryMatchingLevel) {
    struct Case {
        const char* observed;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {"/a/*", {"/a/x", "/a/x/y", "/a/z.2"}},
        {"/*/x", {"/a/x", "/a/x/y", "/b/x"}},
        {"/a/z.*", {"/a/z.2"}},
        {"/*", {"/a", "/a/x", "/a/x/y", "/a/z.2", "/b", "/b/x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.observed);
        Recorder seen;
        VVObject watcher = makeObserver(seen);
        VVNodeDirectory tree{VVSymbol("t")};
        EXPECT_EQ(kVVErrNone, tree.addObserverForNotifications(VVAddress(c.observed), watcher, -1));
        create(tree, "/a/x/y");
        create(tree, "/a/z.2");
        create(tree, "/b/x");
        EXPECT_EQ(seen.addresses(), c.heard);
    }
}

// Two observers share one key: the directory name and the attribute in "app:/a:gain" do not count
// when observers are looked up. Both get the same address, node and flag, and only the last
// element differs, so it must be set for each receiver.
TEST_F(VVNodeDirectoryObserverTest, EveryNotificationCarriesFourElementsEndingWithItsObserver) {
    Recorder& other = anotherRecorder();
    VVObject second = makeObserver(other);
    EXPECT_EQ(kVVErrNone, directory.addObserverForNotifications(VVAddress("/a"), observer, -1));
    EXPECT_EQ(kVVErrNone, directory.addObserverForNotifications(VVAddress("app:/a:gain"), second,
                                                                -1)); // same key
    VVNode* node = create(directory, "/a");
    for (Recorder* seen : {&recorder, &other}) {
        // An ASSERT, since the lines below index the first note and must not run on an empty list.
        ASSERT_EQ(seen->notes.size(), 1u);
        EXPECT_EQ(seen->notes[0].elementCount, 4u);
        EXPECT_EQ(seen->notes[0].address, "/a");
        EXPECT_EQ(seen->notes[0].node, node);
        EXPECT_EQ(seen->notes[0].flag, kVVAddressCreated);
    }
    EXPECT_EQ(recorder.notes[0].observer, observer.instance());
    EXPECT_EQ(other.notes[0].observer, second.instance());
}

// An entry is identified by observer and limit together. Repeating the pair succeeds without
// adding anything, whereas the same observer with a new limit adds an entry that is told
// separately.
TEST_F(VVNodeDirectoryObserverTest, RegistrationIsOncePerObserverAndLimit) {
    EXPECT_EQ(kVVErrNone, directory.addObserverForNotifications(VVAddress("/a"), observer, -1));
    EXPECT_EQ(kVVErrNone, directory.addObserverForNotifications(VVAddress("/a"), observer, -1));
    create(directory, "/a");
    EXPECT_EQ(recorder.notes.size(), 1u);

    // The same observer with another limit is a second entry: both hear.
    EXPECT_EQ(kVVErrNone, directory.addObserverForNotifications(VVAddress("/a"), observer, 0));
    // Only the node handed along with the notification; matching goes by the address, so the root
    // serves for "/a" too.
    VVNode* root = directory.getRoot();
    // Clears the notes first, so the result counts the deliveries of this one call.
    const auto notifyA = [&] {
        recorder.notes.clear();
        // kVVErrGeneric when nothing observes "/a": the notes are counted.
        (void)directory.notifyObservers(VVAddress("/a"), root, kVVAddressCreated);
        return recorder.notes.size();
    };
    EXPECT_EQ(notifyA(), 2u);

    // Removal takes the first registration; the second stays.
    EXPECT_EQ(directory.removeObserverForNotifications(VVAddress("/a"), observer), kVVErrNone);
    // The entry left has limit 0, which still covers "/a" itself at distance 0.
    EXPECT_EQ(notifyA(), 1u);
    EXPECT_EQ(directory.removeObserverForNotifications(VVAddress("/a"), observer), kVVErrNone);
    EXPECT_EQ(directory.removeObserverForNotifications(VVAddress("/a"), observer),
              kVVErrValueNotFound); // the list went with its last entry
    EXPECT_EQ(notifyA(), 0u);
}

// Two failures are told apart: kVVErrValueNotFound when nothing is registered for the address,
// kVVErrGeneric when the address is observed but not by this observer. The last call succeeds with
// "/a:attr" because the attribute is ignored, so it finds the entry made for "/a".
TEST_F(VVNodeDirectoryObserverTest, RemovalAnswersWhyNothingWasRemoved) {
    Recorder& other = anotherRecorder();
    VVObject stranger = makeObserver(other);
    EXPECT_EQ(directory.removeObserverForNotifications(VVAddress("/a"), observer),
              kVVErrValueNotFound);
    EXPECT_EQ(kVVErrNone, directory.addObserverForNotifications(VVAddress("/a"), observer, -1));
    EXPECT_EQ(directory.removeObserverForNotifications(VVAddress("/a"), stranger), kVVErrGeneric);
    EXPECT_EQ(directory.removeObserverForNotifications(VVAddress("/a:attr"), observer), kVVErrNone);
}

// The answer says whether an observed address matched, not whether a handler ran. Observing "/q"
// shows that having some observer is not enough to change the answer for "/a".
TEST_F(VVNodeDirectoryObserverTest, NotifyAnswersWhetherAnyObservedAddressMatched) {
    VVNode* root = directory.getRoot();
    EXPECT_EQ(directory.notifyObservers(VVAddress("/a"), root, kVVAddressCreated), kVVErrGeneric);
    EXPECT_EQ(kVVErrNone, directory.addObserverForNotifications(VVAddress("/q"), observer, -1));
    EXPECT_EQ(directory.notifyObservers(VVAddress("/a"), root, kVVAddressCreated), kVVErrGeneric);
    EXPECT_EQ(kVVErrNone, directory.addObserverForNotifications(VVAddress("/a"), observer, 0));
    // Matched, although the limit keeps the entry from being told.
    EXPECT_EQ(directory.notifyObservers(VVAddress("/a/b"), root, kVVAddressCreated), kVVErrNone);
    EXPECT_TRUE(recorder.notes.empty());
    // The address is passed on as given.
    EXPECT_EQ(directory.notifyObservers(VVAddress("app:/a:x"), root, kVVAddressDestroyed),
              kVVErrNone);
    ASSERT_EQ(recorder.notes.size(), 1u);
    EXPECT_EQ(recorder.notes[0].address, "app:/a:x");
    EXPECT_EQ(recorder.notes[0].flag, kVVAddressDestroyed);
    EXPECT_EQ(recorder.notes[0].node, root);
}

// An observed alias is matched as the address it stands for: with "/al" for "/a/b", the observer
// of "/al/c" waits for "/a/b/c". Both observers are told the real address, not the alias spelling,
// and "/a/x" reaches neither since it is outside "/a/b".
TEST_F(VVNodeDirectoryObserverTest, ObserversOfAnAliasHearOfItsTarget) {
    create(directory, "/a/b");
    ASSERT_EQ(directory.AliasCreate(VVAddress("/al"), VVAddress("/a/b")), kVVErrNone);
    Recorder& below = anotherRecorder();
    VVObject belowAlias = makeObserver(below);
    // Registered after the nodes and the alias exist, so only the two creations below can be
    // recorded.
    EXPECT_EQ(kVVErrNone, directory.addObserverForNotifications(VVAddress("/al"), observer, -1));
    EXPECT_EQ(kVVErrNone,
              directory.addObserverForNotifications(VVAddress("/al/c"), belowAlias, -1));
    create(directory, "/a/b/c");
    create(directory, "/a/x");
    EXPECT_EQ(recorder.addresses(), std::vector<std::string>{"/a/b/c"});
    EXPECT_EQ(below.addresses(), std::vector<std::string>{"/a/b/c"});
}

// Observing needs no existing node. Creating "/later" tells nothing, as it lies above the observed
// address; creating "/later/x/deep" tells the observed level and the one below it.
TEST_F(VVNodeDirectoryObserverTest, ObserversWaitForAddressesRegisteredLater) {
    EXPECT_EQ(kVVErrNone,
              directory.addObserverForNotifications(VVAddress("/later/x"), observer, -1));
    create(directory, "/later");
    EXPECT_TRUE(recorder.notes.empty());
    create(directory, "/later/x/deep");
    EXPECT_EQ(recorder.addresses(), (std::vector<std::string>{"/later/x", "/later/x/deep"}));
}

//==============================================================================
// Handlers that change the observers or the tree during a delivery.

TEST_F(VVNodeDirectoryObserverTest, HandlerRemovingItselfIsNotCalledAgain) {
    Recorder& other = anotherRecorder();
    VVObject second = makeObserver(other);
    // The first observer matches a change of "/a" twice, by its own key and by the root's. Its
    // handler removes both entries during the first call, so the second must be dropped although
    // the delivery is already under way.
    EXPECT_EQ(kVVErrNone, directory.addObserverForNotifications(VVAddress("/a"), observer, -1));
    EXPECT_EQ(kVVErrNone, directory.addObserverForNotifications(kVVAdrsRoot, observer, -1));
    EXPECT_EQ(kVVErrNone, directory.addObserverForNotifications(VVAddress("/a"), second, -1));
    // The directory holds the only reference while the handler removes it.
    VVObjectBase* instance = observer.instance();
    // Captures the bare pointer, since a captured VVObject would hold a reference of its own and
    // the observer would never be down to the directory's references.
    recorder.onNote = [this, instance](const Note&) {
        EXPECT_EQ(kVVErrNone,
                  directory.removeObserverForNotifications(VVAddress("/a"), VVObject(instance)));
        EXPECT_EQ(kVVErrNone,
                  directory.removeObserverForNotifications(kVVAdrsRoot, VVObject(instance)));
    };
    observer = VVObject();
    create(directory, "/a");
    EXPECT_EQ(recorder.notes.size(), 1u);
    // Compares pointer values only; the observer may already be freed here and must not be
    // dereferenced.
    EXPECT_EQ(recorder.notes[0].observer, instance);
    // The other entry at "/a" is still told: removing its neighbour during the delivery must not
    // make it skipped.
    EXPECT_EQ(other.notes.size(), 1u);
    create(directory, "/a/b");
    EXPECT_EQ(recorder.notes.size(), 1u);
    EXPECT_EQ(other.notes.size(), 2u);
}

// Relies on the first observer registered at "/a" being told before the second. Its handler then
// removes the second from "/a" and "/a/b", so neither the delivery in progress nor the one for
// "/a/b" may reach it.
TEST_F(VVNodeDirectoryObserverTest, HandlerRemovingALaterObserverKeepsItFromBeingCalled) {
    Recorder& other = anotherRecorder();
    VVObject second = makeObserver(other);
    EXPECT_EQ(kVVErrNone, directory.addObserverForNotifications(VVAddress("/a"), observer, -1));
    EXPECT_EQ(kVVErrNone, directory.addObserverForNotifications(VVAddress("/a"), second, -1));
    EXPECT_EQ(kVVErrNone, directory.addObserverForNotifications(VVAddress("/a/b"), second, -1));
    VVObjectBase* instance = second.instance();
    // Mutable because the flag lives in the closure and has to persist between calls. The handler
    // runs for "/a" and again for "/a/b", and the second run must not wrap the pointer again.
    recorder.onNote = [this, instance, removed = false](const Note&) mutable {
        if (removed)
            return; // freed by its last removal
        removed = true;
        EXPECT_EQ(kVVErrNone,
                  directory.removeObserverForNotifications(VVAddress("/a"), VVObject(instance)));
        EXPECT_EQ(kVVErrNone,
                  directory.removeObserverForNotifications(VVAddress("/a/b"), VVObject(instance)));
    };
    second = VVObject(); // only the directory holds it now
    create(directory, "/a/b");
    // /a (creation of the ancestor) and /a/b: the second observer never heard.
    EXPECT_EQ(recorder.addresses(), (std::vector<std::string>{"/a", "/a/b"}));
    EXPECT_TRUE(other.notes.empty());
}

TEST_F(VVNodeDirectoryObserverTest, ObserverAddedDuringADeliveryHearsTheNextOne) {
    Recorder& late = anotherRecorder();
    VVObject lateObserver = makeObserver(late);
    EXPECT_EQ(kVVErrNone, directory.addObserverForNotifications(VVAddress("/a"), observer, -1));
    // Adds one entry under a key in use and one under a new key, so both an existing list and the
    // set of keys change in mid-delivery. The handler runs again for "/a/b"; the repeated
    // registration is then a duplicate, and the late observer still hears once.
    recorder.onNote = [&](const Note&) {
        EXPECT_EQ(kVVErrNone,
                  directory.addObserverForNotifications(VVAddress("/a"), lateObserver, -1));
        EXPECT_EQ(kVVErrNone,
                  directory.addObserverForNotifications(VVAddress("/new/key"), lateObserver, -1));
    };
    create(directory, "/a");
    EXPECT_TRUE(late.notes.empty());
    create(directory, "/a/b");
    EXPECT_EQ(late.addresses(), std::vector<std::string>{"/a/b"});
}

TEST_F(VVNodeDirectoryObserverTest, HandlerMayChangeTheTreeDuringADelivery) {
    EXPECT_EQ(kVVErrNone, directory.addObserverForNotifications(kVVAdrsRoot, observer, -1));
    // Each branch tests address and flag, so the notifications caused by the handler's own changes
    // do not start it again.
    recorder.onNote = [&](const Note& note) {
        if (note.address == "/a" && note.flag == kVVAddressCreated)
            create(directory, "/echo");
        if (note.address == "/gone" && note.flag == kVVAddressCreated) {
            EXPECT_EQ(kVVErrNone, directory.VVNodeRemove(VVAddress("/gone")));
        }
    };
    create(directory, "/a");
    EXPECT_EQ(recorder.events(), (std::vector<std::string>{"+/a", "+/echo"}));
    recorder.notes.clear();
    // The result is not kept, because the handler has removed the node by the time the call
    // returns.
    create(directory, "/gone", VVObject(VVSymbol("callback")));
    EXPECT_EQ(recorder.events(), (std::vector<std::string>{"+/gone", "-/gone"}));
    EXPECT_EQ(find(directory, "/gone"), nullptr);
}

// Removing "/a/b" takes "/a/b/c" with it, and the handler asks for that same node to be removed
// again while it is being told. The outer removal must still finish cleanly.
TEST_F(VVNodeDirectoryObserverTest, HandlerRemovingTheNodeBeingRemovedIsSafe) {
    create(directory, "/a/b/c", VVObject(VVSymbol("callback")));
    EXPECT_EQ(kVVErrNone, directory.addObserverForNotifications(kVVAdrsRoot, observer, -1));
    recorder.onNote = [&](const Note& note) {
        if (note.address == "/a/b/c") {
            // Refused while the removal is under way; the tree is checked below.
            (void)directory.VVNodeRemove(VVAddress("/a/b/c"));
        }
    };
    EXPECT_EQ(kVVErrNone, directory.VVNodeRemove(VVAddress("/a/b")));
    EXPECT_EQ(find(directory, "/a/b"), nullptr);
    EXPECT_EQ(find(directory, "/a/b/c"), nullptr);
    // "/a" was made only as an ancestor and goes too once nothing is left below it, so the count
    // that follows is the root alone.
    EXPECT_EQ(find(directory, "/a"), nullptr);
    EXPECT_EQ(directory.getNodeCount(), 1u);
}

//==============================================================================
// Handlers that change the tree while a change is being told. After each, the
// tree, the index and the count agree and no node is used after it is freed
// (the sanitizer build checks the latter).

/// The tree and the index agree, through the public calls and the self-check.
#define EXPECT_TREE_MATCHES_INDEX(directory)                                                       \
    do {                                                                                           \
        EXPECT_EQ(treeAndIndexDisagreement(directory), "");                                        \
        EXPECT_TRUE((directory).isConsistent());                                                   \
    } while (false)

TEST_F(VVNodeDirectoryObserverTest, HandlerRemovingTheParentOfARemovedNode) {
    create(directory, "/a/b", VVObject(VVSymbol("callback")));
    // Keeps "/a" in place when "/a/b" goes, so that the handler's removal has a parent left to
    // remove.
    create(directory, "/a/keep", VVObject(VVSymbol("callback")));
    EXPECT_EQ(kVVErrNone, directory.addObserverForNotifications(kVVAdrsRoot, observer, -1));
    recorder.onNote = [&](const Note& note) {
        if (note.address == "/a/b" && note.flag == kVVAddressDestroyed) {
            EXPECT_EQ(kVVErrNone, directory.VVNodeRemove(VVAddress("/a")));
        }
    };
    EXPECT_EQ(directory.VVNodeRemove(VVAddress("/a/b")), kVVErrNone);
    // The handler's removal is told inside the outer one, and the parent before its remaining
    // child. "/a/b" appears once although its parent was removed while it was being told.
    EXPECT_EQ(recorder.events(), (std::vector<std::string>{"-/a/b", "-/a", "-/a/keep"}));
    EXPECT_EQ(directory.getNodeCount(), 1u);
    EXPECT_TREE_MATCHES_INDEX(directory);
}

TEST_F(VVNodeDirectoryObserverTest, HandlerRemovingAnAncestorBeingCreated) {
    EXPECT_EQ(kVVErrNone, directory.addObserverForNotifications(kVVAdrsRoot, observer, -1));
    recorder.onNote = [&](const Note& note) {
        if (note.address == "/p" && note.flag == kVVAddressCreated) {
            EXPECT_EQ(kVVErrNone, directory.VVNodeRemove(VVAddress("/p")));
        }
    };
    // A non-null marker that is never dereferenced: if the call left the pointer alone, the null
    // check below would fail.
    VVNode* node = reinterpret_cast<VVNode*>(&recorder); // must be overwritten
    bool generated = true;
    // The new node went with its parent before the call returned: not answered.
    EXPECT_EQ(directory.VVNodeCreate(VVAddress("/p/q"), VVObject(), nullptr, &node, &generated),
              kVVErrGeneric);
    EXPECT_EQ(node, nullptr);
    // "/p/q" is told as destroyed but never as created: it already hung below "/p" when the
    // handler removed that, before its own creation was due to be told.
    EXPECT_EQ(recorder.events(), (std::vector<std::string>{"+/p", "-/p", "-/p/q"}));
    EXPECT_EQ(directory.getNodeCount(), 1u);
    EXPECT_TREE_MATCHES_INDEX(directory);
}

TEST_F(VVNodeDirectoryObserverTest, HandlerRemovingANodeBeingRenamed) {
    VVNode* b = create(directory, "/a/b", VVObject(VVSymbol("callback")));
    create(directory, "/a/b/c");
    create(directory, "/a/other", VVObject(VVSymbol("callback")));
    EXPECT_EQ(kVVErrNone, directory.addObserverForNotifications(kVVAdrsRoot, observer, -1));
    recorder.onNote = [&](const Note& note) {
        if (note.address == "/a/b" && note.flag == kVVAddressDestroyed) {
            // Asks the node for its present address instead of using the one in the note, because
            // a rename tells the old address and the node may already carry the new one.
            EXPECT_EQ(kVVErrNone, directory.VVNodeRemove(VVAddress(addressOf(note.node).c_str())));
        }
    };
    // The rename reports success although the node is gone afterwards, so the pointer b must not
    // be used from here on.
    EXPECT_EQ(rename(b, "z"), kVVErrNone);
    EXPECT_EQ(find(directory, "/a/z"), nullptr);
    EXPECT_EQ(find(directory, "/a/z/c"), nullptr);
    EXPECT_EQ(find(directory, "/a/b"), nullptr);
    EXPECT_NE(find(directory, "/a/other"), nullptr);
    EXPECT_TREE_MATCHES_INDEX(directory);
}

TEST_F(VVNodeDirectoryObserverTest, HandlerRenamingANodeBeingRemoved) {
    create(directory, "/a/b", VVObject(VVSymbol("callback")));
    EXPECT_EQ(kVVErrNone, directory.addObserverForNotifications(kVVAdrsRoot, observer, -1));
    // Starts as success so that the check below also fails if the handler never reached the
    // rename.
    VVErr renamed = kVVErrNone;
    recorder.onNote = [&](const Note& note) {
        // Takes the child from the node being told if it is still attached, and otherwise looks it
        // up, so the attempt does not depend on when the removal detaches children.
        if (note.address == "/a" && note.flag == kVVAddressDestroyed)
            if (VVNode* b = note.node->getChildNodes().empty() ? find(directory, "/a/b")
                                                               : note.node->getChildNodes()[0])
                renamed = rename(b, "z");
    };
    EXPECT_EQ(directory.VVNodeRemove(VVAddress("/a")), kVVErrNone);
    EXPECT_EQ(renamed, kVVErrGeneric); // already out of the tree
    EXPECT_EQ(find(directory, "/a/z"), nullptr);
    EXPECT_EQ(directory.getNodeCount(), 1u);
    EXPECT_TREE_MATCHES_INDEX(directory);
    // A later registration at the same place finds a clean index.
    VVNode* fresh = create(directory, "/a/z");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(find(directory, "/a/z"), fresh);
    EXPECT_TREE_MATCHES_INDEX(directory);
}

TEST_F(VVNodeDirectoryObserverTest, HandlerCreatingBelowAnAncestorBeingCreated) {
    // Limit 0 confines the handler to "/a"; the nodes it creates further down do not call it
    // again.
    EXPECT_EQ(kVVErrNone, directory.addObserverForNotifications(VVAddress("/a"), observer, 0));
    recorder.onNote = [&](const Note& note) {
        if (note.address == "/a" && note.flag == kVVAddressCreated)
            create(directory, "/a/b/x");
    };
    VVNode* c = create(directory, "/a/b/c", VVObject(VVSymbol("callback")));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(find(directory, "/a/b/c"), c);
    EXPECT_EQ(addressOf(c), "/a/b/c");
    // The outer creation and the handler both need "/a/b". They must end up sharing one node, or
    // one of the two leaves would hang below a parent the index does not know.
    EXPECT_EQ(find(directory, "/a/b/x")->getParent(), c->getParent());
    EXPECT_TREE_MATCHES_INDEX(directory);
    recorder.onNote = nullptr;
    EXPECT_EQ(directory.VVNodeRemove(VVAddress("/a/b")), kVVErrNone);
    EXPECT_EQ(find(directory, "/a/b/c"), nullptr);
    EXPECT_TREE_MATCHES_INDEX(directory);
}

TEST_F(VVNodeDirectoryObserverTest, HandlerRenamingTheNodeBeingRenamed) {
    VVNode* a = create(directory, "/a", VVObject(VVSymbol("callback")));
    EXPECT_EQ(kVVErrNone, directory.addObserverForNotifications(kVVAdrsRoot, observer, -1));
    bool nested = false;
    recorder.onNote = [&](const Note& note) {
        if (!nested && note.node == a) {
            // Set before the inner rename, which tells the same node again and would otherwise
            // recurse without end.
            nested = true;
            EXPECT_EQ(kVVErrNone, rename(a, "c"));
        }
    };
    EXPECT_EQ(rename(a, "b"), kVVErrNone);
    EXPECT_TREE_MATCHES_INDEX(directory);
    // Which of the two names wins is left open; the test asks the node and requires only that tree
    // and index agree on the answer.
    const std::string renamedTo = addressOf(a);
    EXPECT_EQ(find(directory, renamedTo.c_str()), a);
    EXPECT_EQ(directory.getNodeCount(), 2u);
    recorder.onNote = nullptr;
    // "/a" must be free after the nested renames: a stale index entry would hand back the old node
    // instead of a new one.
    VVNode* fresh = create(directory, "/a");
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, a);
    EXPECT_EQ(find(directory, "/a"), fresh);
    EXPECT_EQ(find(directory, renamedTo.c_str()), a);
    EXPECT_TREE_MATCHES_INDEX(directory);
}

TEST_F(VVNodeDirectoryObserverTest, HandlerRemovingTheNodeOfAnAliasBeingTold) {
    create(directory, "/a/b", VVObject(VVSymbol("callback")));
    EXPECT_EQ(kVVErrNone, directory.addObserverForNotifications(kVVAdrsRoot, observer, -1));
    Recorder& later = anotherRecorder();
    const VVObject laterObserver = makeObserver(later);
    EXPECT_EQ(kVVErrNone, directory.addObserverForNotifications(kVVAdrsRoot, laterObserver, -1));
    recorder.onNote = [&](const Note& note) {
        // The flag is not tested, so a notification of the alias going away runs this too, which
        // is where the second attempt gets refused.
        if (note.address == "/al") {
            // Refused while the removal is under way; the tree is checked below.
            (void)directory.VVNodeRemove(VVAddress("/a/b"));
        }
    };
    // The later observer is told of the alias with a node that still exists.
    later.onNote = [&](const Note& note) {
        if (note.address == "/al") {
            EXPECT_EQ(addressOf(note.node), "/a/b");
        }
    };
    ASSERT_EQ(directory.AliasCreate(VVAddress("/al"), VVAddress("/a/b")), kVVErrNone);
    // The alias leaves with the node it stood for, even though AliasCreate itself reported
    // success.
    EXPECT_EQ(find(directory, "/al"), nullptr);
    EXPECT_TREE_MATCHES_INDEX(directory);
}

//==============================================================================
// The observed-key index against a plain scan of every observed address.

/// The observers of one key each record into their own recorder.
struct Watched {
    // Kept as it was spelled at registration, possibly relative or with wildcards; the scan
    // normalises it when comparing.
    std::string key;
    Recorder recorder;
    VVObject observer;
};

// Builds a random tree with aliases, gives each distinct key its own observer, then sends 300
// changes and works out for each key, by direct comparison, whether it should have been told.
TEST_F(VVNodeDirectoryObserverTest, IndexDeliversExactlyWhatAScanOfEveryKeyWould) {
    const std::vector<std::string> levels = {"a", "b", "a.1", "b.2", "*", "c.*"};
    // A fixed seed makes failures repeatable. The raw output is reduced with % because the
    // standard fixes the engine's sequence but not the results of its distributions.
    std::mt19937 random(1234);
    // Draws one to three levels, such as "/a/b.2", or "a/b.2" when relative. Without patterns a
    // level holding '*' is drawn again, which ends because most of the levels are plain.
    const auto randomAddress = [&](bool allowPatterns, bool relative) {
        const int depth = 1 + static_cast<int>(random() % 3);
        std::string text = relative ? "" : "/";
        for (int i = 0; i < depth; ++i) {
            std::string level = levels[random() % levels.size()];
            while (!allowPatterns && level.find('*') != std::string::npos)
                level = levels[random() % levels.size()];
            if (i > 0)
                text += '/';
            text += level;
        }
        return text;
    };

    // Held by pointer so that each recorder keeps its address when the vector grows; its observer
    // writes into it.
    std::vector<std::unique_ptr<Watched>> watched; // outlives the tree
    std::set<std::string> keys;
    VVNodeDirectory tree{VVSymbol("t")};
    for (int i = 0; i < 20; ++i)
        create(tree, randomAddress(false, false).c_str());
    // Aliases standing for some nodes (those that are not at or above their
    // target are accepted).
    VVValue addresses;
    EXPECT_EQ(kVVErrNone, tree.getAddresses(addresses));
    // Sorted: the directory lists its addresses in no fixed order, and the
    // targets must not depend on where the nodes happen to sit in memory.
    std::vector<std::string> targets;
    for (const VVElement& address : addresses)
        targets.emplace_back(VVSymbol(address.symbol()).c_str());
    std::sort(targets.begin(), targets.end());
    // The names "/al0" to "/al3" are not among the levels above, so an alias cannot collide with a
    // generated node.
    for (int i = 0; i < 4; ++i) {
        const VVAddress target(targets[random() % targets.size()].c_str());
        EXPECT_EQ(kVVErrNone,
                  tree.AliasCreate(VVAddress(("/al" + std::to_string(i)).c_str()), target));
    }

    for (int i = 0; i < 60; ++i) {
        std::string key = randomAddress(true, i % 10 == 9);
        // Every seventh key goes through an alias, odd ones at it and even ones below it: i = 7
        // gives something like "/al2", i = 14 something like "/al2/a".
        if (i % 7 == 0)
            key = "/al" + std::to_string(random() % 4) + (i % 2 ? "" : "/a");
        if (i == 0)
            key = "/";
        // Duplicates are judged by spelling, so "a" and "/a" both stay, each with its own
        // observer.
        if (!keys.insert(key).second)
            continue;
        auto entry = std::make_unique<Watched>();
        entry->key = key;
        entry->observer = makeObserver(entry->recorder);
        EXPECT_EQ(kVVErrNone,
                  tree.addObserverForNotifications(VVAddress(key.c_str()), entry->observer, -1));
        watched.push_back(std::move(entry));
    }

    int matchedDirectly = 0;
    int matchedThroughAlias = 0;
    for (int i = 0; i < 300; ++i) {
        // Some changes contain patterns and some are relative; i = 10 may be both, i = 21 is
        // relative only.
        const std::string changed = randomAddress(i % 5 == 0, i % 11 == 10);
        for (auto& entry : watched)
            entry->recorder.notes.clear();
        // The root is among the observed keys, so a match is expected for every change.
        EXPECT_EQ(kVVErrNone, tree.notifyObservers(VVAddress(changed.c_str()), tree.getRoot(),
                                                   kVVAddressCreated));

        const VVAddress n = VVAddress(changed.c_str()).normalize();
        for (auto& entry : watched) {
            // The plain scan: compare, and through an alias when unrelated.
            const VVAddress key = VVAddress(entry->key.c_str()).normalize();
            std::int8_t depth = 0;
            VVAddressComparisonFlag relation = n.compare(key, depth);
            bool throughAlias = false;
            // The alias is tried only when the two are unrelated as written. With "/al2" standing
            // for "/a/b", key "/al2/a" becomes "/a/b/a" and then matches a change of that address.
            if (relation == kVVAddressDifferent) {
                // A copy, because replaceAlias rewrites its argument. If it fails, the relation
                // stays different and nothing is expected.
                VVAddress rewritten = key;
                if (tree.replaceAlias(rewritten) == kVVErrNone) {
                    relation = n.compare(rewritten, depth);
                    throughAlias = true;
                }
            }
            // Told when the change is at the observed address or below it, not when it is above.
            // Depth plays no part, as every key was registered without a limit.
            const bool expected = relation == kVVAddressEqual || relation == kVVAddressLower;
            if (expected)
                ++(throughAlias ? matchedThroughAlias : matchedDirectly);
            SCOPED_TRACE("change " + changed + ", observed " + entry->key);
            // Exactly one, so a key found both directly and through an alias must not be told
            // twice.
            EXPECT_EQ(entry->recorder.notes.size(), expected ? 1u : 0u);
        }
    }
    // The generated cases reach both paths.
    EXPECT_GT(matchedDirectly, 100);
    EXPECT_GT(matchedThroughAlias, 5);
}

} // namespace
