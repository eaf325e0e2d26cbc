// The node directory and its nodes: registration with generated instances
// and implicit ancestors, removal with pruning, lookups with wildcards,
// aliases, renaming, init and the node's own child tables and addresses.
#include "VVNodeDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "VVAddressItem.h"
#include "VVList.h"
#include "VVNode.h"
#include "VVNodeTestSupport.h"

using namespace vvtest;

namespace {

// Exercises the node directory and its nodes through gtest, giving each test a fresh directory
// whose notifications can be captured. A typical test builds a small tree with create, calls
// observeEverything when the set-up is done, makes one change, then compares the recorded events,
// the lookups and the node count. In the event texts "+" marks an address that came into being and
// "-" one that went. The recorder and the observer are shared state of the fixture, so a test that
// checks two phases clears recorder.notes between them. Some tests build their own local
// directory, mostly to start each table row from an empty tree.
class VVNodeDirectoryTest : public ::testing::Test {
protected:
    // Declared first: the directory tells its observers about every node
    // when it is destroyed.
    Recorder recorder;
    // Members are destroyed in reverse order of declaration: the directory goes first and can
    // still notify this observer, which in turn still finds its recorder alive. Reordering the
    // three members would break that.
    VVObject observer = makeObserver(recorder);
    VVNodeDirectory directory{VVSymbol("app")};

    // Subscribes the observer at the root, which in these tests reports changes at every depth.
    // Calling it after the set-up keeps the set-up's own creations out of the recorded events.
    void observeEverything() {
        EXPECT_EQ(kVVErrNone, directory.addObserverForNotifications(kVVAdrsRoot, observer, -1));
    }
    // Gives a valid object. A node holding one is kept when its last child goes, while a node
    // created with an empty VVObject counts as a placeholder, so the choice matters for pruning.
    VVObject newObject() { return VVObject(VVSymbol("callback")); }
};

//==============================================================================
// Registration.

TEST_F(VVNodeDirectoryTest, NewDirectoryHoldsOnlyTheRootWithItselfAsContext) {
    VVNode* root = directory.getRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getName(), kVVSymSlash);
    EXPECT_EQ(root->getParent(), nullptr);
    EXPECT_EQ(root->getContext(), &directory);
    EXPECT_FALSE(root->getObject().valid());
    EXPECT_EQ(directory.getNodeCount(), 1u);
    EXPECT_EQ(find(directory, "/"), root);
    EXPECT_EQ(directory.getName(), VVSymbol("app"));
}

TEST_F(VVNodeDirectoryTest, MissingAncestorsAreCreatedAndNotifiedFirst) {
    observeEverything();
    const VVObject object = newObject();
    VVNode* b = create(directory, "/a/b", object);
    ASSERT_NE(b, nullptr);
    // Asking for "/a/b" in an empty tree creates "/a" on the way. An observer hears of the parent
    // before the child, so it can build its own tree from the events in order.
    EXPECT_EQ(recorder.events(), (std::vector<std::string>{"+/a", "+/a/b"}));
    VVNode* a = find(directory, "/a");
    ASSERT_NE(a, nullptr);
    // The implicit ancestor carries no object; the object passed to create goes to the last level
    // alone.
    EXPECT_FALSE(a->getObject().valid());
    EXPECT_EQ(b->getParent(), a);
    EXPECT_EQ(b->getObject(), object);
    EXPECT_EQ(recorder.notes[1].node, b);
}

TEST_F(VVNodeDirectoryTest, TakenAddressesGetTheFirstFreeInstance) {
    // Starts as true so that the first creation must actively write false; a flag left unwritten
    // would show up here.
    bool generated = true;
    VVNode* first = create(directory, "/a/b", VVObject(), nullptr, &generated);
    EXPECT_FALSE(generated);
    VVNode* second = create(directory, "/a/b", VVObject(), nullptr, &generated);
    EXPECT_TRUE(generated);
    VVNode* third = create(directory, "/a/b", VVObject(), nullptr, &generated);
    EXPECT_TRUE(generated);
    EXPECT_EQ(addressOf(first), "/a/b");
    EXPECT_EQ(addressOf(second), "/a/b.1");
    EXPECT_EQ(addressOf(third), "/a/b.2");
    EXPECT_EQ(find(directory, "/a/b.1"), second);

    // Frees instance 1 while 2 stays taken. The next request for "/a/b" has to fill that gap with
    // "/a/b.1" instead of counting on to "/a/b.3".
    ASSERT_EQ(directory.VVNodeRemove(VVAddress("/a/b.1")), kVVErrNone);
    VVNode* refill = create(directory, "/a/b", VVObject(), nullptr, &generated);
    EXPECT_TRUE(generated);
    EXPECT_EQ(addressOf(refill), "/a/b.1");
}

TEST_F(VVNodeDirectoryTest, CreationIsNotifiedUnderTheEffectiveAddress) {
    create(directory, "/a/b");
    observeEverything();
    VVNode* second = create(directory, "/a/b");
    // The first "/a/b" was created before the observer was added, so the second creation is the
    // single note, and it carries the generated address "/a/b.1", not the requested one.
    ASSERT_EQ(recorder.notes.size(), 1u);
    EXPECT_EQ(recorder.notes[0].address, "/a/b.1");
    EXPECT_EQ(recorder.notes[0].node, second);
}

TEST_F(VVNodeDirectoryTest, NullContextIsInheritedFromTheParent) {
    // Serves purely as a distinct address to compare; its value is never read.
    int context = 0;
    VVNode* a = create(directory, "/a", VVObject(), &context);
    VVNode* b = create(directory, "/a/b");
    VVNode* x = create(directory, "/x");
    EXPECT_EQ(a->getContext(), &context);
    EXPECT_EQ(b->getContext(), &context);
    // "/x" has the root as its parent, and the root's context is the directory itself, so
    // inheritance ends there.
    EXPECT_EQ(x->getContext(), &directory);
}

TEST_F(VVNodeDirectoryTest, RelativeAddressesAndASecondRootAreRefused) {
    VVNode* node = nullptr;
    EXPECT_EQ(directory.VVNodeCreate(VVAddress("a/b"), VVObject(), nullptr, &node, nullptr),
              kVVErrGeneric);
    EXPECT_EQ(directory.VVNodeCreate(kVVAdrsRoot, VVObject(), nullptr, &node, nullptr),
              kVVErrGeneric);
    // A refused creation leaves the output pointer as it was, here null, and adds no node or
    // ancestor to the count.
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(directory.getNodeCount(), 1u);
}

TEST_F(VVNodeDirectoryTest, DirectoryPartAndAttributeAreDropped) {
    VVNode* node = create(directory, "app:/a/b:value");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(addressOf(node), "/a/b");
    // The directory part does not have to match the directory's own name "app": it is dropped for
    // lookups just as for creation, and so is the attribute.
    EXPECT_EQ(find(directory, "other:/a/b:gain"), node);
}

TEST_F(VVNodeDirectoryTest, ComposedInstanceZeroIsTheAddressWithoutInstance) {
    VVNode* plain = create(directory, "/a/b");
    // Composing the address from parts keeps the ".0" in the text, so this address differs from
    // "/a/b" as a string although both name the same node. Creation has to treat it as taken and
    // go on to "/a/b.1"; otherwise two nodes would stand for one address.
    const VVAddress composed =
        VVAddress::edit(kVVSymEmpty, VVAddress("/a"), VVSymbol("b"), VVSymbol("0"), kVVSymEmpty);
    ASSERT_EQ(composed.view(), "/a/b.0");
    bool generated = false;
    VVNode* second = nullptr;
    ASSERT_EQ(directory.VVNodeCreate(composed, VVObject(), nullptr, &second, &generated),
              kVVErrNone);
    EXPECT_TRUE(generated);
    EXPECT_EQ(addressOf(second), "/a/b.1");
    EXPECT_EQ(find(directory, "/a/b"), plain);
}

//==============================================================================
// Removal.

TEST_F(VVNodeDirectoryTest, RemovalPrunesPlaceholderAncestorsOnly) {
    // In each row "/a/b/c" is removed and "/a/b" is left empty. The two input flags decide whether
    // "/a" has its own reason to stay: an object or another child.
    struct Case {
        const char* name;
        bool ancestorHoldsObject;
        bool ancestorHasOtherChild;
        bool ancestorStays;
    };
    const Case cases[] = {
        {"placeholder alone", false, false, false},
        {"ancestor with an object", true, false, true},
        {"ancestor with another child", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs its own tree, since an "/a" surviving from an earlier row would change
        // the outcome of the next.
        VVNodeDirectory tree{VVSymbol("t")};
        if (c.ancestorHoldsObject)
            create(tree, "/a", newObject());
        if (c.ancestorHasOtherChild)
            create(tree, "/a/other");
        create(tree, "/a/b/c");
        ASSERT_EQ(tree.VVNodeRemove(VVAddress("/a/b/c")), kVVErrNone);
        EXPECT_EQ(find(tree, "/a/b/c"), nullptr);
        EXPECT_EQ(find(tree, "/a/b"), nullptr); // placeholder pruned in every case
        EXPECT_EQ(find(tree, "/a") != nullptr, c.ancestorStays);
        // "/a" is the root's only possible child here, so the root has children exactly when "/a"
        // stayed.
        EXPECT_EQ(tree.getRoot()->hasChildren(), c.ancestorStays);
    }
}

TEST_F(VVNodeDirectoryTest, RemovalNotifiesTheSubtreeParentsFirst) {
    create(directory, "/a/b/c", newObject());
    create(directory, "/a/b/d", newObject());
    create(directory, "/a/x", newObject());
    observeEverything();
    ASSERT_EQ(directory.VVNodeRemove(VVAddress("/a/b")), kVVErrNone);
    const std::vector<std::string> events = recorder.events();
    ASSERT_EQ(events.size(), 3u);
    // The removed node itself comes first. The order of its two children is not fixed by this
    // test, so they are searched for instead of compared by position.
    EXPECT_EQ(events[0], "-/a/b");
    EXPECT_EQ(std::vector<std::string>(events.begin() + 1, events.end()).size(), 2u);
    EXPECT_NE(std::find(events.begin(), events.end(), "-/a/b/c"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "-/a/b/d"), events.end());
    // Notes about a removal still carry the node, so an observer can tell which one is going.
    for (const Note& note : recorder.notes)
        EXPECT_NE(note.node, nullptr);
    EXPECT_EQ(find(directory, "/a/b/c"), nullptr);
    EXPECT_NE(find(directory, "/a/x"), nullptr);
    EXPECT_EQ(directory.getNodeCount(), 3u); // "/", "/a", "/a/x"
}

TEST_F(VVNodeDirectoryTest, RemovingTheRootOrAnUnknownAddressIsRefused) {
    create(directory, "/a");
    // Both refusals must leave the tree untouched: the count stays at 2, the root and "/a".
    EXPECT_EQ(directory.VVNodeRemove(kVVAdrsRoot), kVVErrGeneric);
    EXPECT_EQ(directory.VVNodeRemove(VVAddress("/nothing")), kVVErrGeneric);
    EXPECT_EQ(directory.getNodeCount(), 2u);
}

TEST_F(VVNodeDirectoryTest, RemovedNodesReleaseTheirObjects) {
    VVObject object = newObject();
    create(directory, "/a/b", object);
    // Taken after the creation, so it includes the node's own reference. Removal must give back
    // exactly that one, while the local variable keeps the object alive for the check.
    const std::uint32_t held = object.instance()->getReferenceCount();
    EXPECT_EQ(kVVErrNone, directory.VVNodeRemove(VVAddress("/a/b")));
    EXPECT_EQ(object.instance()->getReferenceCount(), held - 1);
}

//==============================================================================
// Lookups.

TEST_F(VVNodeDirectoryTest, LookupMatchesWholeWildcardLevels) {
    // "/a/b*" is a node whose name really contains a star. It shows that a star is a wildcard only
    // when it makes up a whole name or a whole instance.
    for (const char* text : {"/a/b", "/a/b.1", "/a/c", "/x/b", "/x/y", "/a/b*"})
        create(directory, text);
    struct Case {
        const char* pattern;
        VVErr result;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {"/a/*", kVVErrNone, {"/a/b", "/a/b*", "/a/b.1", "/a/c"}},
        {"/a/b.*", kVVErrNone, {"/a/b", "/a/b.1"}},
        {"/*/b", kVVErrNone, {"/a/b", "/x/b"}},
        {"/*/b.1", kVVErrNone, {"/a/b.1"}},
        {"/a/b*", kVVErrNone, {"/a/b*"}},
        {"/a/c", kVVErrNone, {"/a/c"}},
        {"/a/*/z", kVVErrGeneric, {}},
        {"/q/*", kVVErrGeneric, {}},
        {"/nothing", kVVErrGeneric, {}},
        {"a/*", kVVErrGeneric, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        VVList out;
        VVNode* first = nullptr;
        EXPECT_EQ(directory.Lookup(VVAddress(c.pattern), out, &first), c.result);
        EXPECT_EQ(sortedAddressesOf(out), c.found);
        EXPECT_EQ(first != nullptr, !c.found.empty());
        if (first != nullptr) {
            // The first match is compared with the front of the unsorted result, since sorting by
            // address may put another node in front.
            EXPECT_EQ(first, nodesOf(out).front());
        }
    }
}

//==============================================================================
// Aliases.

TEST_F(VVNodeDirectoryTest, AliasResolvesItsTargetAndWhatLiesBelow) {
    VVNode* b = create(directory, "/a/b");
    VVNode* c = create(directory, "/a/b/c");
    ASSERT_EQ(directory.AliasCreate(VVAddress("/al"), VVAddress("/a/b")), kVVErrNone);
    EXPECT_EQ(find(directory, "/al"), b);
    EXPECT_EQ(find(directory, "/al/c"), c);
    EXPECT_EQ(find(directory, "/al/none"), nullptr);

    // Rewriting works on the text of the address: "/al" is replaced by "/a/b" and the rest is
    // kept, although no node "/a/b/x/y" exists.
    VVAddress rewritten("/al/x/y");
    EXPECT_EQ(directory.replaceAlias(rewritten), kVVErrNone);
    EXPECT_EQ(rewritten.view(), "/a/b/x/y");
    VVAddress untouched("/q");
    // The error tells the caller that no alias applied; it does not mean the address is malformed.
    EXPECT_EQ(directory.replaceAlias(untouched), kVVErrGeneric);

    VVAddress alias;
    EXPECT_EQ(directory.getAlias(VVAddress("/a/b"), alias), kVVErrNone);
    EXPECT_EQ(alias.view(), "/al");

    VVList out;
    VVNode* first = nullptr;
    EXPECT_EQ(directory.Lookup(VVAddress("/al/*"), out, &first), kVVErrNone);
    EXPECT_EQ(nodesOf(out), std::vector<VVNode*>{c});
}

TEST_F(VVNodeDirectoryTest, AliasCreationRefusesBadForms) {
    create(directory, "/a/b");
    struct Case {
        const char* alias;
        const char* target;
        VVErr result;
    };
    // An alias above its target would feed itself: with "/a" standing for "/a/b", the address "/a"
    // becomes "/a/b", then "/a/b/b", growing with each step. An alias below its target shortens
    // the address instead, which is why the last row is accepted.
    const Case cases[] = {
        {"al", "/a/b", kVVErrGeneric},      // relative alias
        {"/al:x", "/a/b", kVVErrGeneric},   // alias with attribute
        {"/al", "/a/b:x", kVVErrGeneric},   // target with attribute
        {"/al", "/nothing", kVVErrGeneric}, // no node
        {"/a/b", "/a/b", kVVErrGeneric},    // the target itself
        {"/a", "/a/b", kVVErrGeneric},      // above its target: endless rewriting
        {"/", "/a/b", kVVErrGeneric},       // the root lies above everything
        {"/*", "/a/b", kVVErrGeneric},      // a pattern above its target
        {"/a/b/al", "/a/b", kVVErrNone},    // below its target is fine
    };
    // All rows share one directory, so a refused row must leave nothing behind, and the alias made
    // by the last row is still there for the lookups after the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.alias) + " -> " + c.target);
        EXPECT_EQ(directory.AliasCreate(VVAddress(c.alias), VVAddress(c.target)), c.result);
    }
    // Resolution through the alias below its target ends.
    EXPECT_EQ(find(directory, "/a/b/al/al/al/none"), nullptr);
    // Each rewriting takes one level off: "/a/b/al/al" becomes "/a/b/al" and then "/a/b". However
    // many "al" levels are appended, the address reaches the real node after that many steps.
    EXPECT_EQ(find(directory, "/a/b/al/al"), find(directory, "/a/b"));
    EXPECT_EQ(find(directory, "/a/b/al/al/al/al"), find(directory, "/a/b"));
}

TEST_F(VVNodeDirectoryTest, AliasRemovalAndNotifications) {
    VVNode* b = create(directory, "/a/b");
    observeEverything();
    ASSERT_EQ(directory.AliasCreate(VVAddress("/al"), VVAddress("/a/b")), kVVErrNone);
    EXPECT_EQ(directory.AliasRemove(VVAddress("/a/b")), kVVErrGeneric);  // a real node
    EXPECT_EQ(directory.AliasRemove(VVAddress("/al/x")), kVVErrGeneric); // resolves to nothing
    EXPECT_EQ(directory.AliasRemove(VVAddress("/al")), kVVErrNone);
    EXPECT_EQ(directory.AliasRemove(VVAddress("/al")), kVVErrGeneric);
    // The three refused removals leave no events; only the successful creation and the successful
    // removal are reported.
    EXPECT_EQ(recorder.events(), (std::vector<std::string>{"+/al", "-/al"}));
    // The note for an alias is sent under the alias address but carries the target node, as an
    // alias has no node of its own.
    EXPECT_EQ(recorder.notes[0].node, b);
    EXPECT_EQ(find(directory, "/al"), nullptr);
}

TEST_F(VVNodeDirectoryTest, AliasDoesNotOutliveItsTarget) {
    create(directory, "/a/b/c");
    ASSERT_EQ(directory.AliasCreate(VVAddress("/al"), VVAddress("/a/b")), kVVErrNone);
    observeEverything();
    ASSERT_EQ(directory.VVNodeRemove(VVAddress("/a/b")), kVVErrNone);
    const std::vector<std::string> events = recorder.events();
    // Searched for anywhere in the events, because the removed subtree reports its own addresses
    // too and the test does not fix where the alias comes among them.
    EXPECT_NE(std::find(events.begin(), events.end(), "-/al"), events.end());
    EXPECT_EQ(find(directory, "/al"), nullptr);
    EXPECT_EQ(find(directory, "/al/c"), nullptr);
    // A new node at the old target is not reached through the dropped alias.
    create(directory, "/a/b");
    EXPECT_EQ(find(directory, "/al"), nullptr);
}

TEST_F(VVNodeDirectoryTest, AliasFollowsItsTargetThroughARename) {
    VVNode* b = create(directory, "/a/b");
    VVNode* c = create(directory, "/a/b/c");
    ASSERT_EQ(directory.AliasCreate(VVAddress("/al"), VVAddress("/a/b")), kVVErrNone);
    VVAddress name("x");
    VVSymbol instance;
    bool generated = false;
    ASSERT_EQ(b->setNameInstance(name, instance, &generated), kVVErrNone);
    // The alias was registered for "/a/b", which no longer exists after the rename to "/a/x". It
    // still has to lead to the same node, and "/al/c" to the same child.
    EXPECT_EQ(find(directory, "/al"), b);
    EXPECT_EQ(find(directory, "/al/c"), c);
}

TEST_F(VVNodeDirectoryTest, RemovingThroughAnAliasRemovesTheNodeUnderItsOwnAddress) {
    create(directory, "/a/b/c");
    ASSERT_EQ(directory.AliasCreate(VVAddress("/al"), VVAddress("/a/b")), kVVErrNone);
    observeEverything();
    ASSERT_EQ(directory.VVNodeRemove(VVAddress("/al/c")), kVVErrNone);
    // Observers hear the node's own address, not the alias address used in the call. Only the
    // first event is checked, as placeholders above the node may be pruned after it.
    EXPECT_EQ(recorder.events().front(), "-/a/b/c");
    EXPECT_EQ(find(directory, "/a/b/c"), nullptr);
}

//==============================================================================
// Renaming.

TEST_F(VVNodeDirectoryTest, RenameReKeysTheSubtreeDestroyedBeforeCreated) {
    VVNode* b = create(directory, "/a/b");
    VVNode* c = create(directory, "/a/b/c");
    // "/a/bc" begins with the text "/a/b" but is a sibling, and "/a/b.2" is another instance of
    // the same name. A rename that picked descendants by bare text prefix would wrongly move them.
    VVNode* bc = create(directory, "/a/bc");
    VVNode* b2 = create(directory, "/a/b.2");
    observeEverything();

    VVAddress name("x");
    // Preset to a marker, as is the flag: the name "x" is free, so the call must reset generated
    // to false and leave instance alone.
    VVSymbol instance("unchanged");
    bool generated = true;
    ASSERT_EQ(b->setNameInstance(name, instance, &generated), kVVErrNone);
    EXPECT_FALSE(generated);
    EXPECT_EQ(instance, VVSymbol("unchanged"));

    EXPECT_EQ(find(directory, "/a/x"), b);
    EXPECT_EQ(find(directory, "/a/x/c"), c);
    EXPECT_EQ(find(directory, "/a/b"), nullptr);
    EXPECT_EQ(find(directory, "/a/b/c"), nullptr);
    EXPECT_EQ(find(directory, "/a/bc"), bc);
    EXPECT_EQ(find(directory, "/a/b.2"), b2);
    // All old addresses of the subtree are reported gone before the first new one appears, and
    // parents come before children in both halves. An observer therefore never sees the same node
    // under two addresses at once.
    EXPECT_EQ(recorder.events(),
              (std::vector<std::string>{"-/a/b", "-/a/b/c", "+/a/x", "+/a/x/c"}));
}

TEST_F(VVNodeDirectoryTest, RenameToATakenNameGeneratesAnInstance) {
    create(directory, "/a/x");
    VVNode* b = create(directory, "/a/b");
    VVAddress name("x");
    VVSymbol instance;
    bool generated = false;
    // "/a/x" is taken, so the rename succeeds with a generated instance, and the caller learns
    // through instance and generated that the result is "/a/x.1" and not "/a/x".
    ASSERT_EQ(b->setNameInstance(name, instance, &generated), kVVErrNone);
    EXPECT_TRUE(generated);
    EXPECT_EQ(instance, VVSymbol("1"));
    EXPECT_EQ(addressOf(b), "/a/x.1");
    EXPECT_EQ(find(directory, "/a/x.1"), b);
}

TEST_F(VVNodeDirectoryTest, RenamingTheRootIsRefused) {
    VVAddress name("x");
    VVSymbol instance;
    bool generated = false;
    EXPECT_EQ(directory.getRoot()->setNameInstance(name, instance, &generated), kVVErrGeneric);
    EXPECT_EQ(find(directory, "/"), directory.getRoot());
}

//==============================================================================
// init and destruction.

TEST_F(VVNodeDirectoryTest, InitNotifiesEveryAddressAndKeepsTheDroppedNodes) {
    VVObject object = newObject();
    VVNode* b = create(directory, "/a/b", object);
    create(directory, "/a/c");
    ASSERT_EQ(directory.AliasCreate(VVAddress("/al"), VVAddress("/a/b")), kVVErrNone);
    const std::uint32_t held = object.instance()->getReferenceCount();
    observeEverything();

    ASSERT_EQ(directory.init(), kVVErrNone);
    // The whole tree is reported from the root down, followed by the new root. The alias "/al" is
    // dropped without an event of its own, unlike in VVNodeRemove, where its loss is reported.
    EXPECT_EQ(recorder.events(), (std::vector<std::string>{"-/", "-/a", "-/a/b", "-/a/c", "+/"}));
    EXPECT_EQ(directory.getNodeCount(), 1u);
    EXPECT_FALSE(directory.getRoot()->hasChildren());
    EXPECT_EQ(directory.getRoot()->getContext(), &directory);
    EXPECT_EQ(find(directory, "/a/b"), nullptr);
    EXPECT_EQ(find(directory, "/al"), nullptr);
    // A registrant's pointer stays readable, its object held, until the
    // directory goes; it is out of the tree and refuses a rename.
    EXPECT_TRUE(b->isDetached());
    EXPECT_EQ(b->getObject(), object);
    EXPECT_EQ(addressOf(b), "/a/b");
    // The dropped node still holds its reference, so the count is the same as before init. Code
    // that expects init to free the objects at once would be wrong.
    EXPECT_EQ(object.instance()->getReferenceCount(), held);
    EXPECT_EQ(rename(b, "z"), kVVErrGeneric);
    EXPECT_TRUE(directory.isConsistent());
    // Observers stay registered.
    recorder.notes.clear();
    create(directory, "/n");
    EXPECT_EQ(recorder.events(), std::vector<std::string>{"+/n"});
}

TEST_F(VVNodeDirectoryTest, DroppedNodesGoWithTheDirectory) {
    VVObject object = newObject();
    const std::uint32_t before = object.instance()->getReferenceCount();
    {
        VVNodeDirectory local(VVSymbol("local"));
        create(local, "/x/y", object);
        ASSERT_EQ(local.init(), kVVErrNone);
        create(local, "/x/y", object);
        ASSERT_EQ(local.init(), kVVErrNone);
        // Each init sets aside the node dropped at that moment. Two rounds of create and init
        // leave two dropped nodes, each holding one reference, hence before + 2; both are given
        // back when the directory is destroyed.
        EXPECT_EQ(object.instance()->getReferenceCount(), before + 2);
    }
    EXPECT_EQ(object.instance()->getReferenceCount(), before);
}

TEST_F(VVNodeDirectoryTest, DeletingTheDirectoryNotifiesEveryAddressBelowTheRoot) {
    // Declared outside the inner block, like the watcher, so that both outlive the tree and can
    // take the events sent from its destructor.
    Recorder seen;
    VVObject watcher = makeObserver(seen);
    {
        VVNodeDirectory tree{VVSymbol("t")};
        create(tree, "/a/b");
        create(tree, "/c");
        EXPECT_EQ(kVVErrNone, tree.addObserverForNotifications(kVVAdrsRoot, watcher, -1));
    }
    std::vector<std::string> events = seen.events();
    std::sort(events.begin(), events.end());
    // The root is absent: destruction reports the addresses below it, whereas init reports "/" as
    // well. Sorting first keeps the test independent of the order of destruction.
    EXPECT_EQ(events, (std::vector<std::string>{"-/a", "-/a/b", "-/c"}));
}

//==============================================================================
// Node tables and addresses.

TEST_F(VVNodeDirectoryTest, GenerateInstanceRefillsTheFirstGap) {
    struct Case {
        const char* name;
        std::vector<const char*> children;
        const char* expected;
    };
    // The search starts at 1 and takes the first number not in use. With "b.3" alone the answer is
    // "1", not "4" and not the empty instance, even though plain "b" is free. Instances are
    // compared as text, so "01" does not occupy "1".
    const Case cases[] = {
        {"plain and .1", {"/p/b", "/p/b.1"}, "2"},
        {"only .3", {"/p/b.3"}, "1"},
        {"gap at 2", {"/p/b.1", "/p/b.3"}, "2"},
        {"non-numeric instances do not block", {"/p/b.x", "/p/b.01"}, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VVNodeDirectory tree{VVSymbol("t")};
        for (const char* text : c.children)
            create(tree, text);
        VVNode* parent = find(tree, "/p");
        VVSymbol instance("untouched");
        ASSERT_EQ(parent->generateInstance(VVSymbol("b"), instance), kVVErrNone);
        EXPECT_EQ(instance, VVSymbol(c.expected));
        VVSymbol unknown("untouched");
        // A name that no child has gives an error, and the output symbol keeps its former value.
        EXPECT_EQ(parent->generateInstance(VVSymbol("zz"), unknown), kVVErrGeneric);
        EXPECT_EQ(unknown, VVSymbol("untouched"));
    }
}

TEST_F(VVNodeDirectoryTest, GetChildrenMatchesWholeWildcardsOnly) {
    VVNode* p = create(directory, "/p");
    for (const char* text : {"/p/a", "/p/a.2", "/p/b.2", "/p/a*"})
        create(directory, text);
    struct Case {
        const char* name;
        const char* instance;
        VVErr result;
        std::vector<std::string> found;
    };
    // With a wildcard name, an instance nobody has is an empty success ("*" with "9"), whereas a
    // definite name without a match is kVVErrValueNotFound ("a" with "7", "z" with "*"). The name
    // "a*" is taken literally and finds just the child called that.
    const Case cases[] = {
        {"*", "*", kVVErrNone, {"/p/a", "/p/a*", "/p/a.2", "/p/b.2"}},
        {"*", "2", kVVErrNone, {"/p/a.2", "/p/b.2"}},
        {"*", "9", kVVErrNone, {}},
        {"a", "*", kVVErrNone, {"/p/a", "/p/a.2"}},
        {"a*", "", kVVErrNone, {"/p/a*"}},
        {"a", "", kVVErrNone, {"/p/a"}},
        {"a", "7", kVVErrValueNotFound, {}},
        {"z", "*", kVVErrValueNotFound, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "." + c.instance);
        VVList out;
        EXPECT_EQ(kVVErrNone, out.append(VVValue(1))); // cleared first
        EXPECT_EQ(p->getChildren(VVSymbol(c.name), VVSymbol(c.instance), out), c.result);
        EXPECT_EQ(sortedAddressesOf(out), c.found);
    }
    VVList out;
    VVNode* leaf = find(directory, "/p/a");
    // A node without children reports kVVErrGeneric even for the pattern that matches everything,
    // so callers can tell this case from a search without a match.
    EXPECT_EQ(leaf->getChildren(kVVSymStar, kVVSymStar, out), kVVErrGeneric);
    EXPECT_EQ(leaf->getChildrenName(out), kVVErrGeneric);

    ASSERT_EQ(p->getChildrenName(out), kVVErrNone);
    VVValue names;
    EXPECT_EQ(kVVErrNone, out.assignToValue(names));
    EXPECT_EQ(names.size(), 3u); // a, b, a*
    ASSERT_EQ(p->getChildrenInstance(VVSymbol("a"), out), kVVErrNone);
    EXPECT_EQ(kVVErrNone, out.assignToValue(names));
    // The name "a" has two instances, the empty one and "2"; the empty instance counts as an
    // entry.
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(p->getChildrenInstance(VVSymbol("q"), out), kVVErrGeneric);
}

TEST_F(VVNodeDirectoryTest, SetChildRefusesATakenNameAndInstance) {
    VVNode* p = create(directory, "/p");
    VVNode* first = create(directory, "/p/a");
    // Lives on the stack and is no part of the tree. The refusal matters for lifetime too: once
    // linked in, it would leave the parent with a pointer to a dead local.
    VVNode intruder(VVSymbol("a"), kVVSymEmpty, VVObject(), nullptr, &directory);
    EXPECT_EQ(p->setChild(&intruder), kVVErrGeneric);
    EXPECT_EQ(p->findChild(VVSymbol("a"), kVVSymEmpty), first);
}

TEST_F(VVNodeDirectoryTest, GetAddressFromAnotherAddress) {
    VVNode* c = create(directory, "/a/b/c");
    VVNode* root = directory.getRoot();
    struct Case {
        const VVNode* node;
        const char* from;
        const char* expected;
    };
    // The start address says how many levels to leave out, and its names need not match: "/x/y"
    // has two levels, so "/a/b/c" is cut to "c". A start as deep as the node or deeper leaves an
    // empty text. An empty start gives the absolute address, while "/" drops just the leading
    // slash. The root stays "/" in both of its rows.
    const Case cases[] = {
        {c, "", "/a/b/c"},         {c, "/", "a/b/c"}, {c, "/a", "b/c"},
        {c, "/x/y", "c"},          {c, "/a/b/c", ""}, {c, "/a/b/c/d/e", ""},
        {c, "app:/a:attr", "b/c"}, {root, "", "/"},   {root, "/a/b", "/"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(addressOf(k.node)) + " from '" + k.from + "'");
        VVAddress out;
        EXPECT_EQ(k.node->getAddress(out, VVAddress(k.from)), kVVErrNone);
        EXPECT_EQ(out.view(), k.expected);
    }
}

TEST_F(VVNodeDirectoryTest, NodeObjectAndContextCanBeReplaced) {
    VVNode* node = create(directory, "/a");
    VVObject object = newObject();
    const std::uint32_t before = object.instance()->getReferenceCount();
    EXPECT_EQ(node->setObject(object), kVVErrNone);
    EXPECT_EQ(object.instance()->getReferenceCount(), before + 1);
    // Setting an empty object is the way to release the one held; the count falls back to its
    // starting value at once, without removing the node.
    EXPECT_EQ(node->setObject(VVObject()), kVVErrNone);
    EXPECT_EQ(object.instance()->getReferenceCount(), before);
    int context = 0;
    EXPECT_EQ(node->setContext(&context), kVVErrNone);
    EXPECT_EQ(node->getContext(), &context);
}

TEST_F(VVNodeDirectoryTest, TextLookupAndAddressList) {
    VVNode* node = create(directory, "/a/b");
    VVNode* found = nullptr;
    EXPECT_EQ(directory.getVVNode("/a/b", &found), kVVErrNone);
    EXPECT_EQ(found, node);
    EXPECT_EQ(directory.getVVNode("/a/zz", &found), kVVErrGeneric);
    // A failed text lookup does not reset the output, so the return code has to be checked before
    // the pointer is used.
    EXPECT_EQ(found, node);
    VVValue addresses;
    ASSERT_EQ(directory.getAddresses(addresses), kVVErrNone);
    std::vector<std::string> texts;
    for (const VVElement& element : addresses)
        texts.push_back(element.symbol().c_str());
    std::sort(texts.begin(), texts.end());
    // The list comes from the index and includes the root and the implicit placeholder "/a", not
    // just the addresses that were asked for.
    EXPECT_EQ(texts, (std::vector<std::string>{"/", "/a", "/a/b"}));
}

} // namespace

namespace {

// Every node is indexed under the address its getAddress gives, also for
// texts with empty levels, blanks or instance-only levels: removal finds the
// descendants through those addresses, and a mismatch would leave an index
// entry pointing at a deleted node.
TEST_F(VVNodeDirectoryTest, EveryNodeIsIndexedUnderItsOwnAddress) {
    const char* const texts[] = {"/a//c", "/a/c",    "/a/.1/d",   "/a/ b/c",  "/e///f",
                                 "/g/h/", "app://k", "app://m/n", "/p/app:/q"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        ASSERT_NE(create(directory, text, newObject()), nullptr);
    }
    VVValue addresses;
    ASSERT_EQ(directory.getAddresses(addresses), kVVErrNone);
    for (const VVElement& element : addresses) {
        // Takes each index key back through a lookup: the node found there must give the very same
        // text as its own address.
        const VVAddress key(element.symbol());
        SCOPED_TRACE(key.c_str());
        VVNode* node = nullptr;
        ASSERT_EQ(directory.getVVNode(key, &node), kVVErrNone);
        EXPECT_EQ(addressOf(node), key.view());
    }
    // Removing the top levels removes and unindexes every descendant.
    while (directory.getRoot()->hasChildren()) {
        // Any child of the root would do, as each pass removes one whole top-level branch and so
        // brings the loop closer to its end. The address is asked from the node instead of taken
        // from the input texts, which may be written differently.
        const std::string top = addressOf(directory.getRoot()->getChildNodes().back());
        ASSERT_EQ(directory.VVNodeRemove(VVAddress(top.c_str())), kVVErrNone) << top;
    }
    EXPECT_EQ(directory.getNodeCount(), 1u);
    for (const char* text : texts)
        EXPECT_EQ(find(directory, text), nullptr) << text;
}

} // namespace

//==============================================================================
// Deep addresses: no recursion per level, cost linear in the depth.

namespace {

/// "/n/n/.../n" with levels levels.
std::string deepText(std::size_t levels) {
    std::string text;
    // Every level adds two characters, so this one reservation is enough: 3 levels give "/n/n/n",
    // 6 characters. Zero levels give an empty text, not "/".
    text.reserve(2 * levels);
    for (std::size_t level = 0; level < levels; ++level)
        text += "/n";
    return text;
}

// A filter that accepts each node handed to it, so the size of a LookFor result tells how many
// nodes the walk visited.
bool acceptsAll(VVNode*, void*) {
    return true;
}

// The untyped argument must point to a std::size_t holding the wanted depth; passing another type
// would be read wrongly without a warning.
bool isDeepest(VVNode* node, void* depth) {
    return node->getDepth() == *static_cast<std::size_t*>(depth);
}

} // namespace

TEST_F(VVNodeDirectoryTest, AHundredThousandLevelsAreCreatedFoundSearchedAndRemoved) {
    // Deep enough that a function calling itself once per level would be likely to exhaust the
    // stack, and that work growing with the square of the depth would be plainly noticeable.
    constexpr std::size_t kLevels = 100000;
    const std::string text = deepText(kLevels);
    VVNode* leaf = create(directory, text.c_str(), newObject());
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->getDepth(), kLevels);
    EXPECT_EQ(directory.getNodeCount(), kLevels + 1);
    EXPECT_EQ(find(directory, text.c_str()), leaf);
    EXPECT_EQ(addressOf(leaf), text);
    EXPECT_TRUE(directory.isConsistent());

    // A level deep in the chain, found by walking; a sibling branch below it
    // reuses the chain above.
    const std::string middle = deepText(kLevels / 2);
    VVNode* halfway = find(directory, middle.c_str());
    ASSERT_NE(halfway, nullptr);
    EXPECT_EQ(halfway->getDepth(), kLevels / 2);
    VVNode* branch = create(directory, (middle + "/k").c_str());
    ASSERT_NE(branch, nullptr);
    // Only the node "k" is new. Its parent is the existing node at level 50000, so the count grows
    // by one, from 100001 to 100002.
    EXPECT_EQ(branch->getParent(), halfway);
    EXPECT_EQ(directory.getNodeCount(), kLevels + 2);

    VVList start;
    fillList(start, {directory.getRoot()});
    VVList out;
    VVNode* first = nullptr;
    ASSERT_EQ(directory.LookFor(&start, &acceptsAll, nullptr, out, &first, 0, nullptr), kVVErrNone);
    // The start node is not part of its own result: 100002 nodes exist, less the root makes
    // kLevels + 1.
    EXPECT_EQ(out.getSize(), kLevels + 1);
    std::size_t deepest = kLevels;
    bool found = false;
    VVNode* there = nullptr;
    ASSERT_EQ(directory.IsThere(&start, &isDeepest, &deepest, &found, &there), kVVErrNone);
    EXPECT_TRUE(found);
    // Just one node has depth 100000. The side branch ends at level 50001, so the leaf is the only
    // possible answer.
    EXPECT_EQ(there, leaf);
    {
        VVAddressItem item;
        ASSERT_EQ(directory.fillAddressItem(&item, kVVAdrsRoot), kVVErrNone);
        // Each level is a name item holding an instance item (empty here).
        VVAddressItem* level = &item;
        std::size_t depth = 0;
        while (level->getSize() > 0) {
            // At level 50000 both "n" and "k" exist. Trying "n" first keeps the walk on the long
            // chain; taking "k" there would end it after 50001 levels and fail the depth check
            // below.
            VVAddressItem* name = level->getItem(VVSymbol("n"));
            if (name == nullptr)
                name = level->getItem(VVSymbol("k"));
            ASSERT_NE(name, nullptr);
            level = name->getItem(kVVSymEmpty);
            ASSERT_NE(level, nullptr);
            ++depth;
        }
        EXPECT_EQ(depth, kLevels);
    } // the deep item tree goes without recursion

    // The levels below the fork hold no objects and are pruned with the leaf. What remains is the
    // root, the 50000 upper levels, and "k", which keeps them in place: kLevels / 2 + 2 nodes.
    EXPECT_EQ(directory.VVNodeRemove(VVAddress(text.c_str())), kVVErrNone);
    // The empty placeholders below the branch went with the leaf.
    EXPECT_EQ(directory.getNodeCount(), kLevels / 2 + 2);
    // "k" was the last thing holding the upper chain, so removing it prunes all 50000 placeholders
    // up to the root.
    EXPECT_EQ(directory.VVNodeRemove(VVAddress((middle + "/k").c_str())), kVVErrNone);
    EXPECT_EQ(directory.getNodeCount(), 1u);
    EXPECT_TRUE(directory.isConsistent());
}

TEST_F(VVNodeDirectoryTest, ObservedDeepLevelsAreEachToldAndIndexed) {
    constexpr std::size_t kLevels = 300;
    const std::string text = deepText(kLevels);
    observeEverything();
    ASSERT_NE(create(directory, text.c_str()), nullptr);
    // One event per level, even though only the last address was asked for; as parents come first,
    // the last note holds the full address.
    EXPECT_EQ(recorder.notes.size(), kLevels);
    EXPECT_EQ(recorder.notes.back().address, text);
    EXPECT_TRUE(directory.isConsistent());
    // Renaming near the top re-keys every level below.
    VVNode* top = find(directory, "/n");
    ASSERT_EQ(rename(top, "t"), kVVErrNone);
    // Dropping the first two characters of the text removes the leading "/n", and "/t" takes its
    // place; the 299 levels below keep their names.
    EXPECT_NE(find(directory, ("/t" + text.substr(2)).c_str()), nullptr);
    EXPECT_EQ(find(directory, text.c_str()), nullptr);
    EXPECT_EQ(treeAndIndexDisagreement(directory), "");
    EXPECT_TRUE(directory.isConsistent());
    // The rename has added events of its own, so they are cleared to let the next count cover the
    // removal alone.
    recorder.notes.clear();
    EXPECT_EQ(directory.VVNodeRemove(VVAddress("/t")), kVVErrNone);
    EXPECT_EQ(recorder.notes.size(), kLevels);
    EXPECT_EQ(directory.getNodeCount(), 1u);
}

//==============================================================================
// Many children: the parent finds them through a table that must survive
// removals in any order.

TEST_F(VVNodeDirectoryTest, ManyChildrenStayFoundThroughRemovalsInAnyOrder) {
    // Spread over 37 names: child i is called c(i % 37) with instance i / 37. So i = 3 gives
    // "c3.0", i = 40 gives "c3.1" and i = 299 gives "c3.8". The names c0 to c3 get nine instances
    // and the others eight, which puts both many names and many instances into the table.
    constexpr int kChildren = 300;
    std::vector<std::string> texts;
    for (int i = 0; i < kChildren; ++i)
        texts.push_back("/p/c" + std::to_string(i % 37) + "." + std::to_string(i / 37));
    for (const std::string& text : texts)
        ASSERT_NE(create(directory, text.c_str(), newObject()), nullptr) << text;
    VVNode* parent = find(directory, "/p");
    ASSERT_NE(parent, nullptr);
    // A name already taken gets the first free instance, found through the table.
    bool generated = false;
    // The requested instance 2 is taken, so it is replaced by the first free one of the name "c3";
    // the request is not a starting point for the search.
    VVNode* extra = create(directory, "/p/c3.2", VVObject(), nullptr, &generated);
    ASSERT_NE(extra, nullptr);
    EXPECT_TRUE(generated);
    EXPECT_EQ(addressOf(extra), "/p/c3.9"); // c3 (instance 0) and c3.1 to c3.8 are taken

    // Remove in a scattered order down to a few, checking every survivor.
    std::vector<bool> removed(kChildren, false);
    for (int step = 0; step < kChildren - 4; ++step) {
        // 97 and 300 have no common divisor, so the steps hit a different child each time: 0, 97,
        // 194, 291, 88 and so on. After 296 steps four of the original children are left, besides
        // the extra one.
        const int victim = (step * 97) % kChildren;
        if (removed[victim])
            continue;
        ASSERT_EQ(directory.VVNodeRemove(VVAddress(texts[victim].c_str())), kVVErrNone);
        removed[victim] = true;
        // Looking up all 300 children after each removal would be slow, so the full check runs at
        // every 25th step, from step 0 to step 275.
        if (step % 25 != 0)
            continue;
        for (int i = 0; i < kChildren; ++i) {
            VVNode* child = find(directory, texts[i].c_str());
            // Checks both directions at once: a removed child must be gone, and a survivor must
            // still be found. "/p" is itself a placeholder, but it keeps children throughout, so
            // the parent pointer taken before the loop stays valid.
            ASSERT_EQ(child == nullptr, removed[i]) << texts[i];
            if (child != nullptr) {
                EXPECT_EQ(child->getParent(), parent);
            }
        }
        EXPECT_TRUE(directory.isConsistent());
    }
    EXPECT_TRUE(directory.isConsistent());
    EXPECT_EQ(treeAndIndexDisagreement(directory), "");
}
